#include "modules/capture/ImageOutput.h"

#include <utf8.h>

#include "platform/win/Dialogs.h"
#include "platform/win/FilesA.h"

namespace snapdeck {

using namespace win;

bool WriteImageFile(HBITMAP bitmap, const Gdiplus::ImageCodecInfo& encoder, std::string* path) {
  char folder[MAX_PATH + 1] = {};
  char name[MAX_PATH + 1] = {};
  if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "QVCapture", 0, name)) return false;
  std::string extension(encoder.FilenameExtension.begin(), encoder.FilenameExtension.end());
  extension = extension.substr(1, extension.find(';') == std::string::npos ? std::string::npos : extension.find(';') - 1);
  *path = std::string(name) + extension;
  std::u16string wide;
  utf8::unchecked::utf8to16(path->begin(), path->end(), std::back_inserter(wide));
  const Gdiplus::Bitmap image(bitmap, nullptr);
  image.Save(wide.c_str(), &encoder.Clsid, nullptr);
  return true;
}

bool ImportClipboardImage(std::string&, std::string&) { return false; }

void FormatByteSize(std::uint32_t, std::string&) {}

int GetAllowedFileSize(const std::string&, bool) { return 0; }

}  // namespace snapdeck
