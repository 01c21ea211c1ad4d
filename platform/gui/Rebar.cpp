// The rebar control: bands in rows across the top of its parent, each
// holding one child (a toolbar) at the child's own height.  A band with
// RBBS_BREAK starts a new row.  With RBS_AUTOSIZE the rebar takes its
// parent's width and the height of its rows; with RBS_BANDBORDERS an etched
// line parts the rows and the bands in a row.  What its children tell it
// goes on to its parent, so a dialog hears the buttons of its toolbars.

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "platform/gui/internal/ControlParts.h"

namespace win::controls {
namespace {

constexpr int kBandGap = 2;    // between bands in a row, and the left margin
constexpr int kBorder = 2;     // the etched line between rows
constexpr int kRowPadding = 2; // above and below a child

class Rebar final : public Control {
 public:
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    self_ = window;
    switch (message) {
      case RB_INSERTBANDW:
        return insert(static_cast<int>(wParam), reinterpret_cast<const REBARBANDINFOW*>(lParam));
      case RB_GETBANDCOUNT:
        return static_cast<LRESULT>(bands_.size());
      case RB_GETROWCOUNT:
        return static_cast<LRESULT>(rows().size());
      case RB_GETBARHEIGHT:
        return height();
      case WM_SIZE:
        layout();
        return 0;
      case WM_PAINT:
        paint(window);
        return 0;
      default:
        if (isChildNotification(message)) return forwardToParent(window, message, wParam, lParam);
        return fallback(window, message, wParam, lParam);
    }
  }

 private:
  struct Band {
    REBARBANDINFOW info;
  };

  LONG style() const { return GetWindowLongW(self_, GWL_STYLE); }
  bool borders() const { return (style() & RBS_BANDBORDERS) != 0; }

  LRESULT insert(int at, const REBARBANDINFOW* info) {
    if (!info) return 0;
    Band band{*info};
    if (band.info.hwndChild && !(band.info.fMask & RBBIM_CHILDSIZE)) {
      RECT rect{};
      GetWindowRect(band.info.hwndChild, &rect);
      band.info.cxMinChild = static_cast<UINT>(rect.right - rect.left);
      band.info.cyMinChild = static_cast<UINT>(rect.bottom - rect.top);
    }
    const auto place = at < 0 || at >= static_cast<int>(bands_.size()) ? bands_.end() : bands_.begin() + at;
    bands_.insert(place, band);
    layout();
    return 1;
  }

  // Each row: the indices of its bands.
  std::vector<std::vector<std::size_t>> rows() const {
    std::vector<std::vector<std::size_t>> out;
    for (std::size_t i = 0; i < bands_.size(); ++i) {
      if (out.empty() || (bands_[i].info.fStyle & RBBS_BREAK)) out.emplace_back();
      out.back().push_back(i);
    }
    return out;
  }

  int rowHeight(const std::vector<std::size_t>& row) const {
    int tallest = 0;
    for (const std::size_t i : row) tallest = std::max(tallest, static_cast<int>(bands_[i].info.cyMinChild));
    return tallest + 2 * kRowPadding;
  }

  int height() const {
    const auto all = rows();
    int total = 0;
    for (const auto& row : all) total += rowHeight(row);
    if (borders() && all.size() > 1) total += kBorder * static_cast<int>(all.size() - 1);
    return total;
  }

  void layout() {
    if (style() & RBS_AUTOSIZE) {
      RECT parent{};
      GetClientRect(GetParent(self_), &parent);
      SetWindowPos(self_, 0, 0, 0, parent.right, height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    int y = 0;
    for (const auto& row : rows()) {
      int x = kBandGap;
      for (const std::size_t i : row) {
        const REBARBANDINFOW& band = bands_[i].info;
        const int width = static_cast<int>(std::max(band.cx, band.cxMinChild));
        if (band.hwndChild) {
          SetWindowPos(band.hwndChild, 0, x, y + kRowPadding, width, static_cast<int>(band.cyMinChild),
                       SWP_NOZORDER | SWP_NOACTIVATE);
        }
        x += width + kBandGap;
      }
      y += rowHeight(row) + (borders() ? kBorder : 0);
    }
    InvalidateRect(self_, nullptr, 1);
  }

  void paint(HWND window) {
    const PaintScope paint(window);
    if (!paint.dc()) return;
    fill(paint.dc(), paint.client(), GetSysColor(COLOR_BTNFACE));
    if (borders()) paintBorders(paint.dc(), paint.client());
  }

  void paintBorders(HDC dc, const RECT& client) {
    const auto all = rows();
    int y = 0;
    for (std::size_t r = 0; r < all.size(); ++r) {
      int x = kBandGap;
      for (std::size_t b = 0; b + 1 < all[r].size(); ++b) {
        const REBARBANDINFOW& band = bands_[all[r][b]].info;
        x += static_cast<int>(std::max(band.cx, band.cxMinChild)) + kBandGap;
        etchedLine(dc, x - kBandGap, y, x - kBandGap, y + rowHeight(all[r]));
      }
      y += rowHeight(all[r]);
      if (r + 1 < all.size()) {
        etchedLine(dc, client.left, y, client.right, y);
        y += kBorder;
      }
    }
  }

  HWND self_ = 0;
  std::vector<Band> bands_;
};

}  // namespace

std::shared_ptr<Control> makeRebar() { return std::make_shared<Rebar>(); }

}  // namespace win::controls
