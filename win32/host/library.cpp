#include "win32/host/library.h"

#include <dlfcn.h>

namespace win32::host {

Library::Library(const char* name) : name_(name)
{
    // Lazy binding, as a library linked at build time would have.
    handle_ = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = name_ + " cannot be loaded";
}

void* Library::symbol(const char* name)
{
    if (handle_ == nullptr) return nullptr;
    void* found = dlsym(handle_, name);
    if (found == nullptr && error_.empty()) error_ = name_ + " lacks " + name;
    return found;
}

}  // namespace win32::host
