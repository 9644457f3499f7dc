#include "win32/user/announce.h"

namespace win32::user {
namespace {

Follower* the_follower = nullptr;

}  // namespace

void set_follower(Follower* follower) { the_follower = follower; }

Follower* follower() { return the_follower; }

void announce(const Announcement& announcement)
{
    if (the_follower != nullptr) the_follower->changed(announcement);
}

}  // namespace win32::user
