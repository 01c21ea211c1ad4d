/*
 * Works on the MIME message held in message_. It saves parts to temporary files, reads attachment
 * files and passes content through page-supplied read and send callbacks. It also turns the
 * message into a multipart with attachment children. Failures are recorded in errorNumber_ and
 * errorText_ rather than thrown, mostly from the system's last error. Temporary names are recorded
 * as they are made, and the destructor removes them. leaves_ caches the flat list of leaf parts;
 * DetachEnvelopeFields, RestoreEnvelopeFields and AddAttachmentPart reset it, and leafAt rebuilds
 * it.
 */
#include "mail/CMimeParse.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "mail/EncodeCodecs.h"
#include "mail/MessageView.h"
#include "mail/SaveNames.h"
#include "mail/mime/CMimeCodeBase.h"
#include "mail/mime/MimeCharset.h"
#include "platform/fb/JSAPI.h"
#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "helpers/LocalNames.h"
#include "platform/win/TempNames.h"

namespace {

constexpr char kWriteError[] = "CMimeParse::SaveAsBodyPart WriteFile error";
constexpr char kTempNameError[] = "CMimeParse::SaveBodyPart GetTempFileName Error";
constexpr char16_t kTempPrefix[] = u"Mime";
constexpr char kStoreBodyError[] = "get mail body fail";
constexpr char kTooLongContent[] = "Content is too large!";
constexpr const char* kContentFields[] = {"Content-Type", "Content-Transfer-Encoding", "Content-ID",
                                          "Content-Description", "Content-Disposition"};
constexpr char kReadError[] = "Fail to read attachment file!";
constexpr char kTooLargeError[] = "Attachment file is too large!";
// The cap matches the INT32_MAX length that SetContentChecked accepts.
constexpr std::uint64_t kLargestAttachment = INT32_MAX;
// Bounded writes keep one system call from being asked for gigabytes.
constexpr std::size_t kWriteBlock = 1 << 20;

// Removes an empty folder (a trailing separator allowed) or a file.
void removeEntry(const std::u16string& path) {
  const std::u16string longPath = toLongPath(path);
  // Removing a folder is tried first; if that fails, as it does for a file, the path is removed as
  // a file.
  if (!win::removeDirectory(longPath)) win::removeFile(longPath);
}

bool writeAll(win::File& file, std::string_view data) {
  while (!data.empty()) {
    const std::size_t count = std::min(data.size(), kWriteBlock);
    const auto written = file.write(data.data(), count);
    // A failed write or one that wrote nothing returns false, so the loop cannot spin; a short
    // write resumes where it stopped.
    if (!written || *written == 0) return false;
    data.remove_prefix(*written);
  }
  return true;
}

}  // namespace

CMimeParse::~CMimeParse() {
  // Files go before folders, so the folders are empty by the time removeEntry reaches them.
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
  // A last error of 0 left no system code, so EIO is recorded and the error number stays nonzero
  // for a failure.
  setError(code == 0 ? EIO : static_cast<std::int32_t>(code), std::move(text));
}

std::string CMimeParse::callbackText(const FB::variant& value) {
  using Kind = FB::variant::Kind;
  // Only booleans, numbers and strings become text; any other kind, or a failed conversion, raises
  // the script error "bad cast".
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
  data = ApplyReadCallback(FB::variant(data));
}

std::string CMimeParse::ApplyReadCallback(const FB::variant& argument) const {
  // Held by value: the page may replace the callback while it runs.
  const FB::JSObjectPtr callback = readMailCallback_;
  // Without a callback, the argument is only converted to text.
  if (!callback) return argument.convert_cast<std::string>();
  return callbackText(callback->invoke("", FB::VariantList{argument}));
}

std::string CMimeParse::ApplySendCallback(const std::string& base64) const {
  const FB::JSObjectPtr callback = sendMailCallback_;
  // Without a callback the Base64 passes unchanged; otherwise the callback's text result replaces
  // it.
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
    // The file is closed first so it can be removed.
    win::removeFile(longPath);  // a partial file would pass for the part
    return false;
  }
  return true;
}

std::string CMimeParse::ThroughReadCallback(std::string content,
                                            const std::optional<std::string>& textCharset) const {
  if (!readMailCallback_) return content;
  // With a charset, the callback gets the content as UTF-8 text; without one, it gets a binary
  // string of the bytes. Either way its answer is read as Base64 and decoded.
  const FB::variant argument = textCharset ? FB::variant(mime::toUtf8(content, *textCharset))
                                           : FB::variant(encode::bytesToBinaryString(content));
  return encode::decodeBase64(ApplyReadCallback(argument));
}

std::u16string CMimeParse::NewTempFileName(std::u16string_view suffix) {
  const std::u16string stem = win::makeTempPath(kTempPrefix, false);
  if (stem.empty()) {
    failFromSystem(kTempNameError);
    return u"";
  }
  // The empty placeholder keeps the stem ours until the object goes, so the
  // suffixed name cannot be handed to anyone else meanwhile.
  recordTempEntry(stem);
  // Only the stem is recorded here; SaveToTemp records the suffixed file once it is written.
  return stem + std::u16string(suffix);
}

std::u16string CMimeParse::SaveToTemp(std::string_view partName, std::string_view content) {
  const std::u16string name = reduceSaveName(partName);
  std::u16string path;
  // A part name that reduces to nothing is saved as a fresh .htm file. Otherwise the name is kept
  // inside a new temp folder of its own, so parts with the same name do not collide.
  if (name.empty()) {
    path = NewTempFileName(u".htm");
  } else {
    const std::u16string folder = win::makeTempPath(kTempPrefix, true);
    if (folder.empty()) {
      failFromSystem(kTempNameError);
      return u"";
    }
    recordTempEntry(folder);
    path = folder + name;
  }
  // SaveAsBodyPart or NewTempFileName has already set the error. The recorded folder or stem
  // remains for the destructor.
  if (path.empty() || !SaveAsBodyPart(path, content, true)) return u"";
  recordTempFile(path);
  return path;
}

std::optional<std::string> CMimeParse::ReadAttachmentFile(std::u16string_view path) {
  win::File file = win::File::open(toLongPath(path), win::File::Access::Read);
  if (!file.isOpen()) {
    failFromSystem(kReadError);
    return std::nullopt;
  }
  // A size that cannot be read counts as 0, so the result is empty.
  const std::uint64_t size = file.size().value_or(0);
  if (size > kLargestAttachment) {
    // Past the cap the error is EFBIG, not a system code.
    setError(EFBIG, kTooLargeError);
    return std::nullopt;
  }
  std::string bytes(size, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto got = file.read(bytes.data() + done, std::min(bytes.size() - done, kWriteBlock));
    if (!got) {
      failFromSystem(kReadError);
      return std::nullopt;
    }
    // A zero-byte read means the end; a file that grew after its size was taken is read only up to
    // the old size.
    if (*got == 0) break;
    done += *got;
  }
  // A file that shrank while read gives what it still held.
  bytes.resize(done);
  return bytes;
}

const CMimeBody* CMimeParse::leafAt(std::int32_t index) {
  if (!leaves_) {
    leaves_.emplace();
    collectLeafParts(&message_, *leaves_);
  }
  const auto count = static_cast<std::int64_t>(leaves_->size());
  // A negative index reads as the first leaf, so -3 with five leaves gives leaf 0, while 5 gives
  // null.
  if (count == 0 || index >= count) return nullptr;
  return (*leaves_)[static_cast<std::size_t>(std::max(index, 0))];
}

std::int32_t CMimeParse::leafCount() {
  // leafAt(0) builds the cache, and it returns null only when there are no leaves.
  return leafAt(0) ? static_cast<std::int32_t>(leaves_->size()) : 0;
}

bool CMimeParse::SetContentChecked(CMimeBody& part, std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    setError(-1, kTooLongContent);
    return false;
  }
  // SetContent reads a length of 0 as "up to the first NUL".
  const char* data = bytes.empty() ? "" : bytes.data();
  // A negative return from SetContent is reported as the same too-long error.
  if (part.SetContent(data, static_cast<std::int32_t>(bytes.size())) < 0) {
    setError(-1, kTooLongContent);
    return false;
  }
  return true;
}

std::vector<CMimeHeaderField> CMimeParse::DetachEnvelopeFields() {
  leaves_.reset();
  const auto isContentField = [](const CMimeHeaderField& field) {
    return std::any_of(std::begin(kContentFields), std::end(kContentFields),
                       [&](const char* name) { return mime::equalsNoCase(field.name, name); });
  };
  std::vector<CMimeHeaderField> envelope;
  std::vector<CMimeHeaderField> content;
  // Fields are sorted by case-insensitive name. The five content fields stay on message_, the rest
  // are returned, and order is kept within each list.
  for (auto& field : message_.fields) (isContentField(field) ? content : envelope).push_back(std::move(field));
  message_.fields = std::move(content);
  return envelope;
}

void CMimeParse::RestoreEnvelopeFields(std::vector<CMimeHeaderField> fields) {
  leaves_.reset();
  for (auto& field : fields) message_.AddField(std::move(field));
}

namespace {

// The boundaries of the multipart parts inside `message`, itself left out.
std::vector<std::string> innerBoundaries(const CMimeBody& message) {
  std::vector<std::string> out;
  forEachPart(&message, [&](const CMimeBody* part) {
    // Each multipart part below the top one supplies its boundary.
    if (part != &message && part->IsMultipart()) out.push_back(part->GetBoundary());
    return true;
  });
  return out;
}

bool clashes(const std::string& boundary, const std::vector<std::string>& used) {
  // An empty boundary always clashes. So does one that is a prefix of a used boundary or has one
  // as its prefix, because a line starting with the longer would also start with the shorter.
  return boundary.empty() || std::any_of(used.begin(), used.end(), [&](const std::string& other) {
           return other.starts_with(boundary) || boundary.starts_with(other);
         });
}

}  // namespace

void CMimeParse::SetOwnBoundary(const char* preferred) {
  const std::vector<std::string> used = innerBoundaries(message_);
  message_.SetBoundary(preferred);
  // Generated boundaries made within one second differ only in a counter
  // that runs to 9; past that a number makes them differ.
  for (int attempt = 1; clashes(message_.GetBoundary(), used); ++attempt) {
    // The first nine retries generate a fresh boundary. From the tenth on, "_" and the attempt
    // number are appended to the current one, so "X" becomes "X_10", then "X_10_11".
    if (attempt < 10) {
      message_.SetBoundary();
    } else {
      const std::string numbered = message_.GetBoundary() + "_" + std::to_string(attempt);
      message_.SetBoundary(numbered.c_str());
    }
  }
}

void CMimeParse::MakeMultipart(const std::string& type, const char* preferredBoundary) {
  // Any transfer encoding is dropped with the old content before the multipart type is set.
  std::erase_if(message_.fields, [](const CMimeHeaderField& field) {
    return mime::equalsNoCase(field.name, "Content-Transfer-Encoding");
  });
  message_.SetContent(nullptr, 0);
  message_.SetFieldValue("Content-Type", type);
  SetOwnBoundary(preferredBoundary);
}

bool CMimeParse::MakeMixed() {
  // Envelope fields are taken off first, so the stored copy holds only the content fields and the
  // body, which become the first child.
  auto envelope = DetachEnvelopeFields();
  const auto stored = mailview::storeWhole(message_);
  if (!stored) {
    setError(-1, kStoreBodyError);
    // On failure the envelope fields go back on; they are appended after the content fields.
    RestoreEnvelopeFields(std::move(envelope));
    return false;
  }
  message_.Clear();
  message_.SetFieldValue("Content-Type", "multipart/mixed");
  message_.SetBoundary();
  RestoreEnvelopeFields(std::move(envelope));
  CMimeBody* child = message_.CreateChild();
  child->Load(stored->data(), static_cast<std::int32_t>(stored->size()));
  // Checks the boundary just generated against the multipart boundaries inside the moved child,
  // and changes it on a clash.
  SetOwnBoundary(message_.GetBoundary().c_str());
  return true;
}

bool CMimeParse::AddAttachmentPart(std::string_view data, const std::string& contentType,
                                   const std::string& name, const std::string& charset) {
  // A new child changes the leaves, so the cache is dropped.
  leaves_.reset();
  CMimeBody* child = message_.CreateChild();
  child->SetFieldValue("Content-Transfer-Encoding", "base64");
  CMimeHeaderField type("Content-Type", contentType, charset);
  type.SetParameter("name", name);
  child->AddField(std::move(type));
  CMimeHeaderField disposition("Content-Disposition", "attachment", charset);
  disposition.SetParameter("filename", name);
  child->AddField(std::move(disposition));
  // If the content is refused, the child is deleted so no empty attachment remains;
  // SetContentChecked has already set the error.
  if (SetContentChecked(*child, data)) return true;
  message_.DeleteChild(child);
  return false;
}
