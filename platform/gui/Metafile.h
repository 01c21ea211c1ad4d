#pragma once
// Windows metafiles (the 16-bit record format of clipboard pictures): a
// metafile is its bytes, header first; playing it carries each record out
// on a DC.  The records played are the ones pictures of this system use:
// DC state, mapping, lines, rectangles, rounded rectangles, ellipses,
// polylines, text, and pens, brushes and fonts through the handle table.
// Other records are skipped.  Records are handed to callbacks copied into
// aligned memory, so a callback may read them as METARECORD.

#include <cstddef>
#include <vector>

#include "platform/gui/GdiTypes.h"

namespace win {

struct HMETAFILE__;
using HMETAFILE = HMETAFILE__*;

inline constexpr DWORD OBJ_METADC = 4;

struct METAFILEPICT {
  LONG mm = 0;
  LONG xExt = 0;
  LONG yExt = 0;
  HMETAFILE hMF = nullptr;
};

// rdSize counts 16-bit words, the six-byte head included.
struct METARECORD {
  DWORD rdSize = 0;
  WORD rdFunction = 0;
  WORD rdParm[1] = {};
};

struct HANDLETABLE {
  HGDIOBJ objectHandle[1] = {};
};

using MFENUMPROC = int (*)(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data);

// Checks the header and the record chain; null for bytes that are no
// metafile.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);
BOOL DeleteMetaFile(HMETAFILE metafile);

BOOL PlayMetaFile(HDC dc, HMETAFILE metafile);
// Calls back for every record, in order, with the metafile's handle table;
// objects still in the table at the end are deleted.
BOOL EnumMetaFile(HDC dc, HMETAFILE metafile, MFENUMPROC callback, LPARAM data);
BOOL PlayMetaFileRecord(HDC dc, HANDLETABLE* table, const METARECORD* record, UINT objects);

// Builds metafiles for tests and the page host: records in order, the
// header and the end record added by bytes().
class MetafileWriter {
 public:
  void record(WORD function, std::vector<WORD> parameters);
  // The object-creating records count the handle table's size.
  void createPen(int style, int width, COLORREF colour);
  void createBrush(COLORREF colour);
  std::vector<BYTE> bytes() const;

 private:
  std::vector<WORD> words_;
  WORD objects_ = 0;
  DWORD largest_ = 3;
};

class UniqueMetafile {
 public:
  explicit UniqueMetafile(HMETAFILE metafile = nullptr) : metafile_(metafile) {}
  ~UniqueMetafile() {
    if (metafile_) DeleteMetaFile(metafile_);
  }
  UniqueMetafile(UniqueMetafile&& other) noexcept : metafile_(other.metafile_) { other.metafile_ = nullptr; }
  UniqueMetafile(const UniqueMetafile&) = delete;
  UniqueMetafile& operator=(const UniqueMetafile&) = delete;
  UniqueMetafile& operator=(UniqueMetafile&&) = delete;
  HMETAFILE get() const { return metafile_; }

 private:
  HMETAFILE metafile_;
};

}  // namespace win
