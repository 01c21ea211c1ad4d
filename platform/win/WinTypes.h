#pragma once
// Handle and value types shared by the Windows stand-in services.  Handles
// are opaque numbers here; 0 is "no handle", as on Windows.

#include <cstdint>

namespace win {

using HWND = std::uint64_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;

}  // namespace win
