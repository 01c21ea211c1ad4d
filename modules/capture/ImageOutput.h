#pragma once
// Image files of the module.

#include <string>

#include "platform/gui/GdiPlus.h"
#include "platform/gui/GdiTypes.h"

namespace snapdeck {

// A new file in the temporary folder named by the temporary-name call for
// "QVCapture" plus the encoder's extension, written with the encoder.
bool WriteImageFile(win::HBITMAP bitmap, const Gdiplus::ImageCodecInfo& encoder, std::string* path);

bool ImportClipboardImage(std::string& path, std::string& mimeType);
void FormatByteSize(std::uint32_t size, std::string& text);
int GetAllowedFileSize(const std::string& name, bool base64);

}  // namespace snapdeck
