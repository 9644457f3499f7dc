// One connection to a message bus, spoken directly over its socket: the EXTERNAL
// authentication, Hello, calls awaiting their replies, signal rules and the method calls peers
// make of our objects. It never blocks: the owner polls fd() for events() until deadline() and
// then calls process(). No thread, and no library beyond the C one.
#ifndef PLOTVANE_WIN32_A11Y_CONNECTION_H
#define PLOTVANE_WIN32_A11Y_CONNECTION_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win32/a11y/message.h"

namespace win32::a11y {

// CLOCK_MONOTONIC, in microseconds.
std::uint64_t monotonic_us();

// Where the session bus is: DBUS_SESSION_BUS_ADDRESS, else the socket in XDG_RUNTIME_DIR;
// empty when neither says.
std::string session_bus_address();

// A signal rule, told to the bus and checked here too; an empty part matches anything.
// What a signal must be to reach its handler. `sender` is checked here (a unique name, or the
// bus's own); `bus_sender`, a well-known name the bus resolves, only narrows what the bus sends.
struct SignalRule {
    std::string sender, path, interface, member, arg0;
    std::string bus_sender;
};
// The bus's NameOwnerChanged signals for one name.
SignalRule owner_changes_of(std::string_view name);

class Connection {
public:
    using Handler = std::function<void(const wire::Message&)>;
    static constexpr std::uint64_t kNoTimeout = UINT64_MAX;

    // Connects to the first of `addresses` (';'-separated, unix:path= or unix:abstract=) that
    // takes the connection at once; nullptr when none does.
    static std::unique_ptr<Connection> open(std::string_view addresses);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const { return fd_; }
    short events() const;
    // When process() has work without the socket: now, a call's timeout, the Hello's.
    std::uint64_t deadline() const;
    // One step: 1 when something was done, 0 when there was nothing to do, -1 once the
    // connection is lost (its calls have been answered with errors by then). Not reentrant:
    // called from within one of its own handlers it does nothing.
    int process();

    // Our unique name, once the bus has answered Hello; `on_connected` is called then.
    const std::string& unique_name() const { return unique_name_; }
    void on_connected(std::function<void()> handler) { on_connected_ = std::move(handler); }
    // Method calls made of us: the handler answers each (or not, when no reply is expected).
    void serve(Handler handler) { serve_ = std::move(handler); }
    void add_rule(const SignalRule& rule, Handler handler);

    // A call; `reply` gets the answer, or an error when the time runs out or the connection
    // goes. Returns the call's serial, 0 when it could not be sent (`reply` is not called).
    std::uint32_t call(wire::Message message, Handler reply, std::uint64_t timeout_us);
    // Forgets a call: its reply, should it come, is passed over.
    void cancel(std::uint32_t serial);
    // A message awaiting no reply; false when it was not sent.
    bool send(wire::Message message);

private:
    explicit Connection(int fd);
    std::uint32_t queue(wire::Message& message);
    bool flush();
    int lose();
    int handle_buffered();
    int expire_one();
    void dispatch(const wire::Message& m);
    void refuse(const wire::Message& m);

    struct Pending {
        Handler reply;
        std::uint64_t deadline;
    };
    struct Rule {
        SignalRule rule;
        Handler handler;
    };

    int fd_ = -1;
    enum class Stage { authenticating, hello, running, lost } stage_ = Stage::authenticating;
    bool processing_ = false;
    bool broken_ = false;  // lost once the step that found it returns
    std::uint64_t hello_deadline_ = 0;
    std::uint32_t next_serial_ = 1;
    std::string in_;
    std::string out_;
    std::size_t out_sent_ = 0;
    std::vector<wire::Message> early_;  // queued before the bus let us speak
    std::map<std::uint32_t, Pending> pending_;
    std::vector<Rule> rules_;
    std::string unique_name_;
    std::function<void()> on_connected_;
    Handler serve_;
};

}  // namespace win32::a11y

#endif
