// The whole factor a HiDPI screen asks for, from the X resource Xft.dpi.
#include <gtest/gtest.h>

#include <string>

#include "win32/host/scale.h"

namespace {

TEST(ScaleTest, XftDpiGivesAWholeFactorAndABadValueIsOneLineAndIgnored)
{
    struct Case {
        const char* text;
        int factor;
        bool reported;
    };
    const Case cases[] = {
        {"96", 1, false},    {"144", 1, false},    {"168", 2, false},   {"192", 2, false}, {" 288\t", 3, false},
        {"72.5", 1, false},  {"815.9", 8, false},  {"816", 8, false},   {"817", 1, true},  {"960", 1, true},
        {"inf", 1, true},    {"nan", 1, true},     {"1e308", 1, true},  {"0", 1, true},    {"-96", 1, true},
        {"96abc", 1, true},  {"", 1, true},        {"12345678901234567890", 1, true},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const int factor = win32::host::scale_for_dpi_setting(c.text);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(factor, c.factor) << "'" << c.text << "'";
        if (c.reported) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(said.rfind("plotvane: ignoring Xft.dpi '", 0), 0u) << "'" << c.text << "': " << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        } else {
            EXPECT_EQ(said, "") << "'" << c.text << "'";
        }
    }
}

}  // namespace
