#pragma once
// TEncode: the page's text codec object.  Each method works on its
// arguments alone; the object keeps nothing between calls.  Text arguments
// and results are narrow byte strings, binary strings carry one byte per
// UTF-16 unit and packed byte strings two (see EncodeCodecs.h).
//
// Results that are decoded or converted bytes (decodeQP, decodeBase64,
// encodeCharset, encodeCharsetFromBin) reach the page as text that keeps
// every byte: UTF-8 where the bytes are, escapes for the rest (PageText.h).
// The text arguments of encodeQP, encodeBase64 and encodeCharset read
// those escapes back as their bytes, so a result can be handed on as it
// came.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fb/BrowserHost.h"
#include "platform/fb/JSAPIAuto.h"

namespace FB {
class PluginCore;
}

class TEncode : public FB::JSAPIAuto {
 public:
  TEncode(const std::weak_ptr<FB::PluginCore>& plugin, const FB::BrowserHostPtr& host);

  std::string encodeQP(const FB::variant& text);
  FB::variant decodeQP(const std::string& text);
  std::string encodeQPFromBin(const std::u16string& binary);
  std::u16string decodeQPToBin(const std::string& text);
  std::string encodeBase64(const FB::variant& text);
  FB::variant decodeBase64(const std::string& text);
  std::uint64_t decodeBase64Length(const std::string& text);
  // Decodes `data` into a file the user picks in the save dialog, offered
  // under `name`.  The path; "" without a plug-in or when the user cancels;
  // "-Err Fail to open:" or "-Err Fail to write to:" followed by the path
  // (a failed write leaves the bytes written before it in the file).
  std::u16string decodeBase64AndSave(const std::string& data, const std::u16string& name);
  std::string encodeBase64FromBin(const std::u16string& binary);
  std::u16string decodeBase64ToBin(const std::string& text);
  FB::variant encodeCharset(const FB::variant& text, const std::string& fromCharset,
                            const std::string& toCharset);
  FB::variant encodeCharsetFromBin(const std::u16string& binary, const std::string& fromCharset);
  std::string encodeMailbox(const std::string& text);
  std::string decodeMailbox(const std::string& text);
  std::string encodeSubject(const std::string& text);
  std::string decodeSubject(const std::string& text);
  std::u16string stringToBinary(const std::u16string& binary);
  std::u16string binaryToString(const std::u16string& packed);

 private:
  std::weak_ptr<FB::PluginCore> plugin_;
  FB::BrowserHostPtr host_;
};

// Writes the decoded bytes of `data` to `path`, made or emptied first.
// Gives the path, or the "-Err" text of decodeBase64AndSave.
std::u16string saveDecodedBase64(const std::string& data, const std::u16string& path);
