/*
 * Connects the page's screen-capture object to the capture module. The two support checks bind the
 * module exports the first time they succeed. capture and clipboard each run one export through
 * keepResult, which stores the returned path in lastPath_, and upload hands that stored path to
 * uploadProducedFile. Both capture and clipboard clear lastPath_ first, so after a failed run
 * upload sees an empty path rather than an older image.
 */
#include "bridges/TSnapdeck.h"

#include <array>
#include <cstring>

#include "platform/base/utf.h"
#include "helpers/PageOptions.h"

namespace {

// Room in bytes that the module is told it may write; keepResult allocates one more.
constexpr int kPathBytes = 260;
// Flag value sent to goCapture2 when the page asks for nodialog; zero flags means plain goCapture
// is used.
constexpr int kNoTipsDialog = 1;

}  // namespace

TSnapdeck::TSnapdeck(const std::string& pluginPath, std::weak_ptr<TAddExternUploadItemInterface> uploader)
    : TWinExtPluginBase(pluginPath, QV_SNAPDECK_FILE, std::move(uploader)) {
  registerProperty("supportCapture", &TSnapdeck::getSupportCapture);
  registerProperty("supportClipboard", &TSnapdeck::getSupportClipboard);
  registerMethod("capture", &TSnapdeck::capture);
  registerMethod("clipboard", &TSnapdeck::clipboard);
  registerMethod("upload", &TSnapdeck::upload);
}

TSnapdeck::~TSnapdeck() = default;

bool TSnapdeck::getSupportCapture() {
  // Once goCapture_ is bound this returns at once; while it is still null, every check tries
  // binding again.
  if (goCapture_) return true;
  goCapture_ = bindFunction<CaptureFn>("goCapture");
  // goCapture2_ is optional and does not affect the answer; if it is null, capture can only run
  // with the dialog.
  goCapture2_ = bindFunction<CaptureWithFlagsFn>("goCapture2");
  return goCapture_ != nullptr;
}

bool TSnapdeck::getSupportClipboard() {
  if (getClipboard_) return true;
  getClipboard_ = bindFunction<CaptureFn>("getClipboard");
  return getClipboard_ != nullptr;
}

std::u16string TSnapdeck::capture(std::optional<FB::JSObjectPtr> options) {
  lastPath_.clear();
  if (!getSupportCapture()) return lastPath_;
  bool noDialog = false;
  // An absent or null options object leaves noDialog false.
  if (options && *options) pageoptions::readOptions(*options, {{"nodialog", pageoptions::into(noDialog)}});
  const int flags = noDialog ? kNoTipsDialog : 0;
  // Flags reach the module only through goCapture2; without that export the call falls back to
  // goCapture.
  if (flags != 0 && goCapture2_)
    return keepResult([this, flags](char* buffer, int size) { return goCapture2_(flags, buffer, size); });
  return keepResult(goCapture_);
}

std::u16string TSnapdeck::clipboard() {
  lastPath_.clear();
  if (!getSupportClipboard()) return lastPath_;
  return keepResult(getClipboard_);
}

FB::VariantList TSnapdeck::upload() { return uploadProducedFile(lastPath_); }

std::u16string TSnapdeck::keepResult(const CallModule& call) {
  // One byte more than the module is told, so the text always ends.
  std::array<char, kPathBytes + 1> buffer{};
  // A zero answer means no file, so the empty lastPath_ cleared by the caller is returned.
  if (call(buffer.data(), kPathBytes) == 0) return lastPath_;
  // strnlen is bounded by the buffer, whose last zeroed byte the module never reaches, so the
  // UTF-8 path converts without overrun.
  lastPath_ = base::utf8ToWide(std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size())));
  return lastPath_;
}
