/*
 * Keeps one D-Bus connection over a non-blocking Unix socket, driven by a caller that polls on
 * events() and deadline() and then calls process(). Connection::open connects and queues the
 * authentication line; process() then takes the connection through authenticating, hello and
 * running, and finally lost. Outgoing messages pass through queue() into out_ and leave in
 * flush(); incoming bytes gather in in_ and go out one message at a time to reply handlers, signal
 * rules or the serving handler. A failure elsewhere only sets broken_: process() alone turns it
 * into a lost connection.
 */
#include "win32/a11y/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace win32::a11y {
namespace {

constexpr std::uint64_t kHelloTimeoutUs = 25'000'000;  // the usual call timeout
// 8 MiB of unsent bytes, counted from out_sent_, not from the start of out_.
constexpr std::size_t kMaxQueued = 8u << 20;           // a bus that reads nothing of ours is given up
constexpr std::size_t kMaxLine = 512;                  // of the authentication's answer
// 256 KiB. A buffer that has grown past this gives its memory back once it is empty, or nearly so.
constexpr std::size_t kKeptBuffer = 256u << 10;
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";

void append_hex(std::string& out, unsigned char c)
{
    static const char kHex[] = "0123456789abcdef";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An address value, with its %XX escapes undone; false when one is broken.
bool unescape(std::string_view in, std::string& out)
{
    // For example, "%2F" gives 2 * 16 + 15 = 47, a slash. A percent sign with fewer than two
    // characters after it, as in "%4", fails.
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) return false;
        const int high = hex_digit(in[i + 1]);
        const int low = hex_digit(in[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// A socket connected to one address, or -1.
int connect_one(std::string_view address)
{
    // Takes "unix:" addresses with a path or abstract key, such as
    // "unix:path=/run/user/1000/bus,guid=...". Other keys are passed over, and an address left
    // without a usable key gives -1, so that open() tries the next one.
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || address.substr(0, colon) != "unix") return -1;
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    socklen_t size = 0;
    std::string_view rest = address.substr(colon + 1);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = pair.substr(0, equals);
        const bool abstract = key == "abstract";
        if (key != "path" && !abstract) continue;
        std::string value;
        // The one extra byte is the path's terminator or the zero that comes before an abstract
        // name; either must fit in sun_path with the value.
        if (!unescape(pair.substr(equals + 1), value) || value.empty() || value.size() + 1 > sizeof where.sun_path) return -1;
        std::memcpy(where.sun_path + (abstract ? 1 : 0), value.data(), value.size());
        // An abstract name starts after a zero byte and ends where the size says, so a zero at its
        // end would be part of the name. A path counts its terminator instead. A value of 6 bytes
        // therefore comes to 7 bytes of sun_path either way.
        size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + value.size() + (abstract ? 1 : 0));
        if (!abstract) size += 1;
    }
    if (size == 0) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // A listener whose backlog is full answers EAGAIN at once: such a bus is not waited for.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), size) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

wire::Message made_up_error(std::string_view text)
{
    wire::Message m;
    m.type = wire::Type::error;
    m.error_name = "org.freedesktop.DBus.Error.NoReply";
    wire::Writer w;
    w.string(text);
    m.set_body(std::move(w));
    return m;
}

bool first_string_is(const wire::Message& m, const std::string& wanted)
{
    // A body that is empty or begins with another type does not match, rather than being read as a
    // string.
    wire::Reader r = m.reader();
    std::string_view first;
    return r.peek() == 's' && r.string(first) && first == wanted;
}

// An empty field of the rule matches anything. The test is needed although the bus filters too:
// signals for all the rules arrive on the same socket, and each must reach its own handlers.
bool matches(const SignalRule& rule, const wire::Message& m)
{
    return (rule.sender.empty() || rule.sender == m.sender) && (rule.path.empty() || rule.path == m.path) &&
           (rule.interface.empty() || rule.interface == m.interface) && (rule.member.empty() || rule.member == m.member) &&
           (rule.arg0.empty() || first_string_is(m, rule.arg0));
}

// The rule as AddMatch wants it, with empty fields left out. The bus is given bus_sender where
// that is set, while matches() compares arriving messages with sender, so the two may differ.
std::string rule_text(const SignalRule& rule)
{
    std::string text = "type='signal'";
    auto part = [&](const char* key, const std::string& value) {
        if (!value.empty()) text += std::string(",") + key + "='" + value + "'";
    };
    part("sender", rule.bus_sender.empty() ? rule.sender : rule.bus_sender);
    part("path", rule.path);
    part("interface", rule.interface);
    part("member", rule.member);
    part("arg0", rule.arg0);
    return text;
}

}  // namespace

// Deadlines are compared with this clock because setting the system's time does not move it.
std::uint64_t monotonic_us()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000u;
}

std::string session_bus_address()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return {};
    std::string escaped;
    for (const char* c = runtime; *c != '\0'; ++c) {
        // Anything else is escaped, so that a comma or semicolon in the directory is not taken for
        // a separator when the address is split again: a comma becomes "%2c".
        const bool plain = std::strchr("-_/.\\", *c) != nullptr || (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') ||
                           (*c >= 'A' && *c <= 'Z');
        if (plain) {
            escaped += *c;
        } else {
            escaped += '%';
            append_hex(escaped, static_cast<unsigned char>(*c));
        }
    }
    return "unix:path=" + escaped + "/bus";
}

// The bus itself sends this signal, with the name concerned as its first argument; arg0 keeps out
// the changes of all other names.
SignalRule owner_changes_of(std::string_view name)
{
    SignalRule rule;
    rule.sender = rule.interface = kBusName;
    rule.member = "NameOwnerChanged";
    rule.arg0 = name;
    return rule;
}

// Tries the addresses in order and returns the first that connects and takes the opening bytes. A
// connection returned here is not authenticated yet: calls and rules may be added at once, but
// on_connected tells when the bus has given a name. Null when no address works.
std::unique_ptr<Connection> Connection::open(std::string_view addresses)
{
    while (!addresses.empty()) {
        const std::size_t semicolon = addresses.find(';');
        const std::string_view one = addresses.substr(0, semicolon);
        addresses = semicolon == std::string_view::npos ? std::string_view{} : addresses.substr(semicolon + 1);
        const int fd = connect_one(one);
        if (fd < 0) continue;
        std::unique_ptr<Connection> c(new Connection(fd));
        // EXTERNAL: the bus knows us by the socket's credentials; our uid, in hex digits of its
        // decimal form, is who we say we are.
        const std::string uid = std::to_string(::getuid());
        // Each decimal digit is encoded as a character: uid 1000 becomes "31303030".
        std::string hex;
        for (char digit : uid) append_hex(hex, static_cast<unsigned char>(digit));
        // The protocol wants a single zero byte before the first line of the authentication.
        c->out_.assign(1, '\0');
        c->out_ += "AUTH EXTERNAL " + hex + "\r\n";
        if (!c->flush()) continue;
        return c;
    }
    return nullptr;
}

// One deadline covers both the authentication and the answer to Hello; it is not renewed between
// them.
Connection::Connection(int fd) : fd_(fd), hello_deadline_(monotonic_us() + kHelloTimeoutUs) {}

// Calls still pending are not answered here, unlike in lose(): their handlers are simply dropped
// with the connection.
Connection::~Connection()
{
    if (fd_ >= 0) ::close(fd_);
}

// POLLOUT is asked for only while bytes wait. An idle socket is nearly always writable, so asking
// for it all the time would wake the poll without end.
short Connection::events() const { return static_cast<short>(POLLIN | (out_sent_ < out_.size() ? POLLOUT : 0)); }

std::uint64_t Connection::deadline() const
{
    // Due at once, so that the caller comes to process() and learns of the loss from its -1.
    if (stage_ == Stage::lost || broken_) return 0;
    if (stage_ == Stage::authenticating) {
        // Poll reports only what is still in the socket. Input already read into in_ would
        // otherwise lie there until more arrived. A negative size, which handle_buffered()
        // refuses, passes the test below as well and so is also due at once.
        if (in_.find("\r\n") != std::string::npos) return 0;
    } else if (const std::int64_t size = wire::message_size(in_); size != 0 && static_cast<std::int64_t>(in_.size()) >= size) {
        return 0;  // a whole message waits here, not in the socket
    }
    std::uint64_t at = stage_ == Stage::running ? kNoTimeout : hello_deadline_;
    for (const auto& [serial, pending] : pending_) at = std::min(at, pending.deadline);
    return at;
}

// Returns 1 when something was done and the caller should come again, 0 when there is nothing to
// do now, and -1 once the connection is lost. Handlers run inside it, and members are used after
// they return, so a handler must not destroy this connection.
int Connection::process()
{
    if (stage_ == Stage::lost) return -1;
    // A handler that calls back in here gets 0, so messages are not handled inside one another.
    if (processing_) return 0;
    processing_ = true;
    // Clears the flag on every return below, and only after lose() has run its handlers.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{processing_};
    if (broken_ || !flush()) return lose();
    int r = handle_buffered();
    // The socket is read only when the buffer held nothing complete, so in_ does not grow while
    // messages wait in it.
    if (r == 0) {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            in_.append(chunk, static_cast<std::size_t>(n));
            r = handle_buffered();
            // Part of a message counts as progress: the next call reads on.
            if (r == 0) r = 1;
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return lose();
        }
    }
    // Timeouts come last, so an answer that has already arrived is delivered even if its deadline
    // has passed.
    if (r == 0) r = expire_one();
    if (r < 0 || broken_ || !flush()) return lose();
    return r;
}

int Connection::handle_buffered()
{
    // Takes at most one line or one message from in_.
    if (stage_ == Stage::authenticating) {
        const std::size_t end = in_.find("\r\n");
        if (end == std::string::npos) return in_.size() > kMaxLine ? -1 : 0;
        // "OK" and the server's GUID: 32 hexadecimal digits.
        bool accepted = end == 35 && in_.compare(0, 3, "OK ") == 0;
        for (std::size_t i = 3; accepted && i < end; ++i) accepted = std::isxdigit(static_cast<unsigned char>(in_[i])) != 0;
        in_.erase(0, end + 2);
        if (!accepted) return -1;
        out_ += "BEGIN\r\n";
        // Set before Hello is queued, or queue() would put Hello among the early messages instead
        // of in out_.
        stage_ = Stage::hello;
        wire::Message hello = wire::method_call(kBusName, kBusPath, kBusName, "Hello");
        const std::uint32_t serial = queue(hello);
        pending_[serial] = Pending{[this](const wire::Message& reply) {
                                       wire::Reader r = reply.reader();
                                       std::string_view name;
                                       if (reply.type != wire::Type::method_return || !r.string(name) || name.empty()) {
                                           broken_ = true;
                                           return;
                                       }
                                       unique_name_ = name;
                                       stage_ = Stage::running;
                                       if (on_connected_) on_connected_();
                                   },
                                   hello_deadline_};
        // The bus accepts nothing before Hello, so what was queued earlier follows it. These
        // messages keep the serials they were given then, under which call() filed their handlers.
        for (wire::Message& m : early_) out_ += wire::encode(m, m.serial);
        early_.clear();
        return 1;
    }
    const std::int64_t size = wire::message_size(in_);
    if (size < 0) return -1;
    if (size == 0 || static_cast<std::int64_t>(in_.size()) < size) return 0;
    wire::Message m;
    const wire::Decoded decoded = wire::decode(std::string_view(in_).substr(0, static_cast<std::size_t>(size)), m);
    // Removed whatever the decoding said, so that a bad message is not met again.
    in_.erase(0, static_cast<std::size_t>(size));
    // One large message leaves no large buffer behind.
    if (in_.capacity() > kKeptBuffer && in_.size() < kKeptBuffer / 2) in_.shrink_to_fit();
    // A message that is not valid costs only itself: only the byte order, the protocol's
    // version and a length the protocol refuses (message_size) end the connection.
    if (decoded == wire::Decoded::ok) dispatch(m);
    else if (decoded == wire::Decoded::bad_body) refuse(m);
    return 1;
}

int Connection::expire_one()
{
    const std::uint64_t now = monotonic_us();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        // Ends one overdue call at a time. The handler is moved out and its entry erased before it
        // runs, since it may make or cancel calls and so change pending_; returning at once avoids
        // using the iterator after that.
        if (it->second.deadline > now) continue;
        Handler reply = std::move(it->second.reply);
        pending_.erase(it);
        reply(made_up_error("The call timed out"));
        return 1;
    }
    // During the authentication Hello is not pending yet, so this test is what ends a bus that
    // took the connection and never answered.
    return stage_ != Stage::running && now >= hello_deadline_ ? -1 : 0;
}

// A message whose header could be read but not its body: a call is told so, a reply is the
// call's failure, a signal is dropped.
void Connection::refuse(const wire::Message& m)
{
    switch (m.type) {
    case wire::Type::method_call:
        if ((m.flags & wire::kNoReplyExpected) == 0) {
            send(wire::error(m, "org.freedesktop.DBus.Error.InvalidArgs", "The arguments are not valid D-Bus values"));
        }
        return;
    case wire::Type::method_return:
    case wire::Type::error:
        if (const auto it = pending_.find(m.reply_serial); it != pending_.end()) {
            Handler reply = std::move(it->second.reply);
            pending_.erase(it);
            reply(made_up_error("The answer could not be read"));
        }
        return;
    default: return;
    }
}

void Connection::dispatch(const wire::Message& m)
{
    switch (m.type) {
    case wire::Type::method_return:
    case wire::Type::error: {
        const auto it = pending_.find(m.reply_serial);
        // An answer to a call that was cancelled or has timed out is dropped.
        if (it == pending_.end()) return;
        Handler reply = std::move(it->second.reply);
        pending_.erase(it);
        reply(m);
        return;
    }
    case wire::Type::signal:
        // Goes by index because a handler that adds a rule may move the vector's storage. The size
        // is read again each time, so a rule added this way is tried on the same signal. Every
        // matching rule gets it, not just the first.
        for (std::size_t i = 0; i < rules_.size(); ++i) {
            if (!matches(rules_[i].rule, m)) continue;
            Handler handler = rules_[i].handler;  // the handler may add rules
            handler(m);
        }
        return;
    case wire::Type::method_call:
        // Answered here whatever the path, even on a connection that serves no objects.
        if (m.interface == "org.freedesktop.DBus.Peer" && m.member == "Ping") {
            if ((m.flags & wire::kNoReplyExpected) != 0) return;
            if (m.signature.empty()) send(wire::method_return(m));
            else send(wire::error(m, "org.freedesktop.DBus.Error.InvalidArgs", "Ping takes no arguments"));
        } else if (serve_) {
            serve_(m);
        } else if ((m.flags & wire::kNoReplyExpected) == 0) {
            send(wire::error(m, "org.freedesktop.DBus.Error.UnknownObject", "No objects here"));
        }
        return;
    case wire::Type::invalid: return;
    }
}

void Connection::add_rule(const SignalRule& rule, Handler handler)
{
    rules_.push_back(Rule{rule, std::move(handler)});
    wire::Message add = wire::method_call(kBusName, kBusPath, kBusName, "AddMatch");
    // No answer is asked for, so a rule the bus refuses goes unnoticed. Messages leave in the
    // order they were queued, so a call made after this reaches the bus after the rule.
    add.flags = wire::kNoReplyExpected;
    wire::Writer w;
    w.string(rule_text(rule));
    add.set_body(std::move(w));
    send(std::move(add));
}

std::uint32_t Connection::queue(wire::Message& message)
{
    message.serial = next_serial_;
    // Wraps to 1, since D-Bus forbids serial 0 and call() returns 0 for a failure.
    next_serial_ = next_serial_ == UINT32_MAX ? 1 : next_serial_ + 1;
    if (stage_ == Stage::authenticating) {
        // Until BEGIN is sent, out_ may hold only lines of the authentication; messages wait in
        // early_ with their serials already fixed.
        early_.push_back(message);
        return message.serial;
    }
    std::string bytes = wire::encode(message, message.serial);
    // An answer that would not fit what waits to be sent is answered with an error instead; a
    // bus that reads nothing of ours while the rest piles up is given up.
    const bool answer = message.type == wire::Type::method_return || message.type == wire::Type::error;
    // With 6 MiB waiting, an answer of 3 MiB would make 9 and is replaced. The error keeps the
    // serial and the reply serial, so the caller's wait still ends.
    if (answer && out_.size() - out_sent_ + bytes.size() > kMaxQueued) {
        wire::Message instead;
        instead.type = wire::Type::error;
        instead.reply_serial = message.reply_serial;
        instead.destination = message.destination;
        instead.error_name = "org.freedesktop.DBus.Error.LimitsExceeded";
        wire::Writer w;
        w.string("The answer is too large to send now");
        instead.set_body(std::move(w));
        bytes = wire::encode(instead, message.serial);
    }
    out_ += bytes;
    if (out_.size() - out_sent_ > kMaxQueued) broken_ = true;
    return message.serial;
}

// Returns 0 when the call was not made, and then the handler never runs. Otherwise the handler
// runs once, from process(), unless the call is cancelled or the connection destroyed first. It
// never runs inside call(), so the caller can store the serial before any answer.
std::uint32_t Connection::call(wire::Message message, Handler reply, std::uint64_t timeout_us)
{
    if (stage_ == Stage::lost || broken_ || !message.body_ok) return 0;
    const std::uint32_t serial = queue(message);
    const std::uint64_t now = monotonic_us();
    // The comparison is made by subtraction because now + timeout_us could wrap to a small number
    // and expire at once.
    pending_[serial] = Pending{std::move(reply), timeout_us == kNoTimeout || timeout_us > kNoTimeout - now ? kNoTimeout : now + timeout_us};
    if (!flush()) broken_ = true;
    return serial;
}

// Only the local handler is forgotten; the other side is not told. An unknown serial does nothing.
void Connection::cancel(std::uint32_t serial) { pending_.erase(serial); }

// True means the message was accepted for sending, not that it has left or arrived.
bool Connection::send(wire::Message message)
{
    if (stage_ == Stage::lost || broken_ || !message.body_ok) return false;
    queue(message);
    if (!flush()) broken_ = true;
    return true;
}

// Sends what the socket takes now. A full socket is no failure: the rest stays in out_ and
// events() asks for POLLOUT. False means that the connection is gone.
bool Connection::flush()
{
    while (out_sent_ < out_.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error here; without it SIGPIPE could end the
        // program.
        const ssize_t n = ::send(fd_, out_.data() + out_sent_, out_.size() - out_sent_, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            out_sent_ += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return false;
        }
    }
    if (out_sent_ == out_.size()) {
        out_.clear();
        out_sent_ = 0;
        if (out_.capacity() > kKeptBuffer) out_.shrink_to_fit();
    } else if (out_sent_ > (1u << 20)) {
        out_.erase(0, out_sent_);
        out_sent_ = 0;
    }
    return true;
}

int Connection::lose()
{
    if (stage_ == Stage::lost) return -1;
    // Set before the handlers run, so that a handler that tries again on this connection gets 0
    // from call() or false from send().
    stage_ = Stage::lost;
    if (fd_ >= 0) ::close(fd_);
    // Keeps the destructor from closing a descriptor number that may belong to something else by
    // then.
    fd_ = -1;
    // Every call still waiting is answered, so that nothing waits on a connection that is gone.
    std::map<std::uint32_t, Pending> waiting;
    // The handlers run from a separate map, so a cancel() made by one of them does not disturb the
    // loop.
    waiting.swap(pending_);
    for (auto& [serial, pending] : waiting) pending.reply(made_up_error("The connection is gone"));
    return -1;
}

}  // namespace win32::a11y
