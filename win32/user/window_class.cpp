#include "win32/user/window_class.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>

#include "win32/control.h"

namespace win32::user {
namespace {

struct ClassKey {
    std::string folded_name;
    HINSTANCE instance;
    bool operator<(const ClassKey& other) const
    {
        return std::tie(folded_name, instance) < std::tie(other.folded_name, other.instance);
    }
};

std::map<ClassKey, WindowClass> classes;
ATOM next_atom = 0xC000;

// An integer atom given as a name stands as "#n".
std::string class_name_of(LPCSTR name)
{
    const auto value = reinterpret_cast<std::uintptr_t>(name);
    // GCC 12 at -O3 sees an overlap in "#" + string that cannot happen: a known false alarm.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    if (value <= 0xFFFF) return "#" + std::to_string(value);
#pragma GCC diagnostic pop
    return name;
}

std::string fold(std::string_view text)
{
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return folded;
}

}  // namespace

const WindowClass* find_class(LPCSTR name, HINSTANCE instance)
{
    const std::string folded = fold(class_name_of(name));
    if (auto it = classes.find({folded, instance}); it != classes.end()) return &it->second;
    for (const auto& [key, window_class] : classes) {
        if (key.folded_name == folded) return &window_class;
    }
    return nullptr;
}

void reset_classes() { classes.clear(); }

}  // namespace win32::user

// Refused for a missing procedure or name, and for a name the same instance registered already.
ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass)
{
    using namespace win32::user;
    if (lpWndClass == nullptr || lpWndClass->lpfnWndProc == nullptr || lpWndClass->lpszClassName == nullptr) {
        return 0;
    }
    if (win32::faults().refuse_class_registration) return 0;
    const std::string name = class_name_of(lpWndClass->lpszClassName);
    ClassKey key{fold(name), lpWndClass->hInstance};
    if (classes.count(key) != 0) return 0;
    classes.emplace(key, WindowClass{name, lpWndClass->style, lpWndClass->lpfnWndProc, lpWndClass->hInstance,
                                     lpWndClass->hbrBackground, lpWndClass->hIcon});
    return next_atom++;
}
