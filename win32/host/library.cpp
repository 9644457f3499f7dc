#include "win32/host/library.h"

#include <dlfcn.h>

#include <string>

namespace win32::host {

Library::Library(const char* name) : name_(name)
{
    // Lazy binding, as a library linked at build time would have.
    handle_ = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (handle_ != nullptr) return;
    // The loader's own words tell a missing library from one it could not map (an
    // address-space limit) or a broken one.
    const char* why = dlerror();
    const std::string said = why != nullptr ? why : "";
    if (said.find("cannot open shared object file") != std::string::npos) {
        error_ = name_ + " cannot be loaded: it is not installed";
    } else if (said.find("failed to map") != std::string::npos || said.find("Cannot allocate memory") != std::string::npos) {
        error_ = name_ + " cannot be loaded: no memory to map it";
    } else {
        error_ = name_ + " cannot be loaded" + (said.empty() ? std::string{} : ": " + said);
    }
}

void* Library::symbol(const char* name)
{
    if (handle_ == nullptr) return nullptr;
    void* found = dlsym(handle_, name);
    if (found == nullptr && error_.empty()) error_ = name_ + " lacks " + name;
    return found;
}

}  // namespace win32::host
