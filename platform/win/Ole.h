#pragma once
// OLE as the plug-in uses it: the initialisation count and the drop-target
// registrations of windows.  The registration keeps a shared reference to
// the target while it is registered, as OLE keeps its own reference.

#include <memory>

#include "platform/win/WinTypes.h"

namespace win {

struct IDropTarget;  // the drop target's interface, defined by its user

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
