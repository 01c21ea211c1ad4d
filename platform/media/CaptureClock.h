#pragma once
// The time the capture devices run on: a sequence capture and the
// waveform input devices of real-time pace.  Real time by default; tests
// switch to manual time, which moves only when they advance it, so that a
// capture of a given length gives the same frames and the same sound on
// every run.

#include <atomic>
#include <chrono>

namespace media {

class CaptureClock {
 public:
  using Micros = std::chrono::microseconds;

  static void useManualTime();  // manual time starts at 0
  static void useRealTime();
  static void advance(Micros step);  // manual time only

  // Time since an origin of the clock's choosing.
  static Micros now();
  // Waits until now() reaches `due`; false at once when `stop` is set, or
  // as soon as it becomes set and wake() is called.
  static bool waitUntil(Micros due, const std::atomic<bool>& stop);
  static void wake();
};

}  // namespace media
