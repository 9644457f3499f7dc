/*
 * Turns the tool's arguments into a SnapshotOptions, or stops at the first mistake with a one-line
 * reason. The arguments are walked from left to right, and the value of --do is cut at its commas,
 * each piece becoming one Action. The small parsers for numbers, sizes, keys and points accept a
 * text only as a whole and otherwise return an empty optional; they know nothing of messages,
 * which the argument loop words. Nothing is carried out here: the result only records what was
 * asked, with the actions in the order given.
 */
#include "tools/snapshot_options.h"

#include <cctype>
#include <charconv>
#include <utility>
#include <string_view>

#include "win32/control.h"
#include "win32/host/scale.h"

namespace tools {

// Kept by hand beside the parsers below: a new option, action or key name has to be added in both
// places. It ends with a newline, so callers print it straight after their own message.
const char* const kSnapshotUsage =
    "usage: plotvane-snapshot [--client WxH] [--scale S] [--do ACTION[,ACTION...]] [--whole-window] [--points]\n"
    "                         [--layout] [--trace] [--fault register-class] [--out FILE.png|-] | --help | --version\n"
    "  S: the display's scale, from 1 to 8, such as 1.25, 1.5 or 2\n"
    "  ACTION: draw | clear | close | resize:WxH | command:ID[:HIGH] | key:[alt+]KEY | focus-out | focus-in\n"
    "          | move:X:Y | press:X:Y | release:X:Y | right-click:X:Y   (X, Y in the whole window) | grey:ID\n"
    "          | scale:S   (the display's scale changes to S)\n"
    "  KEY: a letter or digit, space, enter, escape, up, down, left, right, f4, f10, alt\n";

namespace {

std::optional<unsigned> parse_number(std::string_view text, unsigned max)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [last, status] = std::from_chars(text.data(), end, value);
    // The whole text must be digits: "12a" stops short of the end, "-1" and "+1" do not parse as
    // unsigned, and a number too large for the type sets the status. Leading zeros pass, so "007"
    // is 7.
    if (text.empty() || status != std::errc{} || last != end || value > max) return std::nullopt;
    return value;
}

std::optional<Size> parse_size(std::string_view text)
{
    // Splits at the first lowercase x: "640x480" gives 640 and 480, while "640x480x2" leaves
    // "480x2" as the height and is refused. Zero is allowed for either side.
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = parse_number(text.substr(0, x), kMaxClientSide);
    const auto height = parse_number(text.substr(x + 1), kMaxClientSide);
    if (!width || !height) return std::nullopt;
    return Size{static_cast<int>(*width), static_cast<int>(*height)};
}

std::optional<unsigned> parse_key(std::string_view name)
{
    // The virtual-key code of a letter or digit is its uppercase ASCII code, so "a" and "A" both
    // give 0x41. The casts matter because the cctype functions are undefined for negative char
    // values.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        return static_cast<unsigned>(std::toupper(static_cast<unsigned char>(name[0])));
    }
    // Win32 virtual-key codes, matched in lowercase only. The one for "alt" must stay equal to
    // VK_MENU, which the key step compares against to avoid pressing Alt twice.
    static constexpr std::pair<std::string_view, unsigned> kNames[] = {
        {"space", 0x20}, {"enter", 0x0D}, {"escape", 0x1B}, {"left", 0x25}, {"up", 0x26},
        {"right", 0x27}, {"down", 0x28},  {"f4", 0x73},     {"f10", 0x79},  {"alt", 0x12},
    };
    for (const auto& [key_name, vk] : kNames) {
        if (name == key_name) return vk;
    }
    return std::nullopt;
}

// "X:Y", each within a picture's largest side.
std::optional<Pointer> parse_point(std::string_view text, Pointer::What what)
{
    // Splits at the first colon, so "10:20:30" leaves "20:30" for y and is refused.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto x = parse_number(text.substr(0, colon), kMaxClientSide);
    const auto y = parse_number(text.substr(colon + 1), kMaxClientSide);
    if (!x || !y) return std::nullopt;
    return Pointer{what, static_cast<int>(*x), static_cast<int>(*y)};
}

// Once a prefix matches, its branch decides: a bad remainder returns empty at once and no later
// form is tried.
std::optional<Action> parse_action(std::string_view text)
{
    if (text == "draw") return Click::draw;
    if (text == "clear") return Click::clear;
    if (text == "close") return Click::close_box;
    if (text.starts_with("key:")) {
        std::string_view name = text.substr(4);
        // "key:alt+f4" yields F4 with alt set, whereas "key:alt" lacks the plus sign and names the
        // Alt key itself.
        const bool alt = name.starts_with("alt+");
        if (alt) name.remove_prefix(4);
        if (const auto vk = parse_key(name)) return Key{*vk, alt};
        return std::nullopt;
    }
    for (const auto& [prefix, what] : {std::pair{std::string_view("move:"), Pointer::What::move},
                                       {std::string_view("press:"), Pointer::What::press},
                                       {std::string_view("release:"), Pointer::What::release},
                                       {std::string_view("right-click:"), Pointer::What::right_click}}) {
        if (text.starts_with(prefix)) {
            if (auto pointer = parse_point(text.substr(prefix.size()), what)) return *pointer;
            return std::nullopt;
        }
    }
    if (text == "focus-out") return Focus{false};
    if (text == "focus-in") return Focus{true};
    if (text.starts_with("resize:")) {
        if (auto size = parse_size(text.substr(7))) return Resize{*size};
        return std::nullopt;
    }
    if (text.starts_with("scale:")) {
        if (const auto scale = win32::host::parse_scale(text.substr(6))) return Rescale{*scale};
        return std::nullopt;
    }
    if (text.starts_with("grey:")) {
        // Limited to 16 bits, the width of a command identifier in a WM_COMMAND message.
        if (const auto id = parse_number(text.substr(5), 0xFFFF)) return Grey{*id};
        return std::nullopt;
    }
    if (text.starts_with("command:")) {
        std::string_view rest = text.substr(8);
        const std::size_t colon = rest.find(':');
        // Without a colon, substr(0, npos) takes the whole rest and the high word is 0. With one,
        // both parts must be numbers: "5:1" gives 5 and 1, but "5:" is refused for its empty
        // second part.
        const auto id = parse_number(rest.substr(0, colon), 0xFFFF);
        const auto high = colon == std::string_view::npos ? std::optional<unsigned>{0}
                                                          : parse_number(rest.substr(colon + 1), 0xFFFF);
        if (!id || !high) return std::nullopt;
        return Command{*id, *high};
    }
    return std::nullopt;
}

}  // namespace

// When an option with a value is repeated the last one wins, except --do, whose lists are joined
// in order. `error` is written only on failure.
std::optional<SnapshotOptions> parse_snapshot_options(const std::vector<std::string>& args, std::string& error)
{
    SnapshotOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takes_value =
            arg == "--client" || arg == "--scale" || arg == "--do" || arg == "--fault" || arg == "--out";
        // Checked once, ahead of the branches, so that their args[++i] stays in range; a new
        // option with a value must join the list above. The value is taken as it stands, even if
        // it looks like an option: "--out --points" names a file "--points".
        if (takes_value && i + 1 >= args.size()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        if (arg == "--client") {
            const std::string& value = args[++i];
            options.client = parse_size(value);
            if (!options.client) {
                error = "bad --client " + win32::printable(value) + ": want WxH, each from 0 to 16384";
                return std::nullopt;
            }
        } else if (arg == "--scale") {
            const std::string& value = args[++i];
            const std::optional<win32::Scale> scale = win32::host::parse_scale(value);
            if (!scale) {
                error = "bad --scale " + win32::printable(value) + ": want a number from 1 to 8, such as 1.5";
                return std::nullopt;
            }
            options.scale = scale;
        } else if (arg == "--do") {
            // A view into the argument, which outlives the loop; nothing is copied while it is cut
            // up.
            std::string_view list = args[++i];
            for (;;) {
                const std::size_t comma = list.find(',');
                // Without a comma left, npos makes this the whole remainder. An empty piece, as in
                // "draw,,close" or after a trailing comma, is no action and is refused.
                const std::string_view item = list.substr(0, comma);
                const auto action = parse_action(item);
                if (!action) {
                    error = "bad action " + win32::printable(item);
                    return std::nullopt;
                }
                options.actions.push_back(*action);
                if (comma == std::string_view::npos) break;
                list.remove_prefix(comma + 1);
            }
        } else if (arg == "--fault") {
            if (args[++i] != "register-class") {
                // The index has already moved on to the value, so args[i] here is the fault's name
                // and not the option.
                error = "unknown fault " + win32::printable(args[i]) + ": the one fault is register-class";
                return std::nullopt;
            }
            options.refuse_class_registration = true;
        } else if (arg == "--out") {
            const std::string& value = args[++i];
            // Refused here so that a set `out` is never an empty path.
            if (value.empty()) {
                error = "--out needs a file name, or - for standard output";
                return std::nullopt;
            }
            options.out = value;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--whole-window") {
            options.whole_window = true;
        } else if (arg == "--points") {
            options.points = true;
        } else if (arg == "--layout") {
            options.layout = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else {
            error = "unknown option " + win32::printable(arg);
            return std::nullopt;
        }
    }
    // The picture on standard output admits no text beside it.
    if (options.out == "-" && (options.points || options.layout || options.trace)) {
        // Tested after the loop, so the order of the options does not matter. Only the first
        // conflicting option is named, in the order points, layout, trace. Other names for
        // standard output are left to the caller.
        error = std::string(options.points ? "--points" : options.layout ? "--layout" : "--trace") +
                " prints on standard output, where --out - sends the picture";
        return std::nullopt;
    }
    return options;
}

}  // namespace tools
