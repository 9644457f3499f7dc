#include "tools/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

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

// Every byte, or the errno of the write that failed.
int write_all(int fd, const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string directory_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the file they name, existing or not; errno on failure.
int resolve_links(std::string& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), PATH_MAX);
        if (n < 0) return errno;
        const std::string next(target.data(), static_cast<std::size_t>(n));
        path = next.starts_with('/') ? next : directory_of(path) + "/" + next;
    }
    return ELOOP;
}

// A device, FIFO, socket or open descriptor stays what it is: the picture is written into it.
int write_in_place(const std::string& path, const Bytes& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int error = write_all(fd, bytes);
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

// A unique temporary file beside the target, flushed to disk, then renamed over it: readers and
// other writers see the old file or a whole new one, never part of one.
int replace_atomically(const std::string& target, const Bytes& bytes, mode_t mode)
{
    const std::string directory = directory_of(target);
    std::string temporary = directory + "/.plotvane-snapshot.XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return errno;
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (error == 0) error = write_all(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}

// Names that stand for an open descriptor (standard output and its kin), not for a file.
bool names_descriptor(const std::string& path)
{
    return path.starts_with("/dev/std") || path.starts_with("/dev/fd/") || path.starts_with("/proc/");
}

int write_file(const std::string& path, const Bytes& bytes)
{
    if (path.ends_with('/')) {
        // Only a directory can end in a slash; ask the system what it makes of this one.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) ::close(fd);
        return fd >= 0 ? EISDIR : errno;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return EISDIR;
        if (!S_ISREG(info.st_mode) || names_descriptor(path)) return write_in_place(path, bytes);
        // A file the user may not write is not replaced behind their back, as cp would not.
        if (::access(path.c_str(), W_OK) != 0) return errno;
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) return errno;
        const std::string target = real;
        std::free(real);
        return replace_atomically(target, bytes, info.st_mode & 07777);
    }
    if (errno != ENOENT) return errno;
    // New, or named by a link that points where nothing is yet.
    std::string target = path;
    if (const int error = resolve_links(target); error != 0) return error;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return replace_atomically(target, bytes, 0666 & ~mask);
}

}  // namespace

std::string write_png(const std::string& path, const win32::gdi::Framebuffer& fb, const win32::Rect& area)
{
    if (area.empty() || !(win32::intersect(area, fb.bounds()) == area)) {
        return "the picture is " + std::to_string(area.width()) + " x " + std::to_string(area.height()) +
               " pixels; a PNG needs at least one of each";
    }
    Bytes bytes;
    if (!encode(bytes, fb, area)) return "cannot encode the picture for " + path + ": out of memory";
    if (path == "-") {
        const int error = write_all(STDOUT_FILENO, bytes);
        return error == 0 ? std::string{} : "cannot write the picture to standard output: " + reason(error);
    }
    const int error = write_file(path, bytes);
    return error == 0 ? std::string{} : "cannot write " + path + ": " + reason(error);
}

}  // namespace tools
