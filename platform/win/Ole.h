#pragma once
// OLE as the plug-in uses it: the initialisation count and the drop-target
// registrations of windows.  The registration keeps a shared reference to
// the target while it is registered, as OLE keeps its own reference.

#include <memory>

#include "platform/win/DataObject.h"
#include "platform/base/WinTypes.h"

namespace win {

using POINTL = POINT;

inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;
inline constexpr DWORD DROPEFFECT_MOVE = 2;
inline constexpr DWORD DROPEFFECT_LINK = 4;
inline constexpr DWORD MK_LBUTTON = 1;

// What OLE calls on a registered window while a drag passes over it.  The
// point is in screen coordinates; the effect is the source's allowed
// effects on the way in and the target's choice on the way out.
struct IDropTarget {
  virtual ~IDropTarget() = default;
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
};

inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100u);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101u);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102u);

// S_OK for the first initialisation, S_FALSE for a nested one.  The count is
// process-wide: the plug-in initialises on the browser's main thread only.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

// Fails with E_OUTOFMEMORY while OLE is not initialised, as on Windows.
HRESULT RegisterDragDrop(HWND window, std::shared_ptr<IDropTarget> target);
HRESULT RevokeDragDrop(HWND window);

class Ole {
 public:
  static int initCount();
  static std::shared_ptr<IDropTarget> dropTarget(HWND window);
  // Count to 0, every registration dropped.
  static void reset();
};

}  // namespace win
