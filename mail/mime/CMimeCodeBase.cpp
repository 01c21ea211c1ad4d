/*
 * The identity coder copies its input unchanged, and CreateCodec builds coders from the name
 * registry, falling back to the identity coder when no factory is registered or the factory
 * returns null.
 */
#include "mail/mime/CMimeCodeBase.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mail/mime/MimeChar.h"
#include "mail/mime/MimeRegistry.h"

namespace {

// Copies min(n, room) bytes and gives that count, so a short room truncates rather than fails;
// e.g. n = 10, room = 4 copies 4. A null out, no room or empty input gives 0.
std::int32_t copyBounded(const char* in, std::int32_t n, char* out, std::int32_t room) {
  if (!out || room <= 0 || n <= 0) return 0;
  const std::int32_t count = std::min(n, room);
  std::memcpy(out, in, static_cast<std::size_t>(count));
  return count;
}

}  // namespace

std::int32_t CMimeCodeBase::GetEncodedLength() const { return InputSize(); }

std::int32_t CMimeCodeBase::GetDecodedLength() const { return InputSize(); }

std::int32_t CMimeCodeBase::Encode(char* out, std::int32_t room) {
  return copyBounded(input, InputSize(), out, room);
}

std::int32_t CMimeCodeBase::Decode(char* out, std::int32_t room) {
  return copyBounded(input, InputSize(), out, room);
}

void CMimeCodeBase::RegisterCodec(std::string_view name, Factory factory) {
  mime::codecRegistry().Register(name, factory);
}

std::unique_ptr<CMimeCodeBase> CMimeCodeBase::CreateCodec(std::string_view name) {
  // An empty name is looked up as "7bit".
  if (name.empty()) name = "7bit";
  if (const auto factory = mime::codecRegistry().Find(name)) {
    if (auto coder = factory()) return coder;  // a factory that made nothing falls back
  }
  return std::make_unique<CMimeCodeBase>();
}
