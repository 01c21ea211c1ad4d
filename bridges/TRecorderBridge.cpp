/*
 * Implements the members both recorder bridges share. Each member first calls bindRecorder, which
 * binds the eight shared exports and the subclass's own through bindOwnExports, then creates the
 * recorder once, and only then calls the module with handle_. Text comes back through zero-filled
 * TextBuffers. ownError_ holds a text made by readInit. getErrorInfo prefers that text, and
 * moduleAnswer clears it whenever a module call fails, so the module's text shows again.
 */
#include "bridges/TRecorderBridge.h"

#include <algorithm>
#include <vector>

#include "helpers/PageOptions.h"

namespace {

constexpr int kTextUnits = 1024;

// A buffer of kTextUnits for the module and one unit more that stays zero,
// so a text that fills the module's part still ends.
template <class Char>
struct TextBuffer {
  // The module is given a length of kTextUnits, and the one extra unit starts as zero.
  std::vector<Char> units = std::vector<Char>(kTextUnits + 1, Char{0});
  Char* data() { return units.data(); }
  std::basic_string<Char> text() const {
    // The text ends at the first zero unit, so a module that fills all 1024 units still gives 1024
    // units.
    return std::basic_string<Char>(units.begin(), std::find(units.begin(), units.end(), Char{0}));
  }
};

}  // namespace

TRecorderBridge::TRecorderBridge(const std::string& pluginPath, const std::string& moduleFileName,
                                 std::weak_ptr<TAddExternUploadItemInterface> uploader)
    : TWinExtPluginBase(pluginPath, moduleFileName, std::move(uploader)) {}

TRecorderBridge::~TRecorderBridge() {
  // This runs in the derived destructor body, before ~TWinExtPluginBase frees the module, so
  // destroyRecorder_ still points into loaded code.
  if (handle_) destroyRecorder_(handle_);
}

bool TRecorderBridge::bindRecorder() {
  if (handle_) return true;
  // The && chain stops at the first missing export. Slots bound before it keep their addresses,
  // but handle_ stays null, so no member calls them.
  const bool bound = bind(createRecorder_, "createRecorder") && bind(destroyRecorder_, "destroyRecorder") &&
                     bind(getRecorderState_, "getRecorderState") && bind(recorderStart_, "recorderStart") &&
                     bind(recorderStop_, "recorderStop") && bind(recorderCloseAll_, "recorderCloseAll") &&
                     bind(recorderGetLastErrorMsg_, "recorderGetLastErrorMsg") &&
                     bind(recorderGetResult_, "recorderGetResult") && bindOwnExports();
  if (!bound) return false;
  // A null recorder leaves handle_ null, so the next member call binds and creates again.
  handle_ = createRecorder_();
  return handle_ != nullptr;
}

std::int32_t TRecorderBridge::getState() { return bindRecorder() ? getRecorderState_(handle_) : 0; }

std::u16string TRecorderBridge::getErrorInfo() {
  if (!ownError_.empty()) return ownError_;
  TextBuffer<char> buffer;
  if (!bindRecorder() || !recorderGetLastErrorMsg_(handle_, buffer.data(), kTextUnits)) return u"";
  std::u16string wide;
  // Each byte becomes one UTF-16 unit of the same value. For example, 0xE9 gives U+00E9. The cast
  // through unsigned char keeps bytes above 0x7F from turning negative.
  for (const char c : buffer.text()) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  return wide;
}

std::u16string TRecorderBridge::getFilename() {
  TextBuffer<char16_t> buffer;
  if (!bindRecorder() || !moduleAnswer(recorderGetResult_(handle_, buffer.data(), kTextUnits))) return u"";
  return buffer.text();
}

bool TRecorderBridge::start() { return bindRecorder() && moduleAnswer(recorderStart_(handle_)); }

bool TRecorderBridge::stop() { return bindRecorder() && moduleAnswer(recorderStop_(handle_)); }

bool TRecorderBridge::closeAll() { return bindRecorder() && moduleAnswer(recorderCloseAll_(handle_)); }

bool TRecorderBridge::moduleAnswer(bool succeeded) {
  // A failed module call has set the module's own text, so the bridge's text gives way to it.
  if (!succeeded) ownError_.clear();
  return succeeded;
}

FB::VariantList TRecorderBridge::upload() {
  if (!bindRecorder()) return {};
  // An empty name from getFilename makes uploadProducedFile return an empty list.
  return uploadProducedFile(getFilename());
}

std::u16string TRecorderBridge::description(DescriptionFn* const& fn, std::int32_t index) {
  TextBuffer<char16_t> buffer;
  if (!bindRecorder() || !moduleAnswer(fn(handle_, index, buffer.data(), kTextUnits))) return u"";
  return buffer.text();
}

bool TRecorderBridge::readInit(const std::optional<FB::JSObjectPtr>& options, InitKeys& keys, const char* bridge) {
  // Keys are read only from an object with at least one property. Otherwise each key keeps the
  // caller's start value.
  if (options && *options && !(*options)->getMemberNames().empty()) {
    pageoptions::KeyReaders readers;
    for (auto& [name, key] : keys) readers.emplace(name, pageoptions::into(key.value));
    pageoptions::readOptions(*options, readers);
  }
  // A required key still at -1 counts as missing. The first one in the map's order, which is by
  // name, is the one reported.
  const auto missing =
      std::find_if(keys.begin(), keys.end(), [](const auto& k) { return k.second.required && k.second.value == -1; });
  if (missing == keys.end()) return true;
  const std::string text = std::string(bridge) + "::init Missing Option " + missing->first;
  // The ASCII text is widened unit by unit into ownError_.
  ownError_.assign(text.begin(), text.end());
  return false;
}
