#pragma once
// The state every member of the page's mail object works on (error state,
// callbacks, files written into the temporary folder) and the operations
// shared by its reading, saving and composing members.
//
// The read-mail and send-mail callbacks are synchronous page calls that may
// re-enter the mail object; callers therefore never hold a reference into
// the message across ApplyReadCallback or ApplySendCallback.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mime/CMimeBody.h"
#include "platform/fb/JSObject.h"

// A file announced for composing, before the user agreed to attach it.
struct TPendingAttachment {
  std::u16string path;
  std::string charset;
};

class CMimeParse {
 public:
  CMimeParse() = default;
  // Deletes the files written into the temporary folder, then the folders
  // and placeholders made for them.  Failures are ignored: each entry is
  // tried in turn.
  ~CMimeParse();
  CMimeParse(const CMimeParse&) = delete;
  CMimeParse& operator=(const CMimeParse&) = delete;

  // Error state.  The reading and composing members report -1; the saving
  // members the system's error number, never 0 (see failFromSystem).
  std::int32_t errorNumber() const { return errorNumber_; }
  const std::string& errorText() const { return errorText_; }
  void clearError();
  void setError(std::int32_t number, std::string text);
  // Sets the last system error as the number; a failing step that left no
  // error number (0) reports EIO instead, so the page always sees a failure.
  void failFromSystem(std::string text);

  void setReadMailCallback(FB::JSObjectPtr callback) { readMailCallback_ = std::move(callback); }
  void setSendMailCallback(FB::JSObjectPtr callback) { sendMailCallback_ = std::move(callback); }
  bool hasReadMailCallback() const { return readMailCallback_ != nullptr; }
  bool hasSendMailCallback() const { return sendMailCallback_ != nullptr; }

  // Replaces data by what the read-mail callback returns for it; without a
  // callback the data stays.  The callback's value must be text, a number
  // or a boolean; anything else ends the member with the framework's
  // "bad cast" script error.
  void ApplyReadCallback(std::string& data) const;
  // The callback's text for one argument of any form.
  std::string ApplyReadCallback(const FB::variant& argument) const;
  // The send-mail callback's text for one attachment's Base64; the caller
  // has checked hasSendMailCallback().
  std::string ApplySendCallback(const std::string& base64) const;

  // Writes data into a new file or replaces the one at path.  An empty data
  // still creates (or empties) the file, so the path returned to the page
  // always names what was saved.  A file that could not be written whole is
  // deleted.  With exclusive set, the name must not exist yet and is never
  // followed through a link (files in the shared temporary folder).
  // False after a failure, with the error state set.
  bool SaveAsBodyPart(std::u16string_view path, std::string_view data, bool exclusive);

  // A part's decoded content as the savers and readers hand it on: through
  // the read-mail callback and then Base64-decoded when a callback is set,
  // unchanged otherwise (the content is not Base64 then).  The callback is
  // handed text parts (a charset given, "" for none) as text converted from
  // that charset to UTF-8, and any other data as a binary string, one unit
  // per byte, so that no byte is lost on the way to the page.
  std::string ThroughReadCallback(std::string content,
                                  const std::optional<std::string>& textCharset = std::nullopt) const;

  // Saves content into the temporary folder under a part's name (reduced
  // to a plain file name, in a new private folder) or, without a usable
  // name, as a new temporary name + ".htm".  The path, recorded for
  // deletion, or "" with the error state set.
  std::u16string SaveToTemp(std::string_view partName, std::string_view content);
  // A new temporary name + suffix, created exclusively and recorded for
  // deletion; "" with the error state set when none can be made.
  std::u16string NewTempFileName(std::u16string_view suffix);

  // An attachment file's bytes, read in blocks.  nullopt with the error
  // state set (the system's error number) when it cannot be opened or read,
  // or when it is larger than the message model's signed 32-bit lengths
  // can carry (EFBIG): refusing beats a silently cut attachment.
  std::optional<std::string> ReadAttachmentFile(std::u16string_view path);

  // Files written into the temporary folder, deleted at the end in order.
  void recordTempFile(std::u16string path) { tempFiles_.push_back(std::move(path)); }
  // Folders and placeholder names made for those files, removed after them.
  void recordTempEntry(std::u16string path) { tempEntries_.push_back(std::move(path)); }
  const std::vector<std::u16string>& tempFiles() const { return tempFiles_; }

  std::vector<TPendingAttachment>& pendingAttachments() { return pendingAttachments_; }

  // The message every member works on.  Members that may change it reach
  // it here, which forgets the leaf parts found before; readers use view().
  CMimeMessage& message() {
    leaves_.reset();
    return message_;
  }
  const CMimeMessage& view() const { return message_; }

  // The leaf part with that number (a negative number: the first), or null;
  // and their number.  The leaf parts are found in one walk and kept until
  // the message may change, so reading every leaf by number walks the
  // message once, not once per leaf.
  const CMimeBody* leafAt(std::int32_t index);
  std::int32_t leafCount();

  // Composing steps on the message; failures set -1 and a text.
  // Wraps the message as the first child of a new "multipart/mixed" that
  // keeps the envelope fields.  On failure the message is as it was.
  bool MakeMixed();
  // Moves every envelope field (any but the content fields) out, in order.
  std::vector<CMimeHeaderField> DetachEnvelopeFields();
  void RestoreEnvelopeFields(std::vector<CMimeHeaderField> fields);
  // Appends a Base64 attachment child with a name in Content-Type and
  // Content-Disposition, labelled with charset ("" for none).
  bool AddAttachmentPart(std::string_view data, const std::string& contentType, const std::string& name,
                         const std::string& charset);
  // Content of at most the library's signed 32-bit length; -1 and a text
  // otherwise, instead of a cut content.
  bool SetContentChecked(CMimeBody& part, std::string_view bytes);
  // Makes the message a multipart of `type`, with a boundary of its own.
  // The message's own content and its transfer encoding go: a multipart
  // carries no encoding, and its own content would be a preamble that
  // no reader shows.  Children and other fields stay.
  void MakeMultipart(const std::string& type, const char* preferredBoundary = nullptr);
  // Gives the message a boundary that no part inside it uses and that
  // neither begins nor is begun by one of theirs (a delimiter line of one
  // would read as the other's): `preferred` when it is free, else a
  // generated one.
  void SetOwnBoundary(const char* preferred = nullptr);

 private:
  static std::string callbackText(const FB::variant& value);

  std::int32_t errorNumber_ = 0;
  std::string errorText_;
  FB::JSObjectPtr readMailCallback_;
  FB::JSObjectPtr sendMailCallback_;
  std::vector<std::u16string> tempFiles_;
  std::vector<std::u16string> tempEntries_;
  std::vector<TPendingAttachment> pendingAttachments_;
  CMimeMessage message_;
  std::optional<std::vector<CMimeBody*>> leaves_;  // of message_ as it stands
};
