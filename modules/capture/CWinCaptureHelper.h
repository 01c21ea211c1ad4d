#pragma once
// The magnifier that accompanies the overlay while the user aims: the
// frozen screen around the cursor magnified with a cross-hair and the
// cursor's coordinates, the magnification as "1:n", and the colour under
// the cursor as text and swatch.  It keeps to a screen corner and jumps
// to another when the cursor comes near.  The magnification survives
// between runs in the profile ("QVCapture", "ZoomFactor").

#include <optional>

#include "platform/gui/Dialog.h"
#include "platform/gui/GdiTypes.h"

namespace snapdeck {

// The zoom view: a subclassed static control (1001).
class CCtrZoomT : public win::WindowImpl {
 public:
  static constexpr int kFactors[10] = {2, 3, 4, 5, 6, 7, 8, 10, 12, 14};

  // Reads the zoom index from the profile.
  CCtrZoomT();
  // Writes the zoom index back to the profile.
  ~CCtrZoomT() override;

  int factor() const { return kFactors[zoomIndex]; }

  int zoomIndex = 0;
  win::HDC source = nullptr;
  win::SIZE sourceSize{};
  win::POINT centre{};
  win::SIZE viewSize{};

 protected:
  bool processMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::LRESULT& result) override;
};

// The colour swatch: a subclassed static control (1003).
class CCtrColorT : public win::WindowImpl {
 public:
  win::COLORREF colour = 0x00FF00;

 protected:
  bool processMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::LRESULT& result) override;
};

class CWinCaptureHelper : public win::DialogImpl {
 public:
  static constexpr int kGroup = 1004;
  static constexpr int kZoom = 1001;
  static constexpr int kColourText = 1002;
  static constexpr int kSwatch = 1003;

  // Dialog 135, owned by the overlay; then hands it the frozen screen.
  win::HWND Create(win::HWND overlay, win::HDC frozen, int screenWidth, int screenHeight);

  // Jumps to another corner when the point comes near; follows the point
  // with the zoom view and, with a context, shows the colour under it.
  // True when it moved.  Where no corner keeps clear of the point (a screen
  // smaller than the magnifier on a side) it stays where it is.
  bool MoveAwayFromCursor(win::HDC context, win::POINT point);
  void ShowPixelColour(win::HDC context, win::POINT point);
  void StepZoom(bool larger);

  CCtrZoomT zoom;
  CCtrColorT swatch;
  int screenWidth = 0, screenHeight = 0;

 protected:
  bool processMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::LRESULT& result) override;

 private:
  // The corner the magnifier at `r` goes to for the point, if any.
  std::optional<win::POINT> CornerAwayFrom(const win::RECT& r, win::POINT point) const;
  std::optional<win::POINT> CornerMove(const win::RECT& r, win::POINT point) const;
  std::optional<win::POINT> SidewaysMove(const win::RECT& r, win::POINT point) const;
  std::optional<win::POINT> UpDownMove(const win::RECT& r, win::POINT point) const;
  void SetRatioCaption();
  void InvalidateControl(int id);
};

}  // namespace snapdeck
