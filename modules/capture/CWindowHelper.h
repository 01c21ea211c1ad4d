#pragma once
// The visible windows as they stood when the overlay started, so hovering
// never asks the window system: top-level windows in Z order, each with its
// visible children, a child lying strictly inside a sibling ahead of it.

#include <vector>

#include "platform/base/WinTypes.h"

namespace snapdeck {

class CWindowHelper {
 public:
  struct Node {
    win::HWND window = 0;
    win::RECT rect;
    std::vector<Node> children;
  };

  virtual ~CWindowHelper() = default;

  void Snapshot();
  // The deepest window rectangle that contains the point; (0, 0, 0, 0) when
  // no window does.
  win::RECT WindowRectAt(win::POINT point) const;
  const std::vector<Node>& nodes() const { return nodes_; }

 private:
  std::vector<Node> nodes_;
};

}  // namespace snapdeck
