/*
 * Keeps an in-process GDI: one table under a mutex maps integer handles to pens, brushes, fonts,
 * bitmaps and DCs, with stock objects at fixed ids. A DC's state holds its selected objects, its
 * mapping mode and extents, and a user clip. Drawing maps logical points through toDevice, clips
 * with clipOf and writes 32-bit pixels to the DC's display surface, or to its selected bitmap's
 * surface for a memory DC. Blits, pattern fills, FillRect and AlphaBlend all go through
 * stretchCopy. The public functions take the table lock themselves, while helpers such as
 * surfaceOf and pixelAt expect the caller to hold it.
 */
#include "platform/gui/Gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/gui/internal/GdiObjects.h"

namespace win {
namespace gdi {

namespace {

// A stock object's id is this base plus its GetStockObject index, which keeps a given stock handle
// the same every time.
constexpr std::uintptr_t kStockBase = 0x100;

LOGFONTA stockFont(LONG height) {
  LOGFONTA log;
  // A negative height asks for a character height in pixels.
  log.lfHeight = height;
  log.lfWeight = FW_NORMAL;
  std::strcpy(log.lfFaceName, "MS Shell Dlg");
  return log;
}

}  // namespace

// Stock objects are flagged so DeleteObject leaves them in place. kDefaultBitmap is stored like
// the others, but GetStockObject refuses to hand it out.
Table::Table() {
  auto addStock = [this](int which, Object object) {
    const std::uintptr_t id = kStockBase + static_cast<std::uintptr_t>(which);
    objects.emplace(id, std::move(object));
    stock[id] = true;
  };
  addStock(WHITE_BRUSH, Brush{false, RGB(255, 255, 255)});
  addStock(LTGRAY_BRUSH, Brush{false, RGB(192, 192, 192)});
  addStock(GRAY_BRUSH, Brush{false, RGB(128, 128, 128)});
  addStock(DKGRAY_BRUSH, Brush{false, RGB(64, 64, 64)});
  addStock(BLACK_BRUSH, Brush{false, 0});
  addStock(NULL_BRUSH, Brush{true, 0});
  addStock(WHITE_PEN, Pen{PS_SOLID, 1, RGB(255, 255, 255)});
  addStock(BLACK_PEN, Pen{PS_SOLID, 1, 0});
  addStock(NULL_PEN, Pen{PS_NULL, 1, 0});
  LOGFONTA system = stockFont(-16);
  std::strcpy(system.lfFaceName, "System");
  system.lfWeight = FW_BOLD;
  addStock(SYSTEM_FONT, Font{system});
  addStock(DEFAULT_GUI_FONT, Font{stockFont(-11)});
  // The bitmap every memory DC starts with.
  addStock(kDefaultBitmap, Bitmap{defaultBitmapSurface});
}

// Ids come from an increasing counter and are never reused by the shown code.
std::uintptr_t Table::add(Object object) {
  const std::uintptr_t id = next++;
  objects.emplace(id, std::move(object));
  return id;
}

Object* Table::find(const void* handle) {
  const auto found = objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return found == objects.end() ? nullptr : &found->second;
}

// A function-local static is built on first use, and its initialisation is thread-safe.
Table& table() {
  static Table t;
  return t;
}

// Must be called with the table locked. A memory DC whose selected bitmap handle no longer finds a
// bitmap gives null, and every drawing call then fails.
Surface* surfaceOf(Table& t, Dc& dc) {
  if (!dc.memory) return dc.display.get();
  Bitmap* bitmap = t.get<Bitmap>(dc.state.bitmap);
  if (!bitmap) return nullptr;
  // A snapshot (bitmapSnapshot) shares the pixels: the bitmap goes on with
  // a copy of its own before anything reaches them through a DC.
  if (bitmap->surface.use_count() > 1) bitmap->surface = std::make_shared<Surface>(*bitmap->surface);
  return bitmap->surface.get();
}

// For a surface of 100 by 50 and a user clip of (80, 60, 120, 90), the meet is (80, 60, 100, 50),
// and bottom is raised to 60, giving an empty clip.
RECT clipOf(const Dc& dc, const Surface& surface) {
  auto meet = [](RECT a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
  };
  RECT clip{0, 0, surface.width, surface.height};
  if (dc.clipped) clip = meet(clip, dc.clip);
  if (dc.state.userClip) clip = meet(clip, *dc.state.userClip);
  // An empty clip stays empty however its corners lie.
  if (clip.right < clip.left) clip.right = clip.left;
  if (clip.bottom < clip.top) clip.bottom = clip.top;
  return clip;
}

namespace {

bool scalesWithExtents(int mode) { return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC; }

// 96 pixels per inch against the metric unit of each fixed mode.
struct Ratio {
  long num, den;
};
// For example, MM_LOMETRIC counts 254 units per inch, so 254 logical units become 96 pixels.
Ratio metricRatio(int mode) {
  switch (mode) {
    case MM_LOMETRIC: return {96, 254};
    case MM_HIMETRIC: return {96, 2540};
    case MM_LOENGLISH: return {96, 100};
    case MM_HIENGLISH: return {96, 1000};
    case MM_TWIPS: return {96, 1440};
    default: return {1, 1};
  }
}

// In the scaling modes, a window extent of 200 against a viewport extent of 100 maps 50 to 25, and
// a zero window extent leaves values unscaled. The fixed metric modes negate y because their y
// axis grows upward.
long scaleAxis(const Dc& dc, long value, bool xAxis) {
  const DcState& s = dc.state;
  if (scalesWithExtents(s.mapMode)) {
    const long we = xAxis ? s.windowExt.cx : s.windowExt.cy;
    const long ve = xAxis ? s.viewportExt.cx : s.viewportExt.cy;
    return we == 0 ? value : value * ve / we;
  }
  const Ratio r = metricRatio(s.mapMode);
  const long scaled = value * r.num / r.den;
  return (!xAxis && s.mapMode != MM_TEXT) ? -scaled : scaled;
}

// Lengths that scale past an int stop there rather than wrap around.
int scaledLength(const Dc& dc, int length, bool xAxis) {
  // A length that is nonzero never vanishes: 10 units in MM_HIMETRIC give 10 * 96 / 2540 = 0,
  // which becomes 1.
  const long scaled = std::min<long>(std::labs(scaleAxis(dc, length, xAxis)), std::numeric_limits<int>::max());
  return length != 0 && scaled == 0 ? 1 : static_cast<int>(scaled);
}

}  // namespace

// Subtracts the window origin, scales the result, and then adds the viewport origin and the DC's
// own origin. The work is done in long before being clamped to LONG.
POINT toDevice(const Dc& dc, POINT logical) {
  const DcState& s = dc.state;
  const long x = scaleAxis(dc, static_cast<long>(logical.x) - s.windowOrg.x, true) + s.viewportOrg.x;
  const long y = scaleAxis(dc, static_cast<long>(logical.y) - s.windowOrg.y, false) + s.viewportOrg.y;
  // Points mapped past an int stop at its ends rather than wrap around to
  // the other side of the surface.
  auto device = [](long value) {
    constexpr long kLowest = std::numeric_limits<LONG>::min(), kHighest = std::numeric_limits<LONG>::max();
    return static_cast<LONG>(std::clamp(value, kLowest, kHighest));
  };
  return POINT{device(x + dc.origin.x), device(y + dc.origin.y)};
}

int scaleX(const Dc& dc, int length) { return scaledLength(dc, length, true); }

int scaleY(const Dc& dc, int length) { return scaledLength(dc, length, false); }

// R2 codes run from 1 to 16, and code minus one is a 4-bit truth table applied to every bit.
// R2_COPYPEN (13) gives 0b1100, which is pen; R2_NOT (6) gives 0b0101, which is the inverse of
// dst.
std::uint32_t mix2(int rop2, std::uint32_t pen, std::uint32_t dst) {
  const unsigned table = static_cast<unsigned>(rop2 - 1) & 0xF;
  std::uint32_t out = 0;
  // Bit (pen << 1 | dst) of the table is the result for those inputs.
  if (table & 1) out |= ~pen & ~dst;
  if (table & 2) out |= ~pen & dst;
  if (table & 4) out |= pen & ~dst;
  if (table & 8) out |= pen & dst;
  return out & 0xFFFFFF;
}

// A plain copy skips the per-pixel table.
void mixRow(int rop2, std::uint32_t pen, std::uint32_t* pixels, std::size_t count) {
  if (rop2 == R2_COPYPEN) {
    std::fill_n(pixels, count, pen & 0xFFFFFF);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) pixels[i] = mix2(rop2, pen, pixels[i]);
}

// Bits 16 to 23 of a raster operation form an 8-entry truth table. SRCCOPY's 0xCC keeps the
// entries where the source bit is set, which is src, and DSTINVERT's 0x55 keeps those where the
// destination bit is clear, which is the inverse of dst.
std::uint32_t mix3(DWORD rop, std::uint32_t pattern, std::uint32_t src, std::uint32_t dst) {
  const unsigned table = (rop >> 16) & 0xFF;
  if (table == 0xCC) return src;  // the common case, straight
  std::uint32_t out = 0;
  // Bit (pattern << 2 | source << 1 | destination) is the result.
  for (unsigned i = 0; i < 8; ++i) {
    if (!(table & (1u << i))) continue;
    const std::uint32_t p = (i & 4) ? pattern : ~pattern;
    const std::uint32_t s = (i & 2) ? src : ~src;
    const std::uint32_t d = (i & 1) ? dst : ~dst;
    out |= p & s & d;
  }
  return out & 0xFFFFFF;
}

}  // namespace gdi

using gdi::Bitmap;
using gdi::Brush;
using gdi::Dc;
using gdi::Font;
using gdi::Pen;
using gdi::Surface;

namespace {

// A handle's pointer value is the table id itself.
template <typename H>
H handleOf(std::uintptr_t id) {
  return reinterpret_cast<H>(id);
}

using gdi::stockHandle;

// Gives null for a handle that is missing from the table or is not a DC.
Dc* dcOf(gdi::Table& t, HDC dc) { return t.get<Dc>(dc); }

// Runs `fn` on the DC and its surface under the table's lock.
template <typename Fn>
auto withSurface(HDC handle, Fn fn) -> decltype(fn(std::declval<gdi::Table&>(), std::declval<Dc&>(),
                                                   std::declval<Surface&>())) {
  // A handle that is not a DC, or a DC without a surface, makes the call return a
  // value-initialised result, for example 0 from GetDeviceCaps.
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  Dc* dc = dcOf(t, handle);
  Surface* surface = dc ? gdi::surfaceOf(t, *dc) : nullptr;
  if (!surface) return {};
  return fn(t, *dc, *surface);
}

template <typename Fn>
auto withDc(HDC handle, Fn fn) -> decltype(fn(std::declval<Dc&>())) {
  // A bad DC handle makes each setter built on this return 0.
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  Dc* dc = dcOf(t, handle);
  if (!dc) return {};
  return fn(*dc);
}

// The two corners are mapped separately, so a y-flipping mode gives bottom above top. For example,
// a height of 254 in MM_LOMETRIC puts bottom 96 pixels above top, and stretchCopy treats that as a
// run going backwards.
RECT deviceRect(const Dc& dc, int x, int y, int width, int height) {
  const POINT a = gdi::toDevice(dc, POINT{x, y});
  const POINT b = gdi::toDevice(dc, POINT{x + width, y + height});
  return RECT{a.x, a.y, b.x, b.y};
}

// A hollow or missing brush gives a pattern of 0, which is black.
std::uint32_t brushPixel(gdi::Table& t, const Dc& dc) {
  const Brush* brush = t.get<Brush>(dc.state.brush);
  return brush && !brush->hollow ? gdi::toPixel(brush->colour) : 0;
}

// The part of one axis of a target run that falls inside the clip: target
// steps [first, last) of a run of `length` steps from `start` (backwards
// when `backwards`), each step one pixel.
struct Span {
  int first = 0;
  int last = 0;
};

// Going forwards, a run from 10 of length 20 clipped to 15..25 gives steps 5 to 14, which are
// pixels 15 to 24. Going backwards, a run from 30 of length 20 gives steps 6 to 15, which are
// pixels 24 down to 15.
Span visibleSteps(int start, int length, bool backwards, long clipLow, long clipHigh) {
  Span span;
  if (!backwards) {
    span.first = static_cast<int>(std::max<long>(0, clipLow - start));
    span.last = static_cast<int>(std::min<long>(length, clipHigh - start));
  } else {
    span.first = static_cast<int>(std::max<long>(0, start - clipHigh + 1));
    span.last = static_cast<int>(std::min<long>(length, start - clipLow + 1));
  }
  return span;
}

// For each visible target step, the source coordinate it reads (nearest
// pixel).  A source that runs backwards is read from its end; with the
// target running backwards too, the two cancel out.
std::vector<int> sourceSteps(Span span, int targetLength, int sourceStart, int sourceLength, bool mirrored) {
  std::vector<int> steps;
  steps.reserve(static_cast<std::size_t>(std::max(0, span.last - span.first)));
  for (int step = span.first; step < span.last; ++step) {
    int at = static_cast<int>(static_cast<long long>(step) * sourceLength / targetLength);
    if (mirrored) at = sourceLength - 1 - at;
    steps.push_back(sourceStart + at);
  }
  return steps;
}

// Pixels of `surface` a reader needs, kept apart when the target is the same
// surface: rows [top, bottom) and columns [left, right), black outside it.
class SourceView {
 public:
  // When source and target are the same surface, the needed block is copied first, so pixels
  // written early never feed later reads of an overlapping blit. Pixels outside the surface read
  // as 0.
  SourceView(const Surface* surface, bool copy, int left, int top, int right, int bottom)
      : surface_(surface), left_(left), top_(top), width_(right - left) {
    if (!surface_ || !copy) return;
    block_.assign(static_cast<std::size_t>(width_) * (bottom - top), 0);
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (surface_->contains(x, y)) block_[static_cast<std::size_t>(y - top) * width_ + (x - left)] = surface_->at(x, y);
      }
    }
    copied_ = true;
  }
  std::uint32_t at(int x, int y) const {
    if (!surface_) return 0;
    if (copied_) return block_[static_cast<std::size_t>(y - top_) * width_ + (x - left_)];
    return surface_->contains(x, y) ? surface_->at(x, y) : 0;
  }
  // A whole row of `count` pixels from x, when they lie inside the surface.
  const std::uint32_t* row(int x, int y, int count) const {
    if (!surface_) return nullptr;
    if (copied_) return &block_[static_cast<std::size_t>(y - top_) * width_ + (x - left_)];
    if (!surface_->contains(x, y) || !surface_->contains(x + count - 1, y)) return nullptr;
    return surface_->pixels.data() + static_cast<std::size_t>(y) * surface_->width + x;
  }

 private:
  const Surface* surface_;
  int left_, top_, width_;
  std::vector<std::uint32_t> block_;
  bool copied_ = false;
};

// The scaled copy behind BitBlt, StretchBlt, AlphaBlend and the fills: for
// every target pixel inside the clip, the nearest source pixel goes through
// `op`.  Only the visible part is touched: a small clip over a large source
// costs the clip's pixels.  A plain copy (`straight`) moves whole rows.
template <typename Op>
BOOL stretchCopy(HDC target, RECT to, HDC source, RECT from, Op op, bool straight = false) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  Dc* tdc = dcOf(t, target);
  Dc* sdc = source ? dcOf(t, source) : nullptr;
  Surface* ts = tdc ? gdi::surfaceOf(t, *tdc) : nullptr;
  // A source handle that is not a DC, or that has no surface, fails the call. A null source, as
  // PatBlt and FillRect pass, means nothing is read and src is 0.
  if (!ts || (source && !sdc)) return 0;
  Surface* ss = sdc ? gdi::surfaceOf(t, *sdc) : nullptr;
  if (source && !ss) return 0;
  const int tw = to.right - to.left, th = to.bottom - to.top;
  const int sw = from.right - from.left, sh = from.bottom - from.top;
  // An empty target succeeds without touching anything.
  if (tw == 0 || th == 0) return 1;
  // A negative extent runs back from its start pixel, as in the mirroring
  // idiom StretchBlt(x + w - 1, y, -w, h, ...).
  const int bx = sw < 0 ? from.right + 1 : from.left, by = sh < 0 ? from.bottom + 1 : from.top;
  const int bw = std::abs(sw), bh = std::abs(sh);
  const int atw = std::abs(tw), ath = std::abs(th);
  const RECT clip = gdi::clipOf(*tdc, *ts);
  const Span cols = visibleSteps(to.left, atw, tw < 0, clip.left, clip.right);
  const Span rows = visibleSteps(to.top, ath, th < 0, clip.top, clip.bottom);
  // A clip that leaves nothing visible still counts as success.
  if (cols.first >= cols.last || rows.first >= rows.last) return 1;
  const bool reads = ss && bw > 0 && bh > 0;
  const std::vector<int> sx = reads ? sourceSteps(cols, atw, bx, bw, sw < 0) : std::vector<int>{};
  const std::vector<int> sy = reads ? sourceSteps(rows, ath, by, bh, sh < 0) : std::vector<int>{};
  int left = 0, top = 0, right = 0, bottom = 0;
  // The bounding box of the source pixels actually read limits what SourceView copies.
  if (reads) {
    const auto [xl, xh] = std::minmax_element(sx.begin(), sx.end());
    const auto [yl, yh] = std::minmax_element(sy.begin(), sy.end());
    left = *xl, right = *xh + 1, top = *yl, bottom = *yh + 1;
  }
  // Read the source first when it is the target itself.
  const SourceView view(reads ? ss : nullptr, ss == ts, left, top, right, bottom);
  const std::uint32_t pattern = brushPixel(t, *tdc);
  // Whole rows are copied only for SRCCOPY with equal, positive sizes. Source steps are then
  // consecutive, so sx.front() starts the row, and a row reaching outside the source falls back to
  // the per-pixel loop.
  const bool rowCopy = straight && reads && tw > 0 && th > 0 && sw == tw && sh == th;
  const int count = cols.last - cols.first;
  for (int row = rows.first; row < rows.last; ++row) {
    const int ty = th > 0 ? to.top + row : to.top - row;
    const int srcY = reads ? sy[static_cast<std::size_t>(row - rows.first)] : 0;
    if (rowCopy) {
      if (const std::uint32_t* line = view.row(sx.front(), srcY, count)) {
        std::copy_n(line, count, &ts->at(to.left + cols.first, ty));
        continue;
      }
    }
    for (int col = cols.first; col < cols.last; ++col) {
      const int tx = tw > 0 ? to.left + col : to.left - col;
      const std::uint32_t src = reads ? view.at(sx[static_cast<std::size_t>(col - cols.first)], srcY) : 0;
      std::uint32_t& dst = ts->at(tx, ty);
      dst = op(pattern, src, dst);
    }
  }
  return 1;
}

}  // namespace

// The DC argument is ignored. Every memory DC starts with a black pen, a white brush, the system
// font and the hidden default bitmap.
HDC CreateCompatibleDC(HDC) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  Dc dc;
  dc.memory = true;
  dc.state.pen = stockHandle(BLACK_PEN);
  dc.state.brush = stockHandle(WHITE_BRUSH);
  dc.state.font = stockHandle(SYSTEM_FONT);
  dc.state.bitmap = stockHandle(gdi::kDefaultBitmap);
  return handleOf<HDC>(t.add(std::move(dc)));
}

// Only DCs are removed here; the objects selected into the DC stay in the table.
BOOL DeleteDC(HDC dc) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  if (!dcOf(t, dc)) return 0;
  t.objects.erase(reinterpret_cast<std::uintptr_t>(dc));
  return 1;
}

HBITMAP CreateBitmapFromPixels(int width, int height, const std::uint32_t* pixels) {
  // Caps the area at 2^28 pixels. pixels, when given, holds width times height values in row-major
  // order, and a null pointer leaves the surface as its constructor made it.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > (1LL << 28)) return nullptr;
  auto surface = std::make_shared<Surface>(width, height);
  if (pixels) std::copy(pixels, pixels + surface->pixels.size(), surface->pixels.begin());
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  return handleOf<HBITMAP>(t.add(Bitmap{std::move(surface)}));
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  return CreateBitmapFromPixels(width, height, nullptr);
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  // A width below 1 becomes 1, and the colour is cut to 24 bits.
  return handleOf<HPEN>(t.add(Pen{style, std::max(width, 1), colour & 0xFFFFFF}));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  return handleOf<HBRUSH>(t.add(Brush{false, colour & 0xFFFFFF}));
}

HGDIOBJ GetStockObject(int which) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  const HGDIOBJ handle = stockHandle(which);
  return which != gdi::kDefaultBitmap && t.find(handle) ? handle : nullptr;
}

// The slot is chosen by the object's type, and a bitmap can be selected only into a memory DC. A
// DC or an unknown handle gives null and leaves the DC unchanged. Otherwise the previously
// selected handle is returned so the caller can put it back.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  Dc* dc = dcOf(t, handle);
  gdi::Object* found = t.find(object);
  if (!dc || !found) return nullptr;
  HGDIOBJ* slot = nullptr;
  if (std::holds_alternative<Pen>(*found)) slot = &dc->state.pen;
  if (std::holds_alternative<Brush>(*found)) slot = &dc->state.brush;
  if (std::holds_alternative<Font>(*found)) slot = &dc->state.font;
  if (std::holds_alternative<Bitmap>(*found) && dc->memory) slot = &dc->state.bitmap;
  if (!slot) return nullptr;
  const HGDIOBJ previous = *slot;
  *slot = object;
  return previous;
}

// DCs must go through DeleteDC. Stock objects report success but stay in the table.
BOOL DeleteObject(HGDIOBJ object) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  const auto id = reinterpret_cast<std::uintptr_t>(object);
  gdi::Object* found = t.find(object);
  if (!found || std::holds_alternative<Dc>(*found)) return 0;
  if (t.stock.count(id)) return 1;
  // A bitmap still selected into a DC keeps its pixels alive through the
  // shared surface, but the handle goes, as the caller asked.
  t.objects.erase(id);
  return 1;
}

DWORD GetObjectType(HGDIOBJ object) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  gdi::Object* found = t.find(object);
  if (!found) return 0;
  if (std::holds_alternative<Pen>(*found)) return OBJ_PEN;
  if (std::holds_alternative<Brush>(*found)) return OBJ_BRUSH;
  if (std::holds_alternative<Font>(*found)) return OBJ_FONT;
  if (std::holds_alternative<Bitmap>(*found)) return OBJ_BITMAP;
  return std::get<Dc>(*found).memory ? OBJ_MEMDC : OBJ_DC;
}

// A null out returns the size required, a smaller size returns 0, and only bitmaps and fonts are
// described. Bitmaps always report 32 bits per pixel, with rows of width times 4 bytes.
int GetObjectA(HGDIOBJ object, int size, void* out) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  if (const Bitmap* bitmap = t.get<Bitmap>(object)) {
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP info;
    info.bmWidth = bitmap->surface->width;
    info.bmHeight = bitmap->surface->height;
    info.bmWidthBytes = bitmap->surface->width * 4;
    info.bmPlanes = 1;
    info.bmBitsPixel = 32;
    std::memcpy(out, &info, sizeof info);
    return sizeof(BITMAP);
  }
  if (const Font* font = t.get<Font>(object)) {
    if (!out) return sizeof(LOGFONTA);
    if (size < static_cast<int>(sizeof(LOGFONTA))) return 0;
    std::memcpy(out, &font->log, sizeof(LOGFONTA));
    return sizeof(LOGFONTA);
  }
  return 0;
}

// Each setter rejects an out-of-range mode with 0 and otherwise returns the previous value.
int SetROP2(HDC dc, int mode) {
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  return withDc(dc, [mode](Dc& d) { return std::exchange(d.state.rop2, mode); });
}
int GetROP2(HDC dc) {
  return withDc(dc, [](Dc& d) { return d.state.rop2; });
}
int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return withDc(dc, [mode](Dc& d) { return std::exchange(d.state.bkMode, mode); });
}
COLORREF SetBkColor(HDC dc, COLORREF colour) {
  return withDc(dc, [colour](Dc& d) { return std::exchange(d.state.bkColour, colour & 0xFFFFFF); });
}
COLORREF SetTextColor(HDC dc, COLORREF colour) {
  return withDc(dc, [colour](Dc& d) { return std::exchange(d.state.textColour, colour & 0xFFFFFF); });
}
int SetStretchBltMode(HDC dc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return withDc(dc, [mode](Dc& d) { return std::exchange(d.state.stretchMode, mode); });
}

int GetDeviceCaps(HDC dc, int index) {
  return withSurface(dc, [index](gdi::Table&, Dc&, Surface& s) -> int {
    switch (index) {
      case HORZRES: return s.width;
      case VERTRES: return s.height;
      case BITSPIXEL: return 32;
      case LOGPIXELSX:
      // 96 per inch, matching the pixel ratio metricRatio uses.
      case LOGPIXELSY: return 96;
      default: return 0;
    }
  });
}

// Returns the new depth, which is 1 after the first save.
int SaveDC(HDC dc) {
  return withDc(dc, [](Dc& d) {
    d.saved.push_back(d.state);
    return static_cast<int>(d.saved.size());
  });
}

// A negative level counts back from the top: at depth 3, -1 restores level 3 and -3 restores level
// 1. The chosen level and every level above it are dropped.
BOOL RestoreDC(HDC dc, int saved) {
  return withDc(dc, [saved](Dc& d) -> BOOL {
    const int depth = static_cast<int>(d.saved.size());
    const int level = saved < 0 ? depth + 1 + saved : saved;
    if (level < 1 || level > depth) return 0;
    d.state = d.saved[static_cast<std::size_t>(level - 1)];
    d.saved.resize(static_cast<std::size_t>(level - 1));
    return 1;
  });
}

// Corners are mapped to device pixels and put in order, so a y-flipping mode still gives a
// well-formed rect. It is met with any earlier user clip and kept in the state, so SaveDC and
// RestoreDC cover it.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  return withDc(dc, [=](Dc& d) -> int {
    const POINT a = gdi::toDevice(d, POINT{left, top});
    const POINT b = gdi::toDevice(d, POINT{right, bottom});
    RECT wanted{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (d.state.userClip) {
      const RECT& was = *d.state.userClip;
      wanted = RECT{std::max(wanted.left, was.left), std::max(wanted.top, was.top), std::min(wanted.right, was.right),
                    std::min(wanted.bottom, was.bottom)};
    }
    if (wanted.right < wanted.left) wanted.right = wanted.left;
    if (wanted.bottom < wanted.top) wanted.bottom = wanted.top;
    d.state.userClip = wanted;
    return IsRectEmpty(&wanted) ? NULLREGION : SIMPLEREGION;
  });
}

// Only a null region is accepted, and it clears the user clip; any real region returns RGN_ERROR.
int SelectClipRgn(HDC dc, HRGN region) {
  if (region) return RGN_ERROR;
  return withDc(dc, [](Dc& d) -> int {
    d.state.userClip.reset();
    return SIMPLEREGION;
  });
}

int SetMapMode(HDC dc, int mode) {
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  return withDc(dc, [mode](Dc& d) {
    const int old = std::exchange(d.state.mapMode, mode);
    // Fixed modes reset both extents to 1 by 1, so a later switch back to a scaling mode starts at
    // 1:1.
    if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) {
      d.state.windowExt = SIZE{1, 1};
      d.state.viewportExt = SIZE{1, 1};
    }
    return old;
  });
}

namespace {

// Extents set outside the scaling modes are ignored but still report success and the old value. A
// zero extent is rejected, because scaleAxis divides by the window extent.
template <typename T, typename V>
BOOL setPair(HDC dc, T gdi::DcState::*field, V a, V b, T* old, bool extent) {
  return withDc(dc, [=](Dc& d) -> BOOL {
    // Extents only count in the scaling modes, and never as zero.
    if (extent && (d.state.mapMode != MM_ISOTROPIC && d.state.mapMode != MM_ANISOTROPIC)) {
      if (old) *old = d.state.*field;
      return 1;
    }
    if (extent && (a == 0 || b == 0)) return 0;
    if (old) *old = d.state.*field;
    d.state.*field = T{static_cast<LONG>(a), static_cast<LONG>(b)};
    return 1;
  });
}

}  // namespace

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
  return setPair(dc, &gdi::DcState::windowOrg, x, y, old, false);
}
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old) {
  return setPair(dc, &gdi::DcState::windowExt, x, y, old, true);
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  return setPair(dc, &gdi::DcState::viewportOrg, x, y, old, false);
}
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old) {
  return setPair(dc, &gdi::DcState::viewportExt, x, y, old, true);
}
BOOL OffsetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  return withDc(dc, [=](Dc& d) -> BOOL {
    if (old) *old = d.state.viewportOrg;
    d.state.viewportOrg.x += x;
    d.state.viewportOrg.y += y;
    return 1;
  });
}

namespace {

// A zero denominator is rejected before the lock is taken. An extent of 100 by 50 scaled by 3/2
// and 1/1 becomes 150 by 50, and a result with a zero side is rejected and leaves the extent
// unchanged.
BOOL scaleExtent(HDC dc, SIZE gdi::DcState::*field, int xn, int xd, int yn, int yd, SIZE* old) {
  if (xd == 0 || yd == 0) return 0;
  return withDc(dc, [=](Dc& d) -> BOOL {
    SIZE& ext = d.state.*field;
    if (old) *old = ext;
    if (d.state.mapMode != MM_ISOTROPIC && d.state.mapMode != MM_ANISOTROPIC) return 1;
    const SIZE scaled{static_cast<LONG>(static_cast<long long>(ext.cx) * xn / xd),
                      static_cast<LONG>(static_cast<long long>(ext.cy) * yn / yd)};
    if (scaled.cx == 0 || scaled.cy == 0) return 0;
    ext = scaled;
    return 1;
  });
}

}  // namespace

BOOL ScaleWindowExtEx(HDC dc, int xn, int xd, int yn, int yd, SIZE* old) {
  return scaleExtent(dc, &gdi::DcState::windowExt, xn, xd, yn, yd, old);
}
BOOL ScaleViewportExtEx(HDC dc, int xn, int xd, int yn, int yd, SIZE* old) {
  return scaleExtent(dc, &gdi::DcState::viewportExt, xn, xd, yn, yd, old);
}

namespace {

// The surface pixel under a logical point, or null outside the clip.
std::uint32_t* pixelAt(gdi::Table& t, HDC dc, int x, int y) {
  Dc* d = dcOf(t, dc);
  Surface* s = d ? gdi::surfaceOf(t, *d) : nullptr;
  if (!s) return nullptr;
  const POINT p = gdi::toDevice(*d, POINT{x, y});
  const RECT clip = gdi::clipOf(*d, *s);
  if (p.x < clip.left || p.y < clip.top || p.x >= clip.right || p.y >= clip.bottom) return nullptr;
  return &s->at(p.x, p.y);
}

}  // namespace

COLORREF GetPixel(HDC dc, int x, int y) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  const std::uint32_t* pixel = pixelAt(t, dc, x, y);
  return pixel ? gdi::toColorRef(*pixel) : CLR_INVALID;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  std::uint32_t* pixel = pixelAt(t, dc, x, y);
  if (!pixel) return CLR_INVALID;
  *pixel = gdi::toPixel(colour);
  return colour & 0xFFFFFF;
}

namespace {

// Takes the lock only long enough to map the rect, so stretchCopy can take it again afterwards. A
// bad DC gives an empty rect.
RECT deviceRectOf(HDC dc, int x, int y, int w, int h) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  const Dc* d = dcOf(t, dc);
  return d ? deviceRect(*d, x, y, w, h) : RECT{};
}

}  // namespace

BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sw, int sh, DWORD rop) {
  const RECT to = deviceRectOf(target, x, y, width, height);
  const RECT from = deviceRectOf(source, sx, sy, sw, sh);
  return stretchCopy(
      target, to, source, from,
      [rop](std::uint32_t p, std::uint32_t s, std::uint32_t d) { return gdi::mix3(rop, p, s, d); }, rop == SRCCOPY);
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  const unsigned table = (rop >> 16) & 0xFF;
  // Operations that ignore the source need no source DC.
  const bool usesSource = ((table >> 2) & 0x33) != (table & 0x33);
  if (!usesSource) return PatBlt(target, x, y, width, height, rop);
  return StretchBlt(target, x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  const RECT to = deviceRectOf(dc, x, y, width, height);
  return stretchCopy(dc, to, nullptr, RECT{}, [rop](std::uint32_t p, std::uint32_t, std::uint32_t d) {
    return gdi::mix3(rop, p, 0, d);
  });
}

BOOL AlphaBlend(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, int sw,
                int sh, BLENDFUNCTION blend) {
  // Per-pixel source alpha and negative sizes are refused.
  if (blend.AlphaFormat & AC_SRC_ALPHA || width < 0 || height < 0 || sw < 0 || sh < 0) return 0;
  const RECT to = deviceRectOf(target, x, y, width, height);
  const RECT from = deviceRectOf(source, sx, sy, sw, sh);
  const unsigned a = blend.SourceConstantAlpha;
  return stretchCopy(target, to, source, from, [a](std::uint32_t, std::uint32_t s, std::uint32_t d) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const unsigned sc = (s >> shift) & 0xFF, dcv = (d >> shift) & 0xFF;
      // Rounds to the nearest value: with a = 128, a white source over black gives (32640 + 127) /
      // 255 = 128.
      out |= ((sc * a + dcv * (255 - a) + 127) / 255) << shift;
    }
    return out;
  });
}

// The brush is read under its own short lock before the rect is mapped. A hollow brush succeeds
// without drawing, and a rect whose device corners are not in order draws nothing.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  auto& t = gdi::table();
  std::uint32_t colour = 0;
  {
    const std::lock_guard lock(t.mutex);
    const Brush* b = t.get<Brush>(brush);
    if (!b) return 0;
    if (b->hollow) return 1;
    colour = gdi::toPixel(b->colour);
  }
  const RECT to = deviceRectOf(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  if (to.right <= to.left || to.bottom <= to.top) return 1;
  return stretchCopy(dc, to, nullptr, RECT{}, [colour](std::uint32_t, std::uint32_t, std::uint32_t) {
    return colour;
  });
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (!rect) return 0;
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (w <= 0 || h <= 0) return 1;
  // An inverted outline, each pixel once, so a second call removes it.
  PatBlt(dc, rect->left, rect->top, w, 1, DSTINVERT);
  if (h > 1) PatBlt(dc, rect->left, rect->bottom - 1, w, 1, DSTINVERT);
  if (h > 2) {
    PatBlt(dc, rect->left, rect->top + 1, 1, h - 2, DSTINVERT);
    if (w > 1) PatBlt(dc, rect->right - 1, rect->top + 1, 1, h - 2, DSTINVERT);
  }
  return 1;
}

// Returns a copy of the pixels; an unknown handle gives an empty buffer.
PixelBuffer bitmapPixels(HBITMAP bitmap) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  const Bitmap* b = t.get<Bitmap>(bitmap);
  return b ? b->surface->pixels : PixelBuffer{};
}

std::shared_ptr<const PixelBuffer> bitmapSnapshot(HBITMAP bitmap) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  const Bitmap* b = t.get<Bitmap>(bitmap);
  // The aliasing pointer shares ownership of the surface, so the pixels outlive a deleted handle.
  // Drawing through a DC afterwards copies the surface first (see surfaceOf), so the snapshot
  // never changes.
  return b ? std::shared_ptr<const PixelBuffer>(b->surface, &b->surface->pixels) : nullptr;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return 0;
  *rect = RECT{left, top, right, bottom};
  return 1;
}
BOOL SetRectEmpty(RECT* rect) { return SetRect(rect, 0, 0, 0, 0); }
// A null rect counts as empty.
BOOL IsRectEmpty(const RECT* rect) {
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}
// The right and bottom edges are outside the rect.
BOOL PtInRect(const RECT* rect, POINT p) {
  return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}
BOOL InflateRect(RECT* rect, int dx, int dy) {
  if (!rect) return 0;
  *rect = RECT{rect->left - dx, rect->top - dy, rect->right + dx, rect->bottom + dy};
  return 1;
}
BOOL OffsetRect(RECT* rect, int dx, int dy) {
  if (!rect) return 0;
  *rect = RECT{rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy};
  return 1;
}
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return 0;
  const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
               std::min(a->bottom, b->bottom)};
  // An empty meet also zeroes out before returning 0.
  if (IsRectEmpty(&r)) {
    SetRectEmpty(out);
    return 0;
  }
  *out = r;
  return 1;
}

// MulDiv(8, 96, 72) computes (768 + 36) / 72 = 11, and MulDiv(-5, 1, 2) rounds magnitude 3 to -3.
// A zero denominator, or a result outside 32 bits, gives -1.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long product = static_cast<long long>(number) * numerator;
  // Rounds half away from zero, as Windows does.
  const long long half = std::llabs(static_cast<long long>(denominator)) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(denominator));
  const long long result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int>(result);
}

}  // namespace win
