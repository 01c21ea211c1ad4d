#pragma once
// The record behind every capture or clipboard request: the capture run
// (prepare dialog, pause, overlay, restoring the caller's windows) and the
// copy of the resulting path into the caller's buffer.  Paths are UTF-8,
// the encoding the plug-in's bridge reads.

#include <string>

#include "modules/capture/CSystemHelper.h"

namespace snapdeck {

class CQVCaptureImp {
 public:
  std::string outputPath;
  std::string contentType;
  CSystemHelper systemHelper;

  void RunCaptureSession(int flags);
  // 0 when there is no path, or when the path and its zero byte do not fit
  // in `size` bytes (the buffer is then untouched); else the bytes copied.
  int CopyCapturePath(char* buffer, int size) const;
  int RunCaptureAndCopyPath(int flags, char* buffer, int size);
  int ImportClipboardAndCopyPath(char* buffer, int size);
};

}  // namespace snapdeck
