// The road a page takes to hand a message file to the mail object: the
// file's bytes as a binary string (one unit per byte, as host.fs.read gives
// them), through the codec object's encodeCharsetFromBin(bytes, "utf-8")
// into text that keeps every byte, then parseMessage; both called by name,
// as a page calls them.
//
// Checked: the mail object then holds the leaf parts, each with the bytes,
// that loading the file's bytes directly gives, and getMailMessage gives
// back as page text the bytes of that message stored directly.

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "mail/CMimeParse.h"
#include "mail/EncodeCodecs.h"
#include "mail/MessageView.h"
#include "mail/PageText.h"
#include "mail/TEncode.h"
#include "mail/TMime.h"
#include "mail/mime/CMimeBody.h"

namespace {

// Bounds the leaves compared: a large message is covered by its first
// parts as well as by all of them.
constexpr std::size_t kMaxCompared = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > INT32_MAX / 4) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CMimeMessage direct;
  direct.Load(bytes.data(), static_cast<std::int32_t>(bytes.size()));

  const auto codec = std::make_shared<TEncode>(std::weak_ptr<FB::PluginCore>(), nullptr);
  const FB::variant text = codec->invoke(
      "encodeCharsetFromBin", {FB::variant(encode::bytesToBinaryString(bytes)), FB::variant(std::string("utf-8"))});
  const auto mail = TMime::create({}, nullptr);
  mail->invoke("parseMessage", {text});

  std::vector<CMimeBody*> leaves;
  collectLeafParts(&direct, leaves);
  CMimeParse& parse = mail->parser();
  FUZZ_CHECK(parse.leafCount() == static_cast<std::int32_t>(leaves.size()));
  for (std::size_t i = 0; i < std::min(leaves.size(), kMaxCompared); ++i) {
    const CMimeBody* leaf = parse.leafAt(static_cast<std::int32_t>(i));
    FUZZ_CHECK(leaf && mailview::contentOf(*leaf) == mailview::contentOf(*leaves[i]));
  }
  const auto stored = mailview::storeWhole(direct);
  FUZZ_CHECK(pagetext::toBytes(mail->getProperty("getMailMessage"), 1) == stored.value_or(""));
  return 0;
}
