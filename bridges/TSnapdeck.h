#pragma once
// TSnapdeck: the page's screen-capture object.  It drives the capture
// module's exports, keeps the path of the latest image the module wrote,
// gives it to the page and, on request, adds it to the uploads.  The image
// files are never deleted here.

#include <optional>
#include <string>

#include "bridges/TExtPluginBase.h"
#include "platform/fb/JSObject.h"

class TSnapdeck : public TWinExtPluginBase {
 public:
  TSnapdeck(const std::string& pluginPath, std::weak_ptr<TAddExternUploadItemInterface> uploader);
  ~TSnapdeck() override;

  // Page members.  The two checks bind the exports (loading the module when
  // needed); "capture" returns only when the module's capture run has ended.
  bool getSupportCapture();
  bool getSupportClipboard();
  // {"nodialog": true} skips the module's prepare dialog when the module
  // can be told so; otherwise the dialog shows.
  std::u16string capture(std::optional<FB::JSObjectPtr> options);
  std::u16string clipboard();
  FB::VariantList upload();

 private:
  // Each gives 0 when no image file was produced, else writes the image
  // path into the buffer as zero-terminated UTF-8.
  using CaptureFn = int(char* outPath, int bufSize);
  using CaptureWithFlagsFn = int(int flags, char* outPath, int bufSize);
  using CallModule = std::function<int(char*, int)>;

  // Runs one module call into a fresh buffer and keeps its path.
  std::u16string keepResult(const CallModule& call);

  std::u16string lastPath_;
  CaptureFn* goCapture_ = nullptr;
  CaptureWithFlagsFn* goCapture2_ = nullptr;
  CaptureFn* getClipboard_ = nullptr;
};
