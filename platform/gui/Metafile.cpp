/*
 * Keeps metafiles as byte copies in a process-wide, mutex-guarded map, with counter values cast to
 * HMETAFILE as handles, and plays them on a DC. SetMetaFileBitsEx checks the header and walks the
 * whole record chain before storing. EnumMetaFile copies the bytes out, builds a handle table
 * sized by the header's object count and hands each record, copied into aligned words, to a
 * callback. PlayMetaFile's callback passes records to PlayMetaFileRecord, which turns known
 * functions into GDI calls and keeps created pens, brushes and fonts in the table. MetafileWriter
 * produces bytes in the layout the reader checks.
 */
#include "platform/gui/Metafile.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/gui/Gdi.h"
#include "platform/gui/Text.h"

namespace win {
namespace {

// The header is nine 16-bit words; SetMetaFileBitsEx requires the header-size word at byte 2 to be
// 9, and every record walk starts at this offset.
constexpr std::size_t kHeaderBytes = 18;

// Every stored metafile, keyed by its handle value; next only increases, so a deleted handle's
// value is not handed out again.
struct Store {
  std::mutex mutex;
  std::map<std::uintptr_t, std::vector<BYTE>> metafiles;
  std::uintptr_t next = 0x5000;
};

Store& store() {
  static Store s;
  return s;
}

// Little-endian reads from unaligned bytes: bytes 0x34 0x12 give 0x1234, and dword puts the second
// word in the high half.
WORD word(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD dword(const BYTE* p) { return word(p) | (static_cast<DWORD>(word(p + 2)) << 16); }

// Returns a copy, so callers use the bytes after the lock is released; an unknown handle gives an
// empty vector.
std::vector<BYTE> bytesOf(HMETAFILE metafile) {
  auto& s = store();
  const std::lock_guard lock(s.mutex);
  const auto found = s.metafiles.find(reinterpret_cast<std::uintptr_t>(metafile));
  return found == s.metafiles.end() ? std::vector<BYTE>{} : found->second;
}

// One record copied into aligned words: size, function, parameters.
struct RecordCopy {
  std::vector<DWORD> storage;
  METARECORD* record() { return reinterpret_cast<METARECORD*>(storage.data()); }
};

// Walks the records after the header; false when the chain is broken.
template <typename Fn>
bool forEachRecord(const std::vector<BYTE>& bytes, Fn fn) {
  std::size_t pos = kHeaderBytes;
  while (pos + 6 <= bytes.size()) {
    const DWORD words = dword(&bytes[pos]);
    const WORD function = word(&bytes[pos + 4]);
    // A record must hold at least its three-word head and must fit in the bytes left: a 5-word
    // record at pos needs 10 bytes from pos on.
    if (words < 3 || words > (bytes.size() - pos) / 2) return false;
    if (function == 0) return true;  // the end record
    RecordCopy copy;
    // Rounds the record's bytes up to whole DWORDs and adds two zeroed DWORDs: 5 words, 10 bytes,
    // give 3 + 2 = 5 DWORDs.
    copy.storage.assign((words * 2 + 3) / 4 + 2, 0);
    std::memcpy(copy.storage.data(), &bytes[pos], words * 2);
    // A callback returning false ends the walk early, which still counts as a complete chain.
    if (!fn(copy.record())) return true;
    pos += static_cast<std::size_t>(words) * 2;
  }
  // Bytes ran out before an end record was seen.
  return false;
}

// Header word 5, the object count, which MetafileWriter::bytes fills from its count of created
// objects.
WORD objectCount(const std::vector<BYTE>& bytes) { return word(&bytes[10]); }

// Parameters are signed 16-bit values: 0xFFFF becomes -1.
int param(const METARECORD* r, int index) { return static_cast<short>(r->rdParm[index]); }
COLORREF colourAt(const METARECORD* r, int index) {
  // Two words, low first, with the top byte masked off: 0x00FF and 0x1200 give 0x0000FF.
  return (r->rdParm[index] | (static_cast<DWORD>(r->rdParm[index + 1]) << 16)) & 0xFFFFFF;
}
// The words after the head; a size below 3 counts as no parameters.
std::size_t parameterCount(const METARECORD* r) { return r->rdSize >= 3 ? r->rdSize - 3 : 0; }

// The first free slot of the handle table gets the new object.
void place(HANDLETABLE* table, UINT objects, HGDIOBJ object) {
  for (UINT i = 0; i < objects; ++i) {
    if (!table->objectHandle[i]) {
      table->objectHandle[i] = object;
      return;
    }
  }
  DeleteObject(object);  // no room: the record is dropped
}

// Bounds-checked lookup: a negative or too-large index gives null instead of reading outside the
// table.
HGDIOBJ slot(HANDLETABLE* table, UINT objects, int index) {
  return index >= 0 && static_cast<UINT>(index) < objects ? table->objectHandle[index] : nullptr;
}

HFONT fontFromRecord(const METARECORD* r) {
  if (parameterCount(r) < 9) return nullptr;
  LOGFONTA log;
  log.lfHeight = param(r, 0);
  log.lfWidth = param(r, 1);
  log.lfEscapement = param(r, 2);
  log.lfOrientation = param(r, 3);
  log.lfWeight = param(r, 4);
  log.lfItalic = r->rdParm[5] & 0xFF;
  log.lfUnderline = r->rdParm[5] >> 8;
  // The face name takes the words after the nine fixed ones, two bytes each, capped below
  // LF_FACESIZE: 4 extra words give 8 bytes.
  const std::size_t faceBytes = std::min<std::size_t>((parameterCount(r) - 9) * 2, LF_FACESIZE - 1);
  std::memcpy(log.lfFaceName, &r->rdParm[9], faceBytes);
  return CreateFontIndirectA(&log);
}

// A table of object slots for one playing of a metafile.
struct Handles {
  std::vector<HGDIOBJ> slots;
  // At least one slot, so table() points at storage even when the header counts no objects.
  explicit Handles(UINT count) : slots(std::max<UINT>(count, 1), nullptr) {}
  // Objects no record deleted are deleted when this playing ends.
  ~Handles() {
    for (HGDIOBJ object : slots)
      if (object) DeleteObject(object);
  }
  HANDLETABLE* table() { return reinterpret_cast<HANDLETABLE*>(slots.data()); }
};

}  // namespace

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
  if (!data || size < kHeaderBytes) return nullptr;
  std::vector<BYTE> bytes(data, data + size);
  // Type 1 or 2, a header of nine words, and a record chain that ends.
  const WORD type = word(&bytes[0]);
  // Type must be 1 or 2 and the header-size word must be 9.
  if ((type != 1 && type != 2) || word(&bytes[2]) != 9) return nullptr;
  // A walk that accepts every record checks that the chain reaches an end record inside the bytes.
  if (!forEachRecord(bytes, [](METARECORD*) { return true; })) return nullptr;
  auto& s = store();
  const std::lock_guard lock(s.mutex);
  // Ids are drawn under the lock, so concurrent calls get distinct handles.
  const std::uintptr_t id = s.next++;
  s.metafiles.emplace(id, std::move(bytes));
  return reinterpret_cast<HMETAFILE>(id);
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
  auto& s = store();
  const std::lock_guard lock(s.mutex);
  // 1 only when the handle was stored; deleting the same handle twice gives 0 the second time.
  return s.metafiles.erase(reinterpret_cast<std::uintptr_t>(metafile)) ? 1 : 0;
}

BOOL EnumMetaFile(HDC dc, HMETAFILE metafile, MFENUMPROC callback, LPARAM data) {
  // Works on a copy, so deleting the metafile on another thread during the callbacks leaves these
  // bytes unchanged.
  const std::vector<BYTE> bytes = bytesOf(metafile);
  if (bytes.empty() || !callback) return 0;
  const UINT count = objectCount(bytes);
  Handles handles(count);
  // The walk's result is not checked: 1 is returned once the metafile is found and a callback is
  // given.
  forEachRecord(bytes, [&](METARECORD* record) {
    return callback(dc, handles.table(), record, static_cast<int>(count), data) != 0;
  });
  return 1;
}

BOOL PlayMetaFile(HDC dc, HMETAFILE metafile) {
  // The lambda captures nothing, so it converts to MFENUMPROC; it returns 1 for each record, so
  // playing never stops early and a record that fails is skipped.
  return EnumMetaFile(
      dc, metafile,
      [](HDC target, HANDLETABLE* table, METARECORD* record, int objects, LPARAM) {
        PlayMetaFileRecord(target, table, record, static_cast<UINT>(objects));
        return 1;
      },
      0);
}

BOOL PlayMetaFileRecord(HDC dc, HANDLETABLE* table, const METARECORD* r, UINT objects) {
  if (!r || !table) return 0;
  // need guards each rdParm read against the record's own size, so a short record returns 0
  // instead of reading past it.
  const std::size_t n = parameterCount(r);
  auto need = [n](std::size_t count) { return n >= count; };
  switch (r->rdFunction) {
    case 0x001E: return SaveDC(dc) != 0;
    case 0x0127: return need(1) && RestoreDC(dc, param(r, 0));
    case 0x0103: return need(1) && SetMapMode(dc, param(r, 0)) != 0;
    case 0x0102: return need(1) && SetBkMode(dc, param(r, 0)) != 0;
    case 0x0104: return need(1) && SetROP2(dc, param(r, 0)) != 0;
    // The colour setters' results are dropped; the comma expression makes these cases 1 whenever
    // two parameters are present.
    case 0x0201: return need(2) && (SetBkColor(dc, colourAt(r, 0)), 1);
    case 0x0209: return need(2) && (SetTextColor(dc, colourAt(r, 0)), 1);
    // Coordinate pairs are stored y first: parameters {20, 10} give x = 10, y = 20; the four- and
    // six-value cases below are reversed the same way.
    case 0x020B: return need(2) && SetWindowOrgEx(dc, param(r, 1), param(r, 0), nullptr);
    case 0x020C: return need(2) && SetWindowExtEx(dc, param(r, 1), param(r, 0), nullptr);
    case 0x020D: return need(2) && SetViewportOrgEx(dc, param(r, 1), param(r, 0), nullptr);
    case 0x020E: return need(2) && SetViewportExtEx(dc, param(r, 1), param(r, 0), nullptr);
    case 0x0211: return need(2) && OffsetViewportOrgEx(dc, param(r, 1), param(r, 0), nullptr);
    case 0x0410:
      return need(4) && ScaleWindowExtEx(dc, param(r, 3), param(r, 2), param(r, 1), param(r, 0), nullptr);
    case 0x0412:
      return need(4) && ScaleViewportExtEx(dc, param(r, 3), param(r, 2), param(r, 1), param(r, 0), nullptr);
    case 0x0214: return need(2) && MoveToEx(dc, param(r, 1), param(r, 0), nullptr);
    case 0x0213: return need(2) && LineTo(dc, param(r, 1), param(r, 0));
    case 0x041B: return need(4) && Rectangle(dc, param(r, 3), param(r, 2), param(r, 1), param(r, 0));
    case 0x0418: return need(4) && Ellipse(dc, param(r, 3), param(r, 2), param(r, 1), param(r, 0));
    case 0x061C:
      return need(6) && RoundRect(dc, param(r, 5), param(r, 4), param(r, 3), param(r, 2), param(r, 1), param(r, 0));
    case 0x0325: {
      // A point count, then x,y pairs in forward order: 3 points need 1 + 6 = 7 parameters; fewer
      // than two points return 0.
      const std::size_t count = need(1) ? static_cast<std::size_t>(r->rdParm[0]) : 0;
      if (count < 2 || !need(1 + 2 * count)) return 0;
      std::vector<POINT> points;
      for (std::size_t i = 0; i < count; ++i) points.push_back(POINT{param(r, 1 + 2 * i), param(r, 2 + 2 * i)});
      return Polyline(dc, points.data(), static_cast<int>(count));
    }
    case 0x0521: {
      const std::size_t length = need(1) ? r->rdParm[0] : 0;
      // The length is in bytes, padded to whole words: 5 bytes take 3 words, so y is parameter 4,
      // x is parameter 5 and 6 parameters are needed.
      const std::size_t textWords = (length + 1) / 2;
      if (!need(1 + textWords + 2)) return 0;
      // The text is read in place and passed with its length, so it needs no terminator.
      const char* text = reinterpret_cast<const char*>(&r->rdParm[1]);
      return TextOutA(dc, param(r, 2 + textWords), param(r, 1 + textWords), text, static_cast<int>(length));
    }
    case 0x02FA:
      if (!need(5)) return 0;
      // Parameter 2 is skipped; the colour sits in parameters 3 and 4, where createPen writes it.
      place(table, objects, asObject(CreatePen(param(r, 0), param(r, 1), colourAt(r, 3))));
      return 1;
    case 0x02FC:
      if (!need(3)) return 0;
      // Style 1 gives the stock null brush; any other style a solid brush of the colour in
      // parameters 1 and 2.
      place(table, objects,
            param(r, 0) == 1 ? GetStockObject(NULL_BRUSH) : asObject(CreateSolidBrush(colourAt(r, 1))));
      return 1;
    case 0x02FB: {
      const HFONT font = fontFromRecord(r);
      if (!font) return 0;
      place(table, objects, asObject(font));
      return 1;
    }
    case 0x012D: {
      // The index picks an object from the table; an empty or out-of-range slot makes the case 0.
      const HGDIOBJ object = need(1) ? slot(table, objects, param(r, 0)) : nullptr;
      return object && SelectObject(dc, object) != nullptr;
    }
    case 0x01F0: {
      const int index = need(1) ? param(r, 0) : -1;
      const HGDIOBJ object = slot(table, objects, index);
      if (!object) return 0;
      DeleteObject(object);
      // Clearing the slot lets place reuse it and keeps Handles from deleting the object again.
      table->objectHandle[index] = nullptr;
      return 1;
    }
    // Records with other functions are left undone.
    default: return 0;
  }
}

void MetafileWriter::record(WORD function, std::vector<WORD> parameters) {
  // The size counts the three head words plus the parameters: 2 parameters make a 5-word record;
  // largest_ feeds the header's largest-record field.
  const DWORD size = static_cast<DWORD>(3 + parameters.size());
  largest_ = std::max(largest_, size);
  // Low word first, matching dword on the reading side.
  words_.push_back(static_cast<WORD>(size & 0xFFFF));
  words_.push_back(static_cast<WORD>(size >> 16));
  words_.push_back(function);
  words_.insert(words_.end(), parameters.begin(), parameters.end());
}

void MetafileWriter::createPen(int style, int width, COLORREF colour) {
  // Word 2 stays 0 and the colour is split low then high, the layout PlayMetaFileRecord reads
  // back.
  record(0x02FA, {static_cast<WORD>(style), static_cast<WORD>(width), 0, static_cast<WORD>(colour & 0xFFFF),
                  static_cast<WORD>(colour >> 16)});
  // Each created object adds one handle-table slot to the header's count.
  ++objects_;
}

void MetafileWriter::createBrush(COLORREF colour) {
  record(0x02FC, {0, static_cast<WORD>(colour & 0xFFFF), static_cast<WORD>(colour >> 16), 0});
  ++objects_;
}

std::vector<BYTE> MetafileWriter::bytes() const {
  // Words 3 and 4 hold the total size, filled in below; word 5 is the object count read by
  // objectCount; words 6 and 7 hold the largest record.
  std::vector<WORD> all = {1, 9, 0x0300, 0, 0, objects_, static_cast<WORD>(largest_ & 0xFFFF),
                           static_cast<WORD>(largest_ >> 16), 0};
  all.insert(all.end(), words_.begin(), words_.end());
  all.insert(all.end(), {3, 0, 0});  // the end record
  // The total in words covers header, records and end record: with no records it is 9 + 3 = 12.
  const DWORD total = static_cast<DWORD>(all.size());
  all[3] = static_cast<WORD>(total & 0xFFFF);
  all[4] = static_cast<WORD>(total >> 16);
  std::vector<BYTE> out;
  // Each word goes out low byte first.
  for (const WORD w : all) {
    out.push_back(w & 0xFF);
    out.push_back(w >> 8);
  }
  return out;
}

}  // namespace win
