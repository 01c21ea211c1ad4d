#pragma once
// The full-screen overlay of a capture run: freezes the primary screen,
// lets the user pick a window or drag a region (selection phase), then
// shows the chosen rectangle with its frame and handles for resizing and
// annotating (edit phase), and ends finished (the image written) or
// cancelled.
//
// The class is spread over files by concern: CWinCapture.cpp (window,
// selection, frame, handles, mouse and keys), CWinCaptureEditing.cpp (tool
// settings, toolbar commands, text entry, undo) and CWinCaptureOutput.cpp
// (grabs, image files, the clipboard).

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "modules/capture/CWinCaptureHelper.h"
#include "modules/capture/CWindowHelper.h"
#include "modules/capture/CaptureTypes.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/GdiTypes.h"
#include "platform/gui/MessageLoop.h"

namespace snapdeck {

class CEditToolBarDlg;
class CTextEditCtrl;
class TSubItem;
class TSubItem_Text;

class CWinCapture : public win::DialogImpl, public win::MessageFilter, public win::IdleHandler {
 public:
  CWinCapture();
  ~CWinCapture() override;

  // Dialog 134, no owner.  Null when it cannot be made.
  win::HWND Create();

  CaptureMode mode = CaptureMode::WindowOrRegion;
  CaptureResult result = CaptureResult::Cancelled;
  std::string imagePath;  // the file written last (UTF-8)
  std::string mimeType;   // its encoder's MIME type

  bool preTranslateMessage(win::MSG* message) override;
  bool onIdle() override { return false; }

  // Selection and edit phases (CWinCapture.cpp).
  void TrackSelection(win::POINT point);
  void EnterEditMode();
  void TrackEdit(win::POINT point);
  void BackToSelection();
  void DoPaint(win::HDC dc, const win::RECT& area);
  void DrawSelectionFrame(win::HDC dc);
  // Ends the overlay: result set, window destroyed, quit posted with the
  // result as its exit code.
  void EndCapture(CaptureResult how);

  // Editing (CWinCaptureEditing.cpp).
  void ReadToolSettings();
  void OnToolCommand(int id);
  void CommitTextItem();
  void Undo();
  // Opens the text edit over the normalised rectangle between the press
  // point and `release`, with the text item's font, and gives it the focus.
  void OpenTextEdit(win::POINT release);

  // Output (CWinCaptureOutput.cpp).
  bool GrabSelection();
  // True when a new image of the selection was written; the previous one
  // is then deleted.  Otherwise the previous image stays the result.
  bool SaveToTempFile(bool grab);
  void SaveAs();
  void CopyToClipboard();

  // State, in the groups of the overlay's design.
  int phase = 0;  // 0 selection, 1 edit
  int screenWidth = 0, screenHeight = 0;
  win::HDC frozenDc = nullptr;
  win::HBITMAP frozenBitmap = nullptr;
  win::HGDIOBJ frozenOldBitmap = nullptr;
  win::HDC tintDc = nullptr;
  win::HBITMAP tintBitmap = nullptr;
  win::HGDIOBJ tintOldBitmap = nullptr;
  // The off-screen buffer every paint goes through, made once: the screen's
  // size, so a paint of any area draws at its own coordinates.
  win::UniqueDC backDc;
  win::UniqueBitmap backBitmap;
  win::HGDIOBJ backOldBitmap = nullptr;
  win::RECT selection{};
  win::POINT dragAnchor{};
  bool dragging = false;
  win::POINT lastPoint{};
  bool shiftDown = false;
  CWindowHelper windowTree;
  int handle = 9;  // 0..8 frame parts, 9 none
  win::RECT handleRects[10]{};
  bool handleDrag = false;
  bool drawCursor = false;
  win::POINT pressPoint{}, dragPoint{};
  std::list<std::unique_ptr<TSubItem>> items;
  std::unique_ptr<TSubItem> currentItem;
  std::unique_ptr<TSubItem_Text> textItem;
  std::unique_ptr<CTextEditCtrl> textEdit;
  std::unique_ptr<CEditToolBarDlg> toolbar;
  int toolId = kToolSelect;
  int toolWidth = 1;
  win::COLORREF toolColour = 0;
  win::LOGFONTA toolFont{};
  win::HBITMAP grabbed = nullptr;
  CWinCaptureHelper magnifier;
  std::uintptr_t gdiplusToken = 0;
  // Where the selection went down in the selection phase (a click without a
  // move takes the hovered window).
  win::POINT selectionPress{};
  win::RECT hoverAtPress{};

 protected:
  bool processMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void OnPaint(win::HDC given);
  void OnKeyDown(win::UINT key);
  void OnMouseMove(win::POINT point);
  void OnLButtonDown(win::POINT point);
  void OnLButtonUp(win::POINT point);
  void OnTimer();
  bool OnSetCursor();
  void OnDestroy();
  void PutOnTop();
  // The toolbar's size label for the grabbed bitmap, with the Base64 bound
  // of the image file when one was just written.
  void ShowImageSize(bool withBytes);
  void MoveCursorBy(int dx, int dy);
  bool FollowWithMagnifier(win::POINT point);
  // What the overlay paints over the frozen picture in its present state,
  // as far as repainting a change of it needs to know.
  struct Decoration {
    bool whole = false;   // drawn across the screen: the frame, the cross-hair
    win::RECT shape{};    // the outline's box, normalised
    win::RECT label{};    // the size label's box
    int pen = 0;          // the outline's width in pixels
    bool tinted = false;  // the selection tinted
  };
  Decoration CurrentDecoration() const;
  // Repaints what changed since `before`.  A change of the same kind (the
  // outline moved, the label with it) repaints, there and then, only the
  // strips between the old and the new edges and the two labels, so a
  // move costs what it changes and not the selection's area; any other
  // change repaints the old and the new area, or the screen.
  void RepaintChange(const Decoration& before);
  // Paints `area` now, through the off-screen buffer, after whatever was
  // already waiting to be painted.
  void RepaintNow(const win::RECT& area);
  bool drawingTool() const;
};

}  // namespace snapdeck
