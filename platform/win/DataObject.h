#pragma once
// OLE data transfer as a drop target sees it: a data object asked for one
// format through FORMATETC, answering with a storage medium the caller
// releases.  Only what a file drop carries exists here: the CF_HDROP list in
// a global memory block.
//
// Global memory blocks here only ever hold drop lists, so an HGLOBAL is
// the drop list's own handle and locking it gives the list.

#include <memory>
#include <vector>

#include "platform/win/DropFiles.h"
#include "platform/base/WinTypes.h"

namespace win {

using CLIPFORMAT = WORD;
using HGLOBAL = HDROP;

inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
inline constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);

struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  const void* ptd = nullptr;  // target device; always none here
  DWORD dwAspect = DVASPECT_CONTENT;
  LONG lindex = -1;
  DWORD tymed = TYMED_NULL;
};

struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  HGLOBAL hGlobal = nullptr;
  // When set, releasing the medium lets go of this object instead of
  // freeing the block: the block belongs to the object.
  std::shared_ptr<void> pUnkForRelease;
};

struct IDataObject {
  virtual ~IDataObject() = default;
  virtual HRESULT GetData(const FORMATETC& format, STGMEDIUM* medium) = 0;
};

// The block's contents while locked; null for a null block.
const void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
// Frees the block (or releases its owner) and empties the medium.
void ReleaseStgMedium(STGMEDIUM* medium);

// The data object the shell hands to drop targets for a drag of files:
// every GetData for CF_HDROP in a global block gives a fresh copy of the
// list, which the caller releases.
class FileDropDataObject : public IDataObject {
 public:
  explicit FileDropDataObject(std::vector<std::u16string> paths) : paths_(std::move(paths)) {}
  HRESULT GetData(const FORMATETC& format, STGMEDIUM* medium) override;

 private:
  std::vector<std::u16string> paths_;
};

}  // namespace win
