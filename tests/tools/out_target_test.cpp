// Where plotvane-snapshot --out writes, and what it never does to what is already there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "picture.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::Result;

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int line_count(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class OutTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("plotvane-out-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        ::umount(dir.c_str());  // a tmpfs a test mounted; fails harmlessly otherwise
        fs::remove_all(dir);
    }

    Result run(const std::string& args, const std::string& prefix = "")
    {
        return test_support::run_captured(prefix + " " + PLOTVANE_SNAPSHOT + " " + args);
    }

    // Nothing but the named entries is left in the scratch directory: no temporary files.
    void expect_only(const std::vector<std::string>& names)
    {
        std::vector<std::string> present;
        for (const auto& entry : fs::directory_iterator(dir)) present.push_back(entry.path().filename());
        std::sort(present.begin(), present.end());
        std::vector<std::string> wanted = names;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(present, wanted);
    }

    static bool decodes(const fs::path& path) { return test_support::read_png(path).width == 384; }

    fs::path dir;
};

TEST_F(OutTargetTest, ANewFileAppearsWholeWithTheUsualPermissions)
{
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
    write_file(dir / "z.png.partial", "mine");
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
    const Result through_link = run("--out /dev/stdout");
    EXPECT_EQ(through_link.status, 0) << through_link.err;
    EXPECT_EQ(through_link.out, r.out) << "a link to standard output is written in place";
}

TEST_F(OutTargetTest, WhatCannotBeWrittenIsOneLineWithThePathAndTheReason)
{
    fs::create_directories(dir / "adir");
    write_file(dir / "afile", "x");
    ::mkfifo((dir / "fifo").c_str(), 0600);
    struct Case {
        std::string out;
        const char* reason;
    };
    const Case cases[] = {
        {(dir / "adir").string(), "Is a directory"},
        {(dir / "x.png/").string(), "No such file or directory"},  // a directory that is not there
        {dir.string() + "/", "Is a directory"},
        {(dir / "afile").string() + "/", "Not a directory"},
        {(dir / "afile" / "x.png").string(), "Not a directory"},
        {(dir / "no" / "such" / "x.png").string(), "No such file or directory"},
        {(dir / "fifo").string(), "No such device or address"},  // a FIFO nobody reads
    };
    for (const Case& c : cases) {
        const Result r = run("--out " + c.out);
        EXPECT_EQ(r.status, 1) << c.out;
        EXPECT_EQ(line_count(r.err), 1) << r.err;
        EXPECT_EQ(r.err, "plotvane-snapshot: cannot write '" + c.out + "': " + c.reason + "\n");
    }
    EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo) << "never replaced by a file";
    expect_only({"adir", "afile", "fifo"});
}

TEST_F(OutTargetTest, DevicesAreWrittenInPlaceAndNeverReplaced)
{
    if (::geteuid() != 0) GTEST_SKIP() << "mknod needs root";
    ASSERT_EQ(std::system(("mknod " + (dir / "null").string() + " c 1 3").c_str()), 0);
    ASSERT_EQ(std::system(("mknod " + (dir / "myfull").string() + " c 1 7").c_str()), 0);
    EXPECT_EQ(run("--out " + (dir / "null").string()).status, 0);
    const Result full = run("--out " + (dir / "myfull").string());
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "plotvane-snapshot: cannot write '" + (dir / "myfull").string() + "': No space left on device\n");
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
        ASSERT_EQ(::chown((dir / "ro.png").c_str(), 0, 0), 0);
        prefix = "setpriv --reuid=nobody --regid=nogroup --clear-groups";
    }
    const Result r = run("--out " + (dir / "ro.png").string(), prefix);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "plotvane-snapshot: cannot write '" + (dir / "ro.png").string() + "': Permission denied\n");
    EXPECT_EQ(read_file(dir / "ro.png"), "keep");
    expect_only({"ro.png"});
}

TEST_F(OutTargetTest, ParallelWritersEachLeaveAWholePicture)
{
    const fs::path same = dir / "same.png";
    std::vector<std::thread> runs;
    std::vector<Result> results(12);
    for (int i = 0; i < 12; ++i) {
        runs.emplace_back([&, i] {
            results[static_cast<std::size_t>(i)] = run("--client 700x500 --do draw --out " + same.string());
        });
    }
    for (std::thread& t : runs) t.join();
    for (const Result& r : results) EXPECT_EQ(r.status, 0) << r.err;
    const test_support::Picture picture = test_support::read_png(same);
    EXPECT_EQ(picture.width, 700) << "the file decodes: no writer's bytes mixed into another's";
    expect_only({"same.png"});
}

TEST_F(OutTargetTest, AFullFileSystemIsOneLineAndLeavesNothing)
{
    if (::geteuid() != 0 || ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    write_file(dir / "filler", std::string(12 * 1024, 'x'));
    const Result r = run("--client 700x500 --do draw --out " + (dir / "big.png").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plotvane-snapshot: cannot write '" + (dir / "big.png").string() + "': No space left on device\n");
    expect_only({"filler"});
}

TEST_F(OutTargetTest, AFramebufferThatCannotBeHadIsOneLineNotAnAbort)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#endif
    const Result r = run("--client 16384x16384 --out " + (dir / "huge.png").string(), "prlimit --as=600000000");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("plotvane-snapshot: out of memory", 0), 0u) << r.err;
    expect_only({});
}

TEST_F(OutTargetTest, ANameSwappedForALinkNeverLendsItsModeToTheFileBehindTheLink)
{
    // A private file elsewhere, and a name in a directory another user could write, which keeps
    // changing between a file open to all and a link to the private file.
    fs::create_directories(dir / "private");
    fs::create_directories(dir / "shared");
    const fs::path secret = dir / "private" / "secret.png";
    write_file(secret, "secret");
    ::chmod(secret.c_str(), 0600);
    const fs::path name = dir / "shared" / "x.png";
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const fs::path open_file = dir / "shared" / "open.tmp";
        const fs::path link = dir / "shared" / "link.tmp";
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
        ASSERT_EQ(info.st_mode & 07777, 0600u) << "run " << i << ": the private file keeps its mode";
        if (r.status == 0 && read_file(secret) != "secret") ++through_link;
        if (r.status != 0) {
            EXPECT_NE(r.err.find("moved or replaced"), std::string::npos) << r.err;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_GT(through_link, 0) << "some runs wrote through the link, into the private file";
    for (const auto& entry : fs::directory_iterator(dir / "private")) {
        EXPECT_EQ(entry.path().filename(), "secret.png") << "no temporary file left";
    }
}

TEST_F(OutTargetTest, AReplacedFileKeepsModeOwnerAndGroupButNeverSetIdBits)
{
    write_file(dir / "kept.png", "old");
    ASSERT_EQ(::chmod((dir / "kept.png").c_str(), 06640), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir / "kept.png").c_str(), 65534, 65534), 0);
    }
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
    fs::create_symlink(dir / "elsewhere" / "made.png", dir / "link.png");
    const Result r = run("--out " + (dir / "link.png").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png")) << "the link stays a link";
    EXPECT_TRUE(decodes(dir / "elsewhere" / "made.png"));
    expect_only({"elsewhere", "link.png"});
}

TEST_F(OutTargetTest, AFileSizeLimitIsOneLineAndLeavesNothing)
{
    const Result r = run("--client 700x500 --do draw --out " + (dir / "big.png").string(), "ulimit -f 1;");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plotvane-snapshot: cannot write '" + (dir / "big.png").string() + "': File too large\n");
    expect_only({});
}

TEST_F(OutTargetTest, ASignalDuringTheWriteRemovesTheTemporaryFile)
{
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
    const fs::path target = dir / "big.png";
    int stopped = 0;
    for (int attempt = 0; attempt < 10 && stopped < 2; ++attempt) {
        const int signal_number = stopped % 2 == 0 ? SIGTERM : SIGINT;
        const fs::path err = dir.parent_path() / ("plotvane-signal-err-" + std::to_string(::getpid()));
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            ::execl(PLOTVANE_SNAPSHOT, PLOTVANE_SNAPSHOT, "--client", "8192x8192", "--do", "draw", "--out",
                    target.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The moment the temporary file appears, the signal goes.
        bool sent = false;
        for (;;) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 20) > 0) {
                char events[4096];
                if (::read(watch, events, sizeof events) > 0) {
                    ::kill(child, signal_number);
                    sent = true;
                    break;
                }
            }
            int raw = 0;
            if (::waitpid(child, &raw, WNOHANG) == child) break;
        }
        int raw = 0;
        if (sent) ::waitpid(child, &raw, 0);
        if (WIFSIGNALED(raw) && WTERMSIG(raw) == signal_number) {
            ++stopped;
            const std::string said = read_file(err);
            EXPECT_EQ(said, "plotvane-snapshot: stopped by a signal; '" + target.string() + "' not written\n");
            expect_only({});
        } else {
            fs::remove(target);  // the write won the race this time
        }
        fs::remove(err);
    }
    ::close(watch);
    EXPECT_GT(stopped, 0) << "a signal reached the tool while it wrote";
}

}  // namespace
