#pragma once
// A test seam of the file layer: failures a local disk never gives, armed by
// a test to see how callers meet them.  Unarmed, it costs one atomic load
// per close.

#include <cstdint>
#include <string>

namespace win::faults {

// While armed, every File::close of a file that lies under `folder` (a path
// in the system's form; links in it are resolved) closes the descriptor and
// then fails with `error`, as FUSE and network file systems report a write
// that failed late.  An empty folder disarms it.
void failClosesUnder(const std::string& folder, std::uint32_t error);

// What the close of `fd` is to report: 0, or the armed error.
std::uint32_t closeFault(int fd) noexcept;

}  // namespace win::faults
