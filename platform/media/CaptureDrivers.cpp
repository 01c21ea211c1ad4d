/*
 * Holds the installed driver list behind a mutex. install replaces the list whole, and driver
 * returns a copy, so a caller's description stays stable across a later install. paintSynthetic
 * draws its frame from nothing but the frame index and the format, so equal inputs give equal
 * pixels.
 */
#include "platform/media/CaptureDrivers.h"

#include <mutex>

namespace media {
namespace {

struct State {
  std::mutex mutex;
  std::vector<CaptureDriver> drivers;
};

State& state() {
  static State s;
  return s;
}

constexpr std::uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

}  // namespace

void CaptureDrivers::install(std::vector<CaptureDriver> drivers) {
  // Drivers past kMaxDrivers are dropped, not refused.
  if (drivers.size() > kMaxDrivers) drivers.resize(kMaxDrivers);
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.drivers = std::move(drivers);
}

void CaptureDrivers::reset() { install({}); }

std::optional<CaptureDriver> CaptureDrivers::driver(int index) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  if (index < 0 || static_cast<std::size_t>(index) >= s.drivers.size()) return std::nullopt;
  return s.drivers[static_cast<std::size_t>(index)];
}

int CaptureDrivers::count() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  return static_cast<int>(s.drivers.size());
}

CaptureDriver CaptureDrivers::synthetic(std::u16string name) {
  CaptureDriver driver;
  driver.name = std::move(name);
  return driver;
}

void CaptureDrivers::paintSynthetic(std::uint64_t index, const BITMAPINFOHEADER& format, BYTE* pixels) {
  const LONG width = format.biWidth;
  const LONG height = format.biHeight < 0 ? -format.biHeight : format.biHeight;
  const int bytesPerPixel = format.biBitCount / 8;
  // A format without 3 or 4 bytes a pixel, or with no area, is left unpainted.
  if (width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4)) return;
  const std::uint64_t stride = dibStride(width, format.biBitCount);
  const std::uint64_t shift = index * 4;
  for (LONG y = 0; y < height; ++y) {  // y counts from the top
    // A positive biHeight means bottom-up storage, so top row y lives in stored row height - 1 -
    // y.
    const LONG stored = format.biHeight > 0 ? height - 1 - y : y;
    BYTE* row = pixels + stride * static_cast<std::uint64_t>(stored);
    for (LONG x = 0; x < width; ++x) {
      std::uint32_t colour = 0;
      if (y < kCounterBandRows) {
        // The band splits the width into 16 equal blocks, 20 pixels each at width 320; only the
        // low 16 bits of the index show.
        const int bit = static_cast<int>(static_cast<std::int64_t>(x) * kCounterBits / width);
        colour = (index >> (kCounterBits - 1 - bit) & 1) ? 0xFFFFFF : 0x000000;
      } else {
        // Pixel x shows pattern column x + 4 × index, so the bars shift 4 pixels left each frame;
        // at width 320 each bar is 40 pixels wide and the pattern repeats every 80 frames.
        const std::uint64_t column = (static_cast<std::uint64_t>(x) + shift) % static_cast<std::uint64_t>(width);
        colour = kBars[column * 8 / static_cast<std::uint64_t>(width)];
      }
      BYTE* pixel = row + static_cast<std::ptrdiff_t>(x) * bytesPerPixel;
      // Bytes are stored lowest first, so the value's low byte lands in pixel[0]; the fourth byte
      // of a 32-bit pixel is zeroed.
      pixel[0] = static_cast<BYTE>(colour);
      pixel[1] = static_cast<BYTE>(colour >> 8);
      pixel[2] = static_cast<BYTE>(colour >> 16);
      if (bytesPerPixel == 4) pixel[3] = 0;
    }
  }
}

}  // namespace media
