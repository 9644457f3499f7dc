/*
 * Reads scales from text as exact fractions, with no floating point. The environment variable and
 * the dpi setting share one strict decimal parser, followed by a range check on the fraction. A
 * malformed value costs one line on stderr, after which the first gives nullopt and the second a
 * default Scale.
 */
#include "win32/host/scale.h"

#include <cstdio>
#include <cstdlib>

#include "win32/control.h"

namespace win32::host {

std::optional<Scale> parse_decimal(std::string_view text)
{
    std::int64_t num = 0;
    std::int64_t den = 1;
    bool digits = false;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (point && den == 1000) return std::nullopt;
        // "1.25" ends as 125 over 100. The 64-bit product cannot overflow, since num was at most
        // 2'000'000'000 after the digit before.
        num = num * 10 + (c - '0');
        if (point) den *= 10;
        digits = true;
        if (num > 2'000'000'000) return std::nullopt;
    }
    // Empty text or a lone point.
    if (!digits) return std::nullopt;
    if (num == 0) return Scale{0, 1};
    return Scale::of(num, den);
}

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool within(Scale s, int low, int high)
{
    // Cross-multiplied to stay exact, which needs den above 0: 3/2 is within 1 to 8 as 3 >= 2 and
    // 3 <= 16.
    return std::int64_t{s.num} >= std::int64_t{low} * s.den && std::int64_t{s.num} <= std::int64_t{high} * s.den;
}

}  // namespace

std::optional<Scale> parse_scale(std::string_view text)
{
    const std::optional<Scale> s = parse_decimal(text);
    return s && within(*s, 1, kMaxScale) ? s : std::nullopt;
}

std::optional<Scale> scale_from_environment()
{
    const char* text = std::getenv("W32_SCALE");
    if (text == nullptr || *text == '\0') return std::nullopt;
    const std::optional<Scale> s = parse_scale(text);
    if (!s) {
        std::fprintf(stderr, "%s: ignoring W32_SCALE %s: want a number from 1 to %d, such as 1.5\n", program_name(),
                     printable(text, 32).c_str(), kMaxScale);
        return std::nullopt;
    }
    return s;
}

Scale scale_for_dpi_setting(std::string_view text)
{
    text = trimmed(text);
    const std::optional<Scale> dpi = parse_decimal(text);
    const Scale s = dpi ? Scale::of(std::int64_t{dpi->num}, std::int64_t{dpi->den} * 96) : Scale{};
    // Zero passes the range check, so it is refused by itself; 768 dpi is the highest taken.
    if (!dpi || dpi->num == 0 || !within(s, 0, kMaxScale)) {
        std::fprintf(stderr, "%s: ignoring Xft.dpi %s: want a number of dots per inch above 0 and at most %d\n",
                     program_name(), printable(text, 32).c_str(), 96 * kMaxScale);
        return {};
    }
    // 72 dpi gives 3/4, a valid setting raised to 1 without a message.
    return within(s, 1, kMaxScale) ? s : Scale{};
}

}  // namespace win32::host
