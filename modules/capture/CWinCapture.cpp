/*
 * Runs the full-screen capture overlay. On init it copies the whole screen into a frozen bitmap
 * and builds a dark tint tile, a back buffer and a magnifier. Every paint starts from that frozen
 * copy. In phase 0 the selection follows the window rectangle under the cursor, or a rectangle
 * dragged from an anchor. Releasing the button enters phase 1: the selection is grabbed, the
 * toolbar is shown and a temp file is saved. In phase 1 handles resize or move the selection until
 * an annotation exists, and the drawing tools add items. EndCapture stores the result and ends the
 * overlay's message loop.
 */
#include "modules/capture/CWinCapture.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "modules/capture/CDrawUtil.h"
#include "modules/capture/CEditToolBarDlg.h"
#include "modules/capture/CTextEditCtrl.h"
#include "modules/capture/TSubItem.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/GdiPlus.h"
#include "platform/gui/Input.h"
#include "platform/gui/Paint.h"
#include "platform/gui/PlaySound.h"
#include "platform/gui/Profile.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"
#include "platform/gui/Window.h"
#include "platform/win/Dialogs.h"

namespace snapdeck {
namespace {

using namespace win;

// Timer id and period for OnTimer, which redraws the selection outline during phase 0 until the
// button goes up.
constexpr std::uintptr_t kBlinkTimer = 2;
constexpr UINT kBlinkPeriod = 350;
// Pause after the magnifier moves or hides, so the window system can repaint the area it
// uncovered.
constexpr DWORD kUncoverPause = 30;

DialogTemplate overlayTemplate() {
  DialogTemplate t;
  t.id = kDialogOverlay;
  t.style = WS_POPUP;
  return t;
}

// Puts the smaller coordinates first: (50,80) and (10,20) give {10,20,50,80}.
RECT normalised(POINT a, POINT b) {
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

RECT normalised(RECT r) { return normalised(POINT{r.left, r.top}, POINT{r.right, r.bottom}); }

POINT notNegative(POINT p) { return POINT{std::max(p.x, 0), std::max(p.y, 0)}; }

// A 6×6 hit square centred on the point.
RECT square(int x, int y) { return RECT{x - 3, y - 3, x + 3, y + 3}; }

// GetKeyState sets the high bit for a key that is down, so a down key reads as negative.
bool controlDown() { return GetKeyState(VK_LCONTROL) < 0 || GetKeyState(VK_RCONTROL) < 0; }

bool isPlus(UINT key) { return key == VK_ADD || key == VK_OEM_PLUS; }
bool isMinus(UINT key) { return key == VK_SUBTRACT || key == VK_OEM_MINUS; }

// Dims a piece of the screen with the tint tile; pieces of no size (a
// selection at the screen's edge) are skipped.
void tint(HDC dc, HDC tile, int x, int y, int width, int height, BYTE alpha) {
  if (width <= 0 || height <= 0) return;
  BLENDFUNCTION blend;
  blend.SourceConstantAlpha = alpha;
  // Stretches the 10×10 black tile over the area at a constant alpha: 0x1E gives a light tint
  // inside the selection, 0x46 a heavier one outside it.
  AlphaBlend(dc, x, y, width, height, tile, 0, 0, 10, 10, blend);
}

}  // namespace

// GDI+ is started for each overlay; the token is shut down in the destructor.
CWinCapture::CWinCapture() {
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr);
}

// The window is destroyed first, so OnDestroy can put back the original bitmaps; the items, the
// edit box and the GDI objects are released after that.
CWinCapture::~CWinCapture() {
  if (hwnd()) destroy();
  currentItem.reset();
  textItem.reset();
  items.clear();
  textEdit.reset();
  toolbar.reset();
  if (grabbed) DeleteObject(asObject(grabbed));
  if (frozenDc) DeleteDC(frozenDc);
  if (frozenBitmap) DeleteObject(asObject(frozenBitmap));
  if (tintDc) DeleteDC(tintDc);
  if (tintBitmap) DeleteObject(asObject(tintBitmap));
  // The back DC gets its original bitmap back before its owner releases it.
  if (backDc && backOldBitmap) SelectObject(backDc.get(), backOldBitmap);
  if (gdiplusToken) Gdiplus::GdiplusShutdown(gdiplusToken);
}

HWND CWinCapture::Create() { return DialogImpl::create(overlayTemplate(), 0); }

// Called by the message loop as a filter, so keystrokes go through dialog handling first.
bool CWinCapture::preTranslateMessage(MSG* message) {
  return hwnd() && IsDialogMessageW(hwnd(), message);
}

bool CWinCapture::processMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Coordinates are taken as unsigned 16-bit words of lParam.
  const POINT point{LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam))};
  result = 0;
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      result = 1;
      return true;
    case WM_PAINT:
      OnPaint(reinterpret_cast<HDC>(wParam));
      return true;
    // No erase is needed, because each paint covers its area from the frozen copy; the event is
    // also used to keep the overlay topmost and full-screen.
    case WM_ERASEBKGND:
      PutOnTop();
      result = 1;
      return true;
    case WM_SETCURSOR:
      result = OnSetCursor() ? 1 : 0;
      return true;
    // Asks for all keys, so arrows, Esc and Enter arrive as WM_KEYDOWN rather than dialog
    // navigation.
    case WM_GETDLGCODE:
      result = DLGC_WANTARROWS | DLGC_WANTALLKEYS;
      return true;
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wParam));
      return true;
    case WM_KEYUP:
      // shiftDown sets the step of MoveCursorBy.
      if (wParam == VK_SHIFT) shiftDown = false;
      return true;
    case WM_TIMER:
      if (wParam == kBlinkTimer) OnTimer();
      return true;
    // Only while a text box is open: its text is drawn in the tool colour, and the null brush
    // leaves the box's own copied background visible.
    case WM_CTLCOLOREDIT:
      if (!textEdit) return false;
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      SetTextColor(reinterpret_cast<HDC>(wParam), toolColour);
      result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      return true;
    case WM_MOUSEMOVE:
      OnMouseMove(point);
      return true;
    case WM_LBUTTONDOWN:
      OnLButtonDown(point);
      return true;
    case WM_LBUTTONUP:
      OnLButtonUp(point);
      return true;
    case WM_LBUTTONDBLCLK:
      if (phase == 1 && PtInRect(&selection, lastPoint) && toolId == kToolSelect) {
        OnToolCommand(kCommandFinish);
      }
      return true;
    // Right button cancels the capture in phase 0 and returns to selection in phase 1.
    case WM_RBUTTONDOWN:
      if (phase == 0) {
        EndCapture(CaptureResult::Cancelled);
      } else {
        BackToSelection();
      }
      return true;
    case WM_COMMAND:
      // A non-zero lParam is a control's handle; its notification is reflected back to it, which
      // is how CTextEditCtrl receives OCM_COMMAND with EN_UPDATE.
      if (lParam) return ReflectNotifications(hwnd(), message, wParam, lParam, result);
      if (LOWORD(wParam) == IDOK && phase == 1) OnToolCommand(kCommandFinish);
      return true;
    case WM_DESTROY:
      OnDestroy();
      return true;
    default:
      return false;
  }
}

// The window tree snapshot is taken here so that WindowRectAt can answer during hovering.
void CWinCapture::OnInitDialog() {
  CenterWindow(hwnd());
  SendMessageW(hwnd(), WM_SETICON, 1, static_cast<LPARAM>(LoadIconW(kModuleInstance, kIconApp)));
  SendMessageW(hwnd(), WM_SETICON, 0, static_cast<LPARAM>(LoadIconW(kModuleInstance, kIconApp)));
  windowTree.Snapshot();

  screenWidth = GetSystemMetrics(SM_CXSCREEN);
  screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // The screen is copied before PutOnTop shows the overlay, so the frozen picture does not contain
  // it.
  const HDC screen = GetWindowDC(0);
  frozenDc = CreateCompatibleDC(screen);
  frozenBitmap = CreateCompatibleBitmap(screen, screenWidth, screenHeight);
  frozenOldBitmap = SelectObject(frozenDc, asObject(frozenBitmap));
  BitBlt(frozenDc, 0, 0, screenWidth, screenHeight, screen, 0, 0, SRCCOPY);

  // A 10×10 tile filled black; tint stretches it over any area.
  tintDc = CreateCompatibleDC(screen);
  tintBitmap = CreateCompatibleBitmap(screen, 10, 10);
  tintOldBitmap = SelectObject(tintDc, asObject(tintBitmap));
  const HGDIOBJ oldBrush = SelectObject(tintDc, GetStockObject(BLACK_BRUSH));
  Rectangle(tintDc, 0, 0, 10, 10);
  SelectObject(tintDc, oldBrush);
  // A screen-sized buffer that OnPaint draws into before one copy to the window.
  backDc.reset(CreateCompatibleDC(screen));
  backBitmap.reset(CreateCompatibleBitmap(screen, screenWidth, screenHeight));
  backOldBitmap = SelectObject(backDc.get(), asObject(backBitmap.get()));
  ReleaseDC(0, screen);

  // lastPoint is set to the centred cursor, so the first cross-hair and arrow moves start there.
  const POINT centre{screenWidth / 2, screenHeight / 2};
  SetCursorPos(centre.x, centre.y);
  lastPoint = centre;
  PutOnTop();
  magnifier.Create(hwnd(), frozenDc, screenWidth, screenHeight);
  SetTimer(hwnd(), kBlinkTimer, kBlinkPeriod, nullptr);
  ShowWindow(magnifier.hwnd(), SW_SHOW);
  SetWindowPos(magnifier.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
  if (magnifier.MoveAwayFromCursor(frozenDc, centre)) Sleep(kUncoverPause);

  // Filter and idle handler go into the loop that LoopRegistration put in the map; OnDestroy
  // removes them.
  if (MessageLoop* loop = AppModule::getMessageLoop()) {
    loop->addMessageFilter(this);
    loop->addIdleHandler(this);
  }
}

void CWinCapture::OnDestroy() {
  KillTimer(hwnd(), kBlinkTimer);
  // std::exchange nulls the saved bitmap, so a second call selects nothing.
  if (frozenDc && frozenOldBitmap) SelectObject(frozenDc, std::exchange(frozenOldBitmap, nullptr));
  if (tintDc && tintOldBitmap) SelectObject(tintDc, std::exchange(tintOldBitmap, nullptr));
  magnifier.destroy();
  if (toolbar && toolbar->hwnd()) DestroyWindow(toolbar->hwnd());
  if (MessageLoop* loop = AppModule::getMessageLoop()) {
    loop->removeMessageFilter(this);
    loop->removeIdleHandler(this);
  }
}

// The result is stored before the window is destroyed, so the caller can read it after the loop;
// the quit code is the result's value.
void CWinCapture::EndCapture(CaptureResult how) {
  result = how;
  if (hwnd()) DestroyWindow(hwnd());
  PostQuitMessage(static_cast<int>(how));
}

void CWinCapture::PutOnTop() {
  SetWindowPos(hwnd(), HWND_TOPMOST, 0, 0, screenWidth, screenHeight, SWP_SHOWWINDOW);
}

// False when there is no magnifier window or it did not move.
bool CWinCapture::FollowWithMagnifier(POINT point) {
  return magnifier.hwnd() && magnifier.MoveAwayFromCursor(frozenDc, point);
}

// The decoration is recorded before any change, so RepaintChange can compare. While dragging, an
// anchor of (100,100) with a point of (40,160) gives {40,100,100,160}.
void CWinCapture::TrackSelection(POINT point) {
  PutOnTop();
  const Decoration before = CurrentDecoration();
  const bool moved = FollowWithMagnifier(point);
  if (!dragging) {
    RECT hovered = windowTree.WindowRectAt(point);
    // With no window under the point, the whole screen is offered.
    if (hovered == RECT{}) hovered = RECT{0, 0, screenWidth, screenHeight};
    if (!(hovered == selection) || moved) {
      selection = hovered;
      if (moved) Sleep(kUncoverPause);
    }
  } else {
    selection = normalised(dragAnchor, point);
  }
  lastPoint = point;
  // The area the magnifier left is repainted by the window system; here
  // only what the selection's shapes changed.
  RepaintChange(before);
}

// whole means the change needs a full repaint: the cross-hair hover with Ctrl down, or phase 1
// with no handle drag, when the frame tints the whole screen. Otherwise it keeps the outline, the
// size label's box, the pen width and whether the inside is tinted.
CWinCapture::Decoration CWinCapture::CurrentDecoration() const {
  Decoration d;
  if ((phase == 0 && !dragging && controlDown()) || (phase == 1 && !handleDrag)) {
    d.whole = true;
    return d;
  }
  d.shape = normalised(selection);
  d.label = CDrawUtil().SizeLabelBox(backDc.get(), selection);
  const bool hovering = phase == 0 && !dragging;
  // With a border of 1 pixel this is 3 while hovering and 1 while dragging.
  d.pen = (hovering ? 3 : 1) * GetSystemMetrics(SM_CXBORDER);
  // The tint is skipped for a selection turned inside out by a handle.
  d.tinted = !hovering && selection.right > selection.left && selection.bottom > selection.top;
  return d;
}

namespace {

RECT bounding(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// The strips between the edges of `before` and `after` that moved, each
// across the extent of both and `pad` wider on every side, so they hold
// the old and the new outline and every pixel the tint gained or lost.
std::vector<RECT> movedEdges(const RECT& before, const RECT& after, int pad) {
  // Example: before {10,10,50,50}, after {10,10,60,50}, pad 2. Only the right edge moved, which
  // gives one strip {48,8,62,52}.
  const RECT both = bounding(before, after);
  std::vector<RECT> strips;
  auto across = [&](LONG a, LONG b, bool vertical) {
    if (a == b) return;
    const LONG low = std::min(a, b) - pad, high = std::max(a, b) + pad;
    strips.push_back(vertical ? RECT{low, both.top - pad, high, both.bottom + pad}
                              : RECT{both.left - pad, low, both.right + pad, high});
  };
  across(before.left, after.left, true);
  across(before.right, after.right, true);
  across(before.top, after.top, false);
  across(before.bottom, after.bottom, false);
  return strips;
}

}  // namespace

// Compares the decoration before and after a change and invalidates as little as the difference
// allows.
void CWinCapture::RepaintChange(const Decoration& before) {
  const Decoration after = CurrentDecoration();
  const bool crossHair = phase == 0 && !dragging && controlDown();
  if (before.whole || after.whole) {
    // The same frame needs nothing, but the cross-hair follows the cursor.
    if (before.whole && after.whole && !crossHair) return;
    InvalidateRect(hwnd(), nullptr, 0);
    return;
  }
  // A new pen width or tint changes the whole shape, so the union of both outlines and labels is
  // repainted, grown by one pixel.
  if (before.pen != after.pen || before.tinted != after.tinted) {
    RECT both = bounding(bounding(before.shape, before.label), bounding(after.shape, after.label));
    InflateRect(&both, 1, 1);
    InvalidateRect(hwnd(), &both, 0);
    return;
  }
  // The label box follows from the selection, so an equal shape needs no repaint.
  if (before.shape == after.shape) return;
  // The pad is one more than the pen, so the outline's full width lies inside each strip.
  std::vector<RECT> pieces = movedEdges(before.shape, after.shape, after.pen + 1);
  for (RECT label : {before.label, after.label}) {
    InflateRect(&label, 1, 1);
    pieces.push_back(label);
  }
  // Each piece is painted at once, one by one, so distant strips never merge into one large update
  // area.
  for (const RECT& piece : pieces) RepaintNow(piece);
}

void CWinCapture::RepaintNow(const RECT& area) {
  auto paintWaiting = [this] {
    if (GetUpdateRect(hwnd(), nullptr, 0)) SendMessageW(hwnd(), WM_PAINT, 0, 0);
  };
  // The window keeps one rectangle to repaint: what waits there already
  // (the area the magnifier left) is painted first, or the two would make
  // one large rectangle.
  paintWaiting();
  InvalidateRect(hwnd(), &area, 0);
  paintWaiting();
}

void CWinCapture::OnMouseMove(POINT point) {
  if (phase == 0) {
    TrackSelection(point);
  } else {
    TrackEdit(point);
  }
}

// With Shift held, a left arrow moves the cursor 10 pixels; without it, 1.
void CWinCapture::MoveCursorBy(int dx, int dy) {
  const int step = shiftDown ? 10 : 1;
  SetCursorPos(lastPoint.x + dx * step, lastPoint.y + dy * step);
}

void CWinCapture::OnKeyDown(UINT key) {
  if (key == VK_SHIFT) {
    shiftDown = true;
    return;
  }
  int dx = 0, dy = 0;
  if (key == VK_LEFT) dx = -1;
  if (key == VK_RIGHT) dx = 1;
  if (key == VK_UP) dy = -1;
  if (key == VK_DOWN) dy = 1;
  const bool arrow = dx || dy;
  POINT moved{};
  if (phase == 0) {
    if (key == VK_ESCAPE) {
      EndCapture(CaptureResult::Cancelled);
    } else if (key == VK_SPACE) {
      const Decoration before = CurrentDecoration();
      dragging = true;
      dragAnchor = selectionPress = lastPoint;
      hoverAtPress = selection;
      RepaintChange(before);
    } else if (arrow) {
      MoveCursorBy(dx, dy);
      // The position is read back, because the system may have limited the move.
      GetCursorPos(&moved);
      TrackSelection(moved);
    } else if (isPlus(key) || isMinus(key)) {
      magnifier.StepZoom(isPlus(key));
    } else if (key == VK_F1) {
      if (IsWindowVisible(magnifier.hwnd())) {
        ShowWindow(magnifier.hwnd(), SW_HIDE);
        Sleep(kUncoverPause);
        InvalidateRect(hwnd(), nullptr, 0);
      } else {
        ShowWindow(magnifier.hwnd(), SW_SHOW);
      }
      WriteProfileStringA("QVCapture", "ShowHelper", "1");
    }
    return;
  }
  // In phase 1, Enter finishes and Esc goes back. Arrows act only during a handle drag, and zoom
  // only while dragging a resize handle (0 to 7).
  if (key == VK_RETURN) {
    OnToolCommand(kCommandFinish);
  } else if (key == VK_ESCAPE) {
    BackToSelection();
  } else if (arrow && handleDrag && handle != 9) {
    MoveCursorBy(dx, dy);
    GetCursorPos(&moved);
    TrackEdit(moved);
  } else if ((isPlus(key) || isMinus(key)) && handleDrag && handle >= 0 && handle <= 7) {
    magnifier.StepZoom(isPlus(key));
  }
}

// In phase 0 a press starts the drag. hoverAtPress keeps the hovered rectangle, so a click that
// does not move can select it in OnLButtonUp.
void CWinCapture::OnLButtonDown(POINT point) {
  if (phase == 0) {
    const Decoration before = CurrentDecoration();
    dragging = true;
    dragAnchor = selectionPress = point;
    hoverAtPress = selection;
    RepaintChange(before);
    return;
  }
  ReadToolSettings();
  // With a text box open, the click only commits that text.
  if (textEdit) {
    CommitTextItem();
    return;
  }
  currentItem.reset();
  if (toolId != kToolSelect) {
    // Drawing tools start only inside the selection, and the cursor stays clipped to it until the
    // button is released.
    if (!PtInRect(&selection, point)) return;
    ClipCursor(&selection);
  }
  pressPoint = dragPoint = point;
  if (toolId == kToolSelect) {
    // A handle drag starts only with no annotations and the press on handles 0 to 8. Handle 8
    // moves the selection without the magnifier; the others show it.
    if (handle != 9 && items.empty()) {
      const Decoration before = CurrentDecoration();
      handleDrag = true;
      RepaintChange(before);  // the frame gives way to the drag's shape
      if (toolbar) ShowWindow(toolbar->hwnd(), SW_HIDE);
      if (handle != 8) {
        ShowWindow(magnifier.hwnd(), SW_SHOW);
        SetActiveWindow(hwnd());
      }
    }
  } else {
    // Every item starts with both points at the press; TrackEdit moves the second one.
    switch (toolId) {
      case kToolRect:
        currentItem = std::make_unique<TSubItem_Rect>(toolWidth, toolColour, point, point);
        break;
      case kToolLine:
        currentItem = std::make_unique<TSubItem_Line>(toolWidth, toolColour, point, point);
        break;
      case kToolRect2:
        currentItem = std::make_unique<TSubItem_Rect2>(toolWidth, toolColour, point, point);
        break;
      case kToolCircle:
        currentItem = std::make_unique<TSubItem_Circle>(toolWidth, toolColour, point, point);
        break;
      case kToolScribble:
        currentItem = std::make_unique<TSubItem_Sribble>(toolWidth, toolColour, point, point);
        break;
      case kToolText:
        currentItem = std::make_unique<TSubItem_Text>(toolWidth, toolColour, point, point,
                                                      CreateFontIndirectA(&toolFont));
        break;
      default:
        break;
    }
  }
  // TrackEdit draws this preview with true once at the old end point and once at the new one,
  // relying on the second drawing to remove the first.
  if (currentItem) {
    const HDC dc = GetDC(hwnd());
    currentItem->Draw(dc, true);
    ReleaseDC(hwnd(), dc);
    // Capture keeps the moves and the release coming to the overlay.
    SetCapture(hwnd());
  } else if (!handleDrag) {
    ClipCursor(nullptr);
  }
}

// Ending the phase-0 drag stops the blink timer and hides the magnifier. A press and release at
// the same point, say (200,150), would leave an empty rectangle, so the hovered rectangle from the
// press is taken instead.
void CWinCapture::OnLButtonUp(POINT point) {
  if (phase == 0) {
    KillTimer(hwnd(), kBlinkTimer);
    const bool clicked = dragging && point.x == selectionPress.x && point.y == selectionPress.y;
    dragging = false;
    ShowWindow(magnifier.hwnd(), SW_HIDE);
    Sleep(kUncoverPause);
    InvalidateRect(hwnd(), nullptr, 0);
    if (clicked) selection = hoverAtPress;
    EnterEditMode();
    return;
  }
  if (currentItem) {
    ReleaseCapture();
    ClipCursor(nullptr);
    // A text item moves to textItem and gets an edit box. The other items erase their preview, fix
    // their end point, go into items and are drawn in their final form, and undo becomes
    // available.
    if (toolId == kToolText) {
      currentItem->second = notNegative(point);
      textItem.reset(static_cast<TSubItem_Text*>(currentItem.release()));
      OpenTextEdit(point);
    } else {
      const HDC dc = GetDC(hwnd());
      currentItem->Draw(dc, true);
      currentItem->second = notNegative(point);
      items.push_back(std::move(currentItem));
      items.back()->Draw(dc, false);
      ReleaseDC(hwnd(), dc);
      if (toolbar) toolbar->EnableUndo(true);
    }
    currentItem.reset();
    return;
  }
  // Handle 9 started no drag, so a release there changes nothing.
  if (handle == 9) return;
  if (handle != 8) ShowWindow(magnifier.hwnd(), SW_HIDE);
  // A handle can pull an edge past the opposite one; normalising puts the selection back in order.
  selection = normalised(selection);
  handleDrag = false;
  InvalidateRect(hwnd(), nullptr, 0);
  ClipCursor(nullptr);
  SaveToTempFile(true);
  if (toolbar) ShowWindow(toolbar->hwnd(), SW_SHOW);
}

// Runs once per selection. An empty selection, or a failed grab, cancels the whole capture.
void CWinCapture::EnterEditMode() {
  if (phase != 0) return;
  phase = 1;
  InvalidateRect(hwnd(), nullptr, 0);
  if (IsRectEmpty(&selection) || !GrabSelection()) {
    EndCapture(CaptureResult::Cancelled);
    return;
  }
  ShowWindow(magnifier.hwnd(), SW_HIDE);
  if (!toolbar) {
    toolbar = std::make_unique<CEditToolBarDlg>(*this);
    toolbar->Create(hwnd());
  }
  PlaySoundW(kSoundShutter, kModuleInstance, SND_RESOURCE | SND_ASYNC);
  RECT bar{};
  GetWindowRect(toolbar->hwnd(), &bar);
  const int width = bar.right - bar.left;
  const int height = bar.bottom - bar.top;
  // Example: screen width 1920, toolbar width 300, selection.left 1700. Since 2000 is not below
  // 1920, x is 1619. y goes 10 below the selection, or against the bottom edge; both are kept at 0
  // or more.
  int x = selection.left + width < screenWidth ? selection.left + 5 : screenWidth - width - 1;
  int y = selection.bottom + height < screenHeight ? selection.bottom + 10 : screenHeight - height - 1;
  x = std::max(x, 0);
  y = std::max(y, 0);
  SetWindowPos(toolbar->hwnd(), HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  SaveToTempFile(false);
}

// Once annotations exist, handle is fixed at 9 so the selection cannot change. During a handle
// drag, 0 to 3 move one edge, 4 to 7 a corner, and 8 shifts by the move since the last point.
void CWinCapture::TrackEdit(POINT point) {
  if (!items.empty()) {
    handle = 9;
  } else if (handleDrag) {
    const Decoration before = CurrentDecoration();
    switch (handle) {
      case 0: selection.top = point.y; break;
      case 1: selection.left = point.x; break;
      case 2: selection.right = point.x; break;
      case 3: selection.bottom = point.y; break;
      case 4: selection.left = point.x; selection.top = point.y; break;
      case 5: selection.right = point.x; selection.top = point.y; break;
      case 6: selection.left = point.x; selection.bottom = point.y; break;
      case 7: selection.right = point.x; selection.bottom = point.y; break;
      case 8: OffsetRect(&selection, point.x - dragPoint.x, point.y - dragPoint.y); break;
      default: break;
    }
    FollowWithMagnifier(point);
    dragPoint = point;
    RepaintChange(before);
  } else {
    handle = 9;
    // The order decides overlaps: the handle squares come before 8 (the selection), and 9 (the
    // whole screen) catches everything else.
    for (int i = 0; i < 10; ++i) {
      if (PtInRect(&handleRects[i], point)) {
        handle = i;
        break;
      }
    }
  }
  const int tool = toolbar ? toolbar->currentTool() : kToolSelect;
  // Shapes from Rect through Scribble get the drawing cursor inside the selection.
  drawCursor = drawingTool() && tool >= kToolRect && tool <= kToolScribble && PtInRect(&selection, point);
  if (currentItem) {
    const HDC dc = GetDC(hwnd());
    currentItem->Draw(dc, true);
    currentItem->second = notNegative(point);
    currentItem->Draw(dc, true);
    ReleaseDC(hwnd(), dc);
  }
  lastPoint = point;
}

bool CWinCapture::drawingTool() const {
  const int tool = toolbar ? toolbar->currentTool() : kToolSelect;
  return tool != kToolSelect;
}

// Drops the selection and every annotation, including an open text box, and returns to phase 0
// with the magnifier shown.
void CWinCapture::BackToSelection() {
  if (phase != 1) return;
  ShowWindow(magnifier.hwnd(), SW_SHOW);
  if (toolbar) ShowWindow(toolbar->hwnd(), SW_HIDE);
  selection = RECT{};
  currentItem.reset();
  handleDrag = false;
  drawCursor = false;
  dragging = false;
  // An open text is dropped, not committed: the user left the selection.
  textEdit.reset();
  textItem.reset();
  items.clear();
  phase = 0;
  InvalidateRect(hwnd(), nullptr, 0);
}

void CWinCapture::OnTimer() {
  const HDC dc = GetDC(hwnd());
  CDrawUtil().DrawShape(dc, selection, true, 1, 3);
  ReleaseDC(hwnd(), dc);
}

// In phase 1 with the select tool, the cursor follows handle; edges 1 and 2 share one resource, as
// do 0 and 3. Handle 9 and any value mapped to a 0 entry give the system arrow.
bool CWinCapture::OnSetCursor() {
  int resource = 0;
  if (phase == 0) {
    resource = dragging ? kCursorDrag : kCursorHover;
  } else if (!drawingTool()) {
    static constexpr int kHandleCursors[10] = {224, 221, 221, 224, 225, 223, 223, 225, 222, 0};
    resource = kHandleCursors[std::clamp(handle, 0, 9)];
  } else {
    resource = drawCursor ? 228 : 0;
  }
  SetCursor(resource ? LoadCursorW(kModuleInstance, resource) : LoadCursorW(0, IDC_ARROW));
  return true;
}

void CWinCapture::OnPaint(HDC given) {
  // A given DC gets the whole screen painted straight into it; RepaintNow sends WM_PAINT with a
  // zero wParam, which takes the BeginPaint path.
  if (given) {
    DoPaint(given, RECT{0, 0, screenWidth, screenHeight});
    return;
  }
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(hwnd(), &paint);
  const RECT area = paint.rcPaint;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  // An empty update area still ends the paint, but nothing is drawn.
  if (dc && backDc && width > 0 && height > 0) {
    // Through the off-screen buffer, drawing only inside the update area,
    // then one copy of that area.
    IntersectClipRect(backDc.get(), area.left, area.top, area.right, area.bottom);
    DoPaint(backDc.get(), area);
    SelectClipRgn(backDc.get(), nullptr);
    BitBlt(dc, area.left, area.top, width, height, backDc.get(), area.left, area.top, SRCCOPY);
  }
  EndPaint(hwnd(), &paint);
}

// Always starts from the frozen pixels of the area, then adds the decoration for the phase.
void CWinCapture::DoPaint(HDC dc, const RECT& area) {
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, frozenDc, area.left, area.top,
         SRCCOPY);
  const CDrawUtil draw;
  const RECT sel = selection;
  auto tintSelection = [&] {
    SetStretchBltMode(dc, COLORONCOLOR);
    tint(dc, tintDc, sel.left, sel.top, sel.right - sel.left, sel.bottom - sel.top, 0x1E);
  };
  if (phase == 0) {
    if (!dragging) {
      draw.DrawShape(dc, sel, true, 1, 3);
      if (controlDown()) {
        draw.DrawCrossHair(dc, lastPoint, SIZE{screenWidth, screenHeight}, true);
      }
    } else {
      draw.DrawShape(dc, sel, true, 1, 1);
      tintSelection();
    }
    return;
  }
  // While a handle drag runs, a thin outline and a light tint stand in for the frame and its
  // tinted surroundings.
  if (handleDrag) {
    tintSelection();
    draw.DrawShape(dc, sel, true, 1, 1);
  } else {
    DrawSelectionFrame(dc);
  }
  for (const auto& item : items) item->Draw(dc, false);
  // The open text item is drawn last, above the stored items.
  if (textItem) textItem->Draw(dc, true);
}

// Darkens the screen around the selection, draws a frame one pixel outside it with twelve red
// marks, and records the handle hit areas. Those areas are refreshed on each paint, so TrackEdit
// tests against the frame last drawn.
void CWinCapture::DrawSelectionFrame(HDC dc) {
  const HPEN pen = CreatePen(PS_SOLID, GetSystemMetrics(SM_CXBORDER), RGB(200, 0, 0));
  const HGDIOBJ oldPen = SelectObject(dc, asObject(pen));
  const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int oldMix = SetROP2(dc, R2_NOTXORPEN);

  const int W = screenWidth, H = screenHeight;
  const RECT& s = selection;
  // For selection {100,100,300,200} on 1920×1080: the top band is 99 high, the bottom band starts
  // at 201 and is 878 high, and the side bands run from y 99 for 102 rows.
  tint(dc, tintDc, 0, 0, W, s.top - 1, 0x46);
  tint(dc, tintDc, 0, s.bottom + 1, W, H - s.bottom - 1, 0x46);
  tint(dc, tintDc, 0, s.top - 1, s.left - 1, s.bottom - s.top + 2, 0x46);
  tint(dc, tintDc, s.right + 1, s.top - 1, W - s.right - 1, s.bottom - s.top + 2, 0x46);

  // The frame lies one pixel outside the selection, so it never covers the pixels that are
  // captured.
  const int l = s.left - 1, t = s.top - 1, r = s.right + 1, b = s.bottom + 1;
  Rectangle(dc, l, t, r, b);

  const HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
  SelectObject(dc, asObject(red));
  const int mx = (l + r) / 2, my = (t + b) / 2;
  // Four marks at the edge midpoints, and two rectangles forming an L at each corner.
  const RECT marks[] = {
      {mx - 3, t - 3, mx + 3, t}, {l - 3, my - 3, l, my + 3}, {r, my - 3, r + 3, my + 3},
      {mx - 3, b, mx + 3, b + 3}, {l - 3, t - 3, l + 3, t},   {l - 3, t, l, t + 3},
      {r - 3, t - 3, r + 3, t},   {r, t, r + 3, t + 3},       {l - 3, b, l + 3, b + 3},
      {l - 3, b - 3, l, b},       {r, b - 3, r + 3, b},       {r - 3, b, r + 3, b + 3},
  };
  for (const RECT& m : marks) Rectangle(dc, m.left, m.top, m.right, m.bottom);
  // The indices match the cases in TrackEdit: 0 to 3 are the edge midpoints and 4 to 7 the
  // corners.
  handleRects[0] = square(mx, t);
  handleRects[1] = square(l, my);
  handleRects[2] = square(r, my);
  handleRects[3] = square(mx, b);
  handleRects[4] = square(l, t);
  handleRects[5] = square(r, t);
  handleRects[6] = square(l, b);
  handleRects[7] = square(r, b);
  handleRects[8] = s;
  handleRects[9] = RECT{0, 0, W, H};

  SetROP2(dc, oldMix);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(asObject(red));
  DeleteObject(asObject(pen));
}

}  // namespace snapdeck
