#include "modules/capture/CWinCaptureHelper.h"

#include <cstdio>
#include <optional>

#include "modules/capture/CDrawUtil.h"
#include "modules/capture/CaptureTypes.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Input.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Profile.h"
#include "platform/gui/Window.h"

namespace snapdeck {
namespace {

using namespace win;

constexpr const char* kSection = "QVCapture";

DialogTemplate magnifierTemplate() {
  DialogTemplate t;
  t.id = kDialogMagnifier;
  t.style = WS_POPUP | DS_MODALFRAME;
  // It only shows: the mouse goes through to the overlay beneath, so a
  // screen too small for it to keep clear of the cursor still captures.
  t.exStyle = WS_EX_DLGMODALFRAME | WS_EX_LAYERED | WS_EX_TRANSPARENT;
  t.font = u"MS Sans Serif";
  t.pointSize = 8;
  t.cx = 104;
  t.cy = 97;
  t.controls = {
      {CWinCaptureHelper::kGroup, u"Button", u"", WS_VISIBLE | BS_GROUPBOX | 0x300, 0, 3, 0, 98, 93},
      {CWinCaptureHelper::kZoom, u"Static", u"", WS_VISIBLE | SS_BLACKFRAME, WS_EX_CLIENTEDGE, 7, 8, 89, 70},
      {CWinCaptureHelper::kColourText, u"Static", u"RGB: 255-255-255", WS_VISIBLE | SS_LEFT, 0, 7, 80, 63, 8},
      {CWinCaptureHelper::kSwatch, u"Static", u"", WS_VISIBLE | SS_SUNKEN, 0, 73, 80, 24, 8},
  };
  return t;
}

}  // namespace

CCtrZoomT::CCtrZoomT() {
  // Out-of-range values from an edited profile start again at the smallest.
  const UINT stored = GetProfileIntA(kSection, "ZoomFactor", 0);
  zoomIndex = stored <= 9 ? static_cast<int>(stored) : 0;
}

CCtrZoomT::~CCtrZoomT() {
  WriteProfileStringA(kSection, "ZoomFactor", std::to_string(zoomIndex).c_str());
}

bool CCtrZoomT::processMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message != WM_PAINT) return false;
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(hwnd_, &paint);
  if (dc && source) {
    CDrawUtil().DrawMagnifier(dc, viewSize, source, sourceSize, centre, factor(), true, true);
  }
  EndPaint(hwnd_, &paint);
  result = 0;
  return true;
}

bool CCtrColorT::processMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message != WM_PAINT) return false;
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(hwnd_, &paint);
  if (dc) {
    RECT client;
    GetClientRect(hwnd_, &client);
    const HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &client, brush);
    DeleteObject(asObject(brush));
  }
  EndPaint(hwnd_, &paint);
  result = 0;
  return true;
}

HWND CWinCaptureHelper::Create(HWND overlay, HDC frozen, int width, int height) {
  if (!DialogImpl::create(magnifierTemplate(), overlay)) return 0;
  screenWidth = width;
  screenHeight = height;
  zoom.source = frozen;
  zoom.sourceSize = SIZE{width, height};
  RECT view{};
  GetWindowRect(zoom.hwnd(), &view);
  zoom.viewSize = SIZE{view.right - view.left - 4, view.bottom - view.top - 4};
  return hwnd_;
}

bool CWinCaptureHelper::processMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message != WM_INITDIALOG) return false;
  CenterWindow(hwnd_);
  SendMessageW(hwnd_, WM_SETICON, 1, static_cast<LPARAM>(LoadIconW(kModuleInstance, kIconApp)));
  SendMessageW(hwnd_, WM_SETICON, 0, static_cast<LPARAM>(LoadIconW(kModuleInstance, kIconApp)));
  zoom.subclass(GetDlgItem(hwnd_, kZoom));
  swatch.subclass(GetDlgItem(hwnd_, kSwatch));
  SetRatioCaption();
  result = 1;
  return true;
}

bool CWinCaptureHelper::MoveAwayFromCursor(HDC context, POINT point) {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  const std::optional<POINT> to = CornerAwayFrom(r, point);
  if (to) SetWindowPos(hwnd_, HWND_TOP, to->x, to->y, 0, 0, SWP_NOSIZE);
  zoom.centre = point;
  InvalidateRect(zoom.hwnd(), nullptr, 1);
  if (context) ShowPixelColour(context, point);
  return to.has_value();
}

// Sideways: a magnifier in a left corner leaves for the right one when the
// point comes within 10 pixels of its right edge, and the other way round.
std::optional<POINT> CWinCaptureHelper::SidewaysMove(const RECT& r, POINT point) const {
  if (r.left == 0) {
    if (point.x < r.right + 10) return POINT{screenWidth - r.right, r.top};
  } else if (point.x > r.left - 10) {
    return POINT{0, r.top};
  }
  return std::nullopt;
}

// Up or down: a magnifier at the top leaves for the bottom when the point
// is above the middle of its height, one at the bottom for the top when
// the point is below it.
std::optional<POINT> CWinCaptureHelper::UpDownMove(const RECT& r, POINT point) const {
  const int half = (r.bottom - r.top) / 2;
  if (r.top == 0) {
    if (point.y < r.bottom - half) return POINT{r.left, screenHeight - r.bottom};
  } else if (point.y > r.top + half) {
    return POINT{r.left, 0};
  }
  return std::nullopt;
}

std::optional<POINT> CWinCaptureHelper::CornerMove(const RECT& r, POINT point) const {
  const std::optional<POINT> sideways = SidewaysMove(r, point);
  return sideways ? sideways : UpDownMove(r, point);
}

// A screen too small to hold the magnifier clear of the point makes a
// corner send it straight back for the same point; such a move is never
// made, so the magnifier does not hop between two corners at every step.
// A sideways move that would come back gives way to the move up or down.
std::optional<POINT> CWinCaptureHelper::CornerAwayFrom(const RECT& r, POINT point) const {
  const auto comesBack = [&](POINT to) {
    RECT there = r;
    OffsetRect(&there, to.x - r.left, to.y - r.top);
    const std::optional<POINT> back = CornerMove(there, point);
    return back && back->x == r.left && back->y == r.top;
  };
  std::optional<POINT> to = SidewaysMove(r, point);
  if (!to || comesBack(*to)) to = UpDownMove(r, point);
  if (to && comesBack(*to)) to.reset();
  return to;
}

void CWinCaptureHelper::ShowPixelColour(HDC context, POINT point) {
  const COLORREF colour = GetPixel(context, point.x, point.y);
  char text[64];
  std::snprintf(text, sizeof text, "RGB: %d-%d-%d", GetRValue(colour), GetGValue(colour), GetBValue(colour));
  SetWindowTextA(GetDlgItem(hwnd_, kColourText), text);
  InvalidateControl(kColourText);
  swatch.colour = colour;
  InvalidateRect(swatch.hwnd(), nullptr, 1);
  InvalidateControl(kSwatch);
}

void CWinCaptureHelper::StepZoom(bool larger) {
  if (larger && zoom.zoomIndex < 9) {
    ++zoom.zoomIndex;
    InvalidateRect(zoom.hwnd(), nullptr, 1);
  } else if (!larger && zoom.zoomIndex > 0) {
    --zoom.zoomIndex;
    InvalidateRect(zoom.hwnd(), nullptr, 1);
  }
  SetRatioCaption();
}

void CWinCaptureHelper::SetRatioCaption() {
  char text[16];
  std::snprintf(text, sizeof text, "1:%d", zoom.factor());
  SetWindowTextA(GetDlgItem(hwnd_, kGroup), text);
  InvalidateControl(kGroup);
}

// Invalidates the control's area in the magnifier itself.
void CWinCaptureHelper::InvalidateControl(int id) {
  RECT control{}, self{};
  GetWindowRect(GetDlgItem(hwnd_, id), &control);
  GetWindowRect(hwnd_, &self);
  OffsetRect(&control, -self.left, -self.top);
  InvalidateRect(hwnd_, &control, 1);
}

}  // namespace snapdeck
