#include "modules/capture/CQVCapture.h"

#include <array>
#include <fstream>

#include <utf8.h>

#include "modules/capture/ImageOutput.h"
#include "platform/win/Registry.h"

namespace snapdeck {
namespace {

using namespace win;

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
  if (path.empty()) return {};
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return {};
  const std::streamoff announced = file.tellg();
  if (announced < 0) return {};
  file.seekg(0);
  std::string out;
  LineEncoder encoder(&out);
  std::array<unsigned char, 3 * 21845> block{};
  std::streamoff total = 0;
  std::size_t carried = 0;  // bytes of a group begun in the previous block
  while (file) {
    file.read(reinterpret_cast<char*>(block.data()) + carried, static_cast<std::streamsize>(block.size() - carried));
    const std::size_t got = static_cast<std::size_t>(file.gcount());
    total += static_cast<std::streamoff>(got);
    const std::size_t have = carried + got;
    const std::size_t whole = have - have % 3;
    for (std::size_t i = 0; i < whole; i += 3) encoder.group(block.data() + i, 3);
    carried = have - whole;
    for (std::size_t i = 0; i < carried; ++i) block[i] = block[whole + i];
    if (got == 0) break;
  }
  if (total != announced) return {};
  // A complete last line keeps its CR LF; a shorter rest gets none.
  if (carried) encoder.group(block.data(), carried);
  return out;
}

HRESULT CQVCapture::getCapFile(std::u16string* strFileName) const {
  if (strFileName) *strFileName = wide(record_.outputPath);
  return S_OK;
}

HRESULT CQVCapture::getFileSize(std::u16string_view strFileName, int boWithBase64, int* nFileSize) const {
  if (nFileSize) *nFileSize = GetAllowedFileSize(narrow(strFileName), boWithBase64 == 1);
  return S_OK;
}

HRESULT CQVCapture::goCapture(int* boCapOK) {
  record_.RunCaptureSession(0);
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

constexpr std::u16string_view kClasses = u"Software\\Classes\\";

}  // namespace

bool RegisterQVCapture(std::u16string_view modulePath) {
  const Registration r;
  const std::u16string classes(kClasses);
  const std::u16string clsid = classes + u"CLSID\\" + r.classId;
  bool ok = Registry::setString(HKEY_LOCAL_MACHINE, classes + r.progId, u"", r.description) &&
            Registry::setString(HKEY_LOCAL_MACHINE, classes + r.progId + u"\\CLSID", u"", r.classId) &&
            Registry::setString(HKEY_LOCAL_MACHINE, classes + r.versionIndependentProgId, u"", r.description) &&
            Registry::setString(HKEY_LOCAL_MACHINE, classes + r.versionIndependentProgId + u"\\CLSID", u"", r.classId) &&
            Registry::setString(HKEY_LOCAL_MACHINE, classes + r.versionIndependentProgId + u"\\CurVer", u"", r.progId) &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid, u"", r.description) &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid + u"\\ProgID", u"", r.progId) &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid + u"\\VersionIndependentProgID", u"", r.versionIndependentProgId) &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid + u"\\Programmable", u"", u"") &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid + u"\\InprocServer32", u"", modulePath) &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid + u"\\InprocServer32", u"ThreadingModel", r.threadingModel) &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid + u"\\TypeLib", u"", r.typeLibId) &&
            Registry::setString(HKEY_LOCAL_MACHINE, classes + u"TypeLib\\" + r.typeLibId + u"\\1.0", u"",
                                r.typeLibDescription);
  return ok;
}

bool UnregisterQVCapture() {
  const Registration r;
  const std::u16string classes(kClasses);
  Registry::deleteTree(HKEY_LOCAL_MACHINE, classes + r.progId);
  Registry::deleteTree(HKEY_LOCAL_MACHINE, classes + r.versionIndependentProgId);
  Registry::deleteTree(HKEY_LOCAL_MACHINE, classes + u"CLSID\\" + r.classId);
  Registry::deleteTree(HKEY_LOCAL_MACHINE, classes + u"TypeLib\\" + r.typeLibId);
  return true;
}

}  // namespace snapdeck
