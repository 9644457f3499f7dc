// The command line of plotvane-snapshot.
#ifndef PLOTVANE_TOOLS_SNAPSHOT_OPTIONS_H
#define PLOTVANE_TOOLS_SNAPSHOT_OPTIONS_H

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "win32/device_scale.h"

namespace tools {

struct Size {
    int width = 0;
    int height = 0;
};

enum class Click { draw, clear, close_box };
struct Resize {
    Size client;
};
struct Command {
    unsigned id = 0;
    unsigned high = 0;
};
// A key pressed and released, with Alt held around it when asked.
struct Key {
    unsigned vk = 0;
    bool alt = false;
};
// One pointer event at a point of the whole window's picture.
struct Pointer {
    enum class What { move, press, release, right_click } what = What::move;
    int x = 0;
    int y = 0;
};
struct Focus {
    bool in = false;  // the window gains the focus, or another window takes it
};
// The menu-bar item with this command greyed, as EnableMenuItem greys it.
struct Grey {
    unsigned id = 0;
};
// The display's scale changes while the window is shown.
struct Rescale {
    win32::Scale scale;
};
using Action = std::variant<Click, Resize, Command, Key, Pointer, Focus, Grey, Rescale>;

struct SnapshotOptions {
    std::optional<Size> client;
    std::optional<win32::Scale> scale;  // the picture's device pixels per logical pixel
    std::vector<Action> actions;
    bool whole_window = false;
    bool points = false;
    bool layout = false;
    bool trace = false;
    bool refuse_class_registration = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> out;
};

inline constexpr int kMaxClientSide = 16384;

extern const char* const kSnapshotUsage;

// The options, or the one-line reason they are wrong in `error`.
std::optional<SnapshotOptions> parse_snapshot_options(const std::vector<std::string>& args, std::string& error);

}  // namespace tools

#endif
