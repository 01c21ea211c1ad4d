#pragma once
// What a step of an upload or download item reports: the error numbers of
// `lastErrorNum`, the failure a step raises once it has recorded its error,
// the one place where a step's failure is caught, and progress in percent.
// Pure definitions, so the exchange's text functions and the checksum pass
// use them without the item.
//
// A step records its error number and text on the item and throws
// StepFailure; the step's top, runStep, catches it (or anything else that
// escapes the step: memory exhaustion, a framework error) and ends the item
// in its failed state with the step's number.

#include <cstdint>
#include <stdexcept>

namespace transfer {

enum Error : std::int32_t {
  NoError = 0,
  NoUrl = 1,              // a URL the item needs is empty at start
  UserStopped = 2,        // stopped while a step was under way
  FileError = 3,          // the local file cannot be positioned or read
  ChecksumMismatch = 4,   // the file's check value differs from the passed one
  NetError = 5,           // the request failed, or an answer lacked what it must hold
  ComposeNotFound = 6,    // the server has no such message
  FileCountOverflow = 7,  // the server takes no more files
  SizeOverflow = 8,       // the server refuses the size
  OtherAnswer = 9,        // any other refusal of an upload
  SystemError = 9,        // a file or system call of a download failed
};

inline constexpr char kUserBreak[] = "User beak";

struct StepFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs one step: whatever escapes `body` ends it with `onFailure`.
template <class Body, class OnFailure>
void runStep(Body&& body, OnFailure&& onFailure) {
  try {
    body();
  } catch (...) {
    onFailure();
  }
}

// done / size in whole percent; 100 for an empty whole.
inline std::int32_t percentOf(std::uint64_t done, std::uint64_t size) {
  if (size == 0) return 100;
  return static_cast<std::int32_t>(static_cast<unsigned __int128>(done) * 100 / size);
}

}  // namespace transfer
