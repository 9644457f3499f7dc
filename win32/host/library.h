// A shared library loaded at run time, for the libraries only one host or one feature needs:
// the program pays for loading them only when that host or feature is used.
#ifndef PLOTVANE_WIN32_HOST_LIBRARY_H
#define PLOTVANE_WIN32_HOST_LIBRARY_H

#include <string>

namespace win32::host {

class Library {
public:
    // Loads `name` (a soname such as "libX11.so.6"); on failure `error` says why.
    explicit Library(const char* name);
    // Never unloaded: a library may have registered handlers or threads of its own.
    ~Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // Points `call` at the library's function `name`; false, with `error` set, when it lacks it.
    template <typename F>
    bool resolve(const char* name, F& call)
    {
        call = reinterpret_cast<F>(symbol(name));
        return call != nullptr;
    }

private:
    void* symbol(const char* name);
    void* handle_ = nullptr;
    std::string name_;
    std::string error_;
};

}  // namespace win32::host

// True when `library` is loaded and has every call the X-macro `list` names, each put in the
// member of `table` of the same name. (A macro: each name is taken both as text and as a member.)
#define PLOTVANE_RESOLVE_ONE_CALL(name) &&plotvane_library.resolve(#name, plotvane_table.name)
#define PLOTVANE_RESOLVE_CALLS(library, list, table) \
    [](::win32::host::Library& plotvane_library, auto& plotvane_table) { \
        return plotvane_library.loaded() list(PLOTVANE_RESOLVE_ONE_CALL); \
    }(library, table)

#endif
