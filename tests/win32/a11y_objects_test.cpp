// The accessible objects' answers, without a bus: each method and property of each object
// answers in the types its introspection declares (a bus drops a connection whose message body
// differs from its signature), and a call that cannot be served gets the error a peer expects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "win32/a11y/objects.h"

namespace {

namespace a11y = win32::a11y;
namespace wire = win32::a11y::wire;

// Builds a call as though a peer had sent it, because no bus is there to fill in serial and
// sender. Serial 5 and sender ":1.3" come back as the reply's reply_serial and destination, which
// the error test checks, so change them in both places. With `args` left out the body is empty.
wire::Message call_of(const std::string& path, const std::string& interface, const std::string& member,
                      wire::Writer args = {})
{
    wire::Message m = wire::method_call(":1.9", path, interface, member);
    m.serial = 5;
    m.sender = ":1.3";
    m.set_body(std::move(args));
    return m;
}

// One member read from the introspection. `in` and `out` are the argument types strung together in
// order, the same form as a message's signature, so they compare directly with a reply.
struct Declared {
    std::string interface, name, in, out;  // a property's type is its `out`
    bool property = false;
};

// Plain text search from `at` for name=" and then for the closing quote; a missing attribute gives
// an empty string. In name="Id" the key is 6 characters and the closing quote is at 8, so 8 - 0 -
// 6 = 2 characters are returned.
std::string attribute(const std::string& xml, std::size_t at, const char* name)
{
    const std::string key = std::string(name) + "=\"";
    const std::size_t start = xml.find(key, at);
    if (start == std::string::npos) return {};
    const std::size_t end = xml.find('"', start + key.size());
    return xml.substr(start + key.size(), end - start - key.size());
}

// The object's own interfaces' methods and properties, as its introspection lists them.
std::vector<Declared> declared(const std::string& xml)
{
    // The XML is not parsed as a tree. Tags are taken one after another, and the last interface
    // tag seen owns what follows it. Closing tags start with "</" and match none of the tests
    // below.
    std::vector<Declared> found;
    std::string interface;
    for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        const std::size_t end = xml.find('>', at);
        const std::string tag = xml.substr(at, end - at + 1);
        if (tag.starts_with("<interface ")) interface = attribute(tag, 0, "name");
        // Skips everything after a standard D-Bus interface's tag until the next interface tag,
        // since `interface` keeps its value between tags. The tests call Properties and
        // Introspectable directly instead.
        if (interface.starts_with("org.freedesktop.")) continue;
        if (tag.starts_with("<method ")) found.push_back({interface, attribute(tag, 0, "name"), "", "", false});
        // An argument belongs to the method pushed last. Only direction "in" goes to the inputs;
        // any other direction, or none, counts as output. Two outputs of types "s" and "u" make
        // `out` "su".
        if (tag.starts_with("<arg ") && !found.empty()) {
            (attribute(tag, 0, "direction") == "in" ? found.back().in : found.back().out) += attribute(tag, 0, "type");
        }
        if (tag.starts_with("<property ")) found.push_back({interface, attribute(tag, 0, "name"), "", attribute(tag, 0, "type"), true});
    }
    return found;
}

// Arguments that fit an input signature, all zero: "ii" gives two int32 values. Any letter other
// than i and u writes nothing, so a caller must check the signature first, as the test below does.
wire::Writer zeros(const std::string& signature)
{
    wire::Writer w;
    for (char c : signature) {
        if (c == 'i') w.int32(0);
        if (c == 'u') w.uint32(0);
    }
    return w;
}

// Whether a reply goes over the bus as it is: encoded and read back whole.
bool sendable(const wire::Message& reply)
{
    // The reply must have a well-formed body before it is encoded; after that the decoder has to
    // take back the very bytes the encoder made.
    wire::Message back;
    return reply.body_ok && (wire::decode(wire::encode(reply, 1), back) == wire::Decoded::ok);
}

// Adds nothing to the layer fixture; it only gives these tests a group name of their own.
class A11yObjectsTest : public testing_support::LayerTest {};

// For each object the introspection is asked first, and its answer decides which calls follow. A
// member added to an object is therefore covered without a change here, as long as its inputs are
// of types zeros() can write.
TEST_F(A11yObjectsTest, EveryMethodAndPropertyAnswersInTheTypesItsIntrospectionDeclares)
{
    open_with_menu("A11yObjects", testing_support::RecordingProc);
    // Counted over all the objects, for the lower bounds checked at the end.
    int methods = 0;
    int properties = 0;
    for (const char* name : {"root", "frame", "menubar", "item/0", "item/1", "client"}) {
        const std::string path = std::string(a11y::kPathPrefix) + "/" + name;
        const wire::Message introspection = a11y::answer(call_of(path, "org.freedesktop.DBus.Introspectable", "Introspect"));
        wire::Reader r = introspection.reader();
        std::string_view xml;
        // An ASSERT leaves the whole test, not just this object's turn, because nothing below has
        // meaning without the XML.
        ASSERT_TRUE(introspection.type == wire::Type::method_return && r.string(xml)) << path;
        const std::vector<Declared> members = declared(std::string(xml));
        // With an empty list the loop below would run no checks and the object would pass
        // unnoticed.
        ASSERT_FALSE(members.empty()) << path;
        for (const Declared& d : members) {
            if (d.property) {
                // Get takes the interface's name and then the property's, in that order.
                wire::Writer args;
                args.string(d.interface);
                args.string(d.name);
                const wire::Message reply = a11y::answer(call_of(path, "org.freedesktop.DBus.Properties", "Get", std::move(args)));
                wire::Reader value = reply.reader();
                std::string_view contents;
                ASSERT_EQ(reply.type, wire::Type::method_return) << path << " " << d.name << ": " << reply.error_name;
                // Get wraps the value in a variant, so the reply's own signature says nothing
                // about the property. The type to compare with the declaration is the one inside
                // the variant.
                ASSERT_TRUE(value.open_variant(contents)) << path << " " << d.name;
                EXPECT_EQ(contents, d.out) << path << " " << d.name;
                // Passes over the value, leaves the variant and requires the end of the body, so a
                // value shorter or longer than its type, or anything after it, fails.
                EXPECT_TRUE(value.skip() && value.close() && value.consumed()) << path << " " << d.name;
                EXPECT_TRUE(sendable(reply)) << path << " " << d.name;
                ++properties;
                // A property is not callable by its own name, so it must not reach the method call
                // below.
                continue;
            }
            // Stops at a method with, say, an "s" input: zeros() would leave that argument out and
            // the call would fail for the wrong reason.
            ASSERT_EQ(d.in.find_first_not_of("iu"), std::string::npos) << "arguments this test can make: " << d.in;
            const wire::Message reply = a11y::answer(call_of(path, d.interface, d.name, zeros(d.in)));
            ASSERT_EQ(reply.type, wire::Type::method_return) << path << " " << d.name << ": " << reply.error_name;
            // The declared outputs joined together must equal the whole reply signature, so a
            // missing, extra or reordered value is noticed.
            EXPECT_EQ(reply.signature, d.out) << path << " " << d.name;
            EXPECT_TRUE(sendable(reply)) << path << " " << d.name;
            ++methods;
        }
        // GetAll has each of the interface's properties once.
        wire::Writer args;
        args.string("org.a11y.atspi.Accessible");
        const wire::Message all = a11y::answer(call_of(path, "org.freedesktop.DBus.Properties", "GetAll", std::move(args)));
        wire::Reader dict = all.reader();
        std::string_view element;
        // Each step of the loop below enters the next dictionary entry and passes over its name
        // and value together, so one property counts once.
        int entries = 0;
        ASSERT_TRUE(dict.open_array(element)) << path;
        while (dict.next_element() && dict.skip()) ++entries;
        // The same six are expected of each object, whatever its role. A property added to the
        // Accessible interface changes this number.
        EXPECT_EQ(entries, 6) << path;
    }
    // The cache is an object at a fixed path outside the prefix, so the loop above does not reach
    // it.
    const wire::Message items = a11y::answer(call_of("/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems"));
    // An array of structs, each with three pairs of string and object path, two int32, an array of
    // strings, a string, a uint32, a string and an array of uint32.
    EXPECT_EQ(items.signature, "a((so)(so)(so)iiassusau)");
    EXPECT_TRUE(sendable(items));
    // Lower bounds, so that members can be added freely, while a scan that lost most of the tags
    // could not pass by checking almost nothing.
    EXPECT_GT(methods, 40);
    EXPECT_GT(properties, 20);
}

TEST_F(A11yObjectsTest, ACallThatCannotBeServedGetsTheErrorThatSaysWhy)
{
    open_with_menu("A11yErrors", testing_support::RecordingProc);
    const std::string frame = std::string(a11y::kPathPrefix) + "/frame";
    const std::string root = std::string(a11y::kPathPrefix) + "/root";
    // A body of strings only: two values give the signature "ss".
    auto strings = [](std::initializer_list<const char*> values) {
        wire::Writer w;
        for (const char* v : values) w.string(v);
        return w;
    };
    // Set takes interface, property and a variant. The letter given to open_variant must agree
    // with the value written inside it, so the same `type` decides both: "i" holds the number 7,
    // anything else the text "7".
    auto set_id = [](const char* type) {
        wire::Writer w;
        w.string("org.a11y.atspi.Application");
        w.string("Id");
        w.open_variant(type);
        if (*type == 'i') w.int32(7);
        else w.string("7");
        w.close_variant();
        return w;
    };
    struct Case {
        const char* what;
        wire::Message call;
        const char* error;
    };
    // Each entry differs from a call that could be served in one respect, so the expected error
    // can come only from that. The third column is the last part of the error's name; the common
    // prefix is added in the loop.
    const Case cases[] = {
        {"no such object", call_of(std::string(a11y::kPathPrefix) + "/nothing", "org.a11y.atspi.Accessible", "GetRole"), "UnknownObject"},
        {"an item past the last", call_of(std::string(a11y::kPathPrefix) + "/item/9", "org.a11y.atspi.Accessible", "GetRole"), "UnknownObject"},
        {"an interface the frame has not", call_of(frame, "org.a11y.atspi.Text", "GetText", zeros("ii")), "UnknownInterface"},
        {"no such method", call_of(frame, "org.a11y.atspi.Accessible", "Explode"), "UnknownMethod"},
        {"arguments of another signature", call_of(frame, "org.a11y.atspi.Accessible", "GetChildAtIndex", strings({"0"})), "InvalidArgs"},
        {"no such property", call_of(frame, "org.freedesktop.DBus.Properties", "Get", strings({"org.a11y.atspi.Accessible", "Size"})), "UnknownProperty"},
        {"a property of an interface the frame has not", call_of(frame, "org.freedesktop.DBus.Properties", "Get", strings({"org.example.None", "Name"})), "UnknownInterface"},
        {"the Id as a string", call_of(root, "org.freedesktop.DBus.Properties", "Set", set_id("s")), "InvalidArgs"},
    };
    for (const Case& c : cases) {
        const wire::Message reply = a11y::answer(c.call);
        EXPECT_EQ(reply.type, wire::Type::error) << c.what;
        EXPECT_EQ(reply.error_name, std::string("org.freedesktop.DBus.Error.") + c.error) << c.what;
        // An error must carry the call's serial and go to its sender, or the peer could not match
        // it to the call it is waiting on.
        EXPECT_EQ(reply.reply_serial, 5u) << c.what;
        EXPECT_EQ(reply.destination, ":1.3") << c.what;
        EXPECT_TRUE(sendable(reply)) << c.what;
    }
    // The value has the right type and the property exists, so the refusal can only be about
    // writing it.
    wire::Writer name;
    name.string("org.a11y.atspi.Accessible");
    name.string("Name");
    name.open_variant("s");
    name.string("Renamed");
    name.close_variant();
    EXPECT_EQ(a11y::answer(call_of(frame, "org.freedesktop.DBus.Properties", "Set", std::move(name))).error_name,
              "org.freedesktop.DBus.Error.PropertyReadOnly");

    // The registry's Id is kept, and read back.
    EXPECT_EQ(a11y::answer(call_of(root, "org.freedesktop.DBus.Properties", "Set", set_id("i"))).type, wire::Type::method_return);
    // Must come after the Set above, which stored 7; the value is then read through the variant,
    // as a peer would.
    wire::Message id = a11y::answer(call_of(root, "org.freedesktop.DBus.Properties", "Get", strings({"org.a11y.atspi.Application", "Id"})));
    wire::Reader r = id.reader();
    std::string_view contents;
    std::int32_t value = 0;
    ASSERT_TRUE(r.open_variant(contents) && r.int32(value));
    EXPECT_EQ(value, 7);
    // With no interface named, the one that has the method answers.
    wire::Message role = a11y::answer(call_of(frame, "", "GetRole"));
    // The role is a plain uint32 here, not in a variant, since GetRole is a method and not a
    // property.
    wire::Reader roles = role.reader();
    std::uint32_t frame_role = 0;
    ASSERT_TRUE(roles.uint32(frame_role));
    EXPECT_EQ(frame_role, a11y::role::frame);
}

}  // namespace

namespace {

// Calls that no object answers as asked are errors that name the fault; what the caller sent is
// quoted only in short.
TEST_F(A11yObjectsTest, CallsThatCannotBeAnsweredAreShortErrors)
{
    open_with_menu("A11yObjects", testing_support::RecordingProc);
    const std::string root = std::string(a11y::kPathPrefix) + "/root";
    struct Case {
        const char* what;
        wire::Message call;
        const char* error;
    };
    // A call with exactly one string argument, for the entries that differ only in its text.
    const auto with_string = [](const std::string& path, const char* interface, const char* member, const std::string& value) {
        wire::Writer w;
        w.string(value);
        return call_of(path, interface, member, std::move(w));
    };
    // 1 << 20 is 1,048,576 characters, far more than the whole error body is allowed below.
    const std::string long_name(1u << 20, 'i');
    const Case cases[] = {
        {"GetAll of an interface the object lacks", with_string(root, "org.freedesktop.DBus.Properties", "GetAll", "org.example.None"),
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"Introspect with an argument", with_string(root, "org.freedesktop.DBus.Introspectable", "Introspect", "x"),
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"a call at no object", call_of("/org/a11y/atspi/accessible/nothing", "org.a11y.atspi.Accessible", "GetRole"),
         "org.freedesktop.DBus.Error.UnknownObject"},
        {"Get of a megabyte-long interface name", [&] {
             // This body needs two strings, which with_string cannot make, so a lambda called on
             // the spot builds it inside the table.
             wire::Writer w;
             w.string(long_name);
             w.string("Name");
             return call_of(root, "org.freedesktop.DBus.Properties", "Get", std::move(w));
         }(),
         "org.freedesktop.DBus.Error.UnknownInterface"},
    };
    for (const Case& c : cases) {
        const wire::Message reply = a11y::answer(c.call);
        EXPECT_EQ(reply.type, wire::Type::error) << c.what;
        EXPECT_EQ(reply.error_name, c.error) << c.what;
        // Holds for every entry, but the megabyte name is the one that tests it: quoted in full it
        // would pass the limit some four thousand times over.
        EXPECT_LT(reply.body.size(), 256u) << c.what << ": the error quotes a short part";
    }
    // The getters all answer as before for what the object has.
    EXPECT_EQ(a11y::answer(with_string(root, "org.freedesktop.DBus.Properties", "GetAll", "org.a11y.atspi.Accessible")).type,
              wire::Type::method_return);
}

}  // namespace
