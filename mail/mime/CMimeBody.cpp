#include "mail/mime/CMimeBody.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <typeinfo>

#include "mail/mime/CMimeCodeBase.h"
#include "mail/mime/CMimeCodeBase64.h"
#include "mail/mime/CMimeCodeUU.h"
#include "mail/mime/DelimiterIndex.h"
#include "mail/mime/LineEnds.h"
#include "mail/mime/MimeChar.h"
#include "platform/base/AsciiText.h"

namespace {

// The coding a "Content-Transfer-Encoding" value names: its first word, with
// comments and blanks around it left out ("base64 ", "base64 (by X)").
std::string transferEncodingName(std::string_view raw) {
  std::string plain;
  int depth = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (depth > 0 && c == '\\') {
      ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (depth == 0) {
      plain += c;
    }
  }
  const auto blank = [](char c) { return mime::isBlank(static_cast<unsigned char>(c)); };
  const auto first = std::find_if_not(plain.begin(), plain.end(), blank);
  return std::string(first, std::find_if(first, plain.end(), blank));
}

std::unique_ptr<CMimeCodeBase> codecFor(const CMimeHeader& header) {
  const std::string* encoding = header.GetTransferEncoding();
  auto codec = CMimeCodeBase::CreateCodec(encoding ? transferEncodingName(*encoding) : std::string());
  // Uuencoded data names its file on its "begin" line.
  if (auto* uu = dynamic_cast<CMimeCodeUU*>(codec.get())) {
    std::string name = header.GetFilenameParameter();
    uu->fileName = name.empty() ? header.GetNameParameter() : std::move(name);
  }
  return codec;
}

// Whether a part's line ends belong to what it says, so that mail saved with
// LF line ends reads as its CR LF form: text (a part without Content-Type is
// text), the preamble of a multipart, a message, and content in a coding
// made of lines (quoted-printable, uuencode), whose soft breaks and lines
// end in CR LF.  Base64 skips line breaks whatever they are, and any other
// part sent 8bit, binary or uncoded (an image, a program) keeps its bytes.
bool readsAsLines(const CMimeHeader& part, const CMimeCodeBase& codec) {
  if (dynamic_cast<const CMimeCodeBase64*>(&codec)) return false;
  if (typeid(codec) != typeid(CMimeCodeBase)) return true;
  const std::string* type = part.GetContentType();
  return !type || base::startsWithNoCase(*type, "text") || base::startsWithNoCase(*type, "multipart") ||
         base::startsWithNoCase(*type, "message");
}

bool isSignedPart(const CMimeHeader& part) {
  return part.IsMultipart() && mime::equalsNoCase(part.GetSubType(), "signed");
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

CMimeBody::~CMimeBody() { DeleteAllChildren(); }

void CMimeBody::Clear() {
  DeleteAllChildren();
  content_.reset();
  contentLength_ = 0;
  epilogue_.clear();
  CMimeHeader::Clear();
}

std::int32_t CMimeBody::OwnLength() const {
  const std::int32_t header = CMimeHeader::GetLength();
  auto codec = codecFor(*this);
  codec->SetInput(content_.get(), contentLength_);
  const std::int32_t encoded = codec->GetEncodedLength();
  if (header < 0 || encoded < 0) return mime::kFailed;
  std::int64_t total = static_cast<std::int64_t>(header) + encoded;
  if (!children_.empty()) {
    const auto boundary = static_cast<std::int64_t>(GetBoundary().size());
    total += static_cast<std::int64_t>(children_.size()) * (boundary + 6) + boundary + 8 +
             static_cast<std::int64_t>(epilogue_.size());
  }
  return mime::toLength(total);
}

std::int32_t CMimeBody::GetLength() const {
  std::int64_t total = 0;
  std::vector<const CMimeBody*> pending{this};
  while (!pending.empty()) {
    const CMimeBody* part = pending.back();
    pending.pop_back();
    const std::int32_t own = part->OwnLength();
    if (own < 0) return mime::kFailed;
    total += own;
    if (total > INT32_MAX) return mime::kFailed;
    for (const auto& child : part->children_) pending.push_back(child.get());
  }
  return static_cast<std::int32_t>(total);
}

std::int32_t CMimeBody::Store(char* out, std::int32_t room) const {
  const std::int32_t header = CMimeHeader::Store(out, room);
  if (header <= 0) return header;
  const std::int64_t end = StoreContentAt(out, 0, header, room);
  return end < 0 ? mime::kFailed : static_cast<std::int32_t>(end);
}

std::int32_t CMimeBody::StoreContent(char* out, std::int32_t room) const {
  if (!out || room < 0) return mime::kFailed;
  const std::int64_t end = StoreContentAt(out, 0, 0, room);
  return end < 0 ? mime::kFailed : static_cast<std::int32_t>(end);
}

std::int64_t CMimeBody::StoreOwnContent(char* out, std::int64_t pos, std::int64_t room) const {
  auto codec = codecFor(*this);
  codec->SetInput(content_.get(), contentLength_);
  const std::int32_t bound = codec->GetEncodedLength();
  if (bound < 0 || room - pos < bound) return mime::kFailed;
  const std::int32_t written = codec->Encode(out + pos, static_cast<std::int32_t>(room - pos));
  return written < 0 ? mime::kFailed : pos + written;
}

std::int64_t CMimeBody::StoreContentAt(char* out, std::int64_t partStart, std::int64_t pos,
                                       std::int64_t room) const {
  // One entry per multipart part whose children are being written.
  struct Open {
    const CMimeBody* part;
    std::string boundary;
    std::size_t next;  // the child to write next
  };
  std::vector<Open> open;
  // Writes a part's content; a part with children gets an entry.
  const auto begin = [&](const CMimeBody& part, std::int64_t start) {
    pos = part.StoreOwnContent(out, pos, room);
    if (pos < 0 || part.children_.empty()) return pos >= 0;
    std::string boundary = part.GetBoundary();
    if (boundary.empty()) return false;
    // The first delimiter's CRLF takes the place of a CRLF that ends this
    // part's header or preamble, so storing adds no empty line.
    if (pos - start >= 2 && out[pos - 2] == '\r' && out[pos - 1] == '\n') pos -= 2;
    open.push_back({&part, std::move(boundary), 0});
    return true;
  };
  if (!begin(*this, partStart)) return mime::kFailed;
  while (!open.empty()) {
    Open& top = open.back();
    const bool done = top.next == top.part->children_.size();
    const std::string delimiter = "\r\n--" + top.boundary + (done ? "--\r\n" : "\r\n");
    if (!put(out, pos, room, delimiter)) return mime::kFailed;
    if (done) {
      if (!put(out, pos, room, top.part->epilogue_)) return mime::kFailed;
      open.pop_back();
      continue;
    }
    const CMimeBody& child = *top.part->children_[top.next++];
    const std::int64_t childStart = pos;
    const std::int32_t header = child.CMimeHeader::Store(out + pos, static_cast<std::int32_t>(room - pos));
    if (header <= 0) return mime::kFailed;
    pos += header;
    if (!begin(child, childStart)) return mime::kFailed;
  }
  return pos;
}

std::int32_t CMimeBody::DecodeContent(const char* text, std::int64_t length, bool lfLines) {
  auto codec = codecFor(*this);
  std::string crlf;
  if (lfLines && readsAsLines(*this, *codec) &&
      mime::holdsBareLf(std::string_view(text, static_cast<std::size_t>(length)))) {
    crlf = mime::withCrLf(std::string_view(text, static_cast<std::size_t>(length)));
    if (crlf.size() > INT32_MAX) return mime::kFailed;
    text = crlf.data();
    length = static_cast<std::int64_t>(crlf.size());
  }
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

// Reads a message part by part with a stack of the multipart parts whose
// children are being read, in place of recursion: nesting of any depth
// keeps the stack of the thread as it is.
class CMimeBody::Loader {
 public:
  Loader(const char* text, std::int64_t n) : text_(text), n_(n) {}

  std::int32_t Run(CMimeBody& message) {
    std::optional<std::int64_t> done = Begin(message, 0, n_, false);
    for (;;) {
      if (done) {
        // The part that just ended is the message, or the last child of
        // the part on top.
        if (open_.empty()) return static_cast<std::int32_t>(*done);
        Open& parent = open_.back();
        if (*done < 0) {
          parent.part->DeleteChild(parent.part->children_.back().get());
          done = End(*done);
          continue;
        }
        if (!parent.delimiter) {
          done = End(parent.end - parent.start);
          continue;
        }
        done.reset();
      }
      Open& top = open_.back();
      const mime::DelimiterIndex::Line delimiter = *top.delimiter;
      // Without a line break after it the delimiter line ends the text.
      if (delimiter.next < 0) {
        done = End(top.end - top.start);
      } else if (delimiter.close) {
        KeepEpilogue(top, delimiter.next);
        done = End(delimiter.next - top.start);
      } else {
        const std::int64_t childStart = delimiter.next;
        top.delimiter = Index().Find(top.boundary, childStart, top.end);
        const std::int64_t childEnd = top.delimiter ? std::max(top.delimiter->breakAt, childStart) : top.end;
        CMimeBody* child = top.part->CreateChild();
        done = Begin(*child, childStart, childEnd, top.keepBytes);
      }
    }
  }

 private:
  // A multipart part whose children are being read.
  struct Open {
    CMimeBody* part;
    std::int64_t start, end;  // its text
    std::string boundary;
    std::optional<mime::DelimiterIndex::Line> delimiter;  // before the next child; none: no child follows
    bool keepBytes;  // its children keep the bytes they came with
    bool lfLines;    // its preamble and epilogue read as CR LF text
  };

  // Reads a part's header and content from text[start, end).  Gives the
  // part's result when it is read whole, or nothing when its children are
  // to be read next (it is then on top of the stack).
  std::optional<std::int64_t> Begin(CMimeBody& part, std::int64_t start, std::int64_t end, bool keepBytes) {
    // An LF alone ends a line wherever it stands; values get CR LF for it.
    const mime::LineMode mode{true, !keepBytes};
    const std::int32_t header = part.LoadFields(text_ + start, static_cast<std::int32_t>(end - start), mode);
    if (header <= 0) return header;
    part.content_.reset();
    part.contentLength_ = 0;
    const std::int64_t bodyStart = start + header;
    // A part whose own lines (its header, and the delimiter line before
    // it) end in LF alone anywhere came through a Unix program: its text
    // reads as its CR LF form.  One framed in CR LF throughout keeps a
    // stray LF in its content, as every reader does.
    const bool lfLines = (start > 0 && text_[start - 1] == '\n' && (start < 2 || text_[start - 2] != '\r')) ||
                         mime::holdsBareLf(std::string_view(text_ + start, static_cast<std::size_t>(header)));
    std::int64_t contentEnd = end;
    std::optional<mime::DelimiterIndex::Line> first;
    std::string boundary = part.GetBoundary();
    if (part.IsMultipart() && !boundary.empty()) {
      // The CRLF that ends the header serves as the CRLF of a delimiter
      // that follows at once; a preamble keeps the CRLF before the first.
      first = Index().Find(boundary, bodyStart, end);
      if (first) contentEnd = std::max(first->start, bodyStart);
    }
    if (contentEnd > bodyStart &&
        part.DecodeContent(text_ + bodyStart, contentEnd - bodyStart, lfLines && !keepBytes) < 0)
      return mime::kFailed;
    if (!first) return end - start;
    open_.push_back(
        {&part, start, end, std::move(boundary), first, keepBytes || isSignedPart(part), lfLines && !keepBytes});
    return std::nullopt;
  }

  // The text after the close delimiter's line, up to the end of the part.
  void KeepEpilogue(Open& part, std::int64_t from) {
    if (from >= part.end) return;
    const std::string_view text(text_ + from, static_cast<std::size_t>(part.end - from));
    part.part->epilogue_ = part.lfLines && mime::holdsBareLf(text) ? mime::withCrLf(text) : std::string(text);
  }

  std::int64_t End(std::int64_t result) {
    open_.pop_back();
    return result;
  }

  const mime::DelimiterIndex& Index() {
    if (!index_) index_.emplace(text_, static_cast<std::int32_t>(n_));
    return *index_;
  }

  const char* text_;
  std::int64_t n_;
  std::optional<mime::DelimiterIndex> index_;
  std::vector<Open> open_;
};

std::int32_t CMimeBody::Load(const char* text, std::int32_t length) {
  if (!text || length <= 0) return 0;
  return Loader(text, length).Run(*this);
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
  // Each part is deleted once its children have been moved out of it, so
  // no destructor runs another: deep nesting cannot exhaust the stack.
  std::vector<std::unique_ptr<CMimeBody>> pending = std::move(children_);
  children_.clear();
  childIterator_ = 0;
  while (!pending.empty()) {
    std::unique_ptr<CMimeBody> part = std::move(pending.back());
    pending.pop_back();
    for (auto& child : part->children_) pending.push_back(std::move(child));
    part->children_.clear();
  }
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
  std::int32_t count = 0;
  forEachPart(part, [&](CMimeBody* each) {
    if (each->IsMultipart()) return true;
    leaves.push_back(each);
    ++count;
    return false;
  });
  return count;
}
