#pragma once
// The drawing layer's object table, shared by its source files only.  Every
// public call takes the table's lock once and works on these records.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/base/LargeBuffer.h"
#include "platform/gui/GdiTypes.h"

namespace win::gdi {

// Pixels 0x00RRGGBB, top row first.  A screen's worth of them lies in
// huge pages: painting a fresh one then faults a few times, not thousands.
struct Surface {
  using Pixels = std::vector<std::uint32_t, base::LargeAllocator<std::uint32_t>>;
  int width = 0;
  int height = 0;
  Pixels pixels;

  Surface() = default;
  Surface(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}

  std::vector<std::uint32_t> pixelCopy() const { return {pixels.begin(), pixels.end()}; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

constexpr std::uint32_t toPixel(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF toColorRef(std::uint32_t p) {
  return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

struct Pen {
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
};
struct Brush {
  bool hollow = false;
  COLORREF colour = 0;
};
struct Font {
  LOGFONTA log;
};
struct Bitmap {
  std::shared_ptr<Surface> surface;
};

struct DcState {
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  HGDIOBJ bitmap = nullptr;  // memory DCs only
  int rop2 = R2_COPYPEN;
  int bkMode = OPAQUE;
  COLORREF bkColour = RGB(255, 255, 255);
  COLORREF textColour = 0;
  int stretchMode = BLACKONWHITE;
  POINT position;
  int mapMode = MM_TEXT;
  POINT windowOrg;
  SIZE windowExt{1, 1};
  POINT viewportOrg;
  SIZE viewportExt{1, 1};
  // The caller's clip rectangle on the surface (IntersectClipRect), inside
  // the DC's own bounds.
  std::optional<RECT> userClip;
};

struct Dc {
  bool memory = true;
  // Display DCs: the screen, seen through a window's rectangle.
  std::shared_ptr<Surface> display;
  POINT origin;       // device point of logical (0, 0) before mapping
  RECT clip{0, 0, 0, 0};  // on the surface; empty: the whole surface
  bool clipped = false;
  DcState state;
  std::vector<DcState> saved;
};

using Object = std::variant<Pen, Brush, Font, Bitmap, Dc>;

struct Table {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, Object> objects;
  std::unordered_map<std::uintptr_t, bool> stock;
  std::uintptr_t next = 0x1000;
  std::shared_ptr<Surface> defaultBitmapSurface = std::make_shared<Surface>(1, 1);

  Table();
  std::uintptr_t add(Object object);
  Object* find(const void* handle);
  template <typename T>
  T* get(const void* handle) {
    Object* object = find(handle);
    return object ? std::get_if<T>(object) : nullptr;
  }
};

Table& table();

// The handle of a stock object, for callers that hold the table's lock.
inline HGDIOBJ stockHandle(int which) {
  return reinterpret_cast<HGDIOBJ>(std::uintptr_t{0x100} + static_cast<std::uintptr_t>(which));
}
inline constexpr int kDefaultBitmap = 32;

// The surface a DC draws on (its selected bitmap or the screen).
Surface* surfaceOf(Table& t, Dc& dc);
// The rectangle of the surface the DC may touch.
RECT clipOf(const Dc& dc, const Surface& surface);
// Logical to device (surface) coordinates.
POINT toDevice(const Dc& dc, POINT logical);
// A logical length along x in device pixels (at least 1 when nonzero).
int scaleX(const Dc& dc, int length);
int scaleY(const Dc& dc, int length);

// Mixes a pen colour into a destination pixel by a binary mix mode.
std::uint32_t mix2(int rop2, std::uint32_t pen, std::uint32_t dst);
// The same over `count` pixels of a row: a plain copy is a fill of the row.
void mixRow(int rop2, std::uint32_t pen, std::uint32_t* pixels, std::size_t count);
// Ternary raster operation over pattern, source and destination.
std::uint32_t mix3(DWORD rop, std::uint32_t pattern, std::uint32_t src, std::uint32_t dst);

}  // namespace win::gdi
