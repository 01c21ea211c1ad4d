#include "modules/capture/CWindowHelper.h"
#include "tests/capture/CaptureTestSupport.h"

namespace snapdeck::testing {
namespace {

using namespace win;

using WindowTreeTest = CaptureTest;

TEST_F(WindowTreeTest, DeepestWindowUnderThePointWinsAndNothingGivesTheEmptyRectangle) {
  const HWND sibling = makeWindow(RECT{130, 40, 190, 140}, app);  // made after, and around...
  const HWND inner = makeWindow(RECT{140, 50, 160, 70}, app);    // ...this one, made later still
  const HWND hidden = makeWindow(RECT{0, 400, 100, 470}, 0);
  ShowWindow(hidden, SW_HIDE);
  CWindowHelper tree;
  tree.Snapshot();
  ASSERT_EQ(tree.nodes().size(), 1u);  // the hidden window is not taken
  ASSERT_EQ(tree.nodes()[0].children.size(), 3u);
  // A child strictly inside a sibling comes before it.
  const auto& children = tree.nodes()[0].children;
  const auto position = [&](HWND w) {
    return std::find_if(children.begin(), children.end(), [w](const auto& n) { return n.window == w; }) -
           children.begin();
  };
  EXPECT_LT(position(inner), position(sibling));
  const std::pair<POINT, RECT> cases[] = {
      {{145, 55}, RECT{140, 50, 160, 70}},
      {{135, 120}, RECT{130, 40, 190, 140}},
      {{70, 70}, kChildRect},
      {{45, 140}, kAppRect},
      {{200, 150}, RECT{}},  // right and bottom edges are outside
      {{10, 450}, RECT{}},
  };
  for (const auto& [point, expected] : cases) {
    SCOPED_TRACE(std::to_string(point.x) + "," + std::to_string(point.y));
    EXPECT_EQ(tree.WindowRectAt(point), expected);
  }
}

}  // namespace
}  // namespace snapdeck::testing
