#include "win32/user/input_hold.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <set>

#include "win32/user/announce.h"
#include "win32/virtual_keys.h"

namespace win32::user {
namespace {

using Clock = std::chrono::steady_clock;

bool is_key(const host::Event& e) { return e.kind == host::EventKind::key_down || e.kind == host::EventKind::key_up; }

// What keeps its order behind a key: the user's own input.
bool is_input(const host::Event& e)
{
    switch (e.kind) {
    case host::EventKind::key_down:
    case host::EventKind::key_up:
    case host::EventKind::pointer_move:
    case host::EventKind::pointer_left:
    case host::EventKind::button_down:
    case host::EventKind::button_up:
    case host::EventKind::close: return true;
    default: return false;
    }
}

enum class Answer { waiting, keep, taken };

struct Held {
    std::uint64_t id = 0;
    host::Event event;
    Answer answer = Answer::keep;
    Clock::time_point due;  // the key's arrival plus the wait
    bool until_next = false;  // a menu key's release: held until the next input, or `due`
};

struct Hold {
    std::deque<host::Event> ready;  // for the router, before anything held
    std::deque<Held> held;
    std::uint64_t next_id = 1;
    std::uint32_t keyboard_changes = 0;
    std::set<std::uint32_t> pressed;  // the keys whose press arrived, not yet released
};

bool is_menu_key_release(const host::Event& e)
{
    return e.kind == host::EventKind::key_up && (e.key == VK_MENU || e.key == VK_F10);
}

std::uint32_t key_identity(const host::Event& e) { return e.keycode != 0 ? e.keycode : 0x10000u | e.key; }

// What tells that the keyboard was not the window's for a while: its count goes up, and a
// menu key's release still held counts it too.
void count_keyboard_change(Hold& hold, const host::Event& event)
{
    bool change = event.kind == host::EventKind::focus_in || event.kind == host::EventKind::focus_out ||
                  event.kind == host::EventKind::keyboard_taken;
    if (event.kind == host::EventKind::focus_out) hold.pressed.clear();
    if (is_key(event)) {
        if (event.kind == host::EventKind::key_down) hold.pressed.insert(key_identity(event));
        else if (hold.pressed.erase(key_identity(event)) == 0) change = true;
    }
    if (!change) return;
    ++hold.keyboard_changes;
    for (Held& h : hold.held) {
        if (h.until_next) h.event.keyboard_changes = hold.keyboard_changes;
    }
}

// Shared with the answers still to come, which may outlive a reset.
std::shared_ptr<Hold>& the_hold()
{
    static std::shared_ptr<Hold> hold = std::make_shared<Hold>();
    return hold;
}

void answer(const std::weak_ptr<Hold>& weak, std::uint64_t id, bool taken)
{
    const std::shared_ptr<Hold> hold = weak.lock();
    if (hold == nullptr) return;
    for (Held& h : hold->held) {
        if (h.id == id && h.answer == Answer::waiting) h.answer = taken ? Answer::taken : Answer::keep;
    }
}

}  // namespace

void hold_put(host::Event event)
{
    Hold& hold = *the_hold();
    count_keyboard_change(hold, event);
    // Whatever input comes next ends a menu key's release's wait.
    if (is_input(event)) {
        for (Held& h : hold.held) h.until_next = false;
    }
    event.keyboard_changes = hold.keyboard_changes;
    Follower* follower = user::follower();
    const bool offer = is_key(event) && follower != nullptr && follower->listens_for_keys();
    // (A script's input is all there is: nothing of a desktop's can follow it.)
    const bool menu_key = is_menu_key_release(event) && host::current().shows_frames();
    if (!is_input(event)) {
        hold.ready.push_back(event);
        return;
    }
    if (!offer && !menu_key && hold.held.empty()) {
        hold.ready.push_back(event);
        return;
    }
    const std::uint64_t id = hold.next_id++;
    const Clock::time_point now = Clock::now();
    hold.held.push_back({id, event, offer ? Answer::waiting : Answer::keep, now + (offer ? kKeyWait : kMenuKeyWait), menu_key});
    if (!offer) return;
    std::weak_ptr<Hold> weak = the_hold();
    follower->offer_key(event, [weak, id](bool taken) { answer(weak, id, taken); });
}

std::optional<host::Event> hold_take()
{
    Hold& hold = *the_hold();
    if (!hold.ready.empty()) {
        host::Event event = hold.ready.front();
        hold.ready.pop_front();
        return event;
    }
    while (!hold.held.empty()) {
        Held& front = hold.held.front();
        // A screen reader that has not answered in time leaves the key to the program.
        if (front.answer == Answer::waiting && Clock::now() < front.due) return std::nullopt;
        if (front.until_next && Clock::now() < front.due) return std::nullopt;
        const bool taken = front.answer == Answer::taken;
        host::Event event = front.event;
        hold.held.pop_front();
        if (!taken) return event;
    }
    return std::nullopt;
}

int hold_timeout_ms()
{
    const Hold& hold = *the_hold();
    if (!hold.ready.empty()) return 0;
    if (hold.held.empty()) return -1;
    const Held& front = hold.held.front();
    if (front.answer != Answer::waiting && !front.until_next) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(front.due - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

void reset_hold() { the_hold() = std::make_shared<Hold>(); }

}  // namespace win32::user
