/*
 * Builds a snapshot of the visible windows and answers which window rectangle lies under a point.
 * Snapshot collects the visible top-level windows in enumeration order and expands each into a
 * tree through nodeOf and addChildren, which call each other: a node takes its window's rectangle,
 * then its visible direct children, each expanded the same way. WindowRectAt then searches that
 * stored tree only, so it sees the windows as they were at the last Snapshot.
 */
#include "modules/capture/CWindowHelper.h"

#include <algorithm>

#include "platform/gui/Window.h"

namespace snapdeck {
namespace {

using namespace win;

bool strictlyInside(const RECT& inner, const RECT& outer) {
  return inner.left > outer.left && inner.top > outer.top && inner.right < outer.right &&
         inner.bottom < outer.bottom;
}

// Declared ahead because addChildren and nodeOf call each other.
CWindowHelper::Node nodeOf(HWND window);

void addChildren(CWindowHelper::Node& node) {
  struct Walk {
    HWND parent;
    std::vector<HWND> kept;
  } walk{node.window, {}};
  EnumChildWindows(node.window, [](HWND child, LPARAM data) -> BOOL {
    auto* w = reinterpret_cast<Walk*>(data);
    // EnumChildWindows visits every descendant, so the parent test keeps direct children only;
    // grandchildren enter through the recursion in nodeOf.
    if (IsWindowVisible(child) && GetParent(child) == w->parent) w->kept.push_back(child);
    return 1;
  }, reinterpret_cast<LPARAM>(&walk));
  for (const HWND child : walk.kept) node.children.push_back(nodeOf(child));
  // A child inside a sibling must be found before that sibling.  Insertion
  // keeps the other children's order.
  std::vector<CWindowHelper::Node> sorted;
  for (auto& child : node.children) {
    // Each child goes in front of the first already placed sibling that strictly contains it, else
    // at the end: children A (0,0,100,100) then B (10,10,50,50) give [B, A].
    auto at = std::find_if(sorted.begin(), sorted.end(), [&child](const CWindowHelper::Node& other) {
      return strictlyInside(child.rect, other.rect);
    });
    sorted.insert(at, std::move(child));
  }
  node.children = std::move(sorted);
}

CWindowHelper::Node nodeOf(HWND window) {
  CWindowHelper::Node node;
  node.window = window;
  GetWindowRect(window, &node.rect);
  addChildren(node);
  return node;
}

// The first node in list order that contains the point wins; its deepest containing descendant is
// returned, or its own rectangle when none of its children contains the point.
RECT deepest(const std::vector<CWindowHelper::Node>& nodes, POINT point) {
  for (const auto& node : nodes) {
    if (!PtInRect(&node.rect, point)) continue;
    const RECT inner = deepest(node.children, point);
    return IsRectEmpty(&inner) ? node.rect : inner;
  }
  return RECT{};
}

}  // namespace

void CWindowHelper::Snapshot() {
  nodes_.clear();
  std::vector<HWND> visible;
  EnumWindows([](HWND window, LPARAM data) -> BOOL {
    if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return 1;
  }, reinterpret_cast<LPARAM>(&visible));
  for (const HWND window : visible) nodes_.push_back(nodeOf(window));
}

RECT CWindowHelper::WindowRectAt(POINT point) const { return deepest(nodes_, point); }

}  // namespace snapdeck
