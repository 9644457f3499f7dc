/*
 * Holds the process's one host; current() creates a HeadlessHost when none is installed, so
 * callers need no check for null.
 */
#include "win32/host/host.h"

#include "win32/host/headless.h"

namespace win32::host {
namespace {

std::unique_ptr<Host>& installed()
{
    static std::unique_ptr<Host> host;
    return host;
}

}  // namespace

void install(std::unique_ptr<Host> host) { installed() = std::move(host); }

Host& current()
{
    if (installed() == nullptr) installed() = std::make_unique<HeadlessHost>();
    return *installed();
}

}  // namespace win32::host
