/*
 * Maps global-memory blocks and storage media onto drop-list handles, and lets FileDropDataObject
 * answer a CF_HDROP request with a newly allocated list.
 */
#include "platform/win/DataObject.h"

#include "platform/win/Clipboard.h"

namespace win {

const void* GlobalLock(HGLOBAL block) { return block; }

BOOL GlobalUnlock(HGLOBAL block) { return block ? 1 : 0; }

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->pUnkForRelease) medium->pUnkForRelease.reset();
  else if (medium->tymed == TYMED_HGLOBAL) DragFinish(medium->hGlobal);
  *medium = STGMEDIUM{};
}

HRESULT FileDropDataObject::GetData(const FORMATETC& format, STGMEDIUM* medium) {
  if (!medium) return E_INVALIDARG;
  if (format.cfFormat != CF_HDROP || format.dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
  if (!(format.tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
  medium->tymed = TYMED_HGLOBAL;
  // Each successful call allocates a new handle, so each one must be matched by one
  // ReleaseStgMedium.
  medium->hGlobal = allocDropFiles(DropFiles{paths_});
  medium->pUnkForRelease.reset();
  return S_OK;
}

}  // namespace win
