// The scale from the desktop's settings, and the mapping between logical and device pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "win32/device_scale.h"
#include "win32/host/scale.h"

namespace {

using win32::Scale;

// A dpi of 96 is scale 1, so the expected fraction is the setting over 96 in lowest terms: 120/96
// is 5/4, 100/96 is 25/24 and 96.5/96 is 193/192.
TEST(ScaleTest, XftDpiGivesItsExactScaleAndABadValueIsOneLineAndIgnored)
{
    struct Case {
        const char* text;
        Scale scale;
        bool reported;
    };
    // 72.5 gives 1/1 without a word, as a low but positive dpi is merely raised to 1, while 769,
    // just past the 768 that gives scale 8, is reported and falls back to 1/1. Blanks around a
    // number are accepted; letters after it are not.
    const Case cases[] = {
        {"96", {1, 1}, false},      {"120", {5, 4}, false},     {"144", {3, 2}, false},   {"168", {7, 4}, false},
        {"192", {2, 1}, false},     {" 288\t", {3, 1}, false},  {"100", {25, 24}, false}, {"96.5", {193, 192}, false},
        {"72.5", {1, 1}, false},    {"768", {8, 1}, false},     {"769", {1, 1}, true},    {"960", {1, 1}, true},
        {"inf", {1, 1}, true},      {"nan", {1, 1}, true},      {"1e308", {1, 1}, true},  {"0", {1, 1}, true},
        {"-96", {1, 1}, true},      {"96abc", {1, 1}, true},    {"", {1, 1}, true},       {"12345678901234567890", {1, 1}, true},
        {"96.1234", {1, 1}, true},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const Scale scale = win32::host::scale_for_dpi_setting(c.text);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(scale, c.scale) << "'" << c.text << "' gave " << scale.num << "/" << scale.den;
        if (c.reported) {
            // A backward search from position 0 can match only at the start, so this tests the
            // prefix.
            EXPECT_EQ(said.rfind("plotvane: ignoring Xft.dpi '", 0), 0u) << "'" << c.text << "': " << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        } else {
            EXPECT_EQ(said, "") << "'" << c.text << "'";
        }
    }
}

TEST(ScaleTest, W32ScaleTakesFractionsFromOneToEight)
{
    struct Case {
        const char* text;
        std::optional<Scale> scale;
    };
    const Case cases[] = {{"1.5", Scale{3, 2}}, {"1.25", Scale{5, 4}}, {"2", Scale{2, 1}}, {"8", Scale{8, 1}},
                          {"1.125", Scale{9, 8}}, {"0.5", std::nullopt}, {"9", std::nullopt}, {"1.5x", std::nullopt},
                          {"-2", std::nullopt}, {".", std::nullopt}};
    for (const Case& c : cases) {
        // The last argument lets each case overwrite the value left by the one before.
        setenv("W32_SCALE", c.text, 1);
        testing::internal::CaptureStderr();
        const std::optional<Scale> scale = win32::host::scale_from_environment();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(scale, c.scale) << c.text;
        EXPECT_EQ(said.empty(), c.scale.has_value()) << c.text << ": " << said;
    }
    // The environment belongs to the whole process, so the variable must not outlive this test.
    unsetenv("W32_SCALE");
}

// Neighbours meet: every edge goes through one rounding, and a point maps back to the logical
// pixel whose device span holds it.
TEST(DeviceScaleTest, EdgesRoundOneWayAndPointsMapBackToTheirPixel)
{
    // Edges are rounded, not sizes: 1 becomes 1.5 and then 2, and 3 becomes 4.5 and then 5.
    EXPECT_EQ(win32::to_device(win32::Rect{1, 1, 3, 3}, Scale{3, 2}), (win32::Rect{2, 2, 5, 5}));
    EXPECT_EQ(win32::to_device(-3, Scale{3, 2}), -4);  // -4.5 rounds up to -4
    for (const Scale s : {Scale{1, 1}, Scale{5, 4}, Scale{3, 2}, Scale{7, 4}, Scale{2, 1}, Scale{5, 2}, Scale{25, 24}}) {
        for (int v = -50; v <= 50; ++v) {
            // At 3/2 the logical pixel 2 spans from 3 up to 5 (4.5 rounded), so device pixels 3
            // and 4 must both map back to 2.
            const int from = win32::to_device(v, s);
            const int to = win32::to_device(v + 1, s);
            ASSERT_GE(to - from, 1) << s.num << "/" << s.den << " at " << v << ": every logical pixel shows";
            for (int x = from; x < to; ++x) ASSERT_EQ(win32::to_logical(x, s), v) << s.num << "/" << s.den << " at " << x;
        }
        // At 25/24, 400 becomes 416.67 and is rounded to 417, which must still come back as 400.
        EXPECT_EQ(win32::to_logical_length(win32::to_device(400, s), s), 400);
    }
    EXPECT_EQ(win32::device_width(1, Scale{3, 2}), 2);
    EXPECT_EQ(win32::device_width(1, Scale{5, 4}), 1);
    EXPECT_EQ(win32::device_width(3, Scale{3, 2}), 5);  // 4.5 rounds up
}

}  // namespace
