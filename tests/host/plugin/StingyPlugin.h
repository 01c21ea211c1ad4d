#pragma once
// A bare NPAPI plug-in, written without the binding, whose streams take
// bytes as a plug-in short of room does: the test plans how often it is
// not ready or takes nothing, and reads back what reached it.  One stream
// at a time.

#include <climits>
#include <cstdint>
#include <string>

namespace stingy {

struct Plan {
  int notReadyFirst = 0;                // the first n NPP_WriteReady calls give 0
  int notReadyEvery = 0;                // after those, every n-th gives 0 (0: none)
  int takeNoneEvery = 0;                // every n-th NPP_Write takes nothing (0: none)
  std::int32_t takeAtMost = INT32_MAX;  // a write takes no more than this
};

struct Record {
  std::string bytes;           // every byte taken, in order
  bool offsetsInOrder = true;  // each write's offset was the count taken before it
  int takenNone = 0;           // writes that took nothing
  int notReady = 0;            // NPP_WriteReady calls that gave 0
  int destroyReason = -1;      // NPP_DestroyStream's reason
  int notifyReason = -1;       // NPP_URLNotify's reason
  bool writeAfterEnd = false;  // a write came after NPP_DestroyStream
};

// The plug-in's exports for the test, looked up by these names: a new plan
// (which also clears the record), and the record.
using SetPlanFn = void (*)(const Plan*);
using RecordFn = const Record* (*)();
inline constexpr const char* kSetPlan = "stingySetPlan";
inline constexpr const char* kRecord = "stingyRecord";

}  // namespace stingy
