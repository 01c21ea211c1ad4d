#pragma once
// Memory shared by the processes of one user under a name, as a shared
// data section of a library is on the platform the plug-in comes from.

#include <cstddef>
#include <string>

namespace win {

// Maps `size` bytes of the shared-memory object `name` ("/" and one name
// level), made private (0600) and zeroed when missing and grown to `size`
// when smaller.  An object reached through a link, or one that belongs to
// another user, is refused: anyone who could plant one would read and
// change what the caller shares.  The mapping lasts as long as the process.
// Null on failure, with the reason in win::lastError().
void* mapSharedMemory(const std::string& name, std::size_t size);

}  // namespace win
