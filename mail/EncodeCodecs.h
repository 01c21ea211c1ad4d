#pragma once
// The text codecs behind the page's codec object (TEncode).  They are its
// own, not the MIME library's: the page sees their particular rules (the
// quoted-printable literal set and 72-column soft breaks, Base64 lines of
// 76 characters each ended by CRLF, one unsplit encoded word per mailbox or
// subject), so they must not be swapped for the library's coders.
//
// Every function works on whole buffers and raises nothing: malformed input
// ends a decoder, which returns what it decoded before.

#include <cstdint>
#include <string>
#include <string_view>

namespace encode {

// Quoted-printable.  Bytes outside the literal set are written "=XX"; CR
// and LF pass through, so input line breaks stay line breaks; a soft break
// "=\r\n" comes before the byte that finds 72 or more characters on the
// line.  Blanks stay blanks, also at the end of a line.
std::string encodeQP(std::string_view bytes);

// encodeQP for binary data: a CR or LF that is not part of a CR LF pair is
// written "=0D" or "=0A", so that no transport that mends line ends can
// change the bytes.  Lines hold at most 75 characters, as encodeQP's do.
std::string encodeQPBinary(std::string_view bytes);

// Turns "=XX" (hex digits in either case) into its byte and drops soft
// breaks ("=" before CR LF or LF, also with blanks between); any other "="
// stays as it is, with what follows it.  A last "=" of the text is a soft
// break.  The MIME library's reading of quoted-printable, so the page and
// the mail object decode alike.
std::string decodeQP(std::string_view text);

// Base64 with "\r\n" after each line that reaches lineLength characters
// (the last line too when it is full); lineLength 0 never breaks.
std::string encodeBase64Lines(std::string_view bytes, std::size_t lineLength);

// Skips every byte outside the Base64 alphabet and stops at the first "=".
// Two or three characters left over give one or two bytes.
std::string decodeBase64(std::string_view text);

// decodeBase64 block by block, for data too large to decode in one piece:
// the same bytes come out however the text is cut.
class Base64Decoder {
 public:
  // Appends the bytes of every whole group of four characters.
  void decode(std::string_view text, std::string& out);
  // Appends the bytes of a last group of two or three characters.
  void finish(std::string& out);
  // True once an "=" has ended the text; later blocks are ignored.
  bool ended() const { return ended_; }

 private:
  std::uint32_t group_ = 0;
  int count_ = 0;
  bool ended_ = false;
};

// Exactly how many bytes decodeBase64 yields for the text, computed
// without decoding.
std::uint64_t decodeBase64Length(std::string_view text);

// The bytes converted from one charset to another through iconv, with
// "//TRANSLIT//IGNORE" on the target: characters the target lacks are
// transliterated or dropped.  Stateful targets (ISO-2022-JP, UTF-7, HZ) end
// back in their initial state.  A name the converter does not know is tried
// under its usual alias (ks_c_5601-1987 as CP949).  An unknown (or empty)
// charset name gives "".  Input the source rejects loses nothing silently:
// for a UTF-8 target its bytes are kept as they are (the page sees them as
// bytes, PageText.h), for any other target each rejected sequence becomes
// U+FFFD in the target, or what the target writes for it ("?").
std::string encodeCharset(std::string_view bytes, std::string_view fromCharset,
                          std::string_view toCharset);

// Drops blanks, tabs, CR and LF from both ends.
std::string_view trimString(std::string_view text);

// A mailbox ("Name <address>") with its display name as one UTF-8 B word
// in double quotes; a bare address is kept as it is.
std::string encodeMailbox(std::string_view text);

// The whole text as one UTF-8 B word, however long.
std::string encodeSubject(std::string_view text);

// Every "=?charset?Q|B?text?=" word (the letter in either case) decoded and
// converted to UTF-8 on its own, as RFC 2047 reads them: "_" is a blank in
// Q words, and blanks between two adjacent words are dropped; other text
// is kept.  A charset is read under its usual aliases (ks_c_5601-1987,
// x-gbk...); a word whose charset is unknown, or whose bytes are not valid
// in it, is read as UTF-8 when its bytes are, else as windows-1252.  An
// "=?" that starts no well-formed word is plain text; so is a "word" that
// holds a blank or a line break.
std::string decodeEncodedWords(std::string_view text);

// Binary strings: one UTF-16 unit per byte (the high byte of a unit is
// ignored when read).
std::string binaryStringToBytes(std::u16string_view binary);
// Whether every unit is a byte (at most 255).
bool isBinaryString(std::u16string_view binary);
std::u16string bytesToBinaryString(std::string_view bytes);

// Packed byte strings: two bytes per unit, low byte first; an odd count
// leaves a last unit whose high byte is 0.
std::u16string packBinaryString(std::u16string_view binary);
std::u16string unpackToBinaryString(std::u16string_view packed);

}  // namespace encode
