/*
 * Works out the whole factor by which the picture is enlarged, from a dpi number, from the
 * environment or from the text of a dpi setting. Both text readers want the entire text to be a
 * number in range and otherwise print one line to stderr; a good setting then goes through
 * scale_for_dpi.
 */
#include "win32/host/scale.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32/control.h"

namespace win32::host {

int scale_for_dpi(double dpi)
{
    // Negated so that NaN, which fails every comparison, also gives 1.
    if (!(dpi > 0)) return 1;
    // Rounding to nearest would send 144 dpi to 2; ceil(1.5 - 0.5) gives 1.
    const double k = std::ceil(dpi / 96.0 - 0.5);
    return static_cast<int>(std::clamp(k, 1.0, static_cast<double>(kMaxScale)));
}

std::optional<int> scale_from_environment()
{
    const char* text = std::getenv("W32_SCALE");
    if (text == nullptr || *text == '\0') return std::nullopt;
    int k = 0;
    const char* end = text + std::strlen(text);
    const auto [last, status] = std::from_chars(text, end, k);
    // from_chars skips no leading blanks and stops at the first odd character, so " 2" and "2x"
    // are both refused.
    if (status != std::errc{} || last != end || k < 1 || k > kMaxScale) {
        std::fprintf(stderr, "%s: ignoring W32_SCALE %s: want a whole number from 1 to %d\n", program_name(),
                     printable(text, 32).c_str(), kMaxScale);
        return std::nullopt;
    }
    return k;
}

int scale_for_dpi_setting(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // Up to the last dpi whose factor, halves rounded down, is kMaxScale.
    constexpr double kMaxDpi = 96.0 * (kMaxScale + 0.5);
    double dpi = 0;
    const auto [last, status] = std::from_chars(text.data(), text.data() + text.size(), dpi);
    if (text.empty() || status != std::errc{} || last != text.data() + text.size() || !(dpi > 0) || !(dpi <= kMaxDpi)) {
        std::fprintf(stderr, "%s: ignoring Xft.dpi %s: want a number of dots per inch above 0 and at most %g\n",
                     program_name(), printable(text, 32).c_str(), kMaxDpi);
        return 1;
    }
    return scale_for_dpi(dpi);
}

}  // namespace win32::host
