#pragma once
// What the waveform input devices are and what they hear: the switches that
// tests and the page host turn.  Settings apply to devices opened afterwards
// (the pace and source of an open device stay as they were at its open).
//
// By default there is one device, "Synthetic Input", hearing a 440 Hz tone
// in real time: by each moment since its start a device has delivered every
// whole block of sound that the capture clock (CaptureClock, which tests may
// move by hand) has made due, whatever the size of the buffers it is given,
// so a take of ten seconds holds ten seconds of sound to within one block.
// Tests choose Immediate (a queued buffer is filled the moment
// the device is started or the buffer added: a recording runs as fast as the
// recorder takes buffers) or Manual (buffers are filled only by deliver(),
// one call per buffer, so a test decides exactly how much sound a take gets).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace media {

enum class WavePacing { RealTime, Immediate, Manual };

class WaveInDevices {
 public:
  // Back to the default: one device, a 440 Hz tone, real time.
  static void reset();

  // The devices' product names in index order; empty means no device at all
  // (not even the wave mapper).
  static void setDevices(std::vector<std::u16string> names);
  static void setPacing(WavePacing pacing);

  // What every device hears: a sine tone (frequency in Hz, peak amplitude in
  // 16-bit units), or the given 16-bit mono samples repeated without end.
  static void setTone(double frequency, int amplitude = 8000);
  static void setSamples(std::vector<std::int16_t> samples);

  // What the input hears, without any device: `count` 16-bit mono samples
  // from sample number `firstSample` on, at `rate` samples per second.
  // Devices record exactly this, counting from 0 at each start after a reset.
  static void heard(std::uint64_t firstSample, std::size_t count, unsigned rate, std::int16_t* out);

  // The name the wave mapper reports.
  static const std::u16string& mapperName();

  // Manual pace: fills the oldest buffer queued to a started device (of
  // several, the one that has had the fewest buffers), sets the device's event, and returns once the device's owner has answered (queued
  // that buffer again, unprepared it, or stopped, reset or closed the
  // device), so that the owner has acted on everything up to this buffer.  False when no buffer
  // was queued within `patienceMs` (a test failure, not a timing).
  static bool deliver(std::size_t buffers = 1, unsigned patienceMs = 30000);

  // Manual pace: puts `blocks` blocks of sound into the buffer a started
  // device is filling, without handing it back, as a device holds them
  // partway through a buffer; a stop or reset then hands them back.  Fewer
  // blocks than the buffer still has room for (a whole buffer is
  // deliver()'s).  False when no buffer was queued within `patienceMs`.
  static bool deliverBlocks(std::size_t blocks, unsigned patienceMs = 30000);

  // Real time under the clock's manual time: returns once every started
  // device has delivered all the sound the clock has made due, as far as
  // its owner queues buffers for it.  False when that has not happened
  // within `patienceMs` (a test failure, not a timing).
  static bool caughtUp(unsigned patienceMs = 30000);

  // How many devices are open right now (tests check that recorders close).
  static std::size_t openCount();
  // How many open devices are started (recording) right now.
  static std::size_t startedCount();
};

}  // namespace media
