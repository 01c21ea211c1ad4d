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
// The bytes between a shift into a double-byte set and the shift back
// belong to one word, as 8-bit bytes do.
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

  // Registry of field names; RegisterCoder removes every entry of the name,
  // then adds (name, factory) unless the factory is null.
  static void RegisterCoder(std::string_view name, Factory factory);
  // A new coder for the field `name`: the registered one, else a plain
  // CFieldCodeBase.  Never null.
  static std::unique_ptr<CFieldCodeBase> CreateCoder(std::string_view name);

  std::string charset;  // empty: store the value unchanged

 private:
  template <typename Sink>
  void SplitWords(Sink& sink) const;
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
};

// Values with parameters (Content-Type, Content-Disposition): a line break
// after ";".
class CFieldCodeParameter : public CFieldCodeBase {
 public:
  bool IsDelimiter(unsigned char c) const override { return c == ';'; }
  bool KeepsQuotedStrings() const override { return true; }
};
