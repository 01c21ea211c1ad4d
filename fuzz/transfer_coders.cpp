// The text coders: the MIME library's quoted-printable, Base64, encoded-word
// and header-field coders, and the page's own codecs behind TEncode.
//
// Checked: every whole-buffer coder stays inside the room its length
// operation gives, and inside a smaller room when given one (the buffers
// are exactly that long, so a sanitizer sees a byte beyond); encoding and
// decoding round-trip; an incremental coder fed in two pieces gives what it
// gives for the whole; the page's quoted-printable reading is the library's;
// uuencoded text decodes into exactly the room its lines' counts give; the
// page's quoted-printable for binary data writes no lone CR or LF;
// a header value is never stored with a raw control byte outside a fold,
// and a stored field reads back as that one field; text read from a charset
// is valid UTF-8, and what the codec object gives the page is text that
// keeps every byte.

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "mail/EncodeCodecs.h"
#include "mail/PageText.h"
#include "mail/TEncode.h"
#include "mail/mime/CharsetReader.h"
#include "mail/mime/MimeCharset.h"
#include "tests/mail/PageReading.h"
#include "mail/mime/CFieldCodeBase.h"
#include "mail/mime/CMimeHeader.h"
#include "mail/mime/CMimeCodeBase64.h"
#include "mail/mime/CMimeCodeQP.h"
#include "mail/mime/CMimeCodeUU.h"
#include "mail/mime/CMimeEncodedWord.h"

namespace {

constexpr std::string_view kCharsets[] = {"",          "utf-8",     "UTF-8", "gb2312", "big5", "iso-8859-1",
                                          "shift_jis", "euc-kr",    "hz",    "x-unknown"};
constexpr std::string_view kFieldNames[] = {"Subject", "To", "From", "Content-Type", "Content-Disposition",
                                            "X-Other"};

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Runs `coder` over `in` into exactly the room its length gives and gives
// the output; then once more into `smallRoom` bytes (when smaller), which
// it must not overrun either.
std::string runChecked(CMimeCodeBase& coder, std::string_view in, std::int32_t smallRoom) {
  coder.SetInput(in.data(), static_cast<std::int32_t>(in.size()));
  const std::int32_t room = coder.GetLength();
  FUZZ_CHECK(room >= 0);
  const auto out = std::make_unique<char[]>(static_cast<std::size_t>(room));
  const std::int32_t written = coder.Run(out.get(), room);
  FUZZ_CHECK(written >= 0 && written <= room);
  if (smallRoom < room) {
    const auto small = std::make_unique<char[]>(static_cast<std::size_t>(smallRoom));
    const std::int32_t part = coder.Run(small.get(), smallRoom);
    FUZZ_CHECK(part >= 0 && part <= smallRoom);
  }
  return std::string(out.get(), static_cast<std::size_t>(written));
}

std::string qpDecodeInTwo(std::string_view text, std::size_t cut) {
  std::string out(text.size(), '\0');
  mime::QpDecoder decoder;
  const auto room = static_cast<std::int64_t>(out.size());
  std::int64_t o = decoder.Step(bytesOf(text), static_cast<std::int64_t>(cut), out.data(), room);
  o += decoder.Step(bytesOf(text) + cut, static_cast<std::int64_t>(text.size() - cut), out.data() + o, room - o);
  o += decoder.Finish(out.data() + o, room - o);
  out.resize(static_cast<std::size_t>(o));
  return out;
}

void quotedPrintable(std::string_view payload, std::size_t cut, std::int32_t smallRoom) {
  CMimeCodeQP decoder;
  decoder.isEncoding = false;
  const std::string decoded = runChecked(decoder, payload, smallRoom);
  FUZZ_CHECK(decoded == qpDecodeInTwo(payload, cut));
  // The page's codec reads quoted-printable as the library does, and text
  // without "=" comes back as it is.
  FUZZ_CHECK(encode::decodeQP(payload) == decoded);
  if (payload.find('=') == std::string_view::npos) FUZZ_CHECK(decoded == payload);

  CMimeCodeQP encoder;
  const std::string encoded = runChecked(encoder, payload, smallRoom);
  std::size_t line = 0;
  for (const char c : encoded) {
    line = (c == '\r' || c == '\n') ? 0 : line + 1;
    FUZZ_CHECK(line <= 76);
  }
  FUZZ_CHECK(runChecked(decoder, encoded, INT32_MAX) == payload);
}

void base64(std::string_view payload, std::size_t cut, std::int32_t smallRoom, bool lineBreaks) {
  CMimeCodeBase64 encoder(lineBreaks);
  const std::string encoded = runChecked(encoder, payload, smallRoom);
  CMimeCodeBase64 decoder;
  decoder.isEncoding = false;
  FUZZ_CHECK(runChecked(decoder, encoded, smallRoom) == payload);

  // The engines fed in two pieces.
  std::string pieces(encoded.size() + 16, '\0');
  mime::Base64Encoder engine(lineBreaks);
  const auto size = static_cast<std::int64_t>(pieces.size());
  std::int64_t o = engine.Step(bytesOf(payload), static_cast<std::int64_t>(cut), pieces.data(), size);
  o += engine.Step(bytesOf(payload) + cut, static_cast<std::int64_t>(payload.size() - cut), pieces.data() + o,
                   size - o);
  o += engine.Finish(pieces.data() + o, size - o);
  FUZZ_CHECK(std::string_view(pieces.data(), static_cast<std::size_t>(o)) == encoded);

  const std::string whole = runChecked(decoder, payload, smallRoom);
  std::string back(payload.size() + 2, '\0');
  mime::Base64Decoder reader;
  const std::size_t textCut = std::min(cut, payload.size());
  const auto room = static_cast<std::int64_t>(back.size());
  std::int64_t b = reader.Step(bytesOf(payload), static_cast<std::int64_t>(textCut), back.data(), room);
  b += reader.Step(bytesOf(payload) + textCut, static_cast<std::int64_t>(payload.size() - textCut),
                   back.data() + b, room - b);
  FUZZ_CHECK(std::string_view(back.data(), static_cast<std::size_t>(b)) == whole);
}

// Uuencoded text decodes into exactly the room the lines' counts give;
// data encoded and read back comes back whole, also when the encoder wrote
// zero bits as blanks and a transport dropped those at the ends of lines.
void uuencoded(std::string_view payload, std::int32_t smallRoom) {
  CMimeCodeUU decoder;
  decoder.isEncoding = false;
  const std::string decoded = runChecked(decoder, payload, smallRoom);
  decoder.SetInput(payload.data(), static_cast<std::int32_t>(payload.size()));
  FUZZ_CHECK(static_cast<std::int32_t>(decoded.size()) == decoder.GetDecodedLength());

  CMimeCodeUU encoder;
  const std::string encoded = runChecked(encoder, payload, smallRoom);
  FUZZ_CHECK(runChecked(decoder, encoded, INT32_MAX) == payload);
  std::string blanksDropped;
  std::size_t lineStart = 0;
  for (char c : encoded) {
    if (c == '\r') {
      while (blanksDropped.size() > lineStart && blanksDropped.back() == ' ') blanksDropped.pop_back();
    }
    blanksDropped += c == '`' ? ' ' : c;
    if (c == '\n') lineStart = blanksDropped.size();
  }
  FUZZ_CHECK(runChecked(decoder, blanksDropped, INT32_MAX) == payload);
}

void encodedWords(std::string_view payload, std::string_view charset, char letter, std::int32_t smallRoom) {
  CMimeEncodedWord encoder{std::string(charset), letter};
  const std::string encoded = runChecked(encoder, payload, smallRoom);
  CMimeEncodedWord decoder;
  decoder.isEncoding = false;
  const std::string decoded = runChecked(decoder, encoded, smallRoom);
  if (!charset.empty()) FUZZ_CHECK(decoded == payload);
  runChecked(decoder, payload, smallRoom);
}

// Outside a fold (CR LF and a blank) a stored value holds no control byte
// but a tab: no CR, LF or NUL to end its line, no ESC of an unlabelled
// shift.
bool noRawControls(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\r' && i + 2 < s.size() && s[i + 1] == '\n' && (s[i + 2] == ' ' || s[i + 2] == '\t')) {
      i += 2;
      continue;
    }
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

void fieldValue(std::string_view payload, std::string_view name, std::string_view charset, std::int32_t smallRoom) {
  const auto coder = CFieldCodeBase::CreateCoder(name);
  coder->charset = std::string(charset);
  const std::string stored = runChecked(*coder, payload, smallRoom);
  FUZZ_CHECK(noRawControls(stored));
  coder->isEncoding = false;
  runChecked(*coder, stored, smallRoom);
  runChecked(*coder, payload, smallRoom);

  // As a header: one line of its own (with its folds), read back as the one
  // field of that name.
  CMimeHeader header;
  header.AddField(CMimeHeaderField(std::string(name), std::string(payload), std::string(charset)));
  const std::int32_t room = header.GetLength();
  FUZZ_CHECK(room > 0);
  std::string text(static_cast<std::size_t>(room), '\0');
  const std::int32_t written = header.Store(text.data(), room);
  FUZZ_CHECK(written >= static_cast<std::int32_t>(name.size()) + 6);
  text.resize(static_cast<std::size_t>(written));
  FUZZ_CHECK(noRawControls(std::string_view(text).substr(0, text.size() - 4)));
  CMimeHeader reloaded;
  reloaded.Load(text.data(), written);
  FUZZ_CHECK(reloaded.fields.size() == 1 && reloaded.fields[0].name == name);
}

void pageCodecs(std::string_view payload, std::size_t cut, std::size_t lineLength) {
  FUZZ_CHECK(encode::decodeQP(encode::encodeQP(payload)) == payload);
  // Binary data: no line end but a CR LF pair, lines of at most 76.
  const std::string binaryQp = encode::encodeQPBinary(payload);
  FUZZ_CHECK(encode::decodeQP(binaryQp) == payload);
  std::size_t column = 0;
  for (std::size_t i = 0; i < binaryQp.size(); ++i) {
    const char c = binaryQp[i];
    if (c == '\r') FUZZ_CHECK(i + 1 < binaryQp.size() && binaryQp[i + 1] == '\n');
    if (c == '\n') FUZZ_CHECK(i > 0 && binaryQp[i - 1] == '\r');
    column = (c == '\r' || c == '\n') ? 0 : column + 1;
    FUZZ_CHECK(column <= 76);
  }
  encode::decodeQP(payload);
  FUZZ_CHECK(encode::decodeBase64(encode::encodeBase64Lines(payload, lineLength)) == payload);

  const std::string whole = encode::decodeBase64(payload);
  FUZZ_CHECK(encode::decodeBase64Length(payload) == whole.size());
  encode::Base64Decoder decoder;
  std::string pieces;
  decoder.decode(payload.substr(0, cut), pieces);
  decoder.decode(payload.substr(cut), pieces);
  decoder.finish(pieces);
  FUZZ_CHECK(pieces == whole);

  encode::decodeEncodedWords(payload);
  encode::decodeEncodedWords(encode::encodeSubject(payload));
  encode::decodeEncodedWords(encode::encodeMailbox(payload));
  FUZZ_CHECK(encode::binaryStringToBytes(encode::bytesToBinaryString(payload)) == payload);
  const std::u16string binary = encode::bytesToBinaryString(payload);
  const std::u16string unpacked = encode::unpackToBinaryString(encode::packBinaryString(binary));
  FUZZ_CHECK(unpacked.substr(0, binary.size()) == binary);
  FUZZ_CHECK(unpacked.size() - binary.size() <= 1);
}

// Charsets read with a U+FFFD for what they reject give valid UTF-8;
// kept, the rejected bytes come back from the page as they went; the codec
// object's results are page text.
void charsetText(std::string_view payload, std::string_view charset) {
  FUZZ_CHECK(mime::isUtf8(mime::toUtf8(payload, charset)));
  const std::string name = mime::readingName(charset);
  if (const auto read = mime::readCharset(payload, name, mime::Rejected::Replace))
    FUZZ_CHECK(mime::isUtf8(read->text));
  if (const auto kept = mime::readCharset(payload, name, mime::Rejected::Keep)) {
    const FB::variant page = pagetext::fromBytes(kept->text);
    FUZZ_CHECK(mailtest::isPageText(page, true));
    FUZZ_CHECK(pagetext::toBytes(page, 1) == kept->text);
  }
  static const auto codec = std::make_shared<TEncode>(std::weak_ptr<FB::PluginCore>(), nullptr);
  const FB::variant bytes(encode::bytesToBinaryString(payload));
  const FB::variant text = pagetext::fromBytes(std::string(payload));
  for (const FB::variant& result :
       {codec->invoke("decodeQP", {std::string(payload)}), codec->invoke("decodeBase64", {std::string(payload)}),
        codec->invoke("encodeCharsetFromBin", {bytes, std::string(charset)}),
        codec->invoke("encodeCharset", {text, std::string(charset), "utf-8"}),
        codec->invoke("encodeCharset", {text, "utf-8", std::string(charset)})})
    FUZZ_CHECK(mailtest::isPageText(result, true));
  if (mime::isUtf8(payload)) {
    for (const char* member : {"decodeSubject", "decodeMailbox"})
      FUZZ_CHECK(mailtest::isPageText(codec->invoke(member, {std::string(payload)}), false));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::FuzzInput input(data, size);
  const std::uint8_t options = input.byte();
  const std::uint8_t cutByte = input.byte();
  const std::string_view charset = kCharsets[input.choose(std::size(kCharsets))];
  const std::string_view fieldName = kFieldNames[input.choose(std::size(kFieldNames))];
  const std::int32_t smallRoom = input.byte();
  const std::string_view payload = input.rest();
  if (payload.size() > 1 << 20) return 0;
  const std::size_t cut = qvfuzz::splitPoint(payload, cutByte);

  quotedPrintable(payload, cut, smallRoom);
  base64(payload, cut, smallRoom, options & 1);
  uuencoded(payload, smallRoom);
  encodedWords(payload, charset, options & 2 ? 'Q' : 'B', smallRoom);
  fieldValue(payload, fieldName, charset, smallRoom);
  pageCodecs(payload, cut, options >> 2);
  charsetText(payload, charset);
  return 0;
}
