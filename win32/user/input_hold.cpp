#include "win32/user/input_hold.h"

#include <cstdint>
#include <deque>
#include <memory>

#include "win32/user/announce.h"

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
};

struct Hold {
    std::deque<host::Event> ready;  // for the router, before anything held
    std::deque<Held> held;
    std::uint64_t next_id = 1;
    std::uint32_t focus_changes = 0;
};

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
    if (event.kind == host::EventKind::focus_in || event.kind == host::EventKind::focus_out) ++hold.focus_changes;
    event.focus_changes = hold.focus_changes;
    Follower* follower = user::follower();
    const bool offer = is_key(event) && follower != nullptr && follower->listens_for_keys();
    if (!is_input(event)) {
        hold.ready.push_back(event);
        return;
    }
    if (!offer && hold.held.empty()) {
        hold.ready.push_back(event);
        return;
    }
    const std::uint64_t id = hold.next_id++;
    hold.held.push_back({id, event, offer ? Answer::waiting : Answer::keep, Clock::now() + kKeyWait});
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
        const bool taken = front.answer == Answer::taken;
        host::Event event = front.event;
        hold.held.pop_front();
        if (!taken) return event;
    }
    return std::nullopt;
}

void reset_hold() { the_hold() = std::make_shared<Hold>(); }

}  // namespace win32::user
