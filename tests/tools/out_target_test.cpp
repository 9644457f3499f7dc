// Where plotvane-snapshot --out writes, and what it never does to what is already there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "emulated.h"
#include "picture.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::Result;

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file on
// return. An existing file is emptied first but keeps its mode.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Counts newlines, so a message without its final newline counts as 0 lines, and a result of 1
// also shows that the line was ended.
int line_count(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Gives each test an empty scratch directory and runs the tool through the shell. Whatever the
// tests capture lies outside that directory, so its listing shows what the tool left behind.
class OutTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process ID keeps test programs running at the same time apart. An ID can come round
        // again, so leftovers under the same name are cleared first.
        dir = fs::temp_directory_path() / ("plotvane-out-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Unmounting comes first, because a directory that is still a mount point cannot be removed.
    void TearDown() override
    {
        ::umount(dir.c_str());  // a tmpfs a test mounted; fails harmlessly otherwise
        fs::remove_all(dir);
    }

    Result run(const std::string& args, const std::string& prefix = "")
    {
        // The prefix is plain shell text in front of the tool: either a wrapper that takes the
        // tool as its arguments, such as "prlimit --as=N", or a statement with its own semicolon,
        // such as "umask 022;". Nothing is quoted, so paths and arguments must not hold characters
        // special to the shell.
        return test_support::run_captured(prefix + " " + PLOTVANE_SNAPSHOT + " " + args);
    }

    // Nothing but the named entries is left in the scratch directory: no temporary files.
    void expect_only(const std::vector<std::string>& names)
    {
        std::vector<std::string> present;
        // The listing is not recursive: a subdirectory counts as one entry, and what is in it goes
        // unnoticed here.
        for (const auto& entry : fs::directory_iterator(dir)) present.push_back(entry.path().filename());
        // Directory order is unspecified, so both lists are sorted before they are compared.
        std::sort(present.begin(), present.end());
        std::vector<std::string> wanted = names;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(present, wanted);
    }

    // An unreadable file gives width 0, so this is false for a broken picture as well as for one
    // of another size. It suits runs without --client, whose picture is 384 pixels wide.
    static bool decodes(const fs::path& path) { return test_support::read_png(path).width == 384; }

    fs::path dir;
};

TEST_F(OutTargetTest, ANewFileAppearsWholeWithTheUsualPermissions)
{
    // The umask is set in the shell that starts the tool, so the expected mode doesn't depend on
    // the environment: 0666 less 022 is 0644.
    const Result r = run("--out " + (dir / "new.png").string(), "umask 022;");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(decodes(dir / "new.png"));
    EXPECT_EQ(fs::status(dir / "new.png").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    expect_only({"new.png"});
}

TEST_F(OutTargetTest, AnExistingFileIsReplacedKeepingItsModeAndASimilarNameIsLeftAlone)
{
    write_file(dir / "z.png", "old");
    // A neighbour whose name looks like a temporary file for z.png; a tool that used this fixed
    // name would destroy it.
    write_file(dir / "z.png.partial", "mine");
    // Mode 0600 differs from the 0644 a new file gets under a umask of 022, so a replacement that
    // took the default mode would show.
    fs::permissions(dir / "z.png", fs::perms::owner_read | fs::perms::owner_write);
    const Result r = run("--out " + (dir / "z.png").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(decodes(dir / "z.png"));
    EXPECT_EQ(fs::status(dir / "z.png").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(dir / "z.png.partial"), "mine");
    expect_only({"z.png", "z.png.partial"});
}

TEST_F(OutTargetTest, ASymbolicLinkIsFollowedAndStaysALink)
{
    fs::create_directories(dir / "real");
    write_file(dir / "real" / "target.png", "old");
    // A relative link target counts from the directory holding the link, not from the tool's
    // working directory.
    fs::create_symlink("real/target.png", dir / "link.png");
    fs::create_symlink("real/absent.png", dir / "dangling.png");
    ASSERT_EQ(run("--out " + (dir / "link.png").string()).status, 0);
    ASSERT_EQ(run("--out " + (dir / "dangling.png").string()).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.png"));
    EXPECT_TRUE(decodes(dir / "real" / "target.png"));
    EXPECT_TRUE(decodes(dir / "real" / "absent.png"));
}

TEST_F(OutTargetTest, DashWritesThePictureToStandardOutput)
{
    const Result r = run("--out -");
    ASSERT_EQ(r.status, 0) << r.err;
    write_file(dir / "piped.png", r.out);
    EXPECT_TRUE(decodes(dir / "piped.png"));
    // run_captured points standard output at a temporary file, so /dev/stdout leads to a regular
    // file here. The comparison also needs two runs to give identical bytes.
    const Result through_link = run("--out /dev/stdout");
    EXPECT_EQ(through_link.status, 0) << through_link.err;
    EXPECT_EQ(through_link.out, r.out) << "a link to standard output is written in place";
}

// Standard output is known by what it is, whatever name reaches it: text beside the picture is
// refused, an appending stream is appended to, and a closed one fails as "-" does.
TEST_F(OutTargetTest, StandardOutputByAnyNameIsStandardOutput)
{
    // The reference for the appending cases, which expect the earlier text followed by exactly
    // these bytes.
    const std::string picture = run("--out -").out;
    const std::string log = (dir / "app.log").string();
    const std::string png = (dir / "f.png").string();
    struct Case {
        const char* what;
        std::string command;  // run in a shell of its own, in the scratch directory
        int status;
        std::string before;   // what f.png or app.log held before (the shell's > empties it)
        std::string after;    // what it holds after
        std::string said;     // the start of the line on stderr; empty for none
    };
    const Case cases[] = {
        {"--points beside /dev/stdout", "--points --out /dev/stdout > " + png, 2, "old", "",
         "plotvane-snapshot: --points prints on standard output, where --out '/dev/stdout'"},
        {"--points beside the file standard output is", "--points --out " + png + " > " + png, 2, "old", "",
         "plotvane-snapshot: --points prints on standard output, where --out '" + png + "'"},
        {"--trace beside /proc/self/fd/1", "--trace --out /proc/self/fd/1 > " + png, 2, "old", "", "plotvane-snapshot: --trace prints"},
        {"appending through /dev/stdout", "--out /dev/stdout >> " + log, 0, "earlier\n", "earlier\n" + picture, ""},
        {"appending through another descriptor", "--out /dev/fd/3 3>> " + log, 0, "earlier\n", "earlier\n" + picture, ""},
        {"/dev/stdout closed", "--out /dev/stdout >&-", 1, "", "", "plotvane-snapshot: cannot write the picture to standard output: it is closed"},
        {"- closed", "--out - >&-", 1, "", "", "plotvane-snapshot: cannot write the picture to standard output: it is closed"},
    };
    for (const Case& c : cases) {
        // The case's command names the file it redirects to; the cases that close standard output
        // name neither, and f.png is then expected to stay empty.
        const bool logs = c.command.find(log) != std::string::npos;
        const std::string file = logs ? log : png;
        write_file(file, c.before);
        // The parentheses keep the case's own redirections inside a subshell. run_captured's
        // redirections apply around it, so stderr is still captured while the case decides where
        // standard output goes.
        const Result r = test_support::run_captured("cd " + dir.string() + " && (" + PLOTVANE_SNAPSHOT + " " + c.command + ")");
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_EQ(read_file(file), c.after) << c.what;
        if (c.said.empty()) {
            EXPECT_EQ(r.err, "") << c.what;
        } else {
            // rfind with position 0 can match only at the very start, so this is a "starts with"
            // test that doesn't search the rest of the message.
            EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << c.what << ": " << r.err;
        }
        fs::remove(file);
    }
}

TEST_F(OutTargetTest, WhatCannotBeWrittenIsOneLineWithThePathAndTheReason)
{
    fs::create_directories(dir / "adir");
    write_file(dir / "afile", "x");
    ::mkfifo((dir / "fifo").c_str(), 0600);
    // Binding creates the socket's entry in the directory, and that entry outlives the descriptor,
    // which is why it is still listed at the end of the test.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array, so the copy is bounded and zero-terminated.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir / "socket").c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::string out;
        const char* reason;
    };
    // A trailing slash asks for a directory, so the same kind of name fails differently depending
    // on whether nothing, a directory or a plain file stands there.
    const Case cases[] = {
        {(dir / "adir").string(), "Is a directory"},
        {(dir / "x.png/").string(), "No such file or directory"},  // a directory that is not there
        {dir.string() + "/", "Is a directory"},
        {(dir / "afile").string() + "/", "Not a directory"},
        {(dir / "afile" / "x.png").string(), "Not a directory"},
        {(dir / "no" / "such" / "x.png").string(), "No such file or directory"},
        {(dir / "fifo").string(), "it is a FIFO that no program is reading"},
        {(dir / "socket").string(), "it is a socket, which takes no file's contents"},
    };
    for (const Case& c : cases) {
        // A plain open for writing waits on a FIFO without a reader, so for that case the run must
        // also come back at all.
        const Result r = run("--out " + c.out);
        EXPECT_EQ(r.status, 1) << c.out;
        EXPECT_EQ(line_count(r.err), 1) << r.err;
        // The whole text is compared, so the path must appear just as it was given, trailing slash
        // included.
        EXPECT_EQ(r.err, "plotvane-snapshot: cannot write '" + c.out + "': " + c.reason + "\n");
    }
    EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo) << "never replaced by a file";
    ::close(listener);
    // x.png and no are missing from the list: a refused target leaves neither a file nor a
    // directory made on the way.
    expect_only({"adir", "afile", "fifo", "socket"});
}

TEST_F(OutTargetTest, DevicesAreWrittenInPlaceAndNeverReplaced)
{
    if (::geteuid() != 0) GTEST_SKIP() << "mknod needs root";
    // Character device 1,3 is Linux's null device, which swallows writes; 1,7 is the full device,
    // where a write fails with ENOSPC.
    ASSERT_EQ(std::system(("mknod " + (dir / "null").string() + " c 1 3").c_str()), 0);
    ASSERT_EQ(std::system(("mknod " + (dir / "myfull").string() + " c 1 7").c_str()), 0);
    EXPECT_EQ(run("--out " + (dir / "null").string()).status, 0);
    const Result full = run("--out " + (dir / "myfull").string());
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "plotvane-snapshot: cannot write '" + (dir / "myfull").string() + "': No space left on device\n");
    // Root could rename a regular file over the node, and the run would still succeed; the type
    // tells the two apart.
    EXPECT_EQ(fs::status(dir / "null").type(), fs::file_type::character);
    EXPECT_EQ(fs::status(dir / "myfull").type(), fs::file_type::character);
    expect_only({"null", "myfull"});
}

TEST_F(OutTargetTest, AFileTheUserMayNotWriteIsRefusedAsCpWouldRefuseIt)
{
    write_file(dir / "ro.png", "keep");
    fs::permissions(dir / "ro.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string prefix;
    if (::geteuid() == 0) {
        // Root may write anything; an ordinary user in a directory open to all may not write this.
        fs::permissions(dir, fs::perms::all);
        // With root as owner and group, the user nobody gets the permissions for others, which are
        // read-only.
        ASSERT_EQ(::chown((dir / "ro.png").c_str(), 0, 0), 0);
        prefix = "setpriv --reuid=nobody --regid=nogroup --clear-groups";
    }
    // With or without root, the directory would let this user rename a new file over ro.png. The
    // refusal therefore has to come from the file's own permissions, not from a failed
    // replacement.
    const Result r = run("--out " + (dir / "ro.png").string(), prefix);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "plotvane-snapshot: cannot write '" + (dir / "ro.png").string() + "': Permission denied\n");
    EXPECT_EQ(read_file(dir / "ro.png"), "keep");
    expect_only({"ro.png"});
}

TEST_F(OutTargetTest, ParallelWritersEachLeaveAWholePicture)
{
    SKIP_WHERE_EMULATED("starting programs from threads");
    const fs::path same = dir / "same.png";
    std::vector<std::thread> runs;
    // Sized before any thread starts, so each thread writes an element of its own and the vector
    // never reallocates under them.
    std::vector<Result> results(12);
    for (int i = 0; i < 12; ++i) {
        // i is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        runs.emplace_back([&, i] {
            results[static_cast<std::size_t>(i)] = run("--client 700x500 --do draw --out " + same.string());
        });
    }
    for (std::thread& t : runs) t.join();
    for (const Result& r : results) EXPECT_EQ(r.status, 0) << r.err;
    const test_support::Picture picture = test_support::read_png(same);
    EXPECT_EQ(picture.width, 700) << "the file decodes: no writer's bytes mixed into another's";
    // Twelve writers for one name leave one entry, so every temporary file was renamed or removed.
    expect_only({"same.png"});
}

TEST_F(OutTargetTest, AFullFileSystemIsOneLineAndLeavesNothing)
{
    // The tmpfs is mounted over the scratch directory and TearDown takes it off. The user is
    // checked first, so mount is not tried without root.
    if (::geteuid() != 0 || ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    write_file(dir / "filler", std::string(12 * 1024, 'x'));
    // About 21 KB: more than the 4 KB left.
    const Result r = run("--client 3840x2160 --do draw --out " + (dir / "big.png").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plotvane-snapshot: cannot write '" + (dir / "big.png").string() + "': No space left on device\n");
    expect_only({"filler"});
}

TEST_F(OutTargetTest, AFramebufferThatCannotBeHadIsOneLineNotAnAbort)
{
    SKIP_WHERE_EMULATED("the address-space limit is the emulator's");
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#endif
    // A framebuffer too big for the limit.
    const Result r = run("--client 16384x16384 --out " + (dir / "huge.png").string(), "prlimit --as=600000000");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("plotvane-snapshot: out of memory", 0), 0u) << r.err;
    expect_only({});
    // Address spaces from one the program barely loads in (the loader's own failure, 127, below
    // it) up to one it runs in: each gives the picture or one line, never an abort.
    int ran = 0;
    int short_of_memory = 0;
    // Raises the limit by 128 KiB a step, through at most 73 values, and stops after four
    // successful runs. Where the threshold lies depends on the build and its libraries, so it is
    // searched for instead of being fixed.
    for (long kib = 3072; kib <= 12288 && ran < 4; kib += 128) {
        const Result tight = run("--out " + (dir / "tight.png").string(), "prlimit --as=" + std::to_string(kib * 1024));
        // The program never started, so this limit counts neither as a success nor as a shortage.
        if (tight.status == 127) continue;
        if (tight.status == 0) {
            ++ran;
            EXPECT_TRUE(decodes(dir / "tight.png")) << kib << " KiB";
            // Removed so that the empty-directory check still holds if a later, larger limit falls
            // short.
            fs::remove(dir / "tight.png");
            continue;
        }
        ++short_of_memory;
        EXPECT_EQ(tight.status, 1) << kib << " KiB: " << tight.err;
        EXPECT_EQ(line_count(tight.err), 1) << kib << " KiB: " << tight.err;
        EXPECT_EQ(tight.err.rfind("plotvane-snapshot: out of memory", 0), 0u) << kib << " KiB: " << tight.err;
        expect_only({});
    }
    EXPECT_GT(short_of_memory, 0) << "some limit let the program load but not run";
    EXPECT_GT(ran, 0) << "and a larger one let it run";
}

TEST_F(OutTargetTest, ANameSwappedForALinkNeverLendsItsModeToTheFileBehindTheLink)
{
    SKIP_WHERE_EMULATED("starting programs from threads");
    // A private file elsewhere, and a name in a directory another user could write, which keeps
    // changing between a file open to all and a link to the private file.
    fs::create_directories(dir / "private");
    fs::create_directories(dir / "shared");
    // The file is checked by this path, not through the changing name, so the checks see the
    // private file whatever the name means at that moment.
    const fs::path secret = dir / "private" / "secret.png";
    write_file(secret, "secret");
    ::chmod(secret.c_str(), 0600);
    const fs::path name = dir / "shared" / "x.png";
    // Atomic, because the main thread sets it while the swapper reads it.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const fs::path open_file = dir / "shared" / "open.tmp";
        const fs::path link = dir / "shared" / "link.tmp";
        // Both kinds of entry are made under other names and then renamed over x.png. After the
        // first rename the name thus exists at every moment, and rename replaces a link itself,
        // not the file behind it. symlink alone could not do this, as it fails on an existing
        // name.
        while (!stop) {
            write_file(open_file, "open");
            ::chmod(open_file.c_str(), 0666);
            ::rename(open_file.c_str(), name.c_str());
            if (::symlink(secret.c_str(), link.c_str()) == 0) ::rename(link.c_str(), name.c_str());
        }
    });
    int through_link = 0;
    for (int i = 0; i < 150; ++i) {
        const Result r = run("--out " + name.string());
        struct stat info {};
        ASSERT_EQ(::stat(secret.c_str(), &info), 0);
        // A tool that read mode 0666 from the open file and then applied it through the link would
        // leave the private file at 0666. The check runs after every attempt, so the failing run
        // is named.
        ASSERT_EQ(info.st_mode & 07777, 0600u) << "run " << i << ": the private file keeps its mode";
        // Once a picture has replaced the word, every later successful run counts too. The total
        // therefore means something only as zero or more than zero.
        if (r.status == 0 && read_file(secret) != "secret") ++through_link;
        if (r.status != 0) {
            // The one failure accepted is the tool noticing that the name changed under it.
            EXPECT_NE(r.err.find("moved or replaced"), std::string::npos) << r.err;
        }
    }
    // Set before the join, since the swapper loops until it sees this.
    stop = true;
    swapper.join();
    EXPECT_GT(through_link, 0) << "some runs wrote through the link, into the private file";
    // The replacement for a file reached through the link belongs beside that file, so a forgotten
    // temporary file would turn up in this directory.
    for (const auto& entry : fs::directory_iterator(dir / "private")) {
        EXPECT_EQ(entry.path().filename(), "secret.png") << "no temporary file left";
    }
}

// A replaced file keeps its access list exactly: no deny is lost, no group gains, no user loses;
// and a directory's default list does not reach a file that had none.
TEST_F(OutTargetTest, AReplacedFileKeepsItsAccessControlList)
{
    // Returns the list as getfacl prints it, without the header naming file, owner and group, so
    // that two states can be compared as text.
    const auto acl_of = [](const fs::path& path) {
        return test_support::run_captured("getfacl --omit-header --absolute-names " + path.string()).out;
    };
    write_file(dir / "listed.png", "old");
    // Numeric IDs need no matching accounts. One entry denies a user everything and the other
    // grants more than a plain mode could express.
    ASSERT_EQ(std::system(("setfacl -m u:23456:---,u:12345:rw- " + (dir / "listed.png").string()).c_str()), 0);
    const std::string listed = acl_of(dir / "listed.png");
    // If getfacl printed nothing, the texts before and after would be equal and prove nothing, so
    // the entry is looked for first.
    ASSERT_NE(listed.find("user:23456:---"), std::string::npos) << listed;
    fs::create_directories(dir / "defaulted");
    write_file(dir / "defaulted" / "plain.png", "old");
    ::chmod((dir / "defaulted" / "plain.png").c_str(), 0600);
    // The default list is set after plain.png was made, so that file has none of it. A new file
    // created in this directory would inherit the entry, which is how a careless replacement would
    // show.
    ASSERT_EQ(std::system(("setfacl -d -m u:23456:rwx " + (dir / "defaulted").string()).c_str()), 0);
    const std::string plain = acl_of(dir / "defaulted" / "plain.png");
    for (const fs::path& path : {dir / "listed.png", dir / "defaulted" / "plain.png"}) {
        const Result r = run("--out " + path.string());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(decodes(path));
    }
    EXPECT_EQ(acl_of(dir / "listed.png"), listed);
    EXPECT_EQ(acl_of(dir / "defaulted" / "plain.png"), plain) << "no default ACL reaches the replaced file";
}

TEST_F(OutTargetTest, AReplacedFileKeepsModeOwnerAndGroupButNeverSetIdBits)
{
    write_file(dir / "kept.png", "old");
    // 06640 is set-user-ID 04000 plus set-group-ID 02000 plus 0640; the last part is what must
    // remain.
    ASSERT_EQ(::chmod((dir / "kept.png").c_str(), 06640), 0);
    // Giving a file away needs root. Otherwise the owner stays the running user and the
    // comparisons below still apply.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir / "kept.png").c_str(), 65534, 65534), 0);
    }
    // Taken after the change of owner, so it holds the state the tool finds.
    struct stat before {};
    ::stat((dir / "kept.png").c_str(), &before);
    const Result r = run("--out " + (dir / "kept.png").string());
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat after {};
    ::stat((dir / "kept.png").c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0640u) << "the mode less set-user-ID and set-group-ID";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_TRUE(decodes(dir / "kept.png"));
}

TEST_F(OutTargetTest, ADanglingLinkIsFollowedToWhereTheKernelWouldCreateTheFile)
{
    fs::create_directories(dir / "elsewhere");
    // The target is absolute here, unlike the relative links in the earlier test, and lies in
    // another directory than the link.
    fs::create_symlink(dir / "elsewhere" / "made.png", dir / "link.png");
    const Result r = run("--out " + (dir / "link.png").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png")) << "the link stays a link";
    EXPECT_TRUE(decodes(dir / "elsewhere" / "made.png"));
    // The link's own directory gained nothing: neither a temporary file nor a picture in place of
    // the link.
    expect_only({"elsewhere", "link.png"});
}

TEST_F(OutTargetTest, AFileSizeLimitIsOneLineAndLeavesNothing)
{
    // ulimit acts on the shell, and the tool inherits the limit. Passing it raises SIGXFSZ, which
    // by default kills the process, so an exit status of 1 with a message shows that the tool got
    // the failed write as an error instead.
    const Result r = run("--client 700x500 --do draw --out " + (dir / "big.png").string(), "ulimit -f 1;");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plotvane-snapshot: cannot write '" + (dir / "big.png").string() + "': File too large\n");
    expect_only({});
}

TEST_F(OutTargetTest, ASignalDuringTheWriteRemovesTheTemporaryFile)
{
    SKIP_WHERE_EMULATED("forking while the emulator runs threads");
    // Close-on-exec keeps the watch out of the tool, and nonblocking mode keeps a read without
    // events from hanging the test.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The watch reports any new entry in the scratch directory, so the files that collect stderr
    // are put in the parent directory, where creating them sets nothing off.
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
    const fs::path target = dir / "big.png";
    // Every signal that would end the process, the real-time ones too; each must find the
    // temporary file at least once in ten tries (the write may win the race).
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGRTMIN + 1}) {
    SCOPED_TRACE(strsignal(signal_number));
    int stopped = 0;
    // One stopped run is enough to end the tries for a signal.
    for (int attempt = 0; attempt < 10 && stopped < 1; ++attempt) {
        const fs::path err = dir.parent_path() / ("plotvane-signal-err-" + std::to_string(::getpid()));
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit no_core{0, 0};  // SIGQUIT and SIGXCPU dump a core by default
            ::setrlimit(RLIMIT_CORE, &no_core);
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            ::execl(PLOTVANE_SNAPSHOT, PLOTVANE_SNAPSHOT, "--client", "8192x8192", "--do", "draw", "--out",
                    target.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The moment the temporary file appears, the signal goes.
        bool sent = false;
        // Waits at most 20 ms for an event and then looks whether the child has ended, so a tool
        // that exits without creating a file ends the loop too.
        for (;;) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 20) > 0) {
                char events[4096];
                // Reading takes the event off the queue, so the next attempt waits for a new file
                // and not for this one.
                if (::read(watch, events, sizeof events) > 0) {
                    ::kill(child, signal_number);
                    sent = true;
                    break;
                }
            }
            int raw = 0;
            // The child is reaped here and must not be waited for again; sent stays false and the
            // wait below is skipped.
            if (::waitpid(child, &raw, WNOHANG) == child) break;
        }
        int raw = 0;
        if (sent) ::waitpid(child, &raw, 0);
        // Without a signal raw is still 0, which reads as a normal exit and leads to the other
        // branch. The target is checked as well, because the signal can kill the process after the
        // picture got its name.
        if (WIFSIGNALED(raw) && WTERMSIG(raw) == signal_number && !fs::exists(target)) {
            ++stopped;
            const std::string said = read_file(err);
            EXPECT_EQ(said, "plotvane-snapshot: stopped by a signal; '" + target.string() + "' not written\n");
            expect_only({});
        } else {
            // The write won the race this time: the signal came once the picture was whole at
            // its name (or not at all), and the picture is there, whole, with nothing said.
            const std::string picture = read_file(target);
            // A whole PNG begins with its signature and ends with the IEND chunk: four letters and
            // four check bytes, hence the length 8.
            EXPECT_TRUE(picture.rfind("\x89PNG", 0) == 0 && picture.ends_with(std::string("IEND\xAE\x42\x60\x82", 8)))
                << "a whole file";
            EXPECT_EQ(read_file(err), "");
            // Otherwise the next attempt would find this picture and could not count as stopped.
            fs::remove(target);
        }
        fs::remove(err);
    }
    EXPECT_GT(stopped, 0) << "the signal reached the tool while it wrote";
    }
    ::close(watch);
}

}  // namespace

namespace {

// Starts the tool writing an 8192 x 8192 picture to `target` with stderr to `err`, and
// `ignored` ignored as nohup or a shell's trap '' would leave it.
pid_t start_big_write(const fs::path& target, const fs::path& err, int ignored)
{
    const pid_t child = ::fork();
    // The child must end in exec or _exit; if it returned, a second copy of the test program would
    // carry on with the tests.
    if (child == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        // An ignored signal stays ignored across exec, whereas a handler would be reset, so this
        // reaches the tool as its starting state.
        if (ignored != 0) ::signal(ignored, SIG_IGN);
        ::execl(PLOTVANE_SNAPSHOT, PLOTVANE_SNAPSHOT, "--client", "8192x8192", "--do", "draw", "--out", target.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The parent returns at once, while the tool is still running; the caller has to wait for the
    // child.
    return child;
}

TEST_F(OutTargetTest, ASignalIgnoredAtTheStartStaysIgnoredWhileTheFileIsWritten)
{
    SKIP_WHERE_EMULATED("forking while the emulator runs threads");
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
    const fs::path target = dir / "kept.png";
    // Kept in the parent directory: a new file in the watched one would be taken for the temporary
    // file.
    const fs::path err = dir.parent_path() / ("plotvane-hup-err-" + std::to_string(::getpid()));
    const pid_t child = start_big_write(target, err, SIGHUP);
    pollfd ready{watch, POLLIN, 0};
    // One event is enough, so it is left unread and goes when the watch is closed.
    ASSERT_GT(::poll(&ready, 1, 20000), 0) << "the temporary file appeared";
    ::kill(child, SIGHUP);  // a hang-up under nohup
    int raw = 0;
    ::waitpid(child, &raw, 0);
    ::close(watch);
    // A death by SIGHUP would fail the first half of this condition, so it covers the ignored
    // signal and the exit status together.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_file(err);
    EXPECT_EQ(test_support::read_png(target).width, 8192) << "the picture was written all the same";
    fs::remove(err);
}

// The reader is there first, takes 16 KiB and then reads no more: with the pipe's own 64 KiB
// that is less than the 8192 x 8192 picture's 125 KiB, so a write waits on the full pipe. Then
// SIGTERM: one line, whose count is every byte the reader can have, the piece that was being
// written included.
void expect_stopped_with_the_count(int reader, pid_t child, const fs::path& err, const std::string& shown)
{
    std::size_t got = 0;
    std::vector<char> buffer(1 << 20);
    // A tool that writes nothing makes the test fail after 20 seconds instead of holding it for
    // good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got < 16384 && std::chrono::steady_clock::now() < deadline) {
        // Asks for no more than is missing up to 16384, so the reader doesn't drain the pipe
        // further and the writer does come to a stop.
        const ssize_t n = ::read(reader, buffer.data() + got, 16384 - got);
        // A read gives 0 while a FIFO has no writer yet and -1 while the pipe is empty; both mean
        // waiting a little.
        if (n > 0) got += static_cast<std::size_t>(n);
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(got, 16384u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the next piece waits on the full pipe
    ::kill(child, SIGTERM);
    int raw = 0;
    ::waitpid(child, &raw, 0);
    // The tool has to die of the signal itself, so that whoever started it sees the true cause,
    // and not merely exit with an error.
    ASSERT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM);
    // What is still in the pipe was written too.
    for (ssize_t n; (n = ::read(reader, buffer.data(), buffer.size())) > 0;) got += static_cast<std::size_t>(n);
    ::close(reader);
    const std::string said = read_file(err);
    // If the tool filled a 64 KiB pipe to the brim after the first 16 KiB, got is 16384 + 65536 =
    // 81920 and the line must say "only 81920 of".
    const std::string head = "plotvane-snapshot: stopped by a signal; " + shown + ": only " + std::to_string(got) + " of ";
    EXPECT_EQ(said.rfind(head, 0), 0u) << said << "the reader had " << got;
    // The picture's full size is not checked, just the text that follows it.
    EXPECT_NE(said.find(" bytes written\n"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    fs::remove(err);
}

TEST_F(OutTargetTest, StoppedWhileAFifoTakesThePictureTheLineSaysHowFarItGot)
{
    SKIP_WHERE_EMULATED("forking while the emulator runs threads");
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path err = dir.parent_path() / ("plotvane-fifo-err-" + std::to_string(::getpid()));
    // Nonblocking mode lets the open succeed before there is a writer. It must come before the
    // tool starts, because a FIFO that nobody reads is refused.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The tool is started while the arguments are evaluated, after the reader is open. A named
    // target is shown in quotes, unlike standard output in the next test.
    expect_stopped_with_the_count(reader, start_big_write(fifo, err, 0), err, "'" + fifo.string() + "'");
}

TEST_F(OutTargetTest, StoppedWhileAPipeTakesStandardOutputTheLineSaysHowFarItGot)
{
    SKIP_WHERE_EMULATED("forking while the emulator runs threads");
    int ends[2];
    // Both ends close on exec, but a descriptor made by dup2 does not, so the tool keeps the write
    // end as its standard output and holds no reading end of its own.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const fs::path err = dir.parent_path() / ("plotvane-pipe-err-" + std::to_string(::getpid()));
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::dup2(ends[1], 1);
        ::execl(PLOTVANE_SNAPSHOT, PLOTVANE_SNAPSHOT, "--client", "8192x8192", "--do", "draw", "--out", "-", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    // Nonblocking mode was set on the read end alone. The write end is a separate open file
    // description, so the tool's writes still wait on a full pipe.
    expect_stopped_with_the_count(ends[0], child, err, "standard output");
}

}  // namespace
