// The scale a desktop asks windows to be drawn at, from its settings: exact fractions, at least 1
// (a program is never drawn smaller than its own pixels) and at most kMaxScale.
#ifndef PLOTVANE_WIN32_HOST_SCALE_H
#define PLOTVANE_WIN32_HOST_SCALE_H

#include <optional>
#include <string_view>

#include "win32/device_scale.h"

namespace win32::host {

inline constexpr int kMaxScale = 8;

// A decimal number as an exact fraction: digits, a point and at most three decimals; nullopt
// for anything else (a sign, an exponent, trailing text, more digits than an int holds).
std::optional<Scale> parse_decimal(std::string_view text);

// A scale as a user writes one: a decimal from 1 to kMaxScale ("2", "1.5", "1.25"); nullopt for
// anything else.
std::optional<Scale> parse_scale(std::string_view text);

// W32_SCALE: a factor from 1 to kMaxScale, whole or with decimals ("1.5", "1.25"); nullopt when
// unset, after one line when malformed.
std::optional<Scale> scale_from_environment();

// The scale for an X resource's Xft.dpi: dpi / 96 exactly (120 gives 1.25, 144 gives 1.5), and
// 1 below 96 dpi. A value that is not a number of dots per inch whose scale is at most kMaxScale
// (inf, 1e308, 960, trailing text) is reported in one line and taken as 96 dpi, as a bad
// W32_SCALE is ignored.
Scale scale_for_dpi_setting(std::string_view text);

// Wayland's preferred scales are in 120ths.
constexpr Scale scale_from_120ths(int value) { return value < 120 ? Scale{} : Scale::of(value, 120); }

}  // namespace win32::host

#endif
