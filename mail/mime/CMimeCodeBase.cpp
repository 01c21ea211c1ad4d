#include "mail/mime/CMimeCodeBase.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mail/mime/MimeChar.h"
#include "mail/mime/MimeNamedRegistry.h"
#include "mail/mime/MimeRegistry.h"

namespace mime {

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(static_cast<unsigned char>(a[i])) != asciiLower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace mime

namespace {

mime::detail::NamedRegistry<CMimeCodeBase::Factory>& codecRegistry() {
  static mime::detail::NamedRegistry<CMimeCodeBase::Factory> registry;
  return registry;
}

std::int32_t copyBounded(const char* in, std::int32_t n, char* out, std::int32_t room) {
  if (!out || room <= 0 || n <= 0) return 0;
  const std::int32_t count = std::min(n, room);
  std::memcpy(out, in, static_cast<std::size_t>(count));
  return count;
}

}  // namespace

namespace mime::detail {

void registerCodecRaw(std::string_view name, CMimeCodeBase::Factory factory) {
  codecRegistry().Register(name, factory);
}

void clearCodecRegistry() { codecRegistry().Clear(); }

}  // namespace mime::detail

std::int32_t CMimeCodeBase::GetEncodedLength() const { return InputSize(); }

std::int32_t CMimeCodeBase::GetDecodedLength() const { return InputSize(); }

std::int32_t CMimeCodeBase::Encode(char* out, std::int32_t room) {
  return copyBounded(input, InputSize(), out, room);
}

std::int32_t CMimeCodeBase::Decode(char* out, std::int32_t room) {
  return copyBounded(input, InputSize(), out, room);
}

void CMimeCodeBase::RegisterCodec(std::string_view name, Factory factory) {
  mime::ensureMimeCodersRegistered();
  mime::detail::registerCodecRaw(name, factory);
}

std::unique_ptr<CMimeCodeBase> CMimeCodeBase::CreateCodec(std::string_view name) {
  mime::ensureMimeCodersRegistered();
  if (name.empty()) name = "7bit";
  if (const auto factory = codecRegistry().Find(name)) {
    if (auto coder = factory()) return coder;  // a factory that made nothing falls back
  }
  return std::make_unique<CMimeCodeBase>();
}
