/*
 * Tests the GDI layer by drawing into in-memory canvases and comparing their pixels. Most cases
 * compare against a second rendering of the same picture: XOR rubber bands drawn twice, and
 * rectangles against rounded rectangles with no corners. Others compare ellipses, rounded
 * rectangles and lines against slow per-pixel references written in this file. Canvas adds a fixed
 * colour pattern, so raster operations that invert or mix change visible pixels. Further tests
 * cover blits with raster operations, stretching, mirroring, clipping and alpha, map modes, text
 * extents and wrapping, and the screen's window DC.
 */
#include "platform/gui/Gdi.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"
#include "tests/support/Canvas.h"

namespace win {
namespace {

// The shared canvas with this suite's pattern, so inversions show.
class Canvas : public qvtest::Canvas {
 public:
  using qvtest::Canvas::Canvas;
  void pattern() {
    // Each channel varies with x, y or x * y, so an inversion or a mix changes nearly every pixel
    // it touches. For example, (2, 1) is RGB(26, 29, 2).
    paint([](int x, int y) { return RGB(x * 13 % 256, y * 29 % 256, (x * y) % 256); });
  }
};

struct Shape {
  const char* name;
  std::function<void(HDC)> draw;
};

// The list is static, so its lambdas are built once. Each one draws with whatever pen, brush and
// raster operation are selected at the time.
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"rectangle", [](HDC dc) { Rectangle(dc, 3, 4, 30, 20); }},
      {"reversed rectangle", [](HDC dc) { Rectangle(dc, 30, 20, 3, 4); }},
      {"rounded rectangle", [](HDC dc) { RoundRect(dc, 2, 2, 35, 22, 25, 25); }},
      {"ellipse", [](HDC dc) { Ellipse(dc, 5, 1, 33, 23); }},
      {"line", [](HDC dc) {
         MoveToEx(dc, 1, 1, nullptr);
         LineTo(dc, 37, 19);
       }},
      {"polyline", [](HDC dc) {
         const POINT points[] = {{2, 2}, {20, 20}, {30, 3}, {2, 2}};
         Polyline(dc, points, 4);
       }},
  };
  return all;
}

TEST(GdiRubberBand, DrawnTwiceLeavesThePixels) {
  // R2_NOTXORPEN, R2_NOT and R2_XORPEN each undo themselves, so a second identical draw must
  // restore every pixel. The first check shows that the draw changed something.
  for (const int rop : {R2_NOTXORPEN, R2_NOT, R2_XORPEN}) {
    for (const int width : {1, 3, 8}) {
      for (const Shape& shape : shapes()) {
        SCOPED_TRACE(std::string(shape.name) + " rop " + std::to_string(rop) + " width " + std::to_string(width));
        Canvas canvas(40, 25);
        canvas.pattern();
        const auto before = canvas.pixels();
        // Widths 1, 3 and 8 with PS_INSIDEFRAME, and NULL_BRUSH so only the outline is drawn.
        UniquePen pen(CreatePen(PS_INSIDEFRAME, width, RGB(200, 0, 0)));
        SelectGuard selectPen(canvas.dc(), pen.get());
        SelectGuard selectBrush(canvas.dc(), GetStockObject(NULL_BRUSH));
        SetROP2(canvas.dc(), rop);
        shape.draw(canvas.dc());
        EXPECT_NE(canvas.pixels(), before);
        shape.draw(canvas.dc());
        EXPECT_EQ(canvas.pixels(), before);
      }
    }
  }
}

TEST(GdiShapes, RectangleLeavesRightAndBottomOut) {
  Canvas canvas(7, 6);
  canvas.fill(0);
  UniquePen pen(CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
  SelectGuard selectPen(canvas.dc(), pen.get());
  SelectGuard selectBrush(canvas.dc(), GetStockObject(NULL_BRUSH));
  // The box 1,1 to 6,5 covers columns 1 to 5 and rows 1 to 4, so its right and bottom coordinates
  // are exclusive.
  Rectangle(canvas.dc(), 1, 1, 6, 5);
  EXPECT_EQ(canvas.picture(0),
            ".......\n"
            ".#####.\n"
            ".#...#.\n"
            ".#...#.\n"
            ".#####.\n"
            ".......\n");
}

TEST(GdiShapes, InsideFramePenStaysInsideTheBox) {
  Canvas canvas(9, 9);
  canvas.fill(0);
  UniquePen pen(CreatePen(PS_INSIDEFRAME, 2, RGB(255, 255, 255)));
  SelectGuard selectPen(canvas.dc(), pen.get());
  SelectGuard selectBrush(canvas.dc(), GetStockObject(BLACK_BRUSH));
  // A 2-pixel inside-frame pen on the box 1 to 8 draws columns and rows 1, 2, 6 and 7, all inside
  // the box. The black brush matches the background, so the interior shows as dots.
  Rectangle(canvas.dc(), 1, 1, 8, 8);
  EXPECT_EQ(canvas.picture(0),
            ".........\n"
            ".#######.\n"
            ".#######.\n"
            ".##...##.\n"
            ".##...##.\n"
            ".##...##.\n"
            ".#######.\n"
            ".#######.\n"
            ".........\n");
}

// Rectangles are drawn by rows; a rounded rectangle without rounding is
// the same box found pixel by pixel, the general way.
TEST(GdiShapes, RectangleIsTheRoundedRectangleWithoutCorners) {
  // The boxes include reversed corners, one partly at negative coordinates, a thin one and one
  // covering the whole canvas.
  const RECT boxes[] = {{3, 4, 30, 20}, {30, 20, 3, 4}, {-10, -5, 12, 9}, {5, 5, 7, 30}, {0, 0, 40, 25}};
  const struct {
    int style, width;
  } pens[] = {{PS_SOLID, 1}, {PS_INSIDEFRAME, 3}, {PS_INSIDEFRAME, 9}, {PS_DASH, 1}, {PS_DOT, 1}, {PS_NULL, 1}};
  for (const RECT& box : boxes) {
    for (const auto& pen : pens) {
      for (const bool filled : {false, true}) {
        for (const int rop : {R2_COPYPEN, R2_NOTXORPEN}) {
          SCOPED_TRACE(std::to_string(box.left) + "," + std::to_string(box.top) + " pen " + std::to_string(pen.style) +
                       "/" + std::to_string(pen.width) + (filled ? " filled" : "") + " rop " + std::to_string(rop));
          PixelBuffer drawn[2];
          for (int round = 0; round < 2; ++round) {
            Canvas canvas(40, 25);
            canvas.pattern();
            // Both rounds use the same clip, so clipping is compared as well.
            IntersectClipRect(canvas.dc(), 1, 2, 38, 24);
            UniquePen p(CreatePen(pen.style, pen.width, RGB(200, 30, 0)));
            UniqueBrush b(CreateSolidBrush(RGB(0, 90, 250)));
            SelectGuard selectPen(canvas.dc(), p.get());
            SelectGuard selectBrush(canvas.dc(), filled ? asObject(b.get()) : GetStockObject(NULL_BRUSH));
            SetROP2(canvas.dc(), rop);
            if (round == 0) {
              Rectangle(canvas.dc(), box.left, box.top, box.right, box.bottom);
            } else {
              // With corners of size 0, the rounded rectangle must match the plain rectangle pixel
              // for pixel.
              RoundRect(canvas.dc(), box.left, box.top, box.right, box.bottom, 0, 0);
            }
            drawn[round] = canvas.pixels();
          }
          EXPECT_EQ(drawn[0], drawn[1]);
        }
      }
    }
  }
}

// Ellipses and rounded rectangles are drawn by runs of rows; here they are
// found pixel by pixel, as their definition says: a pixel is inside when
// its centre is (the corners of a rounded rectangle are quarter ellipses),
// the outline is every inside pixel within the pen's width of the outside
// in one of the four directions, the interior the rest, and dashes run
// along the top and bottom bands by x and along the sides by y.
namespace reference {

// A pixel is inside when its centre, (x + 0.5, y + 0.5) measured from the ellipse's centre and
// divided by the half-axes a and c, lies within the unit circle. For example, box 0,0,4,2 gives a
// = 2 and c = 1. Pixel (0,0) then gives nx = -0.75 and ny = -0.5, a sum of squares of 0.8125, so
// it is inside.
bool insideEllipse(double l, double t, double r, double b, int x, int y) {
  const double a = (r - l) / 2, c = (b - t) / 2;
  // A box of zero or negative width or height holds no pixel.
  if (a <= 0 || c <= 0) return false;
  const double nx = (x + 0.5 - (l + a)) / a, ny = (y + 0.5 - (t + c)) / c;
  return nx * nx + ny * ny <= 1.0;
}

bool insideRounded(RECT box, int ew, int eh, int x, int y) {
  if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return false;
  // A pixel lies in a corner only when it is within half the corner's width of a side and within
  // half its height of the top or bottom. Any other pixel in the box is inside.
  const bool left = x < box.left + ew / 2, right = x >= box.right - ew / 2;
  const bool top = y < box.top + eh / 2, bottom = y >= box.bottom - eh / 2;
  if (!(left || right) || !(top || bottom)) return true;
  // The corner's ellipse is ew by eh, set at the box corner the pixel is nearest. For example, a
  // box from 0 to 20 with ew 8 puts the right-hand ellipse from 12 to 20.
  const double cl = left ? box.left : box.right - ew;
  const double ct = top ? box.top : box.bottom - eh;
  return insideEllipse(cl, ct, cl + ew, ct + eh, x, y);
}

// PS_DASH is on for 18 of every 24 positions and PS_DOT for 3 of every 6. Any other style is
// solid.
bool dashOn(int style, int position) {
  const int p = position % 24, q = position % 6;
  switch (style) {
    case PS_DASH: return p < 18;
    case PS_DOT: return q < 3;
    default: return true;
  }
}

// R2_COPYPEN paints the colour. Otherwise this is R2_NOTXORPEN's not-xor, kept to the 24 colour
// bits.
COLORREF mix(int rop, COLORREF pen, COLORREF dst) { return rop == R2_COPYPEN ? pen : ~(pen ^ dst) & 0xFFFFFF; }

void draw(qvtest::Canvas& canvas, RECT clip, RECT box, const std::function<bool(int, int)>& inside, int style, int width,
          COLORREF penColour, bool filled, COLORREF brushColour, int rop) {
  const bool dashed = style == PS_DASH || style == PS_DOT;
  const bool pen = style != PS_NULL;
  // A dashed pen counts as 1 pixel wide. The width is capped at the box's larger side, so a
  // 30-pixel pen on a small box gives a bounded band.
  const int w = std::min(dashed ? 1 : width, static_cast<int>(std::max(box.right - box.left, box.bottom - box.top)));
  for (int y = clip.top; y < clip.bottom; ++y) {
    for (int x = clip.left; x < clip.right; ++x) {
      if (!inside(x, y)) continue;
      // A pixel belongs to the outline when a step of w in any of the four directions leaves the
      // shape. For a plain box with w = 3, that is the three outermost rows and columns.
      const bool edge = !inside(x - w, y) || !inside(x + w, y) || !inside(x, y - w) || !inside(x, y + w);
      const COLORREF dst = GetPixel(canvas.dc(), x, y);
      if (pen && edge) {
        // The top and bottom bands count the dash position along x, and the sides count it along
        // y, both from the box's near corner.
        const bool horizontal = y < box.top + w || y >= box.bottom - w;
        if (dashOn(style, horizontal ? x - box.left : y - box.top)) SetPixel(canvas.dc(), x, y, mix(rop, penColour, dst));
      } else if (filled) {
        SetPixel(canvas.dc(), x, y, mix(rop, brushColour, dst));
      }
    }
  }
}

}  // namespace reference

TEST(GdiShapes, EllipsesAndRoundedRectanglesAreWhatTheirPixelsSay) {
  const RECT clip{1, 2, 38, 24};
  const RECT boxes[] = {{5, 1, 33, 23}, {33, 23, 5, 1}, {2, 2, 35, 22},  {-10, -5, 25, 20}, {0, 0, 40, 25},
                        {10, 3, 11, 20}, {3, 10, 30, 11}, {5, 5, 7, 6}, {12, 4, 27, 21}};
  const SIZE corners[] = {{25, 25}, {8, 6}, {3, 40}, {1, 1}};
  const struct {
    int style, width;
  } pens[] = {{PS_SOLID, 1}, {PS_INSIDEFRAME, 3}, {PS_INSIDEFRAME, 9}, {PS_INSIDEFRAME, 30}, {PS_DASH, 1},
              {PS_DOT, 1}, {PS_NULL, 1}};
  const COLORREF penColour = RGB(200, 30, 0), brushColour = RGB(0, 90, 250);
  for (const RECT& given : boxes) {
    // The reference needs the corners in order, while GDI is given them as written, reversed ones
    // included.
    const RECT box{std::min(given.left, given.right), std::min(given.top, given.bottom),
                   std::max(given.left, given.right), std::max(given.top, given.bottom)};
    std::vector<std::pair<std::string, std::function<bool(int, int)>>> shapes = {
        {"ellipse", [box](int x, int y) { return reference::insideEllipse(box.left, box.top, box.right, box.bottom, x, y); }}};
    for (const SIZE corner : corners) {
      // Corner sizes are capped at the box's size. For example, a corner of 3x40 on the box
      // 5,1,33,23, which is 22 high, becomes 3x22.
      const int ew = std::min<int>(corner.cx, box.right - box.left), eh = std::min<int>(corner.cy, box.bottom - box.top);
      shapes.emplace_back("rounded " + std::to_string(corner.cx) + "x" + std::to_string(corner.cy),
                          [box, ew, eh](int x, int y) { return reference::insideRounded(box, ew, eh, x, y); });
    }
    for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
      for (const auto& pen : pens) {
        for (const bool filled : {false, true}) {
          for (const int rop : {R2_COPYPEN, R2_NOTXORPEN}) {
            SCOPED_TRACE(shapes[shape].first + " " + std::to_string(given.left) + "," + std::to_string(given.top) + "," +
                         std::to_string(given.right) + "," + std::to_string(given.bottom) + " pen " +
                         std::to_string(pen.style) + "/" + std::to_string(pen.width) + (filled ? " filled" : "") +
                         " rop " + std::to_string(rop));
            Canvas drawn(40, 25), expected(40, 25);
            drawn.pattern();
            expected.pattern();
            // Only the GDI canvas is clipped. The reference touches only pixels inside clip, so
            // outside it both canvases keep the pattern.
            IntersectClipRect(drawn.dc(), clip.left, clip.top, clip.right, clip.bottom);
            UniquePen p(CreatePen(pen.style, pen.width, penColour));
            UniqueBrush b(CreateSolidBrush(brushColour));
            SelectGuard selectPen(drawn.dc(), p.get());
            SelectGuard selectBrush(drawn.dc(), filled ? asObject(b.get()) : GetStockObject(NULL_BRUSH));
            SetROP2(drawn.dc(), rop);
            if (shape == 0) {
              Ellipse(drawn.dc(), given.left, given.top, given.right, given.bottom);
            } else {
              // Shape 0 is the ellipse, so rounded shape i uses corners[i - 1].
              const SIZE corner = corners[shape - 1];
              RoundRect(drawn.dc(), given.left, given.top, given.right, given.bottom, corner.cx, corner.cy);
            }
            reference::draw(expected, clip, box, shapes[shape].second, pen.style, pen.width, penColour, filled,
                            brushColour, rop);
            EXPECT_EQ(drawn.pixels(), expected.pixels());
          }
        }
      }
    }
  }
}

TEST(GdiShapes, LineLeavesItsEndPointOut) {
  Canvas canvas(6, 3);
  canvas.fill(0);
  SelectGuard selectPen(canvas.dc(), GetStockObject(WHITE_PEN));
  MoveToEx(canvas.dc(), 0, 1, nullptr);
  LineTo(canvas.dc(), 5, 1);
  // The end point (5, 1) is left out, so only x 0 to 4 are drawn.
  EXPECT_EQ(canvas.picture(0), "......\n#####.\n......\n");
}

// What a pen leaves along a polyline, found the slow way: walk each
// segment pixel by pixel (the end point left out) and stamp a square of the
// pen's width at every pixel, or for a dashed pen one pixel where the dash
// is on.
std::string stampedPicture(int w, int h, const std::vector<POINT>& points, int width, int style) {
  std::vector<char> set(static_cast<std::size_t>(w) * h, '.');
  // The square spans lo to hi around each pixel: width 1 gives 0..0, width 2 gives 0..1, width 3
  // gives -1..1 and width 8 gives -3..4.
  const int lo = -(width - 1) / 2, hi = width / 2;
  // position carries on across segments, so the dash pattern continues from one segment into the
  // next.
  long position = 0;
  auto on = [style](long p) {
    switch (style) {
      case PS_DASH: return p % 24 < 18;
      case PS_DOT: return p % 6 < 3;
      default: return true;
    }
  };
  for (std::size_t i = 1; i < points.size(); ++i) {
    int x = points[i - 1].x, y = points[i - 1].y;
    const int ex = points[i].x, ey = points[i].y;
    // This is Bresenham's stepping, with err starting at dx + dy and dy held negative. Each step
    // moves x, y or both.
    const int dx = std::abs(ex - x), dy = -std::abs(ey - y), sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
    int err = dx + dy;
    // The loop stops on reaching the end point without stamping it. A segment whose ends are
    // equal, as in "a single point", therefore stamps nothing.
    while (x != ex || y != ey) {
      if (on(position++)) {
        for (int oy = lo; oy <= hi; ++oy)
          for (int ox = lo; ox <= hi; ++ox)
            if (x + ox >= 0 && x + ox < w && y + oy >= 0 && y + oy < h) set[(y + oy) * w + x + ox] = '#';
      }
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x += sx;
      if (e2 <= dx) err += dx, y += sy;
    }
  }
  std::string out;
  for (int y = 0; y < h; ++y) out += std::string(&set[y * w], w) + "\n";
  return out;
}

TEST(GdiShapes, LinesCoverWhatTheirPenStampsAlongThem) {
  struct Case {
    const char* name;
    std::vector<POINT> points;
  };
  const Case cases[] = {
      {"shallow", {{1, 2}, {37, 9}}},
      {"steep backwards", {{30, 22}, {24, 0}}},
      {"diagonal", {{0, 0}, {25, 25}}},
      {"ties of the rounding", {{2, 3}, {10, 7}, {2, 11}, {35, 14}}},
      {"from far outside", {{-400, -100}, {20, 12}}},
      {"across and out again", {{-1000, 30}, {1000, -5}}},
      {"alongside the edge", {{-50, -3}, {90, -2}}},
      {"a single point", {{5, 5}, {5, 5}, {12, 5}}},
  };
  for (const Case& c : cases) {
    for (const int style : {PS_SOLID, PS_DASH, PS_DOT}) {
      for (const int width : {1, 2, 3, 8, 25}) {
        // Dashed and dotted pens are tried only at width 1.
        if (style != PS_SOLID && width != 1) continue;  // dashes are one pixel wide
        SCOPED_TRACE(std::string(c.name) + " style " + std::to_string(style) + " width " + std::to_string(width));
        Canvas canvas(40, 25);
        canvas.fill(0);
        UniquePen pen(CreatePen(style, width, RGB(255, 255, 255)));
        SelectGuard selectPen(canvas.dc(), pen.get());
        Polyline(canvas.dc(), c.points.data(), static_cast<int>(c.points.size()));
        EXPECT_EQ(canvas.picture(0), stampedPicture(40, 25, c.points, width, style));
      }
    }
  }
}

// However wide the pen and however long the line, drawing costs what the
// surface holds: each case here would stamp thousands of millions of
// pixels one square at a time.
TEST(GdiShapes, WidePensOnLongLinesCoverWhatTheyReach) {
  struct Case {
    const char* name;
    int width;
    POINT from, to;
    int covered;  // pixels of the 40 by 25 canvas
  };
  // The covered count follows from the square width. A width of 2001 centred on y 1024 spans rows
  // 24 to 2024, which reaches only row 24, the bottom row, for 40 pixels; centred on 1025 it
  // starts at 25 and misses the canvas. A width of 9 at y 10 covers rows 6 to 14, which is 40 * 9
  // pixels.
  const Case cases[] = {
      {"the widest pen a picture gives, across", 32767, {-30000, 12}, {30000, 12}, 40 * 25},
      {"far below, reaching just the bottom row", 2 * 1000 + 1, {-30000, 1024}, {30000, 1024}, 40},
      {"far below, not reaching", 2 * 1000 + 1, {-30000, 1025}, {30000, 1025}, 0},
      {"a line beyond int's ends", 9, {-2147483647, 10}, {2147483647, 10}, 40 * 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(40, 25);
    canvas.fill(0);
    UniquePen pen(CreatePen(PS_SOLID, c.width, RGB(255, 255, 255)));
    SelectGuard selectPen(canvas.dc(), pen.get());
    MoveToEx(canvas.dc(), c.from.x, c.from.y, nullptr);
    LineTo(canvas.dc(), c.to.x, c.to.y);
    EXPECT_EQ(canvas.count(RGB(255, 255, 255)), c.covered);
  }
}

TEST(GdiBlit, RasterOperationsOnEveryChannel) {
  struct Case {
    DWORD rop;
    COLORREF expected;
  };
  const COLORREF src = RGB(0xF0, 0x0F, 0x55), dst = RGB(0xCC, 0x33, 0xFF);
  // Each raster operation is checked as its bitwise formula on the whole 24-bit COLORREF. The two
  // colours differ in every channel, so each channel is tested at once.
  const Case cases[] = {
      {SRCCOPY, src},
      {SRCPAINT, src | dst},
      {SRCAND, src & dst},
      {SRCINVERT, src ^ dst},
      {NOTSRCCOPY, ~src & 0xFFFFFF},
      {DSTINVERT, ~dst & 0xFFFFFF},
      {BLACKNESS, 0},
      {WHITENESS, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop);
    Canvas from(2, 2), to(2, 2);
    from.fill(src);
    to.fill(dst);
    BitBlt(to.dc(), 0, 0, 2, 2, from.dc(), 0, 0, c.rop);
    EXPECT_EQ(GetPixel(to.dc(), 1, 1), c.expected);
  }
}

TEST(GdiBlit, StretchMirrorsAndScales) {
  Canvas from(2, 1), to(4, 2);
  SetPixel(from.dc(), 0, 0, RGB(255, 0, 0));
  SetPixel(from.dc(), 1, 0, RGB(0, 0, 255));
  // A negative width of -4 from x 3 mirrors and doubles the source. Red, at source 0, lands at x 3
  // and 2, and blue at 1 and 0, on both rows.
  StretchBlt(to.dc(), 3, 0, -4, 2, from.dc(), 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(GetPixel(to.dc(), 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(to.dc(), 1, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(to.dc(), 2, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(to.dc(), 3, 0), RGB(255, 0, 0));
}

// Copies into a clipped or partly visible target: each target pixel reads
// its own source pixel, whatever part of the run is visible, also when
// source and target are one bitmap.
TEST(GdiBlit, OnlyTheVisiblePartIsCopiedAndFromTheRightPlace) {
  Canvas from(40, 30), to(40, 30);
  from.pattern();
  to.fill(RGB(1, 2, 3));
  IntersectClipRect(to.dc(), 10, 5, 20, 12);
  // With the target offset at -5, target pixel (x, y) reads source (x + 5, y + 5), which the loop
  // below checks inside the clip.
  BitBlt(to.dc(), -5, -5, 40, 30, from.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(to.dc(), 0, 0), CLR_INVALID);  // outside the clip, as GDI says
  SelectClipRgn(to.dc(), nullptr);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 10 && x < 20 && y >= 5 && y < 12;
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      ASSERT_EQ(GetPixel(to.dc(), x, y), inside ? GetPixel(from.dc(), x + 5, y + 5) : RGB(1, 2, 3));
    }
  }
  // The whole picture once the clipping is gone, and kept through SaveDC.
  const int saved = SaveDC(to.dc());
  // An empty intersection gives NULLREGION. RestoreDC then brings back the state saved before it,
  // which has no clip, so the next blit covers everything.
  EXPECT_EQ(IntersectClipRect(to.dc(), 0, 0, 0, 0), NULLREGION);
  RestoreDC(to.dc(), saved);
  BitBlt(to.dc(), 0, 0, 40, 30, from.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(to.pixels(), from.pixels());
  // A block moved within its own bitmap, overlapping itself.
  Canvas self(40, 30);
  self.pattern();
  const auto before = self.pixels();
  // An overlapping move within one bitmap must read each source pixel before it is overwritten.
  // Pixel (32, 21) must come from pattern pixel (29, 19).
  BitBlt(self.dc(), 3, 2, 30, 20, self.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(self.dc(), 32, 21), RGB(29 * 13 % 256, 19 * 29 % 256, (29 * 19) % 256));
  // Pixel 0 lies outside the destination area, so it keeps its value.
  EXPECT_EQ(self.pixels()[0], before[0]);
}

TEST(GdiBlit, ClippedStretchStillMirrors) {
  Canvas from(4, 1), to(8, 1);
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
  for (int x = 0; x < 4; ++x) SetPixel(from.dc(), x, 0, colours[x]);
  IntersectClipRect(to.dc(), 4, 0, 8, 1);
  // The mirrored stretch from 4 to 8 pixels puts source 0 at x 7 and 6, and source 1 at x 5 and 4.
  // Only x 4 to 7 are inside the clip.
  StretchBlt(to.dc(), 7, 0, -8, 1, from.dc(), 0, 0, 4, 1, SRCCOPY);
  SelectClipRgn(to.dc(), nullptr);
  EXPECT_EQ(GetPixel(to.dc(), 0, 0), RGB(0, 0, 0));  // clipped away
  EXPECT_EQ(GetPixel(to.dc(), 4, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(to.dc(), 7, 0), RGB(255, 0, 0));
}

TEST(GdiBlit, AlphaBlendWithABlackTileDims) {
  Canvas tile(10, 10), to(20, 5);
  tile.fill(0);
  to.fill(RGB(200, 100, 0));
  BLENDFUNCTION blend;
  blend.SourceConstantAlpha = 0x46;
  // The 10-by-10 tile is stretched over 20 by 5, so every target pixel, (19, 4) included, blends
  // with black.
  AlphaBlend(to.dc(), 0, 0, 20, 5, tile.dc(), 0, 0, 10, 10, blend);
  // 200 * (255 - 70) / 255 = 145.1, 100 * 185 / 255 = 72.5
  EXPECT_EQ(GetPixel(to.dc(), 19, 4), RGB(145, 73, 0));
}

TEST(GdiBlit, PatBltInvertTwiceRestores) {
  Canvas canvas(8, 8);
  canvas.pattern();
  const auto before = canvas.pixels();
  // The row and the column cross at (3, 3), which is inverted twice in each pass. Undoing the two
  // inversions must still restore every pixel.
  PatBlt(canvas.dc(), 0, 3, 8, 1, DSTINVERT);
  PatBlt(canvas.dc(), 3, 0, 1, 8, DSTINVERT);
  EXPECT_NE(canvas.pixels(), before);
  PatBlt(canvas.dc(), 3, 0, 1, 8, DSTINVERT);
  PatBlt(canvas.dc(), 0, 3, 8, 1, DSTINVERT);
  EXPECT_EQ(canvas.pixels(), before);
}

TEST(GdiMapping, AnisotropicScalesAndOffsets) {
  Canvas canvas(20, 20);
  canvas.fill(0);
  SetMapMode(canvas.dc(), MM_ANISOTROPIC);
  // A window extent of 100 maps to a viewport extent of 10 with origin 5, so logical (100, 50)
  // lands on device (15, 10).
  SetWindowExtEx(canvas.dc(), 100, 100, nullptr);
  SetViewportExtEx(canvas.dc(), 10, 10, nullptr);
  SetViewportOrgEx(canvas.dc(), 5, 5, nullptr);
  SetPixel(canvas.dc(), 100, 50, RGB(1, 2, 3));
  // Switching to MM_TEXT with a zero origin makes GetPixel read device coordinates directly.
  SetMapMode(canvas.dc(), MM_TEXT);
  SetViewportOrgEx(canvas.dc(), 0, 0, nullptr);
  EXPECT_EQ(GetPixel(canvas.dc(), 15, 10), RGB(1, 2, 3));
}

TEST(GdiText, ExtentCoversExactlyThePixelsDrawn) {
  Canvas canvas(80, 30);
  canvas.fill(0);
  LOGFONTA log;
  log.lfHeight = -16;
  UniqueFont font(CreateFontIndirectA(&log));
  SelectGuard selectFont(canvas.dc(), font.get());
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc(), "12x7", 4, &size));
  // Four characters at height 16 measure 48 by 20 with this font.
  EXPECT_EQ(size, (SIZE{48, 20}));
  SetBkColor(canvas.dc(), RGB(0, 0, 255));
  SetTextColor(canvas.dc(), RGB(255, 255, 255));
  ExtTextOutA(canvas.dc(), 5, 3, 0, nullptr, "12x7", 4, nullptr);
  // The opaque box is exactly the extent; white glyph pixels lie inside it.
  EXPECT_EQ(GetPixel(canvas.dc(), 5, 3), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(canvas.dc(), 52, 22), RGB(0, 0, 255));
  // Pixels just past the right and bottom edges stay black, so the opaque box ends at 5 + 48 and 3
  // + 20.
  EXPECT_EQ(GetPixel(canvas.dc(), 53, 22), 0u);
  EXPECT_EQ(GetPixel(canvas.dc(), 52, 23), 0u);
  int white = 0;
  for (int y = 3; y < 23; ++y)
    for (int x = 5; x < 53; ++x) white += GetPixel(canvas.dc(), x, y) == RGB(255, 255, 255);
  EXPECT_GT(white, 40);
}

TEST(GdiText, DrawTextWrapsAtWords) {
  Canvas canvas(10, 10);
  SelectGuard selectFont(canvas.dc(), GetStockObject(DEFAULT_GUI_FONT));
  RECT rect{0, 0, 6 * 7, 100};
  // A height of 20 means two lines at 42 wide, 66 wide fits one line (10), and DT_EDITCONTROL at
  // 12 wide breaks the single word into three lines (30).
  EXPECT_EQ(DrawTextA(canvas.dc(), "abc def ghi", -1, &rect, DT_WORDBREAK | DT_CALCRECT), 20);
  RECT wide{0, 0, 6 * 11, 100};
  EXPECT_EQ(DrawTextA(canvas.dc(), "abc def ghi", -1, &wide, DT_WORDBREAK | DT_CALCRECT), 10);
  RECT narrow{0, 0, 6 * 2, 100};
  EXPECT_EQ(DrawTextA(canvas.dc(), "abcdef", -1, &narrow, DT_WORDBREAK | DT_EDITCONTROL | DT_CALCRECT), 30);
}

TEST(GdiScreen, WindowDcOfTheScreenReadsAndWrites) {
  Screen::resize(64, 48);
  Screen::fill(RGB(10, 20, 30));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 64);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 48);
  {
    WindowDC screen(0);
    ASSERT_TRUE(screen);
    EXPECT_EQ(GetPixel(screen.get(), 63, 47), RGB(10, 20, 30));
    // x 64 is past the 64-pixel-wide screen, so GetPixel returns CLR_INVALID.
    EXPECT_EQ(GetPixel(screen.get(), 64, 0), CLR_INVALID);
    PatBlt(screen.get(), 1, 1, 1, 1, DSTINVERT);
  }
  // DSTINVERT through the screen's DC changes the screen itself: each channel becomes 255 minus
  // 10, 20 and 30.
  EXPECT_EQ(Screen::pixel(1, 1), RGB(245, 235, 225));
}

}  // namespace
}  // namespace win
