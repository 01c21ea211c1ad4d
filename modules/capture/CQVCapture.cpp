/*
 * Implements the scriptable capture object's members over its CQVCaptureImp record and exposes
 * them to IDispatch through a static member table. goCapture or getClipboard fills the record's
 * output path and content type. The getters then read those fields, and Content reads the output
 * file back as Base64 through ContentBase64. Members report failure only through their out values,
 * as an empty string or 0. Adapter functions box each result into a VARIANT, and Module builds the
 * COM server description on its first call.
 */
#include "modules/capture/CQVCapture.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <new>
#include <optional>

#include <utf8.h>

#include "modules/capture/ImageOutput.h"
#include "platform/base/utf.h"
#include "platform/win/File.h"

namespace snapdeck {
namespace {

using namespace win;

// The unchecked conversion takes the input as well-formed; nothing is validated.
std::u16string wide(const std::string& text) {
  std::u16string out;
  utf8::unchecked::utf8to16(text.begin(), text.end(), std::back_inserter(out));
  return out;
}

std::string narrow(std::u16string_view text) {
  std::string out;
  utf8::unchecked::utf16to8(text.begin(), text.end(), std::back_inserter(out));
  return out;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends Base64 of whole three-byte groups, breaking lines at 76.
class LineEncoder {
 public:
  explicit LineEncoder(std::string* out) : out_(out) {}
  // count is 1 to 3. Missing bytes count as zero and their characters become '='; e.g. the single
  // byte 0x4D gives value 0x4D0000 and "TQ==".
  void group(const unsigned char* in, std::size_t count) {
    char quad[4];
    const unsigned value = (in[0] << 16) | (count > 1 ? in[1] << 8 : 0) | (count > 2 ? in[2] : 0);
    quad[0] = kAlphabet[(value >> 18) & 63];
    quad[1] = kAlphabet[(value >> 12) & 63];
    quad[2] = count > 1 ? kAlphabet[(value >> 6) & 63] : '=';
    quad[3] = count > 2 ? kAlphabet[value & 63] : '=';
    for (const char c : quad) put(c);
  }
 private:
  void put(char c) {
    out_->push_back(c);
    // A CR LF follows every 76 characters (19 groups), so a text ending exactly at a line end
    // still ends with CR LF.
    if (++column_ == 76) {
      out_->append("\r\n");
      column_ = 0;
    }
  }
  std::string* out_;
  int column_ = 0;
};

}  // namespace

std::string ContentBase64(const std::string& path) {
  // An empty path, a path that is not valid UTF-8, a file that will not open or a size that cannot
  // be read all give "".
  if (path.empty()) return {};
  const std::optional<std::u16string> widePath = base::tryUtf8ToWide(path);
  if (!widePath) return {};
  File file = File::open(*widePath, File::Access::Read);
  const std::optional<std::uint64_t> announced = file.isOpen() ? file.size() : std::nullopt;
  if (!announced) return {};
  std::string out;
  LineEncoder encoder(&out);
  // 65535 bytes, a multiple of 3, so a full read with nothing carried encodes completely.
  std::array<unsigned char, 3 * 21845> block{};
  std::uint64_t total = 0;
  std::size_t carried = 0;  // bytes of a group begun in the previous block
  for (;;) {
    // Reads land after the carried bytes, keeping a group split across reads contiguous.
    const std::optional<std::size_t> got = file.read(block.data() + carried, block.size() - carried);
    if (!got) return {};
    total += *got;
    const std::size_t have = carried + *got;
    // E.g. nothing carried and 100 bytes read: 99 bytes are encoded as 33 groups, and the last
    // byte moves to block[0] to lead the next read.
    const std::size_t whole = have - have % 3;
    for (std::size_t i = 0; i < whole; i += 3) encoder.group(block.data() + i, 3);
    carried = have - whole;
    for (std::size_t i = 0; i < carried; ++i) block[i] = block[whole + i];
    // The loop ends on a read of 0 bytes, leaving 0 to 2 carried bytes for the final partial
    // group.
    if (*got == 0) break;
  }
  // A byte count that differs from the size read at opening, as when the file changed meanwhile,
  // gives "" rather than a partial text.
  if (total != *announced) return {};
  // A complete last line keeps its CR LF; a shorter rest gets none.
  if (carried) encoder.group(block.data(), carried);
  return out;
}

HRESULT CQVCapture::getCapFile(std::u16string* strFileName) const {
  // A null out pointer is ignored and the call still answers S_OK.
  if (strFileName) *strFileName = wide(record_.outputPath);
  return S_OK;
}

HRESULT CQVCapture::getFileSize(std::u16string_view strFileName, int boWithBase64, int* nFileSize) const {
  if (nFileSize) *nFileSize = GetAllowedFileSize(narrow(strFileName), boWithBase64 == 1);
  return S_OK;
}

HRESULT CQVCapture::goCapture(int* boCapOK) {
  record_.RunCaptureSession(0);
  // Success is judged only by whether the session left an output path.
  if (boCapOK) *boCapOK = record_.outputPath.empty() ? 0 : 1;
  return S_OK;
}

HRESULT CQVCapture::get_ContentType(std::u16string* pVal) const {
  if (pVal) *pVal = wide(record_.contentType);
  return S_OK;
}

HRESULT CQVCapture::get_Content(std::u16string* pVal) const {
  if (pVal) *pVal = wide(ContentBase64(record_.outputPath));
  return S_OK;
}

HRESULT CQVCapture::get_OutputFilePath(std::u16string* pVal) const { return getCapFile(pVal); }

HRESULT CQVCapture::getClipboard(int* boCapOK) {
  const bool ok = ImportClipboardImage(record_.outputPath, record_.contentType);
  // On failure, the path and type are cleared, so getCapFile, OutputFilePath, ContentType and
  // Content then give empty strings.
  if (!ok) {
    record_.outputPath.clear();
    record_.contentType.clear();
  }
  if (boCapOK) *boCapOK = ok ? 1 : 0;
  return S_OK;
}

HRESULT CQVCapture::get_SupportClipboard(int* boSupport) const {
  if (boSupport) *boSupport = 1;
  return S_OK;
}

namespace {

using namespace win;

// Members whose result is a string or an integer and that take nothing.
template <HRESULT (CQVCapture::*Member)(std::u16string*) const>
HRESULT giveText(CQVCapture& object, const VARIANT* const*, VARIANT* result) {
  std::u16string text;
  (object.*Member)(&text);
  result->vt = VT_BSTR;
  return returnString(text, &result->bstrVal);
}

template <class Member, Member member>
HRESULT giveNumber(CQVCapture& object, const VARIANT* const*, VARIANT* result) {
  int number = 0;
  (object.*member)(&number);
  result->vt = VT_I4;
  result->lVal = number;
  return S_OK;
}

// Arguments arrive first first: the name, then the Base64 switch.
HRESULT fileSize(CQVCapture& object, const VARIANT* const* arguments, VARIANT* result) {
  const VARIANT& name = *arguments[0];
  LONG base64 = 0;
  // The name must be a BSTR and the switch anything variantToLong converts; otherwise the call
  // fails with DISP_E_TYPEMISMATCH.
  if (name.vt != VT_BSTR || FAILED(variantToLong(*arguments[1], &base64))) return DISP_E_TYPEMISMATCH;
  // A null BSTR becomes an empty name; SysStringLen gives 0 for null.
  const std::u16string_view named(name.bstrVal ? name.bstrVal : u"", SysStringLen(name.bstrVal));
  int number = 0;
  // Only a switch of exactly 1 asks for the Base64 size; any other value asks for the plain size.
  object.getFileSize(named, base64, &number);
  result->vt = VT_I4;
  result->lVal = number;
  return S_OK;
}

}  // namespace

HRESULT CQVCapture::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  // IUnknown is answered with the IQVCapture base, the same pointer IDispatch gets. On a miss,
  // *object is set to null.
  IUnknown* found = iid == IID_IUnknown ? static_cast<IQVCapture*>(this) : CastTo(iid);
  *object = found;
  return found ? S_OK : E_NOINTERFACE;
}

IUnknown* CQVCapture::CastTo(const IID& iid) {
  if (iid == IID_IDispatch || iid == IID_IQVCapture) return static_cast<IQVCapture*>(this);
  if (iid == IID_IObjectSafety) return static_cast<IObjectSafety*>(this);
  if (iid == IID_IObjectWithSite) return static_cast<IObjectWithSite*>(this);
  return nullptr;
}

std::span<const DispatchMember<CQVCapture>> CQVCapture::DispatchMembers() {
  using Flag = HRESULT (CQVCapture::*)(int*);
  using ConstFlag = HRESULT (CQVCapture::*)(int*) const;
  // Ids 1 to 8 follow the header's numbering. Each entry gives the id, name, call kind, argument
  // count, adapter and help text; only getFileSize takes arguments. Static storage keeps the
  // returned span valid.
  static constexpr DispatchMember<CQVCapture> kMembers[] = {
      {1, u"getCapFile", DISPATCH_METHOD, 0, giveText<&CQVCapture::getCapFile>, u"method getCapFile"},
      {2, u"getFileSize", DISPATCH_METHOD, 2, fileSize, u"method getFileSize"},
      {3, u"goCapture", DISPATCH_METHOD, 0, giveNumber<Flag, &CQVCapture::goCapture>, u"method goCapture"},
      {4, u"ContentType", DISPATCH_PROPERTYGET, 0, giveText<&CQVCapture::get_ContentType>, u"property ContentType"},
      {5, u"Content", DISPATCH_PROPERTYGET, 0, giveText<&CQVCapture::get_Content>, u"property Content"},
      {6, u"OutputFilePath", DISPATCH_PROPERTYGET, 0, giveText<&CQVCapture::get_OutputFilePath>,
       u"property OutputFilePath"},
      {7, u"getClipboard", DISPATCH_METHOD, 0, giveNumber<Flag, &CQVCapture::getClipboard>, u"method getClipboard"},
      {8, u"SupportClipboard", DISPATCH_PROPERTYGET, 0, giveNumber<ConstFlag, &CQVCapture::get_SupportClipboard>,
       u"check support clipboard"},
  };
  return kMembers;
}

const ComInterfaceInfo& CQVCapture::InterfaceInfo() {
  static const ComInterfaceInfo info{IID_IQVCapture, u"IQVCapture", u"IQVCapture Interface"};
  return info;
}

ComServer& CQVCapture::Module() {
  // Built once on the first call and shared afterwards; its registry place puts the class keys
  // under HKEY_LOCAL_MACHINE\Software\Classes.
  static ComServer module(
      ComTypeLibInfo{LIBID_SNAPDECKLib, u"SNAPDECKLib", u"snapdeck 1.0 Type Library", {InterfaceInfo()}},
      {ComClassInfo{CLSID_QVCapture, u"snapdeck.QVCapture.1", u"snapdeck.QVCapture", u"QVCapture Class",
                    &ComObject<CQVCapture>::Create}},
      reinterpret_cast<const void*>(&CQVCapture::Module), ComRegistryPlace{HKEY_LOCAL_MACHINE, u"Software\\Classes\\"});
  return module;
}

HRESULT CreateQVCapture(IUnknown* outer, const IID& iid, void** object) {
  return ComObject<CQVCapture>::Create(CQVCapture::Module(), outer, iid, object);
}

bool RegisterQVCapture(std::u16string_view modulePath) {
  return SUCCEEDED(CQVCapture::Module().RegisterServerAt(std::u16string(modulePath)));
}

bool UnregisterQVCapture() { return SUCCEEDED(CQVCapture::Module().UnregisterServer()); }

}  // namespace snapdeck
