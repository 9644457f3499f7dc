#include "tools/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "win32/control.h"

namespace tools {
namespace {

using Bytes = std::vector<unsigned char>;

struct Encoder {
    Bytes* out;
    std::jmp_buf failed;
};

// libpng reports by these callbacks only: an error ends the encoding, a warning is dropped.
[[noreturn]] void on_png_error(png_structp png, png_const_charp)
{
    std::longjmp(static_cast<Encoder*>(png_get_error_ptr(png))->failed, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, png_size_t length)
{
    auto* encoder = static_cast<Encoder*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        encoder->out->insert(encoder->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored) png_error(png, "out of memory");
}
void on_png_flush(png_structp) {}

// The whole file in memory first: then every byte of it is written with the system's own
// report of what went wrong.
bool encode(Bytes& out, const win32::gdi::Framebuffer& fb, const win32::Rect& area)
{
    Encoder encoder{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder, on_png_error, on_png_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    png_bytep row = nullptr;
    if (info == nullptr || setjmp(encoder.failed)) {
        png_free(png, row);
        png_destroy_write_struct(&png, &info);
        return false;
    }
    row = static_cast<png_bytep>(png_malloc(png, static_cast<png_alloc_size_t>(area.width()) * 3));
    png_set_write_fn(png, &encoder, on_png_write, on_png_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(area.width()), static_cast<png_uint_32>(area.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Flat pictures compress well unfiltered at a low level; trying every filter on every row,
    // libpng's default, costs most of a snapshot's run time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = area.top; y < area.bottom; ++y) {
        const win32::gdi::Pixel* source = fb.row(y) + area.left;
        for (int x = 0; x < area.width(); ++x) {
            const win32::gdi::Pixel p = source[x];
            row[x * 3 + 0] = static_cast<png_byte>(p >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_free(png, row);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string reason(int error) { return std::strerror(error); }

// Every byte, or the errno of the write that failed. A non-blocking descriptor that is full
// (a pipe whose reader is slow) is waited for, not given up on.
int write_all(int fd, const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
            continue;
        }
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
    // Closes now, for the close's own report of a failed write.
    int close()
    {
        const int result = ::close(fd);
        fd = -1;
        return result == 0 ? 0 : errno;
    }
};

std::pair<std::string, std::string> split_path(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Names that stand for an open descriptor (standard output and its kin), not for a file.
bool names_descriptor(const std::string& path)
{
    return path.starts_with("/dev/std") || path.starts_with("/dev/fd/") || path.starts_with("/proc/");
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The temporary file while it exists, for the handlers of the signals that would end the
// process: they remove it and say so in one line. Written before the file is created, with
// those signals blocked, so a signal finds either no file or a name that is ours.
struct Pending {
    int directory = -1;
    char name[64] = {};
    char message[512] = {};
    std::size_t message_length = 0;
};
Pending pending;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_stop_signal(int signal_number)
{
    if (pending.directory >= 0 && pending.name[0] != '\0') ::unlinkat(pending.directory, pending.name, 0);
    if (pending.message_length > 0) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, pending.message, pending.message_length);
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

class StopSignalGuard {
public:
    explicit StopSignalGuard(const std::string& target)
    {
        const std::string line = std::string(win32::program_name()) + ": stopped by a signal; " +
                                 win32::printable(target) + " not written\n";
        pending.message_length = std::min(line.size(), sizeof pending.message);
        std::memcpy(pending.message, line.data(), pending.message_length);
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &action, &previous_[i]);
    }
    StopSignalGuard(const StopSignalGuard&) = delete;
    StopSignalGuard& operator=(const StopSignalGuard&) = delete;
    ~StopSignalGuard()
    {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &previous_[i], nullptr);
        pending = {};
    }

private:
    struct sigaction previous_[std::size(kStopSignals)] {};
};

sigset_t stop_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kStopSignals) sigaddset(&set, signal_number);
    return set;
}

// A new temporary file in `directory`, readable and writable by the user only; errno on failure.
int create_temporary(int directory, std::string& name, int& fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return errno ? errno : EIO;
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        name = ".plotvane-snapshot.";
        for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
        const sigset_t stops = stop_signal_set();
        sigset_t before;
        ::sigprocmask(SIG_BLOCK, &stops, &before);
        std::memcpy(pending.name, name.c_str(), name.size() + 1);
        pending.directory = directory;
        fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        const int error = fd < 0 ? errno : 0;
        if (fd < 0) pending.name[0] = '\0';
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (fd >= 0) return 0;
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

void forget_temporary(int directory, const std::string& name, bool remove)
{
    const sigset_t stops = stop_signal_set();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &stops, &before);
    if (remove) ::unlinkat(directory, name.c_str(), 0);
    pending.name[0] = '\0';
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// What `replace` puts in place of `name` in `directory`: the mode, owner and group of the file
// it replaces (`replaced`), or of a new file when there is none. Never set-user-ID or
// set-group-ID: those bits would make our picture a program of someone else's.
struct NewFile {
    mode_t mode = 0;
    const struct stat* replaced = nullptr;
};

// A temporary file in the same directory, flushed to disk, then renamed over the name: readers
// and other writers see the old file or a whole new one, never part of one.
int replace(int directory, const std::string& name, const Bytes& bytes, const NewFile& file)
{
    std::string temporary;
    int raw = -1;
    if (const int error = create_temporary(directory, temporary, raw); error != 0) return error;
    Fd fd(raw);
    int error = 0;
    if (file.replaced != nullptr && (file.replaced->st_uid != ::geteuid() || file.replaced->st_gid != ::getegid())) {
        // Keeps the owner and group where the user may (root, or a group of theirs); else the
        // new file is the user's, as any file they write.
        [[maybe_unused]] const int kept = ::fchown(fd.fd, file.replaced->st_uid, file.replaced->st_gid);
        if (kept != 0) [[maybe_unused]] const int group = ::fchown(fd.fd, static_cast<uid_t>(-1), file.replaced->st_gid);
    }
    if (::fchmod(fd.fd, file.mode & 0777) != 0) error = errno;
    if (error == 0) error = write_all(fd.fd, bytes);
    if (error == 0 && ::fsync(fd.fd) != 0) error = errno;
    if (const int closed = fd.close(); error == 0) error = closed;
    // A rename never follows a link at the name: whatever took the name meanwhile is replaced
    // itself, in this directory, and nothing elsewhere is touched.
    if (error == 0 && ::renameat(directory, temporary.c_str(), directory, name.c_str()) != 0) error = errno;
    forget_temporary(directory, temporary, error != 0);
    return error;
}

// Opens the directory that holds the file open on `fd` (whose status is `opened`), with the
// file's name in it: first where the path names it, then where the kernel says the file is
// (a path through a symbolic link). Only a directory whose entry is that very file counts.
int directory_holding(int fd, const struct stat& opened, const std::string& path, int& directory, std::string& name)
{
    auto try_at = [&](const std::string& candidate) {
        const auto [dir, base] = split_path(candidate);
        const int dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd < 0) return false;
        struct stat entry {};
        if (::fstatat(dir_fd, base.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && same_file(entry, opened)) {
            directory = dir_fd;
            name = base;
            return true;
        }
        ::close(dir_fd);
        return false;
    };
    if (try_at(path)) return 0;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::vector<char> where(PATH_MAX + 1);
    const ssize_t n = ::readlink(link, where.data(), PATH_MAX);
    if (n > 0 && where[0] == '/' && try_at(std::string(where.data(), static_cast<std::size_t>(n)))) return 0;
    return ESTALE;
}

constexpr int kMovedAway = -1;  // write_once: the file opened is no longer at its name

std::string write_once(const std::string& path, const Bytes& bytes, int& outcome);

// Another writer may rename its picture over the name between our open and our rename; the
// file opened is then gone from its name and we start again from the name.
std::string write_file(const std::string& path, const Bytes& bytes)
{
    std::string failure;
    for (int attempt = 0; attempt < 8; ++attempt) {
        int outcome = 0;
        failure = write_once(path, bytes, outcome);
        if (outcome != kMovedAway) return failure;
    }
    return failure;
}

std::string write_once(const std::string& path, const Bytes& bytes, int& outcome)
{
    const auto failed = [&](int error) { return "cannot write " + win32::printable(path) + ": " + reason(error); };
    // The kernel follows any links, as it would for any program, and the file it finds is the
    // one whose mode, owner and place the new picture takes. Opening for writing refuses a file
    // the user may not write, as cp would; nothing is truncated.
    int raw = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool created = false;
    if (raw < 0 && errno == ENOENT && !path.ends_with('/')) {
        const auto [dir, base] = split_path(path);
        Fd directory(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (directory.fd < 0) return failed(errno);
        struct stat entry {};
        if (::fstatat(directory.fd, base.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            // A new name: the whole picture appears under it at once; writers at the same time
            // each leave a whole picture, the last one's.
            if (errno != ENOENT) return failed(errno);
            const mode_t mask = ::umask(0);
            ::umask(mask);
            const int error = replace(directory.fd, base, bytes, {static_cast<mode_t>(0666 & ~mask), nullptr});
            return error == 0 ? std::string{} : failed(error);
        }
        // A link to where nothing is yet: the kernel creates the file where the link points
        // (or refuses, as fs.protected_symlinks may), and that file is then replaced.
        raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        created = raw >= 0;
    }
    if (raw < 0) return failed(errno);
    Fd fd(raw);
    struct stat opened {};
    if (::fstat(fd.fd, &opened) != 0) return failed(errno);
    if (!S_ISREG(opened.st_mode)) {
        // A device, FIFO or socket stays what it is: the picture is written into it.
        ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
        int error = write_all(fd.fd, bytes);
        if (const int closed = fd.close(); error == 0) error = closed;
        return error == 0 ? std::string{} : failed(error);
    }
    if (names_descriptor(path)) {
        // Standard output and its kin are written where they point, from the start.
        int error = ::ftruncate(fd.fd, 0) == 0 ? 0 : errno;
        if (error == 0) error = write_all(fd.fd, bytes);
        if (const int closed = fd.close(); error == 0) error = closed;
        return error == 0 ? std::string{} : failed(error);
    }
    int directory_fd = -1;
    std::string name;
    if (const int error = directory_holding(fd.fd, opened, path, directory_fd, name); error != 0) {
        outcome = kMovedAway;
        return "cannot write " + win32::printable(path) + ": it was moved or replaced while it was written";
    }
    Fd directory(directory_fd);
    fd.close();
    const int error = replace(directory.fd, name, bytes, {opened.st_mode, &opened});
    if (error != 0 && created) ::unlinkat(directory.fd, name.c_str(), 0);
    return error == 0 ? std::string{} : failed(error);
}

}  // namespace

std::string write_png(const std::string& path, const win32::gdi::Framebuffer& fb, const win32::Rect& area)
{
    if (area.empty() || !(win32::intersect(area, fb.bounds()) == area)) {
        return "the picture is " + std::to_string(area.width()) + " x " + std::to_string(area.height()) +
               " pixels; a PNG needs at least one of each";
    }
    Bytes bytes;
    if (!encode(bytes, fb, area)) return "cannot encode the picture for " + win32::printable(path) + ": out of memory";
    if (path == "-") {
        const int error = write_all(STDOUT_FILENO, bytes);
        return error == 0 ? std::string{} : "cannot write the picture to standard output: " + reason(error);
    }
    // A file too large for the user's limit (ulimit -f) fails its write instead of ending the
    // process, so the temporary file is removed like after any failed write.
    ::signal(SIGXFSZ, SIG_IGN);
    StopSignalGuard guard(path);
    return write_file(path, bytes);
}

}  // namespace tools
