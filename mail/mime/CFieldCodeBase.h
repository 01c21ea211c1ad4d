#pragma once

// Header field coders: how a field value is split into words on store, which
// words become encoded words, and where line breaks go.
//
// With a charset, every word that holds bytes of 128 or more becomes encoded
// words of that charset (B or Q, whichever is shorter for the word); other
// words are written unchanged.  A word ends at a blank or a special, but a
// quoted string, a comment or an angle-bracket address is one word whatever
// it holds.  Address and parameter coders break the line (CRLF and a tab)
// after each of their delimiters.  Without a charset the value is written
// byte for byte.
//
// Whatever the charset, a control byte other than a tab or a fold (CRLF
// followed by a blank) is never written raw: its word is always encoded
// (labelled "UTF-8" when the field has no charset), so a value that came
// from decoded mail cannot inject header lines when it is stored again, and
// the shift sequences of a charset such as ISO-2022-JP keep their label.
// A backslash quotes the byte after it only as far as where words end: the
// quoted byte is tested like any other.  The bytes between a shift into a
// double-byte set and the shift back belong to one word, as 8-bit bytes
// do, and so do the bytes of a double-byte character whose second byte
// looks like a special ("@", "\", "[", "]" in Big5 and Shift_JIS): words
// end only between characters of the field's charset.
//
// In address lists a display name that needs encoding becomes encoded
// words as a whole, its quoted strings unquoted: an encoded word is never
// written inside a quoted string there, where readers do not decode it.
// (Parameter values keep their quotes around the words, as mail programs
// read file names.)
//
// Lines that hold encoded words end by column 78: the first word of a run
// takes what is left of its line (from `startColumn` on) and the others a
// line each; in an address list a blank after encoded words becomes a fold
// when what follows it would pass that column.
//
// Decoding turns the encoded words of a value back into bytes and records
// the charset of the first one (see CMimeEncodedWord for values whose words
// name different charsets).  The Decode room is GetDecodedLength, three
// bytes per input byte.
//
// Field names are compared without ASCII letter case.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mail/mime/CMimeCodeBase.h"

class CFieldCodeBase : public CMimeCodeBase {
 public:
  using Factory = std::unique_ptr<CFieldCodeBase> (*)();

  std::int32_t GetEncodedLength() const override;
  std::int32_t GetDecodedLength() const override;  // the input length
  std::int32_t Encode(char* out, std::int32_t room) override;
  std::int32_t Decode(char* out, std::int32_t room) override;

  // Whether a CRLF and a tab follow this byte on store.
  virtual bool IsDelimiter(unsigned char c) const;
  // The quote state a value starts in: 0 splits into words; a byte that no
  // ASCII byte equals (255) keeps the whole value as one word.
  virtual unsigned char GetInitialQuote() const;
  // Whether quoted strings of the value (display names, parameter values)
  // must stay whole when encoded words inside them are decoded: their
  // quotes and backslashes are then escaped.
  virtual bool KeepsQuotedStrings() const;
  // Whether the value is a list of addresses with display names (above).
  virtual bool HoldsAddresses() const;

  // Registry of field names; RegisterCoder removes every entry of the name,
  // then adds (name, factory) unless the factory is null.
  static void RegisterCoder(std::string_view name, Factory factory);
  // A new coder for the field `name`: the registered one, else a plain
  // CFieldCodeBase.  Never null.
  static std::unique_ptr<CFieldCodeBase> CreateCoder(std::string_view name);

  std::string charset;  // empty: store the value unchanged
  // The column the value starts at: "Subject: " puts it at 9.
  std::int32_t startColumn = 0;

 private:
  // The stored form of the value, made once for the input it was asked for.
  const std::string& Stored() const;
  std::string EncodeValue() const;
  bool StoredAsItIs() const;

  struct Made {
    const char* input = nullptr;
    std::int32_t inputLength = -1;
    std::string charset;
    std::int32_t startColumn = 0;
    std::string text;
  };
  mutable Made made_;
};

// Unstructured text (Subject, Comments, Content-Description): one word.
class CFieldCodeText : public CFieldCodeBase {
 public:
  unsigned char GetInitialQuote() const override { return 255; }
};

// Address lists: a line break after "," and ":".
class CFieldCodeAddress : public CFieldCodeBase {
 public:
  bool IsDelimiter(unsigned char c) const override { return c == ',' || c == ':'; }
  bool KeepsQuotedStrings() const override { return true; }
  bool HoldsAddresses() const override { return true; }
};

// Values with parameters (Content-Type, Content-Disposition): a line break
// after ";".
class CFieldCodeParameter : public CFieldCodeBase {
 public:
  bool IsDelimiter(unsigned char c) const override { return c == ';'; }
  bool KeepsQuotedStrings() const override { return true; }
};
