#pragma once

#include <cstdint>
#include <functional>

// The kernel's identity of the mount an item lies on. Walks that delete compare it so they never
// step into another mount, a bind mount of the same file system included (the device number
// alone cannot tell those apart).
namespace MountId {

// The mount ID of `name` in the folder `dirFd` (an empty name: dirFd itself), never following a
// link. False when the system cannot tell.
bool At(int dirFd, const char* name, std::uint64_t& id);

// Whether `name` in `dirFd` lies on the mount `top` (known = false: nothing to compare, so yes).
bool OnMount(int dirFd, const char* name, std::uint64_t top, bool known);

// Tests stand in for the kernel's answer; an empty function gives it back.
void SetOverride(std::function<bool(int dirFd, const char* name, std::uint64_t& id)> answer);

}  // namespace MountId
