/*
 * Keeps events in order while a screen reader decides about keys: take() reads only the ready
 * queue, and offer_front() moves held events there up to the next key, then offers that one. Each
 * answer calls it again until nothing is held.
 */
#include "win32/host/key_gate.h"

#include "win32/a11y/bridge.h"

namespace win32::host {
namespace {

bool is_key(const Event& event) { return event.kind == EventKind::key_down || event.kind == EventKind::key_up; }

a11y::KeyOffer offer_of(const Event& key)
{
    a11y::KeyOffer offer;
    offer.pressed = key.kind == EventKind::key_down;
    offer.keysym = key.keysym;
    offer.keycode = key.keycode;
    offer.modifiers = key.modifiers;
    // The text a key types, or, for one that types none, its name: what toolkits tell.
    offer.is_text = key.character >= 0x20 && key.character != 0x7F;
    offer.text = offer.is_text ? std::string(1, key.character) : key.key_name;
    return offer;
}

}  // namespace

bool taken_by_screen_reader(const Event& key) { return a11y::key_taken(offer_of(key)); }

KeyGate::KeyGate() : queue_(std::make_shared<Queue>()) {}

KeyGate::~KeyGate() = default;

void KeyGate::put(const Event& event)
{
    Queue& q = *queue_;
    // Whatever arrives behind a held key is held too, even a pointer event, or it would overtake
    // the key.
    if (!q.held.empty() || (is_key(event) && a11y::listens_for_keys())) {
        q.held.push_back(event);
        if (!q.offering) offer_front();
        return;
    }
    q.ready.push_back(event);
}

std::optional<Event> KeyGate::take()
{
    Queue& q = *queue_;
    if (q.ready.empty()) return std::nullopt;
    Event event = q.ready.front();
    q.ready.pop_front();
    return event;
}

// Offers the first held key; what comes before it goes on at once.
void KeyGate::offer_front()
{
    Queue& q = *queue_;
    while (!q.held.empty() && (!is_key(q.held.front()) || !a11y::listens_for_keys())) {
        q.ready.push_back(q.held.front());
        q.held.pop_front();
    }
    if (q.held.empty()) return;
    // Set before the call, so that put() starts no second offer while this answer is awaited.
    q.offering = true;
    // Weak, so that an answer arriving after the gate is gone finds no queue and returns before it
    // uses this.
    std::weak_ptr<Queue> weak = queue_;
    a11y::offer_key(offer_of(q.held.front()), [this, weak](bool taken) {
        const std::shared_ptr<Queue> alive = weak.lock();
        if (alive == nullptr || alive->held.empty()) return;
        if (!taken) alive->ready.push_back(alive->held.front());
        alive->held.pop_front();
        alive->offering = false;
        offer_front();
    });
}

}  // namespace win32::host
