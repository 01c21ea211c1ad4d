#pragma once

// A MIME part: its header, its decoded content and its child parts; and the
// message, which is the top-level part.
//
// Load reads a part from its text: the header, then the content decoded by
// its "Content-Transfer-Encoding" (its first word: a trailing blank or a
// comment does not hide it), then, for a multipart part with a boundary,
// each child between the delimiter lines.  A delimiter line is matched
// whole ("--" boundary, "--" boundary "--", blanks at its end allowed), so a
// nested boundary that begins with its parent's splits nothing of the
// parent.  Loading never gives up on malformed mail: a missing delimiter,
// close delimiter or boundary leaves the rest as content or as the last
// child.
//
// An LF alone ends a line wherever it stands, as CR LF does: mail saved by
// Unix programs has LF line ends, and mail mended by one mixes the two.
// Such lines read as their CR LF form: values get CR LF line breaks, and so
// does the content of a part whose header ends in an LF alone, where its
// line ends belong to it (text, a message, a preamble, quoted-printable);
// a part sent 8bit or binary that is not text (an image) keeps its bytes,
// and so does everything inside a multipart/signed part, so that its
// signature can be checked.
//
// Nesting of any depth is read, walked, stored and deleted without
// recursion, so the stack stays bounded whatever the text; and every part
// finds its delimiters in one index of the text, so deep nesting costs no
// second reading of it.
//
// Store writes the part back: header, encoded content (for a multipart part,
// its preamble), then each child between "\r\n--boundary\r\n" lines, the
// close delimiter and the epilogue that followed it.  Callers size the
// buffer with GetLength (an upper bound, not the exact size); a store into
// less room fails instead of truncating.
//
// Lengths are signed 32-bit; sizes that would not fit fail as -1.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mime/CMimeHeader.h"

class CMimeBody : public CMimeHeader {
 public:
  CMimeBody() = default;
  CMimeBody(const CMimeBody&) = delete;
  CMimeBody& operator=(const CMimeBody&) = delete;
  // Deletes the subtree part by part, without recursion.
  ~CMimeBody() override;

  // Deletes every child and the content and removes every field.
  void Clear() override;
  // An upper bound of what Store writes: header + encoded content, and with
  // children each child + boundary + 6, and boundary + 8 for the close and
  // the epilogue after it.
  std::int32_t GetLength() const override;
  // The whole part.  Bytes written; 0 when the header does not fit; -1 for a
  // multipart part with children and no boundary, for too little room, or
  // passed up from a child.
  std::int32_t Store(char* out, std::int32_t room) const override;
  // Reads the part from `text`; gives the bytes consumed (up to the close
  // delimiter's line for a multipart part, whose epilogue is kept apart;
  // else all), 0 when the header is
  // incomplete, -1 when no memory could be had for decoded content (the
  // child of this part that holds the failure is removed; children read
  // before it stay).  Adds to what the part holds: Clear first to reload.
  std::int32_t Load(const char* text, std::int32_t length) override;

  // The encoded content and the children between delimiter lines, without
  // this part's header; bytes written or -1.
  std::int32_t StoreContent(char* out, std::int32_t room) const;

  // Replaces the content with a copy of `length` bytes (0: up to the first
  // NUL).  Gives the length, or -1 (content then empty) when no memory could
  // be had or the length is negative.
  std::int32_t SetContent(const char* bytes, std::int32_t length);
  // The decoded content followed by one NUL, or null when there is none.
  const char* content() const { return content_.get(); }
  std::int32_t contentLength() const { return contentLength_; }
  // The text that followed the close delimiter's line of a loaded multipart
  // part, up to the end of its text (with an LF alone read as CR LF, as its
  // preamble is); Store writes it after the close delimiter.  Kept until
  // Clear.
  const std::string& epilogue() const { return epilogue_; }

  // A new empty part appended to the children.  Every part is a plain
  // CMimeBody whatever its media type, so the type is not looked at.
  CMimeBody* CreateChild(std::string_view mediaType = {});
  // Removes and deletes `child` (nothing when it is not a child of this part).
  void DeleteChild(CMimeBody* child);
  // Deletes every child and its subtree, without recursion.
  void DeleteAllChildren();
  const std::vector<std::unique_ptr<CMimeBody>>& children() const { return children_; }

  // A walk over the children with one shared position: FirstChild restarts
  // it, NextChild gives the next child or null at the end.  Two walks of the
  // same part cannot run interleaved.
  CMimeBody* FirstChild();
  CMimeBody* NextChild();

 private:
  class Loader;

  // Decodes `length` bytes of text as this part's content.  With
  // `lfLines` (the part's lines end in LF alone) CR LF is put before bare
  // LFs first, where line ends belong to the content.
  std::int32_t DecodeContent(const char* text, std::int64_t length, bool lfLines);
  // The header, the encoded content and, with children, the delimiter lines.
  std::int32_t OwnLength() const;
  // Writes this part's encoded content at out[pos..room); gives the new end or -1.
  std::int64_t StoreOwnContent(char* out, std::int64_t pos, std::int64_t room) const;
  // Writes content and the whole subtree at out[pos..room), the part's own
  // store having begun at `partStart`; gives the new end or -1.
  std::int64_t StoreContentAt(char* out, std::int64_t partStart, std::int64_t pos, std::int64_t room) const;

  std::unique_ptr<char[]> content_;
  std::int32_t contentLength_ = 0;
  std::string epilogue_;
  std::vector<std::unique_ptr<CMimeBody>> children_;
  std::size_t childIterator_ = 0;
};

// The top-level part of a message.
class CMimeMessage : public CMimeBody {};

// Calls visit(part) for `part` and the parts inside it, depth first in
// child order (a part before its children), without recursion: nesting of
// any depth is walked on a stack of its own.  The children of a part are
// visited when visit returns true for it.
template <typename Part, typename Visit>
void forEachPart(Part* part, Visit visit) {
  std::vector<Part*> pending;
  if (part) pending.push_back(part);
  while (!pending.empty()) {
    Part* next = pending.back();
    pending.pop_back();
    if (!visit(next)) continue;
    const auto& children = next->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
  }
}

// Appends the leaf parts of `part` to `leaves`, depth first in child order,
// and gives their number: a multipart part contributes its children's
// leaves (none without children), any other part itself.
std::int32_t collectLeafParts(CMimeBody* part, std::vector<CMimeBody*>& leaves);
