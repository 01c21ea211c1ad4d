#include "mail/mime/CMimeBody.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "mail/mime/CMimeCodeBase.h"

namespace {

std::int64_t search(const char* text, std::int64_t n, std::int64_t from, std::string_view what) {
  if (from < 0) from = 0;
  if (from >= n) return -1;
  const void* at = memmem(text + from, static_cast<std::size_t>(n - from), what.data(), what.size());
  return at ? static_cast<const char*>(at) - text : -1;
}

std::unique_ptr<CMimeCodeBase> codecFor(const CMimeHeader& header) {
  const std::string* encoding = header.GetTransferEncoding();
  return CMimeCodeBase::CreateCodec(encoding ? std::string_view(*encoding) : std::string_view());
}

std::unique_ptr<char[]> allocate(std::int64_t size) {
  try {
    return std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool put(char* out, std::int64_t& pos, std::int64_t room, std::string_view s) {
  if (room - pos < static_cast<std::int64_t>(s.size())) return false;
  std::memcpy(out + pos, s.data(), s.size());
  pos += static_cast<std::int64_t>(s.size());
  return true;
}

}  // namespace

void CMimeBody::Clear() {
  DeleteAllChildren();
  content_.reset();
  contentLength_ = 0;
  CMimeHeader::Clear();
}

std::int32_t CMimeBody::GetLength() const {
  const std::int32_t header = CMimeHeader::GetLength();
  auto codec = codecFor(*this);
  codec->SetInput(content_.get(), contentLength_);
  const std::int32_t encoded = codec->GetEncodedLength();
  if (header < 0 || encoded < 0) return mime::kFailed;
  std::int64_t total = static_cast<std::int64_t>(header) + encoded;
  if (children_.empty()) return mime::toLength(total);
  const auto boundary = static_cast<std::int64_t>(GetBoundary().size());
  for (const auto& child : children_) {
    const std::int32_t length = child->GetLength();
    if (length < 0) return mime::kFailed;
    total += length + boundary + 6;
    if (total > INT32_MAX) return mime::kFailed;
  }
  return mime::toLength(total + boundary + 8);
}

std::int32_t CMimeBody::Store(char* out, std::int32_t room) const {
  const std::int32_t header = CMimeHeader::Store(out, room);
  if (header <= 0) return header;
  const std::int64_t end = StoreContentAt(out, header, room);
  return end < 0 ? mime::kFailed : static_cast<std::int32_t>(end);
}

std::int32_t CMimeBody::StoreContent(char* out, std::int32_t room) const {
  if (!out || room < 0) return mime::kFailed;
  const std::int64_t end = StoreContentAt(out, 0, room);
  return end < 0 ? mime::kFailed : static_cast<std::int32_t>(end);
}

std::int64_t CMimeBody::StoreContentAt(char* out, std::int64_t pos, std::int64_t room) const {
  auto codec = codecFor(*this);
  codec->SetInput(content_.get(), contentLength_);
  const std::int32_t bound = codec->GetEncodedLength();
  if (bound < 0 || room - pos < bound) return mime::kFailed;
  const std::int32_t written = codec->Encode(out + pos, static_cast<std::int32_t>(room - pos));
  if (written < 0) return mime::kFailed;
  pos += written;
  if (children_.empty()) return pos;
  const std::string boundary = GetBoundary();
  if (boundary.empty()) return mime::kFailed;
  const std::string delimiter = "\r\n--" + boundary + "\r\n";
  // The first delimiter's CRLF takes the place of a CRLF that ends the
  // header or the preamble, so storing adds no empty line.
  if (pos >= 2 && out[pos - 2] == '\r' && out[pos - 1] == '\n') pos -= 2;
  for (const auto& child : children_) {
    if (!put(out, pos, room, delimiter)) return mime::kFailed;
    const std::int32_t childWritten = child->Store(out + pos, static_cast<std::int32_t>(room - pos));
    if (childWritten <= 0) return mime::kFailed;
    pos += childWritten;
  }
  if (!put(out, pos, room, "\r\n--" + boundary + "--\r\n")) return mime::kFailed;
  return pos;
}

std::int32_t CMimeBody::Load(const char* text, std::int32_t length) { return LoadAt(text, length, 0); }

std::int32_t CMimeBody::DecodeContent(const char* text, std::int64_t length) {
  auto codec = codecFor(*this);
  codec->SetInput(text, static_cast<std::int32_t>(length));
  codec->isEncoding = false;
  const std::int32_t bound = codec->GetDecodedLength();
  if (bound < 0 || static_cast<std::int64_t>(bound) + 4 > INT32_MAX) return mime::kFailed;
  auto buffer = allocate(static_cast<std::int64_t>(bound) + 4);
  if (!buffer) return mime::kFailed;
  const std::int32_t decoded = codec->Decode(buffer.get(), bound);
  if (decoded < 0) return mime::kFailed;
  buffer[static_cast<std::size_t>(decoded)] = '\0';
  content_ = std::move(buffer);
  contentLength_ = decoded;
  return decoded;
}

std::int32_t CMimeBody::LoadAt(const char* text, std::int32_t length, int depth) {
  const std::int32_t header = CMimeHeader::Load(text, length);
  if (header <= 0) return header;
  content_.reset();
  contentLength_ = 0;
  const std::int64_t n = length;
  const std::int64_t bodyStart = header;
  std::int64_t contentEnd = n;
  std::int64_t delimiterAt = -1;
  const std::string boundary = GetBoundary();
  const std::string delimiter = "\r\n--" + boundary;
  if (depth < kMaxDepth && IsMultipart() && !boundary.empty()) {
    // From two bytes back, so the CRLF that ends the header can serve as the
    // CRLF of a delimiter that follows at once.
    delimiterAt = search(text, n, bodyStart - 2, delimiter);
    if (delimiterAt >= 0) contentEnd = std::max(delimiterAt + 2, bodyStart);
  }
  if (contentEnd > bodyStart && DecodeContent(text + bodyStart, contentEnd - bodyStart) < 0)
    return mime::kFailed;
  if (delimiterAt < 0) return length;
  for (;;) {
    const std::int64_t afterDelimiter = delimiterAt + static_cast<std::int64_t>(delimiter.size());
    const std::int64_t lineEnd = search(text, n, afterDelimiter, "\r\n");
    if (lineEnd < 0) return length;
    if (afterDelimiter + 2 <= n && text[afterDelimiter] == '-' && text[afterDelimiter + 1] == '-')
      return static_cast<std::int32_t>(lineEnd + 2);  // the close delimiter; the epilogue is not read
    const std::int64_t childStart = lineEnd + 2;
    const std::int64_t next = search(text, n, lineEnd, delimiter);
    const std::int64_t childEnd = next < 0 ? n : std::max(next, childStart);
    CMimeBody* child = CreateChild();
    const std::int32_t used =
        child->LoadAt(text + childStart, static_cast<std::int32_t>(childEnd - childStart), depth + 1);
    if (used < 0) {
      DeleteChild(child);
      return used;
    }
    if (next < 0) return length;
    delimiterAt = next;
  }
}

std::int32_t CMimeBody::SetContent(const char* bytes, std::int32_t length) {
  content_.reset();
  contentLength_ = 0;
  if (length < 0) return mime::kFailed;
  if (!bytes) return length == 0 ? 0 : mime::kFailed;
  const std::size_t size = length == 0 ? strnlen(bytes, INT32_MAX) : static_cast<std::size_t>(length);
  if (size >= INT32_MAX) return mime::kFailed;
  auto buffer = allocate(static_cast<std::int64_t>(size) + 1);
  if (!buffer) return mime::kFailed;
  std::memcpy(buffer.get(), bytes, size);
  buffer[size] = '\0';
  content_ = std::move(buffer);
  contentLength_ = static_cast<std::int32_t>(size);
  return contentLength_;
}

CMimeBody* CMimeBody::CreateChild(std::string_view) {
  children_.push_back(std::make_unique<CMimeBody>());
  return children_.back().get();
}

void CMimeBody::DeleteChild(CMimeBody* child) {
  const auto it =
      std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return;
  const auto index = static_cast<std::size_t>(it - children_.begin());
  children_.erase(it);
  if (index < childIterator_) --childIterator_;
}

void CMimeBody::DeleteAllChildren() {
  children_.clear();
  childIterator_ = 0;
}

CMimeBody* CMimeBody::FirstChild() {
  childIterator_ = 0;
  return NextChild();
}

CMimeBody* CMimeBody::NextChild() {
  if (childIterator_ >= children_.size()) return nullptr;
  return children_[childIterator_++].get();
}

std::int32_t collectLeafParts(CMimeBody* part, std::vector<CMimeBody*>& leaves) {
  if (!part) return 0;
  if (!part->IsMultipart()) {
    leaves.push_back(part);
    return 1;
  }
  std::int32_t count = 0;
  for (const auto& child : part->children()) count += collectLeafParts(child.get(), leaves);
  return count;
}
