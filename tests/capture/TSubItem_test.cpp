/*
 * Checks the capture overlay's drawing items and CDrawUtil on small canvases by comparing pixels
 * before and after drawing. Most tests run every entry of makers() in a loop under SCOPED_TRACE,
 * so a failure names the shape. A rubber-band draw (second Draw argument true) must undo itself:
 * drawing twice restores the canvas exactly. The overlay's erase, move and redraw drag depends on
 * that. Final drawing, scribbles, text wrapping, the size label, the magnifier and the cross-hair
 * are each pinned to exact pixel positions or counts.
 */
#include "modules/capture/TSubItem.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "modules/capture/CDrawUtil.h"
#include "platform/gui/Text.h"
#include "tests/support/Canvas.h"

namespace snapdeck {
namespace {

using namespace win;

// The shared canvas with this suite's pattern, so inversions show.
class Canvas : public qvtest::Canvas {
 public:
  using qvtest::Canvas::Canvas;
  // Gives neighbouring pixels different colours. A shape drawn at the wrong offset, or a second
  // pass that does not undo the first, then leaves a visible difference. For example, pixel (1, 0)
  // is RGB(11, 0, 7) and (0, 1) is RGB(0, 23, 7).
  void pattern() {
    paint([](int x, int y) { return RGB(x * 11 % 256, y * 23 % 256, (x + y) * 7 % 256); });
  }
};

using Maker = std::function<std::unique_ptr<TSubItem>(POINT, POINT)>;

// A negative lfHeight selects the font by character height, here 11 pixels, which the text test's
// row positions assume.
HFONT guiFont() {
  LOGFONTA log;
  log.lfHeight = -11;
  return CreateFontIndirectA(&log);
}

// The function-local static builds the factories once, so every test loops over the same five
// shapes. Each factory takes the first and second drag points in that order and fixes a pen width
// and colour per shape.
const std::vector<std::pair<const char*, Maker>>& makers() {
  static const std::vector<std::pair<const char*, Maker>> all = {
      {"line", [](POINT a, POINT b) { return std::make_unique<TSubItem_Line>(4, RGB(255, 0, 0), a, b); }},
      {"rect", [](POINT a, POINT b) { return std::make_unique<TSubItem_Rect>(4, RGB(255, 0, 0), a, b); }},
      {"rect2", [](POINT a, POINT b) { return std::make_unique<TSubItem_Rect2>(2, RGB(0, 255, 0), a, b); }},
      {"circle", [](POINT a, POINT b) { return std::make_unique<TSubItem_Circle>(8, RGB(0, 0, 255), a, b); }},
      {"text box", [](POINT a, POINT b) { return std::make_unique<TSubItem_Text>(1, RGB(0, 0, 0), a, b, guiFont()); }},
  };
  return all;
}

// A rubber-band draw must be its own inverse, and Draw must leave the DC's mix mode at R2_COPYPEN.
// The points are given bottom-right first, so a reversed drag is covered too.
TEST(TSubItem, RubberBandDrawnTwiceLeavesThePixels) {
  for (const auto& [name, make] : makers()) {
    SCOPED_TRACE(name);
    Canvas canvas(60, 40);
    canvas.pattern();
    const auto before = canvas.pixels();
    auto item = make(POINT{50, 35}, POINT{5, 3});  // dragged up and to the left
    item->Draw(canvas.dc(), true);
    // The first draw must change something, otherwise the restore check below would pass
    // trivially.
    EXPECT_NE(canvas.pixels(), before);
    item->Draw(canvas.dc(), true);
    EXPECT_EQ(canvas.pixels(), before);
    // The overlay's drag: erase, move the second point, draw again.
    item->Draw(canvas.dc(), true);
    item->Draw(canvas.dc(), true);
    // The erase happened with the old point, so the redraw and its erase both use the new one; any
    // trace of the old shape would break the final equality.
    item->SetSecondPoint(POINT{30, 20});
    item->Draw(canvas.dc(), true);
    item->Draw(canvas.dc(), true);
    EXPECT_EQ(canvas.pixels(), before);
    // Checks that Draw restores the raster operation it changes, so later drawing on the same DC
    // copies rather than inverts.
    EXPECT_EQ(GetROP2(canvas.dc()), R2_COPYPEN);
  }
}

// The line is skipped. For the other shapes the two points are corners of a box, so swapping them
// must give identical pixels.
TEST(TSubItem, EitherDragDirectionDrawsTheSameShape) {
  for (const auto& [name, make] : makers()) {
    if (std::string(name) == "line") continue;
    SCOPED_TRACE(name);
    Canvas forward(60, 40), backward(60, 40);
    forward.fill(RGB(255, 255, 255));
    backward.fill(RGB(255, 255, 255));
    make(POINT{5, 3}, POINT{50, 35})->Draw(forward.dc(), false);
    make(POINT{50, 35}, POINT{5, 3})->Draw(backward.dc(), false);
    EXPECT_EQ(forward.pixels(), backward.pixels());
  }
}

// A final rectangle with pen width 2 over [2,12) by [2,10) frames the box, excluding the right and
// bottom edges. The red count is the outer 10 by 8 box minus the untouched 6 by 4 interior: 80 -
// 24 = 56.
TEST(TSubItem, FinalRectangleIsSolidInsideFrameOfItsWidth) {
  Canvas canvas(20, 20);
  canvas.fill(RGB(255, 255, 255));
  TSubItem_Rect item(2, RGB(255, 0, 0), POINT{2, 2}, POINT{12, 10});
  item.Draw(canvas.dc(), false);
  EXPECT_EQ(GetPixel(canvas.dc(), 2, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(canvas.dc(), 3, 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(canvas.dc(), 4, 5), RGB(255, 255, 255));  // inside, unfilled
  EXPECT_EQ(GetPixel(canvas.dc(), 11, 9), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(canvas.dc(), 12, 10), RGB(255, 255, 255));  // right and bottom left out
  EXPECT_EQ(canvas.count(RGB(255, 0, 0)), 10 * 8 - 6 * 4);
}

// Each SetSecondPoint followed by a rubber-band Draw adds one point and paints only the new
// segment in copy mode. The erase-style draw before each move therefore paints nothing. From (2,2)
// to (12,2) to (12,12), each segment covers 10 pixels without its end pixel, so the two do not
// overlap.
TEST(TSubItem_Sribble, GrowsSegmentBySegmentAndNeverErases) {
  Canvas canvas(30, 30);
  canvas.fill(RGB(255, 255, 255));
  TSubItem_Sribble curve(1, RGB(0, 0, 0), POINT{2, 2}, POINT{2, 2});
  curve.Draw(canvas.dc(), true);  // button down: nothing yet
  EXPECT_EQ(canvas.count(RGB(0, 0, 0)), 0);
  for (const POINT p : {POINT{12, 2}, POINT{12, 12}}) {
    curve.Draw(canvas.dc(), true);
    curve.SetSecondPoint(p);
    curve.Draw(canvas.dc(), true);
  }
  // The starting point plus one point per moved second point.
  EXPECT_EQ(curve.points().size(), 3u);
  EXPECT_EQ(canvas.count(RGB(0, 0, 0)), 20);  // two segments of ten, in copy mode
  curve.Draw(canvas.dc(), true);  // unchanged second point: draws nothing
  EXPECT_EQ(canvas.count(RGB(0, 0, 0)), 20);
}

// With only the starting point, neither a rubber-band draw nor a final draw may paint; all 100
// pixels stay white.
TEST(TSubItem_Sribble, ASinglePointDrawsNothing) {
  Canvas canvas(10, 10);
  canvas.fill(RGB(255, 255, 255));
  TSubItem_Sribble curve(3, RGB(0, 0, 0), POINT{5, 5}, POINT{5, 5});
  curve.Draw(canvas.dc(), true);
  curve.Draw(canvas.dc(), false);
  EXPECT_EQ(canvas.count(RGB(255, 255, 255)), 100);
}

// The box is given reversed, from (40,30) to (4,2), so it is 36 pixels wide. Every pixel must end
// up blue or white, which rules out a background fill. Row 13 lies just below one 11-pixel line
// starting at y 2, so it stays white while the text fits on one line.
TEST(TSubItem_Text, DrawsWrappedTextInItsColourWithNoBackground) {
  Canvas canvas(60, 40);
  canvas.fill(RGB(255, 255, 255));
  TSubItem_Text item(1, RGB(0, 0, 255), POINT{40, 30}, POINT{4, 2}, guiFont());
  item.text = "ab cd";
  item.Draw(canvas.dc(), false);
  // "ab cd" is 30 pixels wide and the box 36: one line, no background box.
  const int blue = canvas.count(RGB(0, 0, 255));
  EXPECT_GT(blue, 10);
  EXPECT_EQ(blue + canvas.count(RGB(255, 255, 255)), 60 * 40);
  for (int x = 0; x < 60; ++x) EXPECT_EQ(GetPixel(canvas.dc(), x, 13), RGB(255, 255, 255)) << x;
  item.SetSecondPoint(POINT{22, 2});  // 18 pixels wide: "ab" and "cd" on two lines
  canvas.fill(RGB(255, 255, 255));
  item.Draw(canvas.dc(), false);
  int secondLine = 0;
  // Rows 12 to 21 hold the second line once the 18-pixel box forces the break.
  for (int x = 0; x < 60; ++x)
    for (int y = 12; y < 22; ++y) secondLine += GetPixel(canvas.dc(), x, y) == RGB(0, 0, 255);
  EXPECT_GT(secondLine, 5);
}

// For shape types 0 to 2, drawing the same shape twice restores the canvas. With the size label
// on, only the label box may differ, and its top-left pixel is expected to be black. The label
// reads the rectangle's size, 180x100; the rectangle is centred in the 200 by 120 canvas, so the
// label box is centred too.
TEST(CDrawUtil, DrawShapeTwiceRestoresAllButTheLabel) {
  for (const int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    Canvas canvas(200, 120);
    canvas.pattern();
    const auto before = canvas.pixels();
    CDrawUtil util;
    const RECT rect{10, 10, 190, 110};
    // ASSERT ends this type if the first draw reports failure, since the restore check would then
    // prove nothing.
    ASSERT_TRUE(util.DrawShape(canvas.dc(), rect, false, type, 3));
    util.DrawShape(canvas.dc(), rect, false, type, 3);
    EXPECT_EQ(canvas.pixels(), before);
    // With the label: only pixels under the label box change.
    util.DrawShape(canvas.dc(), rect, true, type, 3);
    util.DrawShape(canvas.dc(), rect, true, type, 3);
    SIZE extent;
    GetTextExtentPoint32A(canvas.dc(), "180x100", 7, &extent);
    const RECT label{(200 - extent.cx) / 2, (120 - extent.cy) / 2, (200 - extent.cx) / 2 + extent.cx,
                     (120 - extent.cy) / 2 + extent.cy};
    const auto after = canvas.pixels();
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (PtInRect(&label, POINT{x, y})) continue;
        // pixels() is indexed row by row, y * 200 + x.
        ASSERT_EQ(after[y * 200 + x], before[y * 200 + x]) << x << "," << y;
      }
    }
    EXPECT_EQ(GetPixel(canvas.dc(), label.left, label.top), RGB(0, 0, 0));
  }
}

// A 50 by 20 rectangle at the origin has no room above-left for its label, so the label lands at
// (tw, th) to (2tw, 2th). The four checks probe just inside and just outside both corners.
TEST(CDrawUtil, SmallRectangleLabelMirrorsIntoTheScreen) {
  Canvas canvas(200, 100);
  canvas.fill(RGB(255, 0, 255));
  CDrawUtil().DrawSizeLabel(canvas.dc(), RECT{0, 0, 50, 20}, false);
  SIZE extent;
  GetTextExtentPoint32A(canvas.dc(), "50x20", 5, &extent);
  // Above-left of (0, 0) would be negative: |0 - tw|, |0 - th| instead.
  EXPECT_EQ(GetPixel(canvas.dc(), extent.cx, extent.cy), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(canvas.dc(), extent.cx - 1, extent.cy), RGB(255, 0, 255));
  EXPECT_EQ(GetPixel(canvas.dc(), 2 * extent.cx - 1, 2 * extent.cy - 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(canvas.dc(), 2 * extent.cx, 2 * extent.cy - 1), RGB(255, 0, 255));
}

// The 12-pixel window stretched over 40 target pixels makes each source pixel about 3.3 target
// pixels wide. Target x 0 to 3 therefore show source (0,0), x 4 shows source (1,0), and x 8
// already falls on the black source pixel (2,0). At the corner the window starts at (0,0) rather
// than reaching into negative coordinates.
TEST(CDrawUtil, MagnifierAtTheCornerShowsTheCornerUnshifted) {
  Canvas source(100, 80), target(40, 40);
  source.fill(RGB(0, 0, 0));
  SetPixel(source.dc(), 0, 0, RGB(255, 0, 0));
  SetPixel(source.dc(), 1, 0, RGB(0, 255, 0));
  CDrawUtil().DrawMagnifier(target.dc(), SIZE{40, 40}, source.dc(), SIZE{100, 80}, POINT{0, 0}, 4, false, false);
  // hw = 40 / 4 / 2 + 1 = 6: the window (0, 0, 12, 12) over 40 pixels.
  EXPECT_EQ(GetPixel(target.dc(), 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(target.dc(), 3, 3), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(target.dc(), 4, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(target.dc(), 8, 0), RGB(0, 0, 0));
}

// One full row of 30 and one full column of 20 are inverted. The crossing pixel is inverted by
// both and returns to black, giving 30 + 20 - 2 = 48 white pixels.
TEST(CDrawUtil, CrossHairInvertsOneRowAndOneColumn) {
  Canvas canvas(30, 20);
  canvas.fill(RGB(0, 0, 0));
  CDrawUtil().DrawCrossHair(canvas.dc(), POINT{7, 5}, SIZE{30, 20}, false);
  EXPECT_EQ(canvas.count(RGB(255, 255, 255)), 30 + 20 - 2);
  EXPECT_EQ(GetPixel(canvas.dc(), 7, 5), RGB(0, 0, 0));  // inverted twice
}

}  // namespace
}  // namespace snapdeck
