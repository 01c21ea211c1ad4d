/*
 * Builds the two default registries: transfer codecs by encoding name, and field coders by header
 * field name. Each registry lives in a function-local static filled from its defaults on first
 * use. registerMimeCoders overwrites both with fresh defaults, dropping any later registrations.
 */
#include "mail/mime/MimeRegistry.h"

#include <array>
#include <string_view>

#include "mail/mime/CMimeCodeBase64.h"
#include "mail/mime/CMimeCodeQP.h"
#include "mail/mime/CMimeCodeUU.h"

namespace {

// Turns a default-constructible coder type into a factory that returns it as its base type.
template <typename T, typename Base>
std::unique_ptr<Base> make() {
  return std::make_unique<T>();
}

// Base64 is built with a constructor argument, so it needs its own factory rather than make.
std::unique_ptr<CMimeCodeBase> makeBase64() { return std::make_unique<CMimeCodeBase64>(true); }

constexpr std::array<std::string_view, 3> kTextFields{"Subject", "Comments", "Content-Description"};
constexpr std::array<std::string_view, 9> kAddressFields{
    "From", "To", "Resent-To", "Cc", "Resent-Cc", "Bcc", "Resent-Bcc", "Reply-To", "Resent-Reply-To"};
constexpr std::array<std::string_view, 2> kParameterFields{"Content-Type", "Content-Disposition"};
// Older mail programs attach files uuencoded, under any of these names.
constexpr std::array<std::string_view, 4> kUuencodeNames{"x-uuencode", "uuencode", "x-uue", "uue"};

mime::detail::NamedRegistry<CMimeCodeBase::Factory> defaultCodecs() {
  mime::detail::NamedRegistry<CMimeCodeBase::Factory> codecs;
  codecs.Register("quoted-printable", make<CMimeCodeQP, CMimeCodeBase>);
  codecs.Register("base64", makeBase64);
  // Each alias is registered separately, so Find matches any of them without regard to case.
  for (auto name : kUuencodeNames) codecs.Register(name, make<CMimeCodeUU, CMimeCodeBase>);
  return codecs;
}

mime::detail::NamedRegistry<CFieldCodeBase::Factory> defaultCoders() {
  mime::detail::NamedRegistry<CFieldCodeBase::Factory> coders;
  for (auto name : kTextFields) coders.Register(name, make<CFieldCodeText, CFieldCodeBase>);
  for (auto name : kAddressFields) coders.Register(name, make<CFieldCodeAddress, CFieldCodeBase>);
  for (auto name : kParameterFields) coders.Register(name, make<CFieldCodeParameter, CFieldCodeBase>);
  return coders;
}

}  // namespace

namespace mime {

detail::NamedRegistry<CMimeCodeBase::Factory>& codecRegistry() {
  static detail::NamedRegistry<CMimeCodeBase::Factory> registry = defaultCodecs();
  return registry;
}

detail::NamedRegistry<CFieldCodeBase::Factory>& coderRegistry() {
  static detail::NamedRegistry<CFieldCodeBase::Factory> registry = defaultCoders();
  return registry;
}

}  // namespace mime

void registerMimeCoders() {
  mime::codecRegistry() = defaultCodecs();
  mime::coderRegistry() = defaultCoders();
}
