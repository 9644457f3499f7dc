// Built for another architecture, the tests and the programs they start run under qemu-user,
// which shares the process with the program: a closed descriptor may be one the emulator took,
// an address-space limit is the emulator's, and a process with threads cannot fork reliably.
// What depends on those is checked by the native builds only.
#ifndef PLOTVANE_TESTS_TOOLS_EMULATED_H
#define PLOTVANE_TESTS_TOOLS_EMULATED_H

#define SKIP_WHERE_EMULATED(why) \
    if (PLOTVANE_EMULATED) GTEST_SKIP() << "under qemu-user: " << why

#endif
