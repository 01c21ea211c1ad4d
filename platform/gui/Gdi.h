#pragma once
// The drawing layer: device contexts, bitmaps, pens, brushes, fonts and the
// drawing calls the capture module makes, painting into pixels in memory.
// Windows names and contracts are kept where callers depend on their exact
// meaning (raster operations, mix modes, inside-frame pens, excluded right
// and bottom edges, the end point a line leaves out); see GdiTypes.h.
//
// Every bitmap is 32 bits per pixel (0x00RRGGBB in memory, the order of a
// 32-bit DIB), whatever it is made compatible with: there is no monochrome
// or palette device here, so the classic trap of a bitmap made compatible
// with a fresh memory DC does not exist.
//
// A shape is drawn by collecting the pixels it covers first and mixing each
// of them once, so an inverting mix mode drawn twice restores every pixel,
// even where a thick outline overlaps itself.
//
// Windows' own device contexts (the screen, a window) live in Screen.h; the
// text calls in Text.h.

#include <memory>
#include <vector>

#include "platform/base/LargeBuffer.h"
#include "platform/gui/GdiTypes.h"

namespace win {

// Objects.
HDC CreateCompatibleDC(HDC dc);  // a memory DC with a 1x1 default bitmap
BOOL DeleteDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);  // filled black
// A bitmap of the given size from 32-bit pixels (0x00RRGGBB, top row first);
// null bits: filled black.  Used by the clipboard and image readers.
HBITMAP CreateBitmapFromPixels(int width, int height, const std::uint32_t* pixels);
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
HGDIOBJ GetStockObject(int which);
// Gives the object that was selected, or null for a bad handle.  Stock
// objects are never deleted.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
DWORD GetObjectType(HGDIOBJ object);
// Bitmaps fill a BITMAP (bmBits null), fonts a LOGFONTA; the bytes written.
int GetObjectA(HGDIOBJ object, int size, void* out);

template <typename H>
HGDIOBJ asObject(H handle) {
  return reinterpret_cast<HGDIOBJ>(handle);
}

// State.
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetBkMode(HDC dc, int mode);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF SetTextColor(HDC dc, COLORREF colour);
int SetStretchBltMode(HDC dc, int mode);
int GetDeviceCaps(HDC dc, int index);
int SaveDC(HDC dc);
// Clipping, kept with the rest of the state by SaveDC and RestoreDC: every
// drawing call leaves pixels outside the rectangle alone.  Gives the kind
// of region left (NULLREGION when nothing remains).
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// Null only: no clipping of the caller's any more.
int SelectClipRgn(HDC dc, HRGN region);
BOOL RestoreDC(HDC dc, int saved);  // negative: relative to the latest save

// Mapping of logical to device coordinates (MM_TEXT, MM_ISOTROPIC and
// MM_ANISOTROPIC honour the window and viewport; the metric modes map as
// MM_TEXT with the y axis up, at 96 pixels per inch).
int SetMapMode(HDC dc, int mode);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
BOOL OffsetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL ScaleWindowExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old);
BOOL ScaleViewportExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old);

// Pixels and blocks.
COLORREF GetPixel(HDC dc, int x, int y);  // CLR_INVALID outside the surface
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// Nearest-neighbour scaling; a negative width or height mirrors.
BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sw, int sh, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// Constant alpha only (AC_SRC_ALPHA is refused: our bitmaps carry none).
BOOL AlphaBlend(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sw, int sh, BLENDFUNCTION blend);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL DrawFocusRect(HDC dc, const RECT* rect);

// A DIB (header, colour table or masks, bits) drawn into the DC: 1, 4, 8,
// 24 and 32 bits per pixel, BI_RGB, and BI_BITFIELDS at 32 bits.  A
// negative height (top-down rows) is drawn too; callers that refuse
// top-down DIBs check the header themselves.  Gives the rows drawn, 0 on
// failure.  `bits_size` bounds every read of `bits`.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                  const void* bits, std::size_t bits_size, const BITMAPINFO* info,
                  std::size_t info_size, UINT usage, DWORD rop);
// Pixels of pictures that may be large, in memory mapped for them
// (LargeBuffer.h): a screen-sized copy faults in a page per 2 MiB.
using PixelBuffer = std::vector<std::uint32_t, base::LargeAllocator<std::uint32_t>>;
// The pixels of a bitmap, top row first, 0x00RRGGBB.
PixelBuffer bitmapPixels(HBITMAP bitmap);
// The same pixels without copying them: while the snapshot lives, the
// bitmap moves to a copy of its own before a DC next draws on it or reads
// it, so the snapshot keeps what the bitmap held.  Null for a bad handle.
std::shared_ptr<const PixelBuffer> bitmapSnapshot(HBITMAP bitmap);

// Lines and shapes, with the selected pen and brush in the mix mode.
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
BOOL LineTo(HDC dc, int x, int y);  // leaves the end point out
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);

// Rectangle helpers.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
int MulDiv(int number, int numerator, int denominator);

// Owns one GDI object and deletes it.
template <typename H>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(H handle) : handle_(handle) {}
  ~GdiObject() { reset(); }
  GdiObject(GdiObject&& other) noexcept : handle_(other.release()) {}
  GdiObject& operator=(GdiObject&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  H get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  H release() {
    H handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset(H handle = nullptr) {
    if (handle_) DeleteObject(asObject(handle_));
    handle_ = handle;
  }

 private:
  H handle_ = nullptr;
};

using UniqueBitmap = GdiObject<HBITMAP>;
using UniquePen = GdiObject<HPEN>;
using UniqueBrush = GdiObject<HBRUSH>;
using UniqueFont = GdiObject<HFONT>;

// Owns a memory DC.
class UniqueDC {
 public:
  UniqueDC() = default;
  explicit UniqueDC(HDC dc) : dc_(dc) {}
  ~UniqueDC() { reset(); }
  UniqueDC(UniqueDC&& other) noexcept : dc_(other.dc_) { other.dc_ = nullptr; }
  UniqueDC& operator=(UniqueDC&& other) noexcept {
    if (this != &other) {
      reset(other.dc_);
      other.dc_ = nullptr;
    }
    return *this;
  }
  UniqueDC(const UniqueDC&) = delete;
  UniqueDC& operator=(const UniqueDC&) = delete;

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  void reset(HDC dc = nullptr) {
    if (dc_) DeleteDC(dc_);
    dc_ = dc;
  }

 private:
  HDC dc_ = nullptr;
};

// Selects an object into a DC for one scope and puts the previous one back.
class SelectGuard {
 public:
  template <typename H>
  SelectGuard(HDC dc, H object) : dc_(dc), previous_(SelectObject(dc, asObject(object))) {}
  ~SelectGuard() {
    if (previous_) SelectObject(dc_, previous_);
  }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace win
