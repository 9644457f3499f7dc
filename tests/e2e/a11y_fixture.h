// What every accessibility test starts from: a runtime directory of its own for the
// accessibility bus's socket, the bus started as a desktop starts it, an Xvfb for the desktop.
// Each test runs in a session bus of its own (dbus-run-session).
#ifndef PLOTVANE_TESTS_E2E_A11Y_FIXTURE_H
#define PLOTVANE_TESTS_E2E_A11Y_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "x11_session.h"

namespace e2e {

class A11yFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(PLOTVANE_ATSPI_PROBE) || run_command("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null") != 0) {
            GTEST_SKIP() << "no pyatspi here";
        }
        runtime = std::filesystem::temp_directory_path() / ("plotvane-a11y-runtime-" + std::to_string(getpid()));
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override
    {
        program.reset();
        xvfb.reset();
        std::filesystem::remove_all(runtime);
    }

    // Starts the accessibility bus, as a desktop session does before any program.
    static void start_accessibility_bus()
    {
        ASSERT_EQ(run_command("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                              "--method org.a11y.Bus.GetAddress >/dev/null 2>&1"),
                  0);
    }
    void xdotool(const std::string& args) const
    {
        run_command("DISPLAY=" + xvfb->display() + " xdotool " + args + " >/dev/null 2>&1");
    }

    std::unique_ptr<Xvfb> xvfb;
    std::unique_ptr<Child> program;
    std::filesystem::path runtime;
};

}  // namespace e2e

#endif
