#pragma once
// The video capture drivers installed on this machine, as the capture
// window and capGetDriverDescriptionW see them: up to ten, numbered from 0.
// None is installed until a test or the page host installs some; the
// synthetic driver paints deterministic frames, so a recording can be
// checked pixel by pixel.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/MediaTypes.h"

namespace media {

struct CaptureDriver {
  // Paints frame `index` into a bottom-up RGB bitmap of the given format.
  using Painter = std::function<void(std::uint64_t index, const BITMAPINFOHEADER& format, BYTE* pixels)>;

  std::u16string name;
  std::u16string version = u"1.0";
  bool opens = true;  // false: listed, but refuses to connect (in use elsewhere)
  LONG width = 320;   // the format the driver starts with
  LONG height = 240;
  WORD bitCount = 24;
  Painter paint;  // null: the synthetic pattern
};

class CaptureDrivers {
 public:
  static constexpr int kMaxDrivers = 10;

  // Replaces the installed drivers (at most kMaxDrivers; more are ignored).
  static void install(std::vector<CaptureDriver> drivers);
  static void reset();
  static std::optional<CaptureDriver> driver(int index);
  static int count();

  // A driver painting the synthetic pattern.
  static CaptureDriver synthetic(std::u16string name);

  // The synthetic pattern: eight colour bars that move 4 pixels to the left
  // with each frame, under a top band of 16 equal blocks that spell the
  // frame index in binary, most significant bit on the left (white for 1).
  // 24- and 32-bit formats.
  static void paintSynthetic(std::uint64_t index, const BITMAPINFOHEADER& format, BYTE* pixels);
  static constexpr int kCounterBandRows = 16;
  static constexpr int kCounterBits = 16;
};

}  // namespace media
