/*
 * Exposes the codecs of EncodeCodecs to the page as the members of TEncode, each registered by
 * name in the constructor. Every member converts its arguments in one call. Byte results go out
 * through pagetext::fromBytes and text arguments come in through pagetext::toBytes, while the
 * FromBin and ToBin members take or give binary strings instead. Only decodeBase64AndSave touches
 * the user and the disk: it shows a save dialog, then saveDecodedBase64 decodes the data into the
 * chosen file one block at a time.
 */
#include "mail/TEncode.h"

#include <algorithm>

#include "mail/EncodeCodecs.h"
#include "mail/PageText.h"
#include "helpers/FileDialogs.h"
#include "platform/fb/PluginCore.h"
#include "helpers/TLocalFile.h"

namespace {

// The line length of encodeBase64 and encodeBase64FromBin output.
constexpr std::size_t kBase64LineLength = 76;
// Each step decodes 1 MiB (1,048,576 characters) of base64 text.
constexpr std::size_t kDecodeBlock = std::size_t{1} << 20;

// True only when the file takes every byte; a short write counts as a failure.
bool writeAll(TLocalFile& file, std::string_view bytes) {
  return file.write(bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace

// The page names on the left are the names scripts call; each is bound to the member beside it.
TEncode::TEncode(const std::weak_ptr<FB::PluginCore>& plugin, const FB::BrowserHostPtr& host)
    : plugin_(plugin), host_(host) {
  registerMethod("encodeQP", &TEncode::encodeQP);
  registerMethod("decodeQP", &TEncode::decodeQP);
  registerMethod("encodeQPFromBin", &TEncode::encodeQPFromBin);
  registerMethod("decodeQPToBin", &TEncode::decodeQPToBin);
  registerMethod("encodeBase64", &TEncode::encodeBase64);
  registerMethod("decodeBase64", &TEncode::decodeBase64);
  registerMethod("decodeBase64Length", &TEncode::decodeBase64Length);
  registerMethod("decodeBase64AndSave", &TEncode::decodeBase64AndSave);
  registerMethod("encodeBase64FromBin", &TEncode::encodeBase64FromBin);
  registerMethod("decodeBase64ToBin", &TEncode::decodeBase64ToBin);
  registerMethod("encodeCharset", &TEncode::encodeCharset);
  registerMethod("encodeCharsetFromBin", &TEncode::encodeCharsetFromBin);
  registerMethod("encodeMailbox", &TEncode::encodeMailbox);
  registerMethod("decodeMailbox", &TEncode::decodeMailbox);
  registerMethod("encodeSubject", &TEncode::encodeSubject);
  registerMethod("decodeSubject", &TEncode::decodeSubject);
  registerMethod("stringToBinary", &TEncode::stringToBinary);
  registerMethod("binaryToString", &TEncode::binaryToString);
}

// 1 is the argument number that appears in a toBytes error.
std::string TEncode::encodeQP(const FB::variant& text) { return encode::encodeQP(pagetext::toBytes(text, 1)); }

// The decoded bytes may be in any charset, so they travel with escapes where they are not UTF-8.
FB::variant TEncode::decodeQP(const std::string& text) { return pagetext::fromBytes(encode::decodeQP(text)); }

std::string TEncode::encodeQPFromBin(const std::u16string& binary) {
  return encode::encodeQPBinary(encode::binaryStringToBytes(binary));
}

std::u16string TEncode::decodeQPToBin(const std::string& text) {
  return encode::bytesToBinaryString(encode::decodeQP(text));
}

std::string TEncode::encodeBase64(const FB::variant& text) {
  return encode::encodeBase64Lines(pagetext::toBytes(text, 1), kBase64LineLength);
}

FB::variant TEncode::decodeBase64(const std::string& text) {
  return pagetext::fromBytes(encode::decodeBase64(text));
}

std::uint64_t TEncode::decodeBase64Length(const std::string& text) {
  return encode::decodeBase64Length(text);
}

// The weak reference is locked once and kept, so the window handle stays valid while the dialog
// runs.
std::u16string TEncode::decodeBase64AndSave(const std::string& data, const std::u16string& name) {
  // Held for the whole call: the dialog is modal and the page may let the
  // plug-in go meanwhile.
  const std::shared_ptr<FB::PluginCore> plugin = plugin_.lock();
  if (!plugin) return u"";
  std::u16string path;
  // The suggested name goes to the dialog as given; a cancel returns "" before any file is
  // touched.
  if (!showSaveDialog(plugin->getWindow(), name, path)) return u"";
  return saveDecodedBase64(data, path);
}

std::u16string saveDecodedBase64(const std::string& data, const std::u16string& path) {
  // create() makes the file or empties it before the first block is decoded.
  TLocalFile file(path);
  if (!file.create()) return u"-Err Fail to open:" + path;
  // Decoded block by block, so that large data is never held twice.
  encode::Base64Decoder decoder;
  std::string bytes;
  // The test `at <= data.size()` lets empty data run once, so finish is still reached. For 2.5 MiB
  // of text, blocks start at 0, 1 MiB and 2 MiB, and finish runs on the third because 3 MiB >= 2.5
  // MiB.
  for (std::size_t at = 0; at <= data.size() && !decoder.ended(); at += kDecodeBlock) {
    bytes.clear();
    decoder.decode(std::string_view(data).substr(at, kDecodeBlock), bytes);
    // finish runs on the last block, or on the block after which the decoder reports that it has
    // ended; the loop stops after that block.
    if (at + kDecodeBlock >= data.size() || decoder.ended()) decoder.finish(bytes);
    // A failed write ends the call at once; the blocks already written stay in the file.
    if (!writeAll(file, bytes)) {
      file.close();
      return u"-Err Fail to write to:" + path;
    }
  }
  file.close();
  return path;
}

std::string TEncode::encodeBase64FromBin(const std::u16string& binary) {
  return encode::encodeBase64Lines(encode::binaryStringToBytes(binary), kBase64LineLength);
}

std::u16string TEncode::decodeBase64ToBin(const std::string& text) {
  return encode::bytesToBinaryString(encode::decodeBase64(text));
}

FB::variant TEncode::encodeCharset(const FB::variant& text, const std::string& fromCharset,
                                   const std::string& toCharset) {
  return pagetext::fromBytes(encode::encodeCharset(pagetext::toBytes(text, 1), fromCharset, toCharset));
}

FB::variant TEncode::encodeCharsetFromBin(const std::u16string& binary, const std::string& fromCharset) {
  // The target charset is always UTF-8 here; only the source charset is chosen by the page.
  return pagetext::fromBytes(encode::encodeCharset(encode::binaryStringToBytes(binary), fromCharset, "utf-8"));
}

std::string TEncode::encodeMailbox(const std::string& text) { return encode::encodeMailbox(text); }

// decodeMailbox and decodeSubject share one decoder of encoded words.
std::string TEncode::decodeMailbox(const std::string& text) { return encode::decodeEncodedWords(text); }

std::string TEncode::encodeSubject(const std::string& text) { return encode::encodeSubject(text); }

std::string TEncode::decodeSubject(const std::string& text) { return encode::decodeEncodedWords(text); }

std::u16string TEncode::stringToBinary(const std::u16string& binary) {
  // A unit above 255 is no byte: packing its low byte alone would lose the
  // character without a word.
  if (!encode::isBinaryString(binary)) return u"";
  return encode::packBinaryString(binary);
}

// The inverse of stringToBinary: every packed unit gives back two byte units.
std::u16string TEncode::binaryToString(const std::u16string& packed) {
  return encode::unpackToBinaryString(packed);
}
