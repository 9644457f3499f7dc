// Exec to first committed buffer on Wayland: the client talks to the compositor through this
// program, which relays every byte and descriptor both ways and notes the moment the first
// wl_surface.commit after an attach of a buffer arrives, timed from just before exec. Alternates
// two programs and reports min and median of each and their ratio.
//   wayland_first_frame RUNS -- COMMAND A... -- COMMAND B...
// (XDG_RUNTIME_DIR and WAYLAND_DISPLAY name the compositor; the clients are given a socket of
// this program's instead.)
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands.h"

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_un address_of(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    return address;
}

// Relays one chunk and its descriptors from `from` to `to`; the bytes read, 0 at the end.
ssize_t relay(int from, int to, std::vector<unsigned char>* copy)
{
    unsigned char data[65536];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 28)];
    iovec io{data, sizeof data};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(from, &message, MSG_CMSG_CLOEXEC);
    if (n <= 0) return n;
    io.iov_len = static_cast<std::size_t>(n);
    if (message.msg_controllen == 0) message.msg_control = nullptr;
    if (sendmsg(to, &message, MSG_NOSIGNAL) < 0) return -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_type != SCM_RIGHTS) continue;
        const auto* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
        for (std::size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) close(fds[i]);
    }
    if (copy != nullptr) copy->insert(copy->end(), data, data + n);
    return n;
}

std::uint32_t word(const std::vector<unsigned char>& s, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, &s[at], 4);
    return v;
}

// Follows the client's requests far enough to see its surfaces: the registry, the compositor
// bound from it, the surfaces it makes, and their attaches and commits.
struct Watcher {
    std::vector<unsigned char> stream;
    std::size_t done = 0;
    std::uint32_t registry = 0, compositor = 0;
    std::map<std::uint32_t, bool> surfaces;  // id -> a buffer is attached
    bool committed = false;

    void scan()
    {
        while (!committed && stream.size() - done >= 8) {
            const std::uint32_t object = word(stream, done);
            const std::uint32_t size = word(stream, done + 4) >> 16;
            const std::uint32_t opcode = word(stream, done + 4) & 0xFFFF;
            if (size < 8 || stream.size() - done < size) return;
            const std::size_t args = done + 8;
            if (object == 1 && opcode == 1) registry = word(stream, args);  // wl_display.get_registry
            if (object == registry && registry != 0 && opcode == 0) {       // wl_registry.bind
                const std::uint32_t length = word(stream, args + 4);
                const std::string interface(reinterpret_cast<const char*>(&stream[args + 8]));
                const std::size_t after = args + 8 + ((length + 3) & ~3u);
                if (interface == "wl_compositor") compositor = word(stream, after + 4);
            }
            if (object == compositor && compositor != 0 && opcode == 0) surfaces[word(stream, args)] = false;
            if (auto s = surfaces.find(object); s != surfaces.end()) {
                if (opcode == 1) s->second = word(stream, args) != 0;  // attach(buffer, x, y)
                if (opcode == 6 && s->second) committed = true;        // commit
            }
            done += size;
        }
    }
};

double run_once(const std::string& listen_path, const std::string& compositor_path, const std::vector<char*>& argv)
{
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unlink(listen_path.c_str());
    sockaddr_un listen_address = address_of(listen_path);
    if (bind(listener, reinterpret_cast<sockaddr*>(&listen_address), sizeof listen_address) != 0 || listen(listener, 1) != 0) {
        std::perror("wayland_first_frame: listen");
        std::exit(1);
    }
    const auto start = Clock::now();
    const pid_t pid = bench::spawn_quiet(argv.data());
    double seconds = -1;
    pollfd accept_wait{listener, POLLIN, 0};
    if (poll(&accept_wait, 1, 5000) == 1) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un server_address = address_of(compositor_path);
        connect(server, reinterpret_cast<sockaddr*>(&server_address), sizeof server_address);
        Watcher watcher;
        while (seconds < 0 && Clock::now() - start < std::chrono::seconds(5)) {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(ends, 2, 100) <= 0) continue;
            if ((ends[0].revents & (POLLIN | POLLHUP)) != 0 && relay(client, server, &watcher.stream) <= 0) break;
            if ((ends[1].revents & (POLLIN | POLLHUP)) != 0 && relay(server, client, nullptr) <= 0) break;
            watcher.scan();
            if (watcher.committed) seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        close(client);
        close(server);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(listener);
    unlink(listen_path.c_str());
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::TwoCommands parsed = bench::parse_two_commands(argc, argv);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!parsed.valid() || runtime == nullptr || display == nullptr) {
        std::fprintf(stderr, "usage: wayland_first_frame RUNS -- COMMAND A... -- COMMAND B...  (with WAYLAND_DISPLAY set)\n");
        return 2;
    }
    const std::string compositor = display[0] == '/' ? display : std::string(runtime) + "/" + display;
    const std::string relay_name = "plotvane-bench-relay-" + std::to_string(getpid());
    const std::string relay_path = std::string(runtime) + "/" + relay_name;
    setenv("WAYLAND_DISPLAY", relay_name.c_str(), 1);
    std::vector<double> seconds[2];
    for (int c = 0; c < 2; ++c) run_once(relay_path, compositor, parsed.commands[c]);  // warm the page cache
    for (int i = 0; i < parsed.runs; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double s = run_once(relay_path, compositor, parsed.commands[c]);
            if (s < 0) {
                std::fprintf(stderr, "wayland_first_frame: %s committed no buffer\n", parsed.commands[c][0]);
                return 1;
            }
            seconds[c].push_back(s);
        }
    }
    for (int c = 0; c < 2; ++c) {
        std::printf("%s: min %.2f ms, median %.2f ms to the first committed buffer\n", parsed.commands[c][0],
                    *std::min_element(seconds[c].begin(), seconds[c].end()) * 1e3, bench::median(seconds[c]) * 1e3);
    }
    const double ratio = bench::median(seconds[0]) / bench::median(seconds[1]);
    std::printf("first buffer A / B: %.2f   (target <= 1.15) %s\n", ratio, ratio <= 1.15 ? "met" : "MISSED");
    return 0;
}
