// Lines and closed shapes.  Each call first collects the pixels its outline
// and its interior cover, then mixes each pixel once with the DC's mix mode.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "platform/gui/Gdi.h"
#include "platform/gui/internal/GdiObjects.h"

namespace win {
namespace {

using gdi::Dc;
using gdi::Surface;

// A set of device pixels over a bounding box.
class Mask {
 public:
  explicit Mask(RECT box)
      : box_(box), width_(std::max(0, box.right - box.left)),
        bits_(static_cast<std::size_t>(width_) * std::max(0, box.bottom - box.top), 0) {}
  void set(int x, int y) {
    if (inside(x, y)) bits_[index(x, y)] = 1;
  }
  // Sets [from, to] of a row, as far as the box holds it.
  void setSpan(int y, std::int64_t from, std::int64_t to) {
    if (y < box_.top || y >= box_.bottom) return;
    from = std::max<std::int64_t>(from, box_.left);
    to = std::min<std::int64_t>(to, box_.right - 1);
    if (from > to) return;
    std::fill_n(bits_.begin() + static_cast<std::ptrdiff_t>(index(static_cast<int>(from), y)), to - from + 1, 1);
  }
  // The flags of a row of the box, from its left edge.
  const unsigned char* row(int y) const { return &bits_[static_cast<std::size_t>(y - box_.top) * width_]; }
  const RECT& box() const { return box_; }

 private:
  bool inside(int x, int y) const {
    return x >= box_.left && x < box_.right && y >= box_.top && y < box_.bottom;
  }
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y - box_.top) * width_ + (x - box_.left);
  }
  RECT box_;
  int width_;
  std::vector<unsigned char> bits_;
};

RECT intersect(RECT a, RECT b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

void apply(Surface& s, const Mask& mask, int rop2, std::uint32_t colour) {
  const RECT& b = mask.box();
  if (b.right <= b.left) return;
  const int width = b.right - b.left;
  for (int y = b.top; y < b.bottom; ++y) {
    const unsigned char* set = mask.row(y);
    std::uint32_t* pixel = &s.at(b.left, y);
    if (rop2 == R2_COPYPEN) {
      // A select the compiler turns into vector code.
      for (int x = 0; x < width; ++x) pixel[x] = set[x] ? colour : pixel[x];
      continue;
    }
    for (int x = 0; x < width; ++x) {
      if (set[x]) pixel[x] = gdi::mix2(rop2, colour, pixel[x]);
    }
  }
}

// On and off runs of the dashed pen styles, in pixels.
bool dashOn(int style, std::int64_t position) {
  switch (style) {
    case PS_DASH: return position % 24 < 18;
    case PS_DOT: return position % 6 < 3;
    case PS_DASHDOT: return position % 24 < 9 || (position % 24 >= 15 && position % 24 < 18);
    case PS_DASHDOTDOT: {
      const int p = position % 24;
      return p < 9 || (p >= 12 && p < 15) || (p >= 18 && p < 21);
    }
    default: return true;
  }
}

struct Drawing {
  gdi::Table* table = nullptr;
  Dc* dc = nullptr;
  Surface* surface = nullptr;
  const gdi::Pen* pen = nullptr;
  const gdi::Brush* brush = nullptr;
  RECT clip{};
  int penWidth = 1;  // in device pixels
  bool penVisible() const { return pen && pen->style != PS_NULL; }
  bool brushVisible() const { return brush && !brush->hollow; }
};

// Runs `fn` with the DC's drawing state under the table's lock.
BOOL withDrawing(HDC handle, const std::function<void(Drawing&)>& fn) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  Drawing d;
  d.table = &t;
  d.dc = t.get<Dc>(handle);
  if (!d.dc) return 0;
  d.surface = gdi::surfaceOf(t, *d.dc);
  if (!d.surface) return 0;
  d.pen = t.get<gdi::Pen>(d.dc->state.pen);
  d.brush = t.get<gdi::Brush>(d.dc->state.brush);
  d.clip = gdi::clipOf(*d.dc, *d.surface);
  // Cosmetic dashes are one pixel wide whatever the pen says.
  d.penWidth = d.pen ? std::max(1, gdi::scaleX(*d.dc, d.pen->width)) : 1;
  if (d.pen && d.pen->style >= PS_DASH && d.pen->style <= PS_DASHDOTDOT) d.penWidth = 1;
  fn(d);
  return 1;
}

// One segment of a line as the pen walks it: max(|dx|, |dy|) steps from
// `a`, the end point left out, one pixel a step along the longer axis and
// the shorter axis rounded to the nearest pixel, halves going on.  That is
// the classic integer line, here in closed form: any step is found without
// walking to it, so a segment costs what it covers of the surface, however
// far its ends lie outside.  64-bit (and a 128-bit product) throughout, as
// device points may lie anywhere an int reaches.
class LineWalk {
 public:
  LineWalk(POINT a, POINT b)
      : ax_(a.x), ay_(a.y), dx_(std::abs(std::int64_t{b.x} - a.x)), dy_(std::abs(std::int64_t{b.y} - a.y)),
        sx_(a.x < b.x ? 1 : -1), sy_(a.y < b.y ? 1 : -1) {}

  std::int64_t steps() const { return std::max(dx_, dy_); }
  std::int64_t x(std::int64_t i) const { return ax_ + sx_ * offset(i, dx_); }
  std::int64_t y(std::int64_t i) const { return ay_ + sy_ * offset(i, dy_); }

  // The steps [first, last] whose coordinate on one axis lies in [low,
  // high]; first > last when there are none.  Each coordinate moves one way
  // only, so they are one run of steps.
  std::pair<std::int64_t, std::int64_t> stepsWithin(bool xAxis, std::int64_t low, std::int64_t high) const {
    const std::int64_t start = xAxis ? ax_ : ay_, sign = xAxis ? sx_ : sy_, extent = xAxis ? dx_ : dy_;
    const std::int64_t from = sign > 0 ? low - start : start - high;
    const std::int64_t to = sign > 0 ? high - start : start - low;
    return {firstReaching(extent, from), firstReaching(extent, to + 1) - 1};
  }

 private:
  // How far step i has gone along an axis of that extent.
  std::int64_t offset(std::int64_t i, std::int64_t extent) const {
    const std::int64_t n = steps();
    if (extent == n) return i;
    return static_cast<std::int64_t>((static_cast<__int128>(2 * i) * extent + n) / (2 * static_cast<__int128>(n)));
  }
  // The first step that has gone `distance` or more (steps() when none):
  // offset(i) >= d exactly when 2·i·extent + n >= 2·n·d.
  std::int64_t firstReaching(std::int64_t extent, std::int64_t distance) const {
    const std::int64_t n = steps();
    if (distance <= 0) return 0;
    if (extent == 0) return n;
    const __int128 need = static_cast<__int128>(n) * (2 * distance - 1), per = 2 * static_cast<__int128>(extent);
    return static_cast<std::int64_t>(std::min<__int128>((need + per - 1) / per, n));
  }

  std::int64_t ax_, ay_, dx_, dy_, sx_, sy_;
};

// The rows of the mask a segment's pen can reach: [first, last].
std::pair<std::int64_t, std::int64_t> reachedRows(const Mask& mask, const LineWalk& walk, std::int64_t lo,
                                                  std::int64_t hi) {
  const std::int64_t y0 = walk.y(0), y1 = walk.y(walk.steps() - 1);
  return {std::max<std::int64_t>(mask.box().top, std::min(y0, y1) + lo),
          std::min<std::int64_t>(mask.box().bottom - 1, std::max(y0, y1) + hi)};
}

// A solid pen stamps a square of its width at every step.  Row by row, the
// steps whose squares reach the row are one run, and their x moves by at
// most a pixel a step, so together they cover one span of the row: each
// row costs a few divisions and its span, whatever the pen's width.
void coverSolid(Mask& mask, const LineWalk& walk, std::int64_t width) {
  if (walk.steps() == 0) return;
  const std::int64_t lo = -(width - 1) / 2, hi = width / 2;
  const auto [top, bottom] = reachedRows(mask, walk, lo, hi);
  for (std::int64_t row = top; row <= bottom; ++row) {
    const auto [first, last] = walk.stepsWithin(false, row - hi, row - lo);
    if (first > last) continue;
    const std::int64_t a = walk.x(first), b = walk.x(last);
    mask.setSpan(static_cast<int>(row), std::min(a, b) + lo, std::max(a, b) + hi);
  }
}

// A dashed pen (always one pixel wide) sets the steps that fall on a dash,
// counted along the whole polyline from `position`; only the steps inside
// the mask are visited.
void coverDashed(Mask& mask, const LineWalk& walk, int style, std::int64_t position) {
  if (walk.steps() == 0) return;
  const RECT& box = mask.box();
  const auto [top, bottom] = reachedRows(mask, walk, 0, 0);
  const auto [left, right] = walk.stepsWithin(true, box.left, box.right - 1);
  for (std::int64_t row = top; row <= bottom; ++row) {
    const auto [first, last] = walk.stepsWithin(false, row, row);
    for (std::int64_t i = std::max(first, left); i <= std::min(last, right); ++i) {
      if (dashOn(style, position + i)) mask.set(static_cast<int>(walk.x(i)), static_cast<int>(row));
    }
  }
}

RECT lineBox(const std::vector<POINT>& points, int width, RECT clip) {
  std::int64_t left = points[0].x, top = points[0].y, right = left, bottom = top;
  for (const POINT& p : points) {
    left = std::min<std::int64_t>(left, p.x);
    top = std::min<std::int64_t>(top, p.y);
    right = std::max<std::int64_t>(right, p.x);
    bottom = std::max<std::int64_t>(bottom, p.y);
  }
  return RECT{static_cast<LONG>(std::max<std::int64_t>(left - width, clip.left)),
              static_cast<LONG>(std::max<std::int64_t>(top - width, clip.top)),
              static_cast<LONG>(std::min<std::int64_t>(right + width, clip.right)),
              static_cast<LONG>(std::min<std::int64_t>(bottom + width, clip.bottom))};
}

void drawPolyline(Drawing& d, const std::vector<POINT>& logical) {
  if (!d.penVisible() || logical.size() < 2) return;
  std::vector<POINT> points;
  for (const POINT& p : logical) points.push_back(gdi::toDevice(*d.dc, p));
  Mask mask(lineBox(points, d.penWidth, d.clip));
  const bool dashed = d.pen->style >= PS_DASH && d.pen->style <= PS_DASHDOTDOT;
  std::int64_t position = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const LineWalk walk(points[i - 1], points[i]);
    if (dashed) {
      coverDashed(mask, walk, d.pen->style, position);
    } else {
      coverSolid(mask, walk, d.penWidth);
    }
    position += walk.steps();
  }
  apply(*d.surface, mask, d.dc->state.rop2, gdi::toPixel(d.pen->colour));
}

using InsideTest = std::function<bool(int x, int y)>;

// The pixels [first, last] of a row; first > last when there are none.
struct Span {
  std::int64_t first = 1, last = 0;
  bool empty() const { return first > last; }
};

// The row's pixels inside a shape of the box that is convex and symmetric
// about the box's middle (an ellipse, a rounded rectangle): a row that
// meets it meets it at the middle, and the inside runs on from there to
// its two ends, which are found by halving.
Span rowInside(const InsideTest& inside, RECT box, std::int64_t y) {
  if (y < box.top || y >= box.bottom) return {};
  const int row = static_cast<int>(y);
  std::int64_t at = box.left + (std::int64_t{box.right} - box.left - 1) / 2;
  if (!inside(static_cast<int>(at), row)) {
    ++at;
    if (at >= box.right || !inside(static_cast<int>(at), row)) return {};
  }
  std::int64_t low = box.left, high = at;  // the first inside pixel lies in [low, high]
  while (low < high) {
    const std::int64_t middle = low + (high - low) / 2;
    if (inside(static_cast<int>(middle), row)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  Span span;
  span.first = low;
  low = at;
  high = std::int64_t{box.right} - 1;  // the last one in [low, high]
  while (low < high) {
    const std::int64_t middle = low + (high - low + 1) / 2;
    if (inside(static_cast<int>(middle), row)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  span.last = low;
  return span;
}

// Mixes the pixels [from, to] of a row that lie in the area; `on` says
// which of them (the dashes of a pen).
template <class On>
void mixSpan(Surface& surface, const RECT& area, int rop2, std::uint32_t colour, std::int64_t y, std::int64_t from,
             std::int64_t to, bool solid, On on) {
  from = std::max<std::int64_t>(from, area.left);
  to = std::min<std::int64_t>(to, std::int64_t{area.right} - 1);
  if (from > to) return;
  std::uint32_t* row = &surface.at(0, static_cast<int>(y));
  if (solid) {
    gdi::mixRow(rop2, colour, row + from, static_cast<std::size_t>(to - from + 1));
    return;
  }
  for (std::int64_t x = from; x <= to; ++x) {
    if (on(x)) row[x] = gdi::mix2(rop2, colour, row[x]);
  }
}

// A closed shape in the device box [l, r) x [t, b): the outline is every
// inside pixel within the pen's width of the outside, kept inside the box
// (the inside-frame rule for every pen); the interior is the rest.  As the
// shape is convex, both are runs of each row, found from the inside of the
// row and of the rows the pen's width above and below it, and drawn
// straight onto the surface, each pixel mixed once.
void drawClosed(Drawing& d, RECT box, const InsideTest& inside) {
  const RECT area = intersect(box, d.clip);
  if (area.right <= area.left || area.bottom <= area.top) return;
  // A pen as wide as the box makes every inside pixel outline; wider ones
  // draw the same, and the bound keeps x ± w within an int.
  const int w = std::min(d.penWidth, static_cast<int>(std::max(box.right - box.left, box.bottom - box.top)));
  const bool pen = d.penVisible(), brush = d.brushVisible();
  const bool solid = !pen || !(d.pen->style >= PS_DASH && d.pen->style <= PS_DASHDOTDOT);
  const int rop2 = d.dc->state.rop2;
  const std::uint32_t penColour = pen ? gdi::toPixel(d.pen->colour) : 0;
  const std::uint32_t brushColour = brush ? gdi::toPixel(d.brush->colour) : 0;
  for (std::int64_t y = area.top; y < area.bottom; ++y) {
    const Span row = rowInside(inside, box, y);
    if (row.empty()) continue;
    if (!pen) {
      if (brush) mixSpan(*d.surface, area, rop2, brushColour, y, row.first, row.last, true, [](std::int64_t) { return true; });
      continue;
    }
    // Inside at the pen's width in all four directions: the interior.
    const Span up = rowInside(inside, box, y - w), down = rowInside(inside, box, y + w);
    Span core;
    core.first = std::max({row.first + w, up.first, down.first});
    core.last = std::min({row.last - w, up.last, down.last});
    if (up.empty() || down.empty()) core = Span{};
    if (brush && !core.empty()) {
      mixSpan(*d.surface, area, rop2, brushColour, y, core.first, core.last, true, [](std::int64_t) { return true; });
    }
    // Dashes run along the top and bottom by x, along the sides by y.
    const bool horizontal = y < box.top + w || y >= box.bottom - w;
    const auto on = [&](std::int64_t x) {
      return dashOn(d.pen->style, horizontal ? x - box.left : y - box.top);
    };
    if (core.empty()) {
      mixSpan(*d.surface, area, rop2, penColour, y, row.first, row.last, solid, on);
    } else {
      mixSpan(*d.surface, area, rop2, penColour, y, row.first, core.first - 1, solid, on);
      mixSpan(*d.surface, area, rop2, penColour, y, core.last + 1, row.last, solid, on);
    }
  }
}

// A rectangle's outline is the bands within the pen's width of its sides
// and its interior what is left (the inside-frame rule, as drawClosed
// finds for any shape); both are spans of rows, so it is drawn row by row
// straight onto the surface, each pixel mixed once, at the cost of what it
// covers: a large rectangle's outline costs its outline, and a plain copy
// fills each span as one run.
void drawBox(Drawing& d, RECT box) {
  const RECT area = intersect(box, d.clip);
  if (area.right <= area.left || area.bottom <= area.top) return;
  const int w = std::min(d.penWidth, static_cast<int>(std::max(box.right - box.left, box.bottom - box.top)));
  const bool pen = d.penVisible(), brush = d.brushVisible();
  const bool solid = !pen || !(d.pen->style >= PS_DASH && d.pen->style <= PS_DASHDOTDOT);
  const int rop2 = d.dc->state.rop2;
  const std::uint32_t penColour = pen ? gdi::toPixel(d.pen->colour) : 0;
  const std::uint32_t brushColour = brush ? gdi::toPixel(d.brush->colour) : 0;
  const auto always = [](std::int64_t) { return true; };
  for (std::int64_t y = area.top; y < area.bottom; ++y) {
    if (!pen) {
      if (brush) mixSpan(*d.surface, area, rop2, brushColour, y, box.left, std::int64_t{box.right} - 1, true, always);
      continue;
    }
    // Dashes run along the top and bottom by x, along the sides by y.
    if (y < box.top + w || y >= box.bottom - w) {
      mixSpan(*d.surface, area, rop2, penColour, y, box.left, std::int64_t{box.right} - 1, solid,
              [&](std::int64_t x) { return dashOn(d.pen->style, x - box.left); });
      continue;
    }
    const bool sideOn = dashOn(d.pen->style, y - box.top);
    const LONG leftEnd = std::min(box.left + w, box.right), rightStart = std::max(box.right - w, leftEnd);
    if (sideOn) {
      mixSpan(*d.surface, area, rop2, penColour, y, box.left, std::int64_t{leftEnd} - 1, true, always);
      mixSpan(*d.surface, area, rop2, penColour, y, rightStart, std::int64_t{box.right} - 1, true, always);
    }
    if (brush) mixSpan(*d.surface, area, rop2, brushColour, y, leftEnd, std::int64_t{rightStart} - 1, true, always);
  }
}

RECT normalisedDeviceBox(const Dc& dc, int left, int top, int right, int bottom) {
  const POINT a = gdi::toDevice(dc, POINT{left, top});
  const POINT b = gdi::toDevice(dc, POINT{right, bottom});
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Inside the ellipse inscribed in [cl, cr) x [ct, cb), tested at pixel centres.
bool insideEllipse(double cl, double ct, double cr, double cb, int x, int y) {
  const double a = (cr - cl) / 2, b = (cb - ct) / 2;
  if (a <= 0 || b <= 0) return false;
  const double nx = (x + 0.5 - (cl + a)) / a, ny = (y + 0.5 - (ct + b)) / b;
  return nx * nx + ny * ny <= 1.0;
}

}  // namespace

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  Dc* d = t.get<Dc>(dc);
  if (!d) return 0;
  if (old) *old = d->state.position;
  d->state.position = POINT{x, y};
  return 1;
}

BOOL LineTo(HDC dc, int x, int y) {
  return withDrawing(dc, [x, y](Drawing& d) {
    drawPolyline(d, {d.dc->state.position, POINT{x, y}});
    d.dc->state.position = POINT{x, y};
  });
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!points || count < 2) return 0;
  return withDrawing(dc, [points, count](Drawing& d) {
    drawPolyline(d, std::vector<POINT>(points, points + count));
  });
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  return withDrawing(dc, [=](Drawing& d) { drawBox(d, normalisedDeviceBox(*d.dc, left, top, right, bottom)); });
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  return withDrawing(dc, [=](Drawing& d) {
    const RECT box = normalisedDeviceBox(*d.dc, left, top, right, bottom);
    const int ew = std::min(gdi::scaleX(*d.dc, width), static_cast<int>(box.right - box.left));
    const int eh = std::min(gdi::scaleY(*d.dc, height), static_cast<int>(box.bottom - box.top));
    drawClosed(d, box, [box, ew, eh](int x, int y) {
      if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return false;
      // Inside the straight parts, or inside the corner's quarter ellipse.
      const bool leftCorner = x < box.left + ew / 2, rightCorner = x >= box.right - ew / 2;
      const bool topCorner = y < box.top + eh / 2, bottomCorner = y >= box.bottom - eh / 2;
      if (!(leftCorner || rightCorner) || !(topCorner || bottomCorner)) return true;
      const double cl = leftCorner ? box.left : box.right - ew;
      const double ct = topCorner ? box.top : box.bottom - eh;
      return insideEllipse(cl, ct, cl + ew, ct + eh, x, y);
    });
  });
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  return withDrawing(dc, [=](Drawing& d) {
    const RECT box = normalisedDeviceBox(*d.dc, left, top, right, bottom);
    drawClosed(d, box, [box](int x, int y) {
      return insideEllipse(box.left, box.top, box.right, box.bottom, x, y);
    });
  });
}

}  // namespace win
