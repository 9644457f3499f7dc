// The bridge's own D-Bus connection against a real bus daemon, and against sockets that answer
// as no bus should: it joins, calls and is called, follows its signal rules, answers every
// waiting call when the bus goes, and never waits on a peer that says nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win32/a11y/connection.h"

namespace {

using win32::a11y::Connection;
namespace wire = win32::a11y::wire;
using namespace std::chrono_literals;

// Runs the connections until `done` holds or `limit` passes; false when it never held.
bool pump(const std::vector<Connection*>& connections, const std::function<bool()>& done, std::chrono::milliseconds limit = 5s)
{
    // The limit is fixed once, so traffic that keeps coming cannot stretch it. `done` is tested
    // before the clock, so a condition that already holds succeeds whatever the limit.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::vector<pollfd> fds;
        std::uint64_t deadline = UINT64_MAX;
        for (Connection* c : connections) {
            // A connection without a descriptor is left out of the poll but is still processed
            // below, and its deadline still counts.
            if (c->fd() >= 0) fds.push_back({c->fd(), c->events(), 0});
            deadline = std::min(deadline, c->deadline());
        }
        const std::uint64_t now = win32::a11y::monotonic_us();
        // Microseconds become milliseconds rounded up: 2500 left gives 2500 / 1000 + 1 = 3 ms.
        // Rounding down would wake too early and spin until the deadline. The cap of 50 ms makes
        // sure `done` and the limit are looked at regularly, and with no connections, where the
        // deadline is UINT64_MAX, it is the whole wait.
        const int wait = deadline <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((deadline - now) / 1000 + 1, 50));
        ::poll(fds.data(), fds.size(), wait);
        for (Connection* c : connections) {
            // Repeats while process() reports progress, because messages already read into memory
            // would not wake the next poll. A negative result, a lost connection, ends the loop
            // too and is not passed on; tests that need it call process() themselves.
            while (c->process() > 0) {
            }
        }
    }
    return true;
}

// Gives each test a bus daemon of its own, listening on a socket in a directory named after the
// process id, so that test programs running side by side do not meet. SetUp makes the directory
// before the daemon needs it, and TearDown stops the daemon before removing it. The tests reach
// the bus through joined() or open `address` themselves.
class BusConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("bus-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        address = "unix:path=" + (dir / "bus").string();
        start_daemon(address);
    }
    void TearDown() override
    {
        stop_daemon();
        std::filesystem::remove_all(dir);
    }

    // Returns once the daemon can be connected to, so no test has to retry. An ASSERT that fails
    // in here leaves only this function, not the test that called it.
    void start_daemon(const std::string& listen)
    {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        // Spawned, not forked: a fork in an emulated build may never reach its exec.
        const std::string where = "--address=" + listen;
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=3", where.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The pipe's write end becomes descriptor 3 in the child, the number that --print-address
        // names.
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = ::posix_spawn(&daemon, "/usr/bin/dbus-daemon", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        ASSERT_EQ(spawned, 0) << "dbus-daemon: " << std::strerror(spawned);
        char line[512] = {};
        // Waits for the daemon to print its address, which it does when it is listening. The
        // parent's copy of the write end is closed by now, so a daemon that dies first gives end
        // of file, 0 bytes, instead of a read that never returns. The text itself is not used.
        ASSERT_GT(::read(ready[0], line, sizeof line - 1), 0) << "dbus-daemon did not start";
        ::close(ready[0]);
    }
    void stop_daemon()
    {
        // Makes a second call harmless: some tests stop the daemon themselves and TearDown calls
        // this again. The test also matters for kill(), where -1 would signal every process the
        // user may signal and 0 the whole process group.
        if (daemon <= 0) return;
        ::kill(daemon, SIGTERM);
        ::waitpid(daemon, nullptr, 0);
        // waitpid has returned, so the process is gone and its number may be given to another; it
        // must not be kept.
        daemon = -1;
    }

    // Opens a connection and runs it until the bus has given it a unique name. ASSERT cannot be
    // used in a function that returns a value, so a failure is only noted, and callers check for
    // null before going on.
    std::unique_ptr<Connection> joined()
    {
        std::unique_ptr<Connection> c = Connection::open(address);
        EXPECT_NE(c, nullptr);
        if (c == nullptr) return c;
        EXPECT_TRUE(pump({c.get()}, [&] { return !c->unique_name().empty(); })) << "no Hello answer";
        return c;
    }

    std::filesystem::path dir;
    std::string address;
    pid_t daemon = -1;
};

wire::Message bus_call(const char* member)
{
    return wire::method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", member);
}

TEST_F(BusConnectionTest, JoinsTheBusAndIsToldItsUniqueNameOnce)
{
    std::unique_ptr<Connection> c = Connection::open(address);
    ASSERT_NE(c, nullptr);
    int connected = 0;
    // Set before the first pump, so the Hello answer cannot be handled before there is someone to
    // tell.
    c->on_connected([&] { ++connected; });
    ASSERT_TRUE(pump({c.get()}, [&] { return connected > 0; }));
    EXPECT_EQ(c->unique_name().substr(0, 2), ":1");
    // A condition that never holds makes pump run for the whole 100 ms, time for a second report
    // to show itself. Its false result is expected and ignored.
    pump({c.get()}, [] { return false; }, 100ms);
    EXPECT_EQ(connected, 1);
}

TEST_F(BusConnectionTest, ACallIsAnsweredAndACallToNoOneIsAnError)
{
    std::unique_ptr<Connection> c = joined();
    ASSERT_NE(c, nullptr);
    std::string id;
    c->call(bus_call("GetId"), [&](const wire::Message& reply) {
        std::string_view text;
        wire::Reader r = reply.reader();
        // Copied into a string because the view is not to be used after the callback, while `id`
        // is read when the pump has ended.
        if (!reply.is_error() && r.string(text)) id = text;
    }, 5'000'000);
    std::string error;
    wire::Message missing = wire::method_call("org.example.Nobody", "/", "org.example.Nobody", "Hello");
    // Without this flag the bus would first try to start a service of that name, and the error
    // would be a different one.
    missing.flags = wire::kNoAutoStart;
    // Call timeouts are in microseconds, so this is 5 seconds, the same as pump's own default
    // limit.
    c->call(std::move(missing), [&](const wire::Message& reply) { error = reply.error_name; }, 5'000'000);
    ASSERT_TRUE(pump({c.get()}, [&] { return !id.empty() && !error.empty(); }));
    // A bus id is 128 bits written in hexadecimal, hence 32 characters.
    EXPECT_EQ(id.size(), 32u) << id;
    EXPECT_EQ(error, "org.freedesktop.DBus.Error.NameHasNoOwner") << "not started for us";
}

TEST_F(BusConnectionTest, APeersCallReachesTheObjectsAndItsAnswerComesBack)
{
    std::unique_ptr<Connection> server = joined();
    std::unique_ptr<Connection> client = joined();
    ASSERT_TRUE(server && client);
    // The handler answers both methods, and an argument of the wrong type still gets a reply (0 or
    // -1), so a mistake shows up as a wrong value and not as a call that times out.
    server->serve([&](const wire::Message& call) {
        std::int32_t n = 0;
        std::string_view text;
        wire::Reader r = call.reader();
        wire::Message reply = wire::method_return(call);
        wire::Writer w;
        if (call.member == "Length") w.uint32(r.string(text) ? static_cast<std::uint32_t>(text.size()) : 0);
        else w.int32(r.int32(n) ? n * 2 : -1);
        reply.set_body(std::move(w));
        server->send(std::move(reply));
    });
    // A message of megabytes comes in many reads, and whole.
    wire::Message length = wire::method_call(server->unique_name(), "/x", "org.example.Math", "Length");
    wire::Writer text;
    // 3 << 20 is 3145728 bytes.
    text.string(std::string(3u << 20, 'x'));
    length.set_body(std::move(text));
    std::uint32_t measured = 0;
    client->call(std::move(length), [&](const wire::Message& reply) {
        wire::Reader r = reply.reader();
        // A reply that cannot be read sets 1, not 0: the pump below waits for a nonzero value, so
        // it ends at once and the comparison fails with a number to look at.
        if (!r.uint32(measured)) measured = 1;
    }, 5'000'000);
    wire::Message twice = wire::method_call(server->unique_name(), "/x", "org.example.Math", "Twice");
    wire::Writer w;
    w.int32(21);
    twice.set_body(std::move(w));
    std::int32_t answer = 0;
    client->call(std::move(twice), [&](const wire::Message& reply) {
        wire::Reader r = reply.reader();
        // -2 differs from the server's -1, so the failure tells which side could not read its
        // int32.
        if (!r.int32(answer)) answer = -2;
    }, 5'000'000);
    bool pinged = false;
    client->call(wire::method_call(server->unique_name(), "/", "org.freedesktop.DBus.Peer", "Ping"),
                 [&](const wire::Message& reply) { pinged = reply.type == wire::Type::method_return; }, 5'000'000);
    // Both ends live in this one thread, so both must be run: with the client alone the server
    // would never see the calls.
    ASSERT_TRUE(pump({server.get(), client.get()}, [&] { return answer != 0 && pinged && measured != 0; }));
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(measured, 3u << 20);
}

TEST_F(BusConnectionTest, ASignalRuleLetsThroughOnlyWhatItNames)
{
    std::unique_ptr<Connection> watcher = joined();
    std::unique_ptr<Connection> other = joined();
    ASSERT_TRUE(watcher && other);
    std::vector<std::string> seen;
    watcher->add_rule(win32::a11y::owner_changes_of("org.example.Wanted"), [&](const wire::Message& m) {
        std::string_view name;
        wire::Reader r = m.reader();
        if (r.string(name)) seen.emplace_back(name);
    });
    // The rule reaches the bus before the names change: a round trip of the watcher's own.
    bool through = false;
    watcher->call(bus_call("GetId"), [&](const wire::Message&) { through = true; }, 5'000'000);
    ASSERT_TRUE(pump({watcher.get()}, [&] { return through; }));
    int owned = 0;
    for (const char* name : {"org.example.Other", "org.example.Wanted"}) {
        wire::Message request = bus_call("RequestName");
        wire::Writer w;
        w.string(name);
        // RequestName takes the name and then a uint32 of flags, 0 for none; the values must be
        // written in that order.
        w.uint32(0);
        request.set_body(std::move(w));
        other->call(std::move(request), [&](const wire::Message&) { ++owned; }, 5'000'000);
    }
    // Counting the two replies makes sure the name that should be filtered has really changed
    // hands too, or its absence from `seen` would prove nothing.
    ASSERT_TRUE(pump({watcher.get(), other.get()}, [&] { return owned == 2 && !seen.empty(); }));
    // Time for an unwanted signal to arrive late, before the list is compared.
    pump({watcher.get(), other.get()}, [] { return false; }, 200ms);
    EXPECT_EQ(seen, std::vector<std::string>{"org.example.Wanted"});
}

TEST_F(BusConnectionTest, ACallRunsOutOfTimeWithAnErrorAndTheConnectionGoesOn)
{
    std::unique_ptr<Connection> caller = joined();
    std::unique_ptr<Connection> mute = joined();
    ASSERT_TRUE(caller && mute);
    mute->serve([](const wire::Message&) {});  // never answers
    std::string error;
    const auto sent = std::chrono::steady_clock::now();
    caller->call(wire::method_call(mute->unique_name(), "/", "org.example.Mute", "Wait"),
                 [&](const wire::Message& reply) { error = reply.error_name; }, 150'000);
    ASSERT_TRUE(pump({caller.get(), mute.get()}, [&] { return !error.empty(); }));
    // Guards against giving up early. The other side, giving up too late, is covered by pump's
    // limit of 5 seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 150ms);
    EXPECT_EQ(error, "org.freedesktop.DBus.Error.NoReply");
    bool answered = false;
    // A fresh call on the same connection shows that the timeout cost only the one call.
    caller->call(bus_call("GetId"), [&](const wire::Message& reply) { answered = !reply.is_error(); }, 5'000'000);
    EXPECT_TRUE(pump({caller.get()}, [&] { return answered; }));
}

TEST_F(BusConnectionTest, WhenTheBusGoesEveryWaitingCallIsAnsweredAndTheConnectionIsLost)
{
    std::unique_ptr<Connection> caller = joined();
    std::unique_ptr<Connection> mute = joined();
    ASSERT_TRUE(caller && mute);
    mute->serve([](const wire::Message&) {});
    int errors = 0;
    for (int i = 0; i < 3; ++i) {
        // With no timeout and a peer that never answers, only the loss of the bus can complete
        // these calls.
        caller->call(wire::method_call(mute->unique_name(), "/", "org.example.Mute", "Wait"),
                     [&](const wire::Message& reply) { errors += reply.is_error() ? 1 : 0; }, Connection::kNoTimeout);
    }
    // Lets the calls leave and reach the silent peer. The check after it shows that none failed
    // early, so the three errors counted later come from the daemon's end.
    pump({caller.get(), mute.get()}, [] { return false; }, 100ms);
    EXPECT_EQ(errors, 0);
    stop_daemon();
    int result = 0;
    // The list is empty so that pump leaves the connection alone; the condition runs process()
    // itself because it needs the negative result.
    ASSERT_TRUE(pump({}, [&] {
        ::poll(nullptr, 0, 5);
        result = caller->process();
        return result < 0;
    }));
    // The callbacks have run by the time process() reports the loss, so no further pumping is
    // needed before counting.
    EXPECT_EQ(errors, 3);
    EXPECT_EQ(caller->process(), -1);
    // Call ids are not zero; 0 says that no call was made.
    EXPECT_EQ(caller->call(bus_call("GetId"), [](const wire::Message&) {}, 1000), 0u) << "a lost connection sends nothing";
}

TEST_F(BusConnectionTest, AMessageThatCannotBeWrittenIsNotSentAndCostsNothing)
{
    std::unique_ptr<Connection> c = joined();
    ASSERT_NE(c, nullptr);
    wire::Message bad = wire::signal("/a", "org.example.S", "Said");
    wire::Writer w;
    w.string("caf\xE9");  // Latin-1, not UTF-8: the bus would drop a connection that sent it
    bad.set_body(std::move(w));
    // The writer notices the bad text and the mark travels with the body, so send() can refuse the
    // message before any byte of it is written.
    EXPECT_FALSE(c->send(std::move(bad)));
    bool answered = false;
    c->call(bus_call("GetId"), [&](const wire::Message& reply) { answered = !reply.is_error(); }, 5'000'000);
    EXPECT_TRUE(pump({c.get()}, [&] { return answered; })) << "still connected";
}

TEST_F(BusConnectionTest, AddressesAreTakenInTurnWithTheirEscapes)
{
    std::string escaped = "unix:path=";
    // Each slash becomes %2f, so the path is right only if the escapes are decoded; the other
    // characters stay as they are.
    for (char c : (dir / "bus").string()) escaped += c == '/' ? std::string("%2f") : std::string(1, c);
    // After the escaped address come two lists whose first entry fails, once for its transport and
    // once because no socket is there. Both must go on to the second entry.
    for (const std::string& addresses : {escaped, "tcp:host=localhost,port=1;" + address, "unix:path=/nonexistent/bus;" + address}) {
        std::unique_ptr<Connection> c = Connection::open(addresses);
        ASSERT_NE(c, nullptr) << addresses;
        EXPECT_TRUE(pump({c.get()}, [&] { return !c->unique_name().empty(); })) << addresses;
    }
    // In turn: nothing at all, no transport, no socket at the path, an escape that is not
    // hexadecimal, and a unix address that gives no place to connect to.
    for (const char* unusable : {"", "garbage", "unix:path=/nonexistent/bus", "unix:path=%zz", "unix:guid=1234"}) {
        EXPECT_EQ(Connection::open(unusable), nullptr) << unusable;
    }
    // Must come before the next start, which overwrites the process id and would leave the first
    // daemon running.
    stop_daemon();
    // An abstract name has no file and belongs to no directory, so the process id keeps it apart
    // from that of another test run.
    start_daemon("unix:abstract=plotvane-bus-test-" + std::to_string(::getpid()));
    std::unique_ptr<Connection> c = Connection::open("unix:abstract=plotvane-bus-test-" + std::to_string(::getpid()));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(pump({c.get()}, [&] { return !c->unique_name().empty(); })) << "an abstract socket";
}

// A listening socket that takes one client, reads what it first sends and answers with what
// the test says; in the test's own thread (threads are slow to come in emulated builds).
class OddServer {
public:
    explicit OddServer(const std::filesystem::path& path) : path_(path)
    {
        // The socket is listening when the constructor ends, and the kernel queues a client until
        // it is accepted. That is what lets one thread open the connection first and call answer()
        // afterwards.
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        std::snprintf(where.sun_path, sizeof where.sun_path, "%s", path.c_str());
        ::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where);
        ::listen(listener_, 4);
    }
    ~OddServer()
    {
        if (peer_ >= 0) ::close(peer_);
        ::close(listener_);
        // The socket's file outlives the socket, and a later bind to the same path would fail; the
        // refusal cases use one path for all of them.
        std::filesystem::remove(path_);
    }
    // Takes the client that connected, and what it sent; then answers.
    void answer(const std::string& text)
    {
        // Both this and the read below block, so answer() may be called only after
        // Connection::open, which has to have sent its first bytes by then.
        peer_ = ::accept(listener_, nullptr, nullptr);
        char hello[256];
        [[maybe_unused]] const ssize_t got = ::read(peer_, hello, sizeof hello);
        // With an empty text nothing is written and the client stays connected to a peer that is
        // silent.
        if (!text.empty()) {
            [[maybe_unused]] const ssize_t sent = ::write(peer_, text.data(), text.size());
        }
    }
    std::string address() const { return "unix:path=" + path_.string(); }

private:
    std::filesystem::path path_;
    int listener_ = -1;
    int peer_ = -1;
};

TEST_F(BusConnectionTest, APeerThatAnswersAsNoBusShouldIsLeftAtOnce)
{
    struct Case {
        const char* what;
        std::string answer;
    };
    // The 600 characters hold no line end, so the client must set a bound on the line itself. In
    // the last case the handshake succeeds, and 0xFF is then neither of the two byte order marks a
    // message can start with.
    const Case cases[] = {
        {"a refusal", "REJECTED EXTERNAL\r\n"},
        {"a line that never ends", std::string(600, 'x')},
        {"no valid message after OK", "OK 0123456789abcdef0123456789abcdef\r\n" + std::string(64, '\xff')},
    };
    for (const Case& c : cases) {
        OddServer server(dir / "odd");
        std::unique_ptr<Connection> connection = Connection::open(server.address());
        ASSERT_NE(connection, nullptr) << c.what;
        server.answer(c.answer);
        int result = 0;
        // The 2 seconds are far below the Hello's deadline of about 25, so success means the
        // connection ended because of what the peer said and not because time ran out.
        EXPECT_TRUE(pump({}, [&] {
            ::poll(nullptr, 0, 5);
            result = connection->process();
            return result < 0;
        }, 2s)) << c.what;
        EXPECT_TRUE(connection->unique_name().empty()) << c.what;
    }
}

TEST_F(BusConnectionTest, APeerThatSaysNothingIsNotWaitedFor)
{
    OddServer server(dir / "silent");
    std::unique_ptr<Connection> connection = Connection::open(server.address());
    ASSERT_NE(connection, nullptr);
    server.answer("");
    const auto started = std::chrono::steady_clock::now();
    // Zero is fine, as nothing has happened yet; a negative result would mean the connection was
    // given up too soon.
    for (int i = 0; i < 20; ++i) EXPECT_GE(connection->process(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms) << "nothing blocks";
    // It is given up at the Hello's deadline, the usual call timeout from now.
    const std::uint64_t now = win32::a11y::monotonic_us();
    // The deadline was set before `now` was taken, so it can be at most 25 seconds away. The lower
    // bound leaves 5 seconds for a slow machine.
    EXPECT_GT(connection->deadline(), now + 20'000'000);
    EXPECT_LE(connection->deadline(), now + 25'000'000);
}

}  // namespace
