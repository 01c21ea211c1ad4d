#include "mail/mime/MimeRegistry.h"

#include <array>
#include <string_view>

#include "mail/mime/CFieldCodeBase.h"
#include "mail/mime/CMimeCodeBase64.h"
#include "mail/mime/CMimeCodeQP.h"

namespace {

template <typename T, typename Base>
std::unique_ptr<Base> make() {
  return std::make_unique<T>();
}

std::unique_ptr<CMimeCodeBase> makeBase64() { return std::make_unique<CMimeCodeBase64>(true); }

constexpr std::array<std::string_view, 3> kTextFields{"Subject", "Comments", "Content-Description"};
constexpr std::array<std::string_view, 9> kAddressFields{
    "From", "To", "Resent-To", "Cc", "Resent-Cc", "Bcc", "Resent-Bcc", "Reply-To", "Resent-Reply-To"};
constexpr std::array<std::string_view, 2> kParameterFields{"Content-Type", "Content-Disposition"};

void fillDefaults() {
  using namespace mime::detail;
  registerCodecRaw("quoted-printable", make<CMimeCodeQP, CMimeCodeBase>);
  registerCodecRaw("base64", makeBase64);
  for (auto name : kTextFields) registerCoderRaw(name, make<CFieldCodeText, CFieldCodeBase>);
  for (auto name : kAddressFields) registerCoderRaw(name, make<CFieldCodeAddress, CFieldCodeBase>);
  for (auto name : kParameterFields) registerCoderRaw(name, make<CFieldCodeParameter, CFieldCodeBase>);
}

// Filled while the library loads, so the registries are ready before any
// caller; the lookups also ensure it in case another static runs first.
[[maybe_unused]] const bool registeredAtLoad = (mime::ensureMimeCodersRegistered(), true);

}  // namespace

void registerMimeCoders() {
  mime::ensureMimeCodersRegistered();  // so a later lazy fill cannot undo this one
  mime::detail::clearCodecRegistry();
  mime::detail::clearCoderRegistry();
  fillDefaults();
}

namespace mime {

void ensureMimeCodersRegistered() {
  static const bool done = (fillDefaults(), true);
  (void)done;
}

}  // namespace mime
