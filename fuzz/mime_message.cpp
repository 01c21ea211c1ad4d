// The MIME loader as a page reaches it through parseMessage: load any text,
// walk what came of it as the mail object's readers do, store it into
// exactly the room GetLength promises and into less, and load the stored
// text again.
//
// Checked: a store never writes past the room GetLength gives (the buffer
// is exactly that long, so a sanitizer sees any byte beyond it) and fails
// rather than truncates when the room is short; a stored header reloads
// with the same fields (a decoded value cannot inject header lines); a
// single part keeps its content through the round trip; leaves by number
// are the leaves of the walk; values reach the page unfolded; every reading
// member of the mail object gives the page valid text (UTF-8, and byte
// escapes only in message text, which gives back every stored byte).

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "mail/MessageView.h"
#include "mail/PageText.h"
#include "mail/TMime.h"
#include "mail/mime/CMimeBody.h"
#include "tests/mail/PageReading.h"

namespace {

// Bounds the walk over bodies and leaves: a large message is covered by its
// first parts as well as by all of them.
constexpr std::int32_t kMaxVisited = 64;

std::optional<std::string> storeChecked(const CMimeBody& part) {
  const std::int32_t room = part.GetLength();
  if (room < 0) return std::nullopt;
  const auto out = std::make_unique<char[]>(static_cast<std::size_t>(room));
  const std::int32_t written = part.Store(out.get(), room);
  FUZZ_CHECK(written <= room);
  if (written <= 0) return std::nullopt;
  const auto small = std::make_unique<char[]>(static_cast<std::size_t>(written - 1));
  FUZZ_CHECK(part.Store(small.get(), written - 1) <= 0);
  return std::string(out.get(), static_cast<std::size_t>(written));
}

void walk(CMimeBody& message) {
  std::vector<CMimeBody*> all;
  const std::int32_t leaves = std::min(collectLeafParts(&message, all), kMaxVisited);
  for (std::int32_t i = 0; i < leaves; ++i) {
    CMimeBody* leaf = all[static_cast<std::size_t>(i)];
    mailview::attachmentName(*leaf);
    mailview::contentOf(*leaf);
    mailview::storeContent(*leaf);
  }
  mailview::findMainTextPart(message);
  // Values reach the page unfolded.
  for (const char* name : {"Subject", "From", "To", "Content-Type"}) {
    const std::string value = mailview::fieldValue(message, name);
    for (std::size_t at = value.find('\n'); at != std::string::npos; at = value.find('\n', at + 1))
      FUZZ_CHECK(at + 1 == value.size() || (value[at + 1] != ' ' && value[at + 1] != '\t'));
    mailview::fieldText(message, name);
  }
  for (std::int32_t i = 0; i < kMaxVisited; ++i) {
    CMimeBody* body = mailview::bodyAt(message, i, false);
    if (!body) break;
    mailview::storeWhole(*body);
  }
}

void expectSameFields(const CMimeHeader& before, const CMimeHeader& after) {
  FUZZ_CHECK(before.fields.size() == after.fields.size());
  for (std::size_t i = 0; i < before.fields.size(); ++i) {
    FUZZ_CHECK(before.fields[i].name == after.fields[i].name);
  }
}

// The mail object's reading members as a page calls them.
void readAsPage(std::string_view text) {
  const auto mail = TMime::create({}, nullptr);
  mail->parseMessage(std::string(text));
  FUZZ_CHECK(mailtest::pageTextFaults(mailtest::readAsPage(*mail, kMaxVisited)).empty());
  FUZZ_CHECK(pagetext::toBytes(mail->getProperty("getMailMessage"), 1) == mail->getMailMessage());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > INT32_MAX) return 0;
  CMimeMessage message;
  message.Load(reinterpret_cast<const char*>(data), static_cast<std::int32_t>(size));
  walk(message);
  readAsPage(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto stored = storeChecked(message);
  if (!stored) return 0;

  CMimeMessage reloaded;
  reloaded.Load(stored->data(), static_cast<std::int32_t>(stored->size()));
  expectSameFields(message, reloaded);
  if (!message.IsMultipart()) {
    FUZZ_CHECK(mailview::contentOf(message) == mailview::contentOf(reloaded));
  }
  walk(reloaded);
  storeChecked(reloaded);
  return 0;
}
