#include "mail/CMimeParse.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "mail/EncodeCodecs.h"
#include "mail/SaveNames.h"
#include "platform/fb/JSAPI.h"
#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "plugin/LocalNames.h"

namespace {

constexpr char kWriteError[] = "CMimeParse::SaveAsBodyPart WriteFile error";
constexpr char kTempNameError[] = "CMimeParse::SaveBodyPart GetTempFileName Error";
constexpr char16_t kTempPrefix[] = u"Mime";
// Bounded writes keep one system call from being asked for gigabytes.
constexpr std::size_t kWriteBlock = 1 << 20;

// Removes an empty folder (a trailing separator allowed) or a file.
void removeEntry(const std::u16string& path) {
  const auto native = win::nativePath(toLongPath(path));
  if (!native) return;
  if (::rmdir(native->c_str()) != 0) ::unlink(native->c_str());
}

bool writeAll(win::File& file, std::string_view data) {
  while (!data.empty()) {
    const std::size_t count = std::min(data.size(), kWriteBlock);
    const auto written = file.write(data.data(), count);
    if (!written || *written == 0) return false;
    data.remove_prefix(*written);
  }
  return true;
}

}  // namespace

CMimeParse::~CMimeParse() {
  for (const auto& path : tempFiles_) win::removeFile(toLongPath(path));
  // Folders were recorded before the files inside them; removing them last
  // and in reverse empties nested entries first.
  for (auto it = tempEntries_.rbegin(); it != tempEntries_.rend(); ++it) removeEntry(*it);
}

void CMimeParse::clearError() {
  errorNumber_ = 0;
  errorText_.clear();
}

void CMimeParse::setError(std::int32_t number, std::string text) {
  errorNumber_ = number;
  errorText_ = std::move(text);
}

void CMimeParse::failFromSystem(std::string text) {
  const std::uint32_t code = win::lastError();
  setError(code == 0 ? EIO : static_cast<std::int32_t>(code), std::move(text));
}

std::string CMimeParse::callbackText(const FB::variant& value) {
  using Kind = FB::variant::Kind;
  switch (value.kind()) {
    case Kind::Bool:
    case Kind::Int32:
    case Kind::Int64:
    case Kind::UInt64:
    case Kind::Double:
    case Kind::String:
    case Kind::WString:
      try {
        return value.convert_cast<std::string>();
      } catch (const FB::bad_variant_cast&) {
        throw FB::script_error("bad cast");
      }
    default: throw FB::script_error("bad cast");
  }
}

void CMimeParse::ApplyReadCallback(std::string& data) const {
  if (!readMailCallback_) return;
  // Held by value: the page may replace the callback while it runs.
  const FB::JSObjectPtr callback = readMailCallback_;
  data = callbackText(callback->invoke("", FB::VariantList{FB::variant(data)}));
}

std::string CMimeParse::ApplySendCallback(const std::string& base64) const {
  const FB::JSObjectPtr callback = sendMailCallback_;
  if (!callback) return base64;
  return callbackText(callback->invoke("", FB::VariantList{FB::variant(base64)}));
}

bool CMimeParse::SaveAsBodyPart(std::u16string_view path, std::string_view data, bool exclusive) {
  const std::u16string longPath = toLongPath(path);
  win::File file = win::File::open(longPath, exclusive ? win::File::Access::CreateNew
                                                       : win::File::Access::CreateTruncate);
  if (!file.isOpen()) {
    failFromSystem(kWriteError);
    return false;
  }
  if (!writeAll(file, data)) {
    failFromSystem(kWriteError);
    file.close();
    win::removeFile(longPath);  // a partial file would pass for the part
    return false;
  }
  return true;
}

std::string CMimeParse::ThroughReadCallback(std::string content) const {
  if (!readMailCallback_) return content;
  ApplyReadCallback(content);
  return encode::decodeBase64(content);
}

std::u16string CMimeParse::NewTempFileName(std::u16string_view suffix) {
  const std::u16string stem = makeTempPath(kTempPrefix, false);
  if (stem.empty()) {
    failFromSystem(kTempNameError);
    return u"";
  }
  // The empty placeholder keeps the stem ours until the object goes, so the
  // suffixed name cannot be handed to anyone else meanwhile.
  recordTempEntry(stem);
  return stem + std::u16string(suffix);
}

std::u16string CMimeParse::SaveToTemp(std::string_view partName, std::string_view content) {
  const std::u16string name = reduceSaveName(partName);
  std::u16string path;
  if (name.empty()) {
    path = NewTempFileName(u".htm");
  } else {
    const std::u16string folder = makeTempPath(kTempPrefix, true);
    if (folder.empty()) {
      failFromSystem(kTempNameError);
      return u"";
    }
    recordTempEntry(folder);
    path = folder + name;
  }
  if (path.empty() || !SaveAsBodyPart(path, content, true)) return u"";
  recordTempFile(path);
  return path;
}
