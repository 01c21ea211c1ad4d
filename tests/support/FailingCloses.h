#pragma once
// For the life of the object, every close of a file under a folder fails
// with an error after the descriptor is gone, as FUSE and network file
// systems report a write that failed late (win::faults).

#include <cerrno>
#include <filesystem>

#include "platform/win/FileFaults.h"

class FailingCloses {
 public:
  explicit FailingCloses(const std::filesystem::path& folder, std::uint32_t error = EIO) {
    win::faults::failClosesUnder(folder.string(), error);
  }
  ~FailingCloses() { win::faults::failClosesUnder("", 0); }
  FailingCloses(const FailingCloses&) = delete;
  FailingCloses& operator=(const FailingCloses&) = delete;
};
