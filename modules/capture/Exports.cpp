// The module's C interface: each call makes its own request record, so a
// call never sees the path of an earlier one.

#include "modules/capture/CQVCaptureImp.h"

#define SNAPDECK_EXPORT extern "C" __attribute__((visibility("default")))

SNAPDECK_EXPORT int goCapture(char* outPath, int bufSize) {
  snapdeck::CQVCaptureImp request;
  return request.RunCaptureAndCopyPath(0, outPath, bufSize);
}

SNAPDECK_EXPORT int goCapture2(int flags, char* outPath, int bufSize) {
  snapdeck::CQVCaptureImp request;
  return request.RunCaptureAndCopyPath(flags, outPath, bufSize);
}

SNAPDECK_EXPORT int getClipboard(char* outPath, int bufSize) {
  snapdeck::CQVCaptureImp request;
  return request.ImportClipboardAndCopyPath(outPath, bufSize);
}
