// Lines and closed shapes.  Each call first collects the pixels its outline
// and its interior cover, then mixes each pixel once with the DC's mix mode.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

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
  bool get(int x, int y) const { return inside(x, y) && bits_[index(x, y)]; }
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
  for (int y = b.top; y < b.bottom; ++y) {
    for (int x = b.left; x < b.right; ++x) {
      if (mask.get(x, y)) s.at(x, y) = gdi::mix2(rop2, colour, s.at(x, y));
    }
  }
}

// On and off runs of the dashed pen styles, in pixels.
bool dashOn(int style, int position) {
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

// The pixels of a line from a to b, the end point left out, each stamped
// as a square of the pen's width.
void stampLine(Mask& mask, POINT a, POINT b, int width, int style, int* position) {
  int x = a.x, y = a.y;
  const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  const int lo = -(width - 1) / 2, hi = width / 2;
  while (x != b.x || y != b.y) {
    if (dashOn(style, (*position)++)) {
      for (int oy = lo; oy <= hi; ++oy)
        for (int ox = lo; ox <= hi; ++ox) mask.set(x + ox, y + oy);
    }
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

RECT lineBox(const std::vector<POINT>& points, int width, RECT clip) {
  RECT box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const POINT& p : points) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x);
    box.bottom = std::max(box.bottom, p.y);
  }
  InflateRect(&box, width, width);
  return intersect(box, clip);
}

void drawPolyline(Drawing& d, const std::vector<POINT>& logical) {
  if (!d.penVisible() || logical.size() < 2) return;
  std::vector<POINT> points;
  for (const POINT& p : logical) points.push_back(gdi::toDevice(*d.dc, p));
  Mask mask(lineBox(points, d.penWidth, d.clip));
  int position = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    stampLine(mask, points[i - 1], points[i], d.penWidth, d.pen->style, &position);
  }
  apply(*d.surface, mask, d.dc->state.rop2, gdi::toPixel(d.pen->colour));
}

using InsideTest = std::function<bool(int x, int y)>;

// A closed shape in the device box [l, r) x [t, b): the outline is every
// inside pixel within the pen's width of the outside, kept inside the box
// (the inside-frame rule for every pen); the interior is the rest.
void drawClosed(Drawing& d, RECT box, const InsideTest& inside) {
  const RECT area = intersect(box, d.clip);
  if (area.right <= area.left || area.bottom <= area.top) return;
  const int w = d.penWidth;
  const bool pen = d.penVisible();
  Mask outline(area), interior(area);
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (!inside(x, y)) continue;
      const bool edge = !inside(x - w, y) || !inside(x + w, y) || !inside(x, y - w) || !inside(x, y + w);
      if (pen && edge) {
        // Dashes run along the top and bottom by x, along the sides by y.
        const bool horizontal = y < box.top + w || y >= box.bottom - w;
        if (dashOn(d.pen->style, horizontal ? x - box.left : y - box.top)) outline.set(x, y);
      } else if (!edge || !pen) {
        interior.set(x, y);
      }
    }
  }
  if (d.brushVisible()) apply(*d.surface, interior, d.dc->state.rop2, gdi::toPixel(d.brush->colour));
  if (pen) apply(*d.surface, outline, d.dc->state.rop2, gdi::toPixel(d.pen->colour));
}

RECT normalisedDeviceBox(const Dc& dc, int left, int top, int right, int bottom) {
  const POINT a = gdi::toDevice(dc, POINT{left, top});
  const POINT b = gdi::toDevice(dc, POINT{right, bottom});
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

InsideTest insideBox(RECT box) {
  return [box](int x, int y) { return x >= box.left && x < box.right && y >= box.top && y < box.bottom; };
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
  return withDrawing(dc, [=](Drawing& d) {
    const RECT box = normalisedDeviceBox(*d.dc, left, top, right, bottom);
    drawClosed(d, box, insideBox(box));
  });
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
