#pragma once

// The header of a MIME part: an ordered list of fields, each loaded from and
// stored to its text through the field coder of its name.
//
// Everything is bytes: names, values and charsets are byte strings and the
// library never converts between charsets.  A field's `charset` only labels
// the encoded words its coder writes (on store) or read (on load).  Field
// names are compared without ASCII letter case everywhere.
//
// What a header never does: fold long lines, unfold continuation lines on
// load (a loaded value keeps its inner CRLF and blanks and is stored back
// with them), or pick a default charset.
//
// Lengths are signed 32-bit; failures are results (0 or negative), never
// exceptions, whatever the text holds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mime/LineEnds.h"

class CMimeHeaderField {
 public:
  CMimeHeaderField() = default;
  CMimeHeaderField(std::string fieldName, std::string fieldValue, std::string fieldCharset = {})
      : name(std::move(fieldName)), value(std::move(fieldValue)), charset(std::move(fieldCharset)) {}

  // Reads one field line (with its continuation lines) from `text`, decoding
  // its encoded words.  Gives the bytes consumed, the final CRLF included, or
  // 0 when no complete line ending in CRLF lies within `length` or the line
  // is empty.  Blank-led lines before the field are skipped.
  std::int32_t Load(const char* text, std::int32_t length);
  // The same, with lines ending as `mode` says (mail saved with LF alone).
  std::int32_t Load(const char* text, std::int32_t length, const mime::LineMode& mode);
  // Writes "name: value\r\n" with the value encoded by its field coder.
  // Gives the bytes written; 0 when `room` is below GetLength (nothing is
  // written then), -1 when the encoded size would not fit in 32 bits.
  std::int32_t Store(char* out, std::int32_t room) const;
  // An upper bound of what Store writes: name + encoded value + 4.
  std::int32_t GetLength() const;

  // The value up to its first ";", without the blanks before it.
  std::string GetValueWithoutParameters() const;
  // Finds parameter `param` (any letter case, blanks allowed around "=")
  // after the first ";": its raw value's offset and length inside `value`.
  // A quoted value runs through its closing quote ("\" escaping the byte
  // after it); any other runs to the next ";", without the blanks and a
  // comment before it.  Only the plain form "param=" is found here.
  bool FindParameter(std::string_view param, std::int32_t* offset, std::int32_t* length) const;
  // The parameter's value: a quoted one without its quotes and with its
  // quoted pairs ("\x") read as x; when the plain form is absent, the value
  // of its extended forms (param*=charset''text, param*0...), as bytes.  ""
  // when absent.
  std::string GetParameter(std::string_view param) const;
  // Sets the parameter, always quoted, "\" put before each '"' and "\" of
  // the value: replaced in place when present, otherwise "; param=\"v\"" is
  // appended.
  void SetParameter(std::string_view param, std::string_view v);

  std::string name;     // without the colon
  std::string value;    // decoded: encoded words turned into their bytes
  std::string charset;  // empty: stored byte for byte

 private:
  // The value's text as it was loaded, stored again as it is while value
  // and charset are still what loading made of it: encoding them afresh
  // could write other (equally valid) encoded words, which would break the
  // signature of signed mail and change what the sender wrote.  Kept only
  // when it holds no control byte but tabs and folds.
  const std::string* LoadedText() const;
  std::string loadedText_;
  std::string loadedValue_;
  std::string loadedCharset_;
};

class CMimeHeader {
 public:
  CMimeHeader() = default;
  CMimeHeader(const CMimeHeader&) = default;
  CMimeHeader& operator=(const CMimeHeader&) = default;
  virtual ~CMimeHeader() = default;

  // Removes every field.
  virtual void Clear();
  // An upper bound of what Store writes: the field lengths + 2.
  virtual std::int32_t GetLength() const;
  // Every field in order, then the empty line.  Gives the bytes written; the
  // first field result of 0 or less is returned as it is.
  virtual std::int32_t Store(char* out, std::int32_t room) const;
  // Reads fields up to the empty line; gives the bytes consumed (the empty
  // line included), or 0 when a field line is incomplete (the fields read
  // before it stay).  A header that runs to the end of the text without an
  // empty line consumes the whole text; loading never moves past `length`.
  // Fields are appended to those already held.
  virtual std::int32_t Load(const char* text, std::int32_t length);
  // The same, with lines ending as `mode` says: with `bareLf` an LF alone
  // also ends a field line and the header.
  std::int32_t LoadFields(const char* text, std::int32_t length, const mime::LineMode& mode);

  // Replaces name, value and charset of the first field named like
  // `field.name`, else appends it.
  void SetField(const CMimeHeaderField& field);
  // Appends, even when a field of that name exists.
  void AddField(CMimeHeaderField field);
  // The first field of that name, or null.
  CMimeHeaderField* FindField(std::string_view fieldName);
  const CMimeHeaderField* FindField(std::string_view fieldName) const;
  // SetField with a record of these bytes (an empty charset: none).
  void SetFieldValue(std::string_view fieldName, std::string_view fieldValue, std::string_view charset = {});
  // The parameter of the named field, or "" when either is absent.
  std::string GetFieldParameter(std::string_view fieldName, std::string_view param) const;

  // Raw values of the usual fields, or null when absent.
  const std::string* GetContentType() const { return FieldValue("Content-Type"); }
  const std::string* GetTransferEncoding() const { return FieldValue("Content-Transfer-Encoding"); }
  const std::string* GetFrom() const { return FieldValue("From"); }
  const std::string* GetTo() const { return FieldValue("To"); }
  const std::string* GetCc() const { return FieldValue("CC"); }
  const std::string* GetBcc() const { return FieldValue("BCC"); }
  const std::string* GetSubject() const { return FieldValue("Subject"); }
  const std::string* GetDate() const { return FieldValue("Date"); }

  std::string GetNameParameter() const { return GetFieldParameter("Content-Type", "name"); }
  std::string GetFilenameParameter() const { return GetFieldParameter("Content-Disposition", "filename"); }
  std::string GetBoundary() const { return GetFieldParameter("Content-Type", "boundary"); }
  // The Content-Type value up to its first "/" (the whole value without
  // one); "text" when the field is absent.
  std::string GetMediaType() const;
  // After the first "/" of the value without parameters; the whole of it
  // without a "/", "" when "/" comes first; "plain" when the field is absent.
  std::string GetSubType() const;
  // Whether the Content-Type value begins with "multipart" in any case.
  bool IsMultipart() const;

  // Sets the boundary parameter (a generated one when `boundary` is null)
  // and makes the part multipart: a missing Content-Type becomes
  // "multipart/mixed", and a value not starting with "multipart" is replaced
  // whole, its parameters included.
  void SetBoundary(const char* boundary = nullptr);
  // Writes "Date" for this local date and time, with the zone offset the
  // system gives for it ("Tue, 5 Mar 2024 09:07:03 +0800").  False, and no
  // field written, when the time cannot be represented.
  bool SetDate(int year, int month, int day, int hour, int minute, int second);
  // SetDate with the current local time of the library's clock.
  bool SetDateNow();

  std::vector<CMimeHeaderField> fields;

 private:
  const std::string* FieldValue(std::string_view fieldName) const;
};
