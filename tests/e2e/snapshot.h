// What plotvane-snapshot writes for the arguments given, as a picture to compare with the screen.
#ifndef PLOTVANE_TESTS_E2E_SNAPSHOT_H
#define PLOTVANE_TESTS_E2E_SNAPSHOT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "x11_session.h"

namespace e2e {

inline Picture snapshot(const std::string& args)
{
    const std::string file =
        std::filesystem::temp_directory_path() / ("plotvane-e2e-snapshot-" + std::to_string(getpid()) + ".png");
    EXPECT_EQ(run_command(std::string(PLOTVANE_SNAPSHOT) + " " + args + " --out " + file), 0) << args;
    Picture picture = test_support::read_png(file);
    std::filesystem::remove(file);
    return picture;
}

}  // namespace e2e

#endif
