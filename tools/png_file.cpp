#include "tools/png_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "tools/png_encode.h"
#include "tools/stop_signals.h"
#include "win32/control.h"

namespace tools {
namespace {

using Bytes = std::vector<unsigned char>;

std::string reason(int error) { return std::strerror(error); }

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

// Whether `path`, its links followed, is the file open on `fd`; its status in `status`.
bool same_descriptor(int fd, const std::string& path, struct stat* status = nullptr)
{
    struct stat named {};
    struct stat open_file {};
    if (::stat(path.c_str(), &named) != 0 || ::fstat(fd, &open_file) != 0) return false;
    if (status != nullptr) *status = open_file;
    return same_file(named, open_file);
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The access ACL of the open file: nullopt when it has none beyond its mode bits (or the file
// system keeps none), else its bytes; errno in `error` when it could not be read.
std::optional<Bytes> access_acl(int fd, int& error)
{
    error = 0;
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, kAccessAcl, nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP) return std::nullopt;
            error = errno;
            return std::nullopt;
        }
        Bytes acl(static_cast<std::size_t>(size));
        const ssize_t read = ::fgetxattr(fd, kAccessAcl, acl.data(), acl.size());
        if (read >= 0) {
            acl.resize(static_cast<std::size_t>(read));
            return acl;
        }
        if (errno != ERANGE) {  // ERANGE: it grew meanwhile; ask again
            error = errno;
            return std::nullopt;
        }
    }
}

// What `replace` puts in place of `name` in `directory`: the mode, owner and group of the file
// it replaces (`replaced`), or of a new file when there is none. Never set-user-ID or
// set-group-ID: those bits would make our picture a program of someone else's.
struct NewFile {
    mode_t mode = 0;
    const struct stat* replaced = nullptr;
    // The replaced file's access ACL, which the new file takes; a replaced file without one
    // leaves the new file none either, whatever default ACL its directory has.
    const std::optional<Bytes>* acl = nullptr;
};

// What went wrong, and at which step when it is not the writing itself.
struct Failure {
    int error = 0;
    const char* step = nullptr;
};

// A temporary file in the same directory, flushed to disk, then renamed over the name: readers
// and other writers see the old file or a whole new one, never part of one.
Failure replace(int directory, const std::string& name, const Bytes& bytes, const NewFile& file)
{
    std::string temporary;
    int raw = -1;
    if (const int error = create_temporary(directory, temporary, raw); error != 0) return {error};
    Fd fd(raw);
    int error = 0;
    if (file.replaced != nullptr && (file.replaced->st_uid != ::geteuid() || file.replaced->st_gid != ::getegid())) {
        // Keeps the owner and group where the user may (root, or a group of theirs); else the
        // new file is the user's, as any file they write.
        [[maybe_unused]] const int kept = ::fchown(fd.fd, file.replaced->st_uid, file.replaced->st_gid);
        if (kept != 0) [[maybe_unused]] const int group = ::fchown(fd.fd, static_cast<uid_t>(-1), file.replaced->st_gid);
    }
    if (::fchmod(fd.fd, file.mode & 0777) != 0) error = errno;
    // The mode first, then the ACL, whose mask then stands for the group bits. Where the ACL
    // cannot be kept the write is refused rather than opening the file to others.
    if (error == 0 && file.acl != nullptr) {
        const bool kept = file.acl->has_value() ? ::fsetxattr(fd.fd, kAccessAcl, (*file.acl)->data(), (*file.acl)->size(), 0) == 0
                                                : ::fremovexattr(fd.fd, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
        if (!kept) {
            const int acl_error = errno;
            fd.close();
            forget_temporary(directory, temporary);
            return {acl_error, "cannot keep its access control list"};
        }
    }
    if (error == 0) error = write_all(fd.fd, bytes);
    if (error == 0 && ::fsync(fd.fd) != 0) error = errno;
    if (const int closed = fd.close(); error == 0) error = closed;
    if (error == 0) error = rename_into_place(directory, temporary, name);
    if (error != 0) forget_temporary(directory, temporary);
    return {error};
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

// Why a name cannot be opened for writing, in words: the system's ENXIO says nothing of it.
std::string open_failure(const std::string& path, int error)
{
    struct stat target {};
    if (error == ENXIO && ::stat(path.c_str(), &target) == 0) {
        if (S_ISFIFO(target.st_mode)) return "it is a FIFO that no program is reading";
        if (S_ISSOCK(target.st_mode)) return "it is a socket, which takes no file's contents";
        return "it is a device that is not there";
    }
    return reason(error);
}

std::string write_once(const std::string& path, const Bytes& bytes, int& outcome)
{
    const auto failed = [&](Failure failure) {
        std::string line = "cannot write " + win32::printable(path) + ": ";
        if (failure.step != nullptr) line += std::string(failure.step) + ": ";
        return line + reason(failure.error);
    };
    // The kernel follows any links, as it would for any program, and the file it finds is the
    // one whose mode, owner and place the new picture takes. Opening for writing refuses a file
    // the user may not write, as cp would; nothing is truncated.
    int raw = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool created = false;
    if (raw < 0 && errno == ENOENT && !path.ends_with('/')) {
        const auto [dir, base] = split_path(path);
        Fd directory(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (directory.fd < 0) return failed({errno});
        struct stat entry {};
        if (::fstatat(directory.fd, base.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            // A new name: the whole picture appears under it at once; writers at the same time
            // each leave a whole picture, the last one's.
            if (errno != ENOENT) return failed({errno});
            const mode_t mask = ::umask(0);
            ::umask(mask);
            const Failure failure = replace(directory.fd, base, bytes, {static_cast<mode_t>(0666 & ~mask), nullptr});
            return failure.error == 0 ? std::string{} : failed(failure);
        }
        // A link to where nothing is yet: the kernel creates the file where the link points
        // (or refuses, as fs.protected_symlinks may), and that file is then replaced.
        raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        created = raw >= 0;
    }
    if (raw < 0) {
        const int error = errno;
        return "cannot write " + win32::printable(path) + ": " + open_failure(path, error);
    }
    Fd fd(raw);
    struct stat opened {};
    if (::fstat(fd.fd, &opened) != 0) return failed({errno});
    if (!S_ISREG(opened.st_mode)) {
        // A device, FIFO or socket stays what it is: the picture is written into it.
        ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
        mark_in_place();
        int error = write_all(fd.fd, bytes);
        if (const int closed = fd.close(); error == 0) error = closed;
        if (error == 0) mark_done();
        return error == 0 ? std::string{} : failed({error});
    }
    if (names_descriptor(path)) {
        // Another process's descriptor, or one of ours not open for writing: written where it
        // points, from the start.
        int error = ::ftruncate(fd.fd, 0) == 0 ? 0 : errno;
        if (error == 0) error = write_all(fd.fd, bytes);
        if (const int closed = fd.close(); error == 0) error = closed;
        if (error == 0) mark_done();
        return error == 0 ? std::string{} : failed({error});
    }
    int acl_error = 0;
    const std::optional<Bytes> acl = access_acl(fd.fd, acl_error);
    if (acl_error != 0) return failed({acl_error, "cannot read its access control list"});
    int directory_fd = -1;
    std::string name;
    if (const int error = directory_holding(fd.fd, opened, path, directory_fd, name); error != 0) {
        outcome = kMovedAway;
        return "cannot write " + win32::printable(path) + ": it was moved or replaced while it was written";
    }
    Fd directory(directory_fd);
    fd.close();
    // A file the kernel just created through a dangling link is new: the directory's default
    // ACL stands, as for any new file.
    const Failure failure = replace(directory.fd, name, bytes, {opened.st_mode, &opened, created ? nullptr : &acl});
    if (failure.error != 0 && created) ::unlinkat(directory.fd, name.c_str(), 0);
    return failure.error == 0 ? std::string{} : failed(failure);
}

// The descriptor a name stands for when it reopens one of ours that is open for writing:
// /dev/stdout, /dev/fd/N, /proc/self/fd/N. Through it the picture goes where that descriptor
// writes, appending where it appends.
std::optional<int> named_descriptor(const std::string& path)
{
    int fd = -1;
    if (path == "/dev/stdout") fd = STDOUT_FILENO;
    else if (path == "/dev/stderr") fd = STDERR_FILENO;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(prefix)) continue;
        const std::string digits = path.substr(std::strlen(prefix));
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        fd = std::atoi(digits.c_str());
    }
    if (fd < 0) return std::nullopt;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return std::nullopt;
    return fd;
}

std::string write_to_descriptor(int fd, const std::string& what, const Bytes& bytes)
{
    const int error = write_all(fd, bytes);
    return error == 0 ? std::string{} : "cannot write the picture to " + what + ": " + reason(error);
}

}  // namespace

std::string write_png(const std::string& path, const win32::gdi::Framebuffer& fb, const win32::Rect& area)
{
    if (area.empty() || !(win32::intersect(area, fb.bounds()) == area)) {
        return "the picture is " + std::to_string(area.width()) + " x " + std::to_string(area.height()) +
               " pixels; a PNG needs at least one of each";
    }
    Bytes bytes;
    try {
        bytes = encode_png(fb, win32::intersect(win32::to_device(area, fb.scale), fb.device_bounds()));
    } catch (const std::bad_alloc&) {
        return "cannot encode the picture for " + win32::printable(path) + ": out of memory";
    }
    if (is_standard_output(path)) {
        // However it is named: closed when the program started, it fails as "-" does.
        if (win32::standard_stream_was_closed(STDOUT_FILENO)) return "cannot write the picture to standard output: it is closed";
        // A signal meanwhile says how much of it went, as for a FIFO.
        StopSignalGuard guard("standard output", bytes.size(), true);
        return write_to_descriptor(STDOUT_FILENO, "standard output", bytes);
    }
    if (const auto fd = named_descriptor(path); fd && same_descriptor(*fd, path)) {
        StopSignalGuard guard(win32::printable(path), bytes.size(), true);
        return write_to_descriptor(*fd, win32::printable(path), bytes);
    }
    // A file too large for the user's limit (ulimit -f) fails its write instead of ending the
    // process, so the temporary file is removed like after any failed write.
    ::signal(SIGXFSZ, SIG_IGN);
    StopSignalGuard guard(win32::printable(path), bytes.size());
    return write_file(path, bytes);
}

bool is_standard_output(const std::string& path)
{
    if (path == "-" || (path != "/dev/stderr" && named_descriptor(path) == STDOUT_FILENO)) return true;
    if (win32::standard_stream_was_closed(STDOUT_FILENO)) {
        return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
    }
    // Another name of the file standard output writes: a terminal or /dev/null it shares is
    // just written, as any device.
    struct stat out {};
    return same_descriptor(STDOUT_FILENO, path, &out) && !S_ISCHR(out.st_mode);
}

}  // namespace tools
