#pragma once

// Encoded words ("=?charset?B?...?=" and "=?charset?Q?...?=").
//
// Encoding turns the whole input into a run of encoded words of `charset`,
// each at most 75 characters long and each on a line of its own (the words
// are separated by CRLF and a blank, a fold that readers drop between two
// encoded words), so that no header line grows beyond what mail allows.
// The first word shares its line with what comes before it: it is kept
// within `firstWordRoom` characters when one character fits there.
// The bytes are labelled with the charset, never converted, and a word
// never splits a character of the charset: each word decodes on its own.
// In a charset with shift states (ISO-2022-JP) each word is made to start
// and end in the initial state.  An empty (or unusably long) charset copies
// the input unchanged.
//
// Decoding replaces every well-formed B or Q word (letter in either case)
// by its bytes, drops the blanks and line breaks between two words, copies
// everything else unchanged and records in `charset` the charset of the
// first well-formed word.  A "word" holding a blank or a line break is not
// well formed: it is text that looks like one, and stays as it is.  In Q
// words "_" is a blank, and an "=" without two hex digits stays as it is.
// When the words of one value name different charsets, no one label could
// describe the bytes: the whole value is then given in UTF-8, each word
// converted from its own charset (8-bit text outside the words as UTF-8
// when it is, else as windows-1252), and `charset` is "UTF-8".

#include <cstdint>
#include <string>
#include <string_view>

#include "mail/mime/CMimeCodeBase.h"

class CMimeEncodedWord : public CMimeCodeBase {
 public:
  CMimeEncodedWord() = default;
  CMimeEncodedWord(std::string cs, char letter) : charset(std::move(cs)), encoding(letter) {}

  // The input length when the input or the charset is empty; otherwise the
  // exact length Encode writes with room enough.
  std::int32_t GetEncodedLength() const override;
  // Three bytes per input byte: a value converted to UTF-8 may grow.
  std::int32_t GetDecodedLength() const override;
  std::int32_t Encode(char* out, std::int32_t room) override;
  std::int32_t Decode(char* out, std::int32_t room) override;

  // The two halves of Encode.  Whole words are written while they fit the
  // room; `room` below c + 7 writes nothing.
  std::int32_t EncodeB(char* out, std::int32_t room);
  std::int32_t EncodeQ(char* out, std::int32_t room);
  // What Encode writes with room enough.
  std::string EncodedText() const;

  // The longest encoded word, in characters.
  static constexpr std::int32_t kMaxWordLength = 75;

  std::string charset;
  char encoding = 'B';  // B or Q in either case; anything but B counts as Q
  std::int32_t firstWordRoom = kMaxWordLength;
  // Decoding inside a quoted string of the value: the bytes of a word that
  // stands between double quotes get "\" before each '"' and "\", so the
  // quoted string still ends where it did (parameter values).
  bool escapeInQuotes = false;
  // Decoding an address list: a run of words outside quotes whose text
  // holds a special that would end a display name early (a comma, "<",
  // a quote) is given between double quotes, with its quotes and
  // backslashes escaped, so the value still names the same addresses.
  bool quotePhrases = false;

 private:
  std::string Words(bool base64) const;
  std::int32_t Put(const std::string& words, char* out, std::int32_t room) const;
  std::string DecodeAll(std::string_view text);
};
