// plotvane-snapshot as its users run it: a child process, its files, status and output.
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "emulated.h"
#include "picture.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::Result;

// Gives each test a scratch directory and a way to run the tool in it. GoogleTest builds a new
// fixture for each test and calls SetUp and TearDown around it, so no test sees files another left
// in dir.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("plotvane-snapshot-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    // Runs after a failed ASSERT as well, and takes the FIFO and subdirectories some tests make
    // along with the pictures.
    void TearDown() override { fs::remove_all(dir); }

    // The three parts are joined into one command line, so environment may hold a plain
    // W32_TRACE=1 or a whole wrapper such as "timeout 10 env W32_FONT=...". Quoting in args
    // counts: '' passes an empty argument.
    Result run(const std::string& args, const std::string& environment = "")
    {
        return test_support::run_captured(environment + " " + PLOTVANE_SNAPSHOT + " " + args);
    }

    fs::path dir;
};

using test_support::read_png;

TEST_F(SnapshotTest, BadArgumentsGiveOneLineUsageAndStatusTwoAndWriteNothing)
{
    // Several values sit just past a limit: 16385 is one more than the 16384 that is accepted as a
    // side, and 65536 is one more than 16 bits hold. The bare --client is followed on the command
    // line by the appended --out, which is no size.
    const char* const bad[] = {
        "--client 0x",         "--client x10",          "--client 10",         "--client -1x10",
        "--client 10x-1",      "--client 16385x10",     "--client 99999999999999999999x1",
        "--client 1.5x2",      "--client ''",           "--client",            "--do fly",
        "--do draw,,clear",    "--do resize:10",        "--do command:65536",  "--do command:1:x",
        "--do ''",             "--fault nothing",       "--bogus",             "--out ''",
        "-x",                  "--do key:alt+",         "--do key:pageup",     "--do key:",
        "--do press:10",       "--do move:1:x",         "--do right-click:1:99999", "--do release:-1:2",
    };
    for (const char* args : bad) {
        const fs::path target = dir / "never.png";
        // The --out '' case must be judged on its own empty name, so no second --out is added to
        // it.
        const bool names_out = std::string(args).rfind("--out", 0) == 0;
        const Result r = run(std::string(args) + (names_out ? "" : " --out " + target.string()));
        EXPECT_EQ(r.status, 2) << args;
        ASSERT_FALSE(r.err.empty()) << args;
        // rfind with position 0 can match only at the start, so this is a test for a prefix.
        EXPECT_EQ(r.err.rfind("plotvane-snapshot: ", 0), 0u) << args << ": " << r.err;
        // Without a newline find gives npos, and npos + 1 wraps to 0. The comparison below then
        // looks at the start of the message and fails instead of throwing.
        const std::size_t first_line_end = r.err.find('\n');
        EXPECT_EQ(r.err.compare(first_line_end + 1, 7, "usage: "), 0) << args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << args;
        EXPECT_FALSE(fs::exists(target)) << args;
    }
}

TEST_F(SnapshotTest, HelpAndVersionAnswerOnStandardOutputWithStatusZero)
{
    // The last form puts a valid option before --help, which must still answer with the usage and
    // not run the window.
    for (const char* args : {"--help", "-h", "--client 10x10 --help"}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out.rfind("usage: plotvane-snapshot", 0), 0u) << args;
        EXPECT_TRUE(r.err.empty()) << args;
    }
    const Result r = run("--version");
    EXPECT_EQ(r.status, 0);
    // The whole output is compared, so anything printed besides the one line fails.
    EXPECT_EQ(r.out, std::string("plotvane-snapshot ") + PLOTVANE_VERSION + "\n");
}

TEST_F(SnapshotTest, PointsOfThe420By140Window)
{
    const Result r = run("--client 420x140 --do draw --points");
    EXPECT_EQ(r.status, 0);
    // Twenty points, one to a line, x running from 15 to 405. y grows downwards: the curve starts
    // at 70, half of the height of 140, rises to 15 and falls to 124.
    EXPECT_EQ(r.out,
              "15 70\n36 52\n56 36\n77 23\n97 16\n118 15\n138 19\n159 29\n179 43\n200 60\n220 79\n241 96\n"
              "262 110\n282 120\n303 124\n323 123\n344 116\n364 103\n385 87\n405 70\n");
}

TEST_F(SnapshotTest, RefusedRegistrationReportsTheMessageBoxOnStderr)
{
    const Result r = run("--fault register-class --points");
    // The refused registration is something the emulated program handles by showing its box, so
    // the tool itself has succeeded and the status is 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Error"), std::string::npos);
    EXPECT_NE(r.err.find("Error - can't register window class...\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Program terminated\n"), std::string::npos) << r.err;
}

TEST_F(SnapshotTest, TraceNamesTheMessages)
{
    const Result r = run("--trace --do command:1:1");
    EXPECT_EQ(r.status, 0);
    // Sizes and ids are packed as two 16-bit halves. lParam 0x600180 is height 0x60 = 96 over
    // width 0x180 = 384, the client area when no --client is given; wParam 0x10001 is the 1 after
    // the second colon over the command id 1. The spaces around a name keep it from matching
    // inside a longer one.
    for (const char* line : {" WM_CREATE wParam=0x0 ", " WM_SIZE wParam=0x0 lParam=0x600180", " WM_PAINT ",
                             " WM_COMMAND wParam=0x10001 lParam=0x0", " WM_DESTROY "}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
}

TEST_F(SnapshotTest, ActionsThatCloseTheWindowEndWithStatusZero)
{
    // In draw,close,draw an action follows the close; the window is gone by then, and the run must
    // still end with status 0.
    for (const char* action : {"close", "key:alt+f4", "draw,close,draw", "key:alt+space,key:c", "right-click:150:15,key:down,key:up,key:enter"}) {
        const Result r = run(std::string("--do ") + action + " --out " + (dir / "closed.png").string());
        EXPECT_EQ(r.status, 0) << action << ": " << r.err;
        const test_support::Picture image = read_png(dir / "closed.png");
        EXPECT_EQ(image.width, 384) << action << ": the picture is the last one shown";
    }
}

// A copy of the built-in regular face's file with its units per em and ascent made absurd.
fs::path absurd_face(const fs::path& dir)
{
    std::string ttf = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // Font files are big-endian, and char may be signed, so each byte goes through unsigned char
    // first. Without that, a byte such as 0x80 would extend its sign over the upper bits.
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(ttf[at]) << 8 | static_cast<unsigned char>(ttf[at + 1])); };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    auto put16 = [&](std::size_t at, unsigned v) {
        ttf[at] = static_cast<char>(v >> 8);
        ttf[at + 1] = static_cast<char>(v);
    };
    const unsigned tables = u16(4);
    for (unsigned i = 0; i < tables; ++i) {
        // The table directory follows a 12-byte header, 16 bytes a record: tag, checksum, offset,
        // length. Record 2 is at 12 + 32 = 44 and its table's offset is read at 44 + 8 = 52.
        const std::size_t entry = 12 + 16 * i;
        const std::string tag = ttf.substr(entry, 4);
        const std::size_t offset = u32(entry + 8);
        // With 16 units to the em, an ascent of 32767 is about 2048 ems. The ascent is set in both
        // hhea and OS/2, since a reader may take it from either. The checksums are left as they
        // were.
        if (tag == "head") put16(offset + 18, 16);  // unitsPerEm
        if (tag == "hhea") put16(offset + 4, 32767);  // ascender
        if (tag == "OS/2") {
            put16(offset + 68, 32767);  // sTypoAscender
            put16(offset + 74, 32767);  // usWinAscent
        }
    }
    const fs::path path = dir / "absurd.ttf";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a child.
    std::ofstream(path, std::ios::binary) << ttf;
    return path;
}

TEST_F(SnapshotTest, AFontThatCannotBeUsedIsOneLineAndTheBuiltInFaceDrawsTheText)
{
    // The reference picture, drawn with no W32_FONT on the command line. Each unusable font below
    // must give exactly these pixels.
    ASSERT_EQ(run("--do draw --whole-window --out " + (dir / "built-in.png").string()).status, 0);
    const test_support::Picture built_in = read_png(dir / "built-in.png");
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::ofstream(dir / "not-a-face.ttf") << "this is not a face";
    fs::create_directories(dir / "a-directory");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {(dir / "missing.ttf").string(), "No such file or directory"},
        {(dir / "fifo").string(), "not a regular file"},  // must not block on the FIFO
        {(dir / "a-directory").string(), "not a regular file"},
        {(dir / "not-a-face.ttf").string(), "not a face FreeType can render"},
        {"/dev/zero", "not a regular file"},
    };
    for (const auto& c : cases) {
        // timeout ends a run that hangs and exits with 124, so a hang shows up as a failed status
        // check and does not stall the suite.
        const Result r = run("--do draw --whole-window --out " + (dir / "font.png").string(), "timeout 10 env W32_FONT=" + c.path);
        EXPECT_EQ(r.status, 0) << c.path << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("plotvane-snapshot: cannot use the font '" + c.path + "': " + c.reason + "; the built-in face is used\n", 0), 0u) << r.err;
        const test_support::Picture picture = read_png(dir / "font.png");
        // The vectors are compared inside EXPECT_TRUE so that a failure does not print the pixel
        // data.
        EXPECT_TRUE(picture.rgb == built_in.rgb) << c.path << ": the text is the built-in face's";
    }
}

TEST_F(SnapshotTest, AFontFileIsRenderedInsteadOfTheBuiltInFace)
{
    ASSERT_EQ(run("--do draw --whole-window --out " + (dir / "built-in.png").string()).status, 0);
    const Result r = run("--do draw --whole-window --out " + (dir / "mono.png").string(),
                         "W32_FONT=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_EQ(r.status, 0) << r.err;
    // A font that can be used is taken silently; stderr is for the ones that cannot.
    EXPECT_TRUE(r.err.empty()) << r.err;
    const test_support::Picture built_in = read_png(dir / "built-in.png");
    const test_support::Picture mono = read_png(dir / "mono.png");
    // Equal widths are required first, so that the difference below comes from the glyphs and not
    // from windows of different widths.
    ASSERT_EQ(mono.width, built_in.width);
    EXPECT_FALSE(mono.rgb == built_in.rgb) << "the menu and caption show the other face";
}

TEST_F(SnapshotTest, AFontWithAbsurdMetricsMakesABoxOfSaneSize)
{
    // Taken at its word, the altered face would make a 10-pixel em about 20,479 pixels tall above
    // the baseline (32767 / 16 * 10). The 4096 bounds below lie far under that.
    const Result r = run("--fault register-class --out " + (dir / "box.png").string(),
                         "timeout 20 env W32_FONT=" + absurd_face(dir).string());
    ASSERT_EQ(r.status, 0) << r.err;
    const test_support::Picture box = read_png(dir / "box.png");
    EXPECT_GT(box.width, 0);
    EXPECT_LE(box.width, 4096);
    EXPECT_LE(box.height, 4096);
}

TEST_F(SnapshotTest, TheInvertedPanelReallyShowsTheCurve)
{
    const Result r = run("--client 15x15 --do command:1 --trace --out " + (dir / "inverted.png").string());
    ASSERT_EQ(r.status, 0) << r.err;
    // With no second number after the id the high half of wParam is 0, so this reads 0x1 where
    // command:1:1 gives 0x10001.
    EXPECT_NE(r.out.find(" WM_COMMAND wParam=0x1 "), std::string::npos);
    const test_support::Picture picture = read_png(dir / "inverted.png");
    ASSERT_EQ(picture.width, 15);
    // Each comparison adds 1 or 0, so this counts the pixels in the curve's colour. At this tiny
    // size the test asks only that more than a stray few are there; the exact picture is among the
    // goldens.
    int blue = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) blue += picture.pixel(x, y) == 0xA6CAF0u;
    EXPECT_GT(blue, 5);
}

TEST_F(SnapshotTest, SizingBeforeOrAfterTheFirstPaintWritesTheSameFile)
{
    for (const char* size : {"1x1", "5x5", "25x1", "1x25", "100x50", "130x7", "420x140"}) {
        const fs::path a = dir / "a.png";
        const fs::path b = dir / "b.png";
        // One run starts at the size, the other starts at 420x140 and is resized to it. For the
        // last entry the resize is to the size the window already has.
        ASSERT_EQ(run(std::string("--client ") + size + " --whole-window --out " + a.string()).status, 0) << size;
        ASSERT_EQ(run(std::string("--client 420x140 --do resize:") + size + " --whole-window --out " + b.string()).status,
                  0)
            << size;
        // The files are compared byte for byte, which is stricter than equal pixels: the encoder
        // must also make the same choices for the same picture.
        EXPECT_EQ(read_file(a), read_file(b)) << size;
    }
}

TEST_F(SnapshotTest, NarrowWindowsStillDrawAndClearByTheirMenu)
{
    struct Case {
        const char* args;
        bool blue;
    };
    for (const Case c : {Case{"--client 40x40 --do draw", true}, Case{"--client 120x60 --do draw,clear", false},
                         Case{"--client 120x60 --do draw", true}, Case{"--client 1x30 --do draw", true}}) {
        const Result r = run(std::string(c.args) + " --trace --out " + (dir / "narrow.png").string());
        ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
        // Checked apart from the picture, since a click that missed would also leave the
        // draw,clear case without blue and let it pass.
        EXPECT_NE(r.out.find(" WM_COMMAND "), std::string::npos) << c.args << ": the click landed on the item";
        const test_support::Picture picture = read_png(dir / "narrow.png");
        int blue = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) blue += picture.pixel(x, y) == 0xA6CAF0u;
        // Only presence counts. How much of the curve fits varies with the window, but after a
        // clear not one pixel of its colour may remain.
        EXPECT_EQ(blue > 0, c.blue) << c.args;
    }
}

TEST_F(SnapshotTest, AnItemWithNoVisiblePixelCannotBeClickedAndSaysSo)
{
    for (const char* args : {"--client 0x10 --do draw", "--client 0x0 --do clear"}) {
        const Result r = run(std::string(args) + " --out " + (dir / "none.png").string());
        // The sizes are valid arguments, so this is status 1, a run that failed, and not the 2 of
        // a usage error.
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.err.find("plotvane-snapshot: cannot click"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "none.png")) << args;
    }
}

TEST_F(SnapshotTest, FailureBoxIsWrittenAsItIsShown)
{
    const Result r = run("--fault register-class --out " + (dir / "box.png").string());
    ASSERT_EQ(r.status, 0) << r.err;
    const test_support::Picture box = read_png(dir / "box.png");
    // An ASSERT, because the pixel read at (5, 5) and the scan over x below 60 rely on the box
    // being at least this wide.
    ASSERT_GT(box.width, 100);
    EXPECT_EQ(box.pixel(5, 5), 0x000080u) << "the caption";
    int red = 0;
    // The scan starts at row 20 to pass over the caption and keeps to the left 60 columns, where
    // the icon stands.
    for (int y = 20; y < box.height; ++y)
        for (int x = 0; x < 60; ++x) red += box.pixel(x, y) == 0xFF0000u;
    EXPECT_GT(red, 300) << "the stop icon at the left";
}

TEST_F(SnapshotTest, ZeroSizedClientAreaCannotBeAPicture)
{
    const Result r = run("--client 0x0 --out " + (dir / "empty.png").string());
    // As with the click that cannot land, 0x0 parses and only the writing of the picture is
    // refused: status 1, and no empty file left behind.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("a PNG needs"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "empty.png"));
}

// Pictures without text, compared exactly. PLOTVANE_UPDATE_GOLDENS=1 rewrites them instead
// (scripts/update-goldens); review the new pictures before committing them.
TEST_F(SnapshotTest, GoldenPictures)
{
    // file is the name in the golden directory and, when comparing, in dir too. args is everything
    // but --out; empty args give the window as it first appears.
    struct Golden {
        const char* file;
        const char* args;
    };
    const Golden goldens[] = {
        {"first-paint.png", ""},
        {"sine-420x140.png", "--client 420x140 --do draw"},
        {"sine-384x96.png", "--do draw"},
        {"cleared-after-resize.png", "--do draw,resize:300x200,clear"},
        {"inverted-15x15.png", "--client 15x15 --do command:1"},
        // Narrow windows: the menu bar wraps to a row per item; the text makes these depend on
        // the DejaVu Sans face of fonts-dejavu-core.
        {"wrapped-120x60.png", "--client 120x60 --do draw --whole-window"},
        {"wrapped-40x40.png", "--client 40x40 --do draw --whole-window"},
        {"failure-box.png", "--fault register-class"},
        // Another window took the focus: the caption in the inactive colours.
        {"inactive-caption.png", "--do draw,focus-out --whole-window"},
        // The window menu by Alt+Space, Move highlighted below the greyed Restore; and by a
        // right click near the caption's right end, moved in from the picture's right edge,
        // the pointer on Minimize.
        {"window-menu.png", "--do draw,key:alt+space,key:down --whole-window"},
        {"window-menu-right-click.png", "--do draw,right-click:330:15,move:300:80 --whole-window"},
        // A greyed item on the bar, embossed, beside the item the keyboard highlights.
        {"greyed-bar-item.png", "--do grey:1,key:f10,key:right --whole-window"},
        // At the desktop's scale, in device pixels: text from glyphs of that size, the curve
        // stepped through the scaled points, every edge on a device pixel.
        {"sine-scale-1.25.png", "--scale 1.25 --do draw --whole-window"},
        {"sine-scale-1.5.png", "--scale 1.5 --do draw --whole-window"},
        {"sine-scale-2.png", "--scale 2 --do draw --whole-window"},
        {"window-menu-scale-1.5.png", "--scale 1.5 --do draw,key:alt+space,key:down --whole-window"},
    };
    // Only the variable's presence is tested, so setting it to 0 or to nothing also rewrites the
    // goldens.
    const bool update = std::getenv("PLOTVANE_UPDATE_GOLDENS") != nullptr;
    for (const Golden& g : goldens) {
        const fs::path golden = fs::path(PLOTVANE_GOLDEN_DIR) / g.file;
        // When updating, the tool writes straight over the golden; otherwise the new picture goes
        // to the scratch directory and the golden is only read.
        const fs::path made = update ? golden : dir / g.file;
        const Result r = run(std::string(g.args) + " --out " + made.string());
        ASSERT_EQ(r.status, 0) << g.file << ": " << r.err;
        if (update) continue;
        const test_support::Picture expected = read_png(golden);
        const test_support::Picture actual = read_png(made);
        // A golden that yields no picture stops the test here, so it cannot be mistaken for a
        // difference in drawing.
        ASSERT_GT(expected.width, 0) << golden;
        // The sides are checked as well as the pixels because rgb carries no shape: a flat 2x6
        // picture and a flat 3x4 one hold the same values.
        EXPECT_EQ(actual.width, expected.width) << g.file;
        EXPECT_EQ(actual.height, expected.height) << g.file;
        EXPECT_TRUE(actual.rgb == expected.rgb) << g.file << " differs from its golden";
    }
}

// The display's scale changes under the window: it is drawn again at the new scale, as if
// started there, its size and the program's state as they were (no WM_SIZE, the curve kept).
TEST_F(SnapshotTest, ANewScaleDrawsTheWindowAgainAtItWithItsStateKept)
{
    const Result started = run("--scale 1.5 --do draw --whole-window --out " + (dir / "started.png").string());
    ASSERT_EQ(started.status, 0) << started.err;
    const Result changed = run("--do draw,scale:1.5 --whole-window --trace --out " + (dir / "changed.png").string());
    ASSERT_EQ(changed.status, 0) << changed.err;
    const test_support::Picture expected = read_png(dir / "started.png");
    const test_support::Picture actual = read_png(dir / "changed.png");
    // The whole window is 400x150 at scale 1, so 1.5 makes it 600x225.
    EXPECT_EQ(actual.width, 600);
    EXPECT_EQ(actual.height, 225);
    EXPECT_TRUE(actual.rgb == expected.rgb) << "the picture after the change is the one drawn at 1.5 from the start";
    // Creating the window sends a WM_SIZE of its own, so the search for an unwanted one covers
    // only the trace from the draw command on.
    const std::size_t drawn = changed.out.find(" WM_COMMAND ");
    ASSERT_NE(drawn, std::string::npos) << changed.out;
    const std::string after = changed.out.substr(drawn);
    EXPECT_EQ(after.find(" WM_SIZE "), std::string::npos) << "the size stays: " << after;
    EXPECT_NE(after.find(" WM_PAINT "), std::string::npos) << "painted again at the new scale";
    // Back to 1: the picture at 1.
    const Result back = run("--do draw,scale:1.5,scale:1 --whole-window --out " + (dir / "back.png").string());
    ASSERT_EQ(back.status, 0) << back.err;
    // Going to 1.5 and back must leave no trace of the detour, so the picture is set against one
    // that never left scale 1.
    const Result plain = run("--do draw --whole-window --out " + (dir / "plain.png").string());
    EXPECT_TRUE(read_png(dir / "back.png").rgb == read_png(dir / "plain.png").rgb);
}

// Runs the tool with `out` as its standard output (-1: closed) and its stderr caught.
Result run_with_stdout(int out, const std::vector<std::string>& args)
{
    // Used in place of run where the child needs a particular descriptor as its standard output.
    // stderr goes to a file, which can be read once the child has ended without draining a pipe
    // meanwhile.
    const fs::path err = fs::temp_directory_path() / ("plotvane-stdout-err-" + std::to_string(::getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions are carried out in the child, in the order added, before the program starts.
    // The test's own descriptors 1 and 2 are untouched.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    } else {
        posix_spawn_file_actions_addclose(&actions, 1);
    }
    // posix_spawn wants char* but does not change the strings, hence the casts. The pointers
    // borrow from args, which outlives the call, and the list must end in a null pointer.
    std::vector<char*> argv{const_cast<char*>(PLOTVANE_SNAPSHOT)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, PLOTVANE_SNAPSHOT, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int raw = 0;
    // Waits only for a child that exists: with child still at -1, waitpid would wait for any child
    // of this process.
    if (spawned == 0) ::waitpid(child, &raw, 0);
    // A child killed by a signal gives -1, not an exit status, so dying of SIGPIPE cannot pass for
    // the status 1 the tests expect. The output field stays empty, since standard output went to
    // the caller's descriptor.
    Result r{spawned == 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", read_file(err)};
    fs::remove(err);
    return r;
}

TEST_F(SnapshotTest, OutputThatCannotBeDeliveredIsOneLineAndStatusOne)
{
    int gone[2];
    // The read end must be closed before any child is spawned. A child that inherited it would
    // itself count as a reader, and the write would not fail.
    ASSERT_EQ(::pipe(gone), 0);
    ::close(gone[0]);  // the reader is gone before anything is written
    int full[2];
    ASSERT_EQ(::pipe(full), 0);
    ::fcntl(full[1], F_SETFL, O_NONBLOCK);
    // The pipe is made non-blocking first, or the filling loop would hang once it is full. The
    // flag belongs to the open pipe and not to the descriptor number, so the child's copy is
    // non-blocking too. Blocks of a whole page leave no partly filled room for the child's short
    // output.
    const std::string block(4096, 'x');
    while (::write(full[1], block.data(), block.size()) > 0) {
    }
    const int device_full = ::open("/dev/full", O_WRONLY);
    // The reasons are the system's texts for ENOSPC, EBADF, EPIPE and EAGAIN. For the pipe with no
    // reader, the child has to outlive SIGPIPE to report anything.
    const struct {
        const char* what;
        int fd;
        const char* reason;
    } outputs[] = {
        {"/dev/full", device_full, "No space left on device"},
        {"a closed descriptor", -1, "Bad file descriptor"},
        {"a pipe with no reader", gone[1], "Broken pipe"},
        {"a full non-blocking pipe", full[1], "Resource temporarily unavailable"},
    };
    const std::vector<std::string> printing[] = {{"--points"}, {"--trace"}, {"--help"}, {"--version"}};
    // Each way of printing is tried on each output, --help and --version included, as they too
    // must notice that their text did not arrive.
    for (const auto& output : outputs) {
        if (PLOTVANE_EMULATED && output.fd < 0) continue;  // qemu-user takes the closed descriptor
        for (const auto& args : printing) {
            const Result r = run_with_stdout(output.fd, args);
            EXPECT_EQ(r.status, 1) << args[0] << " to " << output.what;
            EXPECT_EQ(r.err, std::string("plotvane-snapshot: cannot write to standard output: ") + output.reason + "\n")
                << args[0] << " to " << output.what;
        }
    }
    // full[0] stays open until here: with its reader gone the full pipe would give a broken pipe
    // instead of a full one.
    for (int fd : {gone[1], full[0], full[1], device_full}) ::close(fd);
}

TEST_F(SnapshotTest, AClosedStandardOutputIsNeverTakenByThePicture)
{
    SKIP_WHERE_EMULATED("the emulator takes the closed descriptor");
    const fs::path out = dir / "picture.png";
    // A newly opened file gets the lowest free descriptor. With 1 closed, the picture's file could
    // become standard output and the points would be written into it.
    const Result r = run_with_stdout(-1, {"--points", "--out", out.string()});
    // The points could not be delivered, so the run fails, yet the picture itself must be
    // complete.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(read_png(out).width == 384) << "the points did not land in the picture's file";
}

TEST_F(SnapshotTest, TextNeverMixesIntoAPictureOnStandardOutput)
{
    // --out - sends the picture to standard output, so options that print there are refused as a
    // usage error before anything is written.
    for (const char* option : {"--points", "--trace"}) {
        const Result r = run(std::string(option) + " --out -");
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_TRUE(r.out.empty()) << option;
        EXPECT_EQ(r.err.rfind(std::string("plotvane-snapshot: ") + option + " prints on standard output", 0), 0u) << r.err;
    }
    // Asked for by the environment and not by an option, the trace is not refused but moved to
    // stderr.
    const Result traced = run("--do draw --out -", "W32_TRACE=1");
    ASSERT_EQ(traced.status, 0) << traced.err;
    // The first four bytes of the PNG signature. The escape ends at 89 because P is not a
    // hexadecimal digit.
    EXPECT_EQ(traced.out.rfind("\x89PNG", 0), 0u) << "standard output holds the picture alone";
    EXPECT_NE(traced.err.find(" WM_PAINT "), std::string::npos) << "the trace went to stderr";
}

TEST_F(SnapshotTest, WhatIsPrintedOfOutsideValuesStaysOneShortLine)
{
    // An escape character and a newline: printed raw, the first could recolour the terminal and
    // the second would split the message in two.
    const std::string evil = "--do=\x1b[31m\nred";
    const Result bad = run("'" + evil + "'");
    EXPECT_EQ(bad.status, 2);
    // The doubled backslashes match the visible text \x1b and \n, so the control characters must
    // come out spelled in printable ones.
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), "plotvane-snapshot: unknown option '--do=\\x1b[31m\\nred'");
    const Result longer = run("--client " + std::string(100000, '9') + "x1");
    const std::string first = longer.err.substr(0, longer.err.find('\n'));
    // The value alone is 100,002 characters, so staying under 250 shows it was shortened; the dots
    // before the closing quote mark the cut.
    EXPECT_LT(first.size(), 250u) << "a long value is cut";
    EXPECT_NE(first.find("...'"), std::string::npos) << first;
    // A bad setting in the environment does not stop the run as a bad option does: it is named in
    // one line, ignored, and the picture is still made.
    for (const char* setting : {"W32_TRACE=yes", "W32_X11_SHM=no"}) {
        const Result r = run("--out " + (dir / "x.png").string(), setting);
        EXPECT_EQ(r.status, 0) << setting;
        EXPECT_NE(r.err.find(" ignored"), std::string::npos) << setting << " is said to be ignored: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// The trace with the values that are addresses (the structures lParam points to, the device
// context of WM_ERASEBKGND) written as "ptr": what is left is the same at 32 and 64 bits.
std::string without_addresses(const std::string& trace)
{
    // Only the parameter listed for a message is replaced. The other one is kept, so a change in
    // it still shows as a difference.
    static const std::map<std::string, const char*> address_in = {
        {"WM_GETMINMAXINFO", "lParam"}, {"WM_NCCREATE", "lParam"},          {"WM_CREATE", "lParam"},
        {"WM_NCCALCSIZE", "lParam"},    {"WM_WINDOWPOSCHANGING", "lParam"}, {"WM_WINDOWPOSCHANGED", "lParam"},
        {"WM_ERASEBKGND", "wParam"},
    };
    std::istringstream lines(trace);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string hwnd, name, w, l;
        // Splits the line at white space into window, message, wParam and lParam. Anything after
        // the fourth field is dropped from the result.
        fields >> hwnd >> name >> w >> l;
        if (const auto it = address_in.find(name); it != address_in.end()) {
            std::string& field = std::string(it->second) == "lParam" ? l : w;
            // Keeps the text up to and including the equals sign, so lParam=0x7ffd1000 becomes
            // lParam=ptr. Should there be no equals sign, npos + 1 is 0 and the whole field
            // becomes ptr.
            field = field.substr(0, field.find('=') + 1) + "ptr";
        }
        out += hwnd + " " + name + " " + w + " " + l + "\n";
    }
    return out;
}

TEST_F(SnapshotTest, TheTraceIsTheSameAtEveryWidthButForAddresses)
{
    const Result r = run("--trace --do draw,resize:300x200,command:1:1,clear,key:alt+f4");
    // Closing by Alt+F4 ends the run with status 0, and the trace then also covers the messages of
    // the window's destruction.
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path golden = fs::path(PLOTVANE_GOLDEN_DIR) / "trace-draw-resize-clear.txt";
    // An update run writes the addresses already replaced, in the form compared below, and returns
    // without checking anything.
    if (std::getenv("PLOTVANE_UPDATE_GOLDENS") != nullptr) {
        std::ofstream(golden) << without_addresses(r.out);
        return;
    }
    // One golden serves 32-bit and 64-bit builds, so the message says which of them differed.
    EXPECT_EQ(without_addresses(r.out), read_file(golden)) << "built for " << sizeof(void*) * 8 << " bits";
}

}  // namespace
