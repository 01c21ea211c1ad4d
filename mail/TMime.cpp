#include "mail/TMime.h"

#include <utility>

#include "platform/fb/JSAPI.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Shell.h"
#include "plugin/ClassesRoot.h"
#include "plugin/ContentType.h"
#include "plugin/FileDialogs.h"

namespace {

constexpr char kVersion[] = "2.0.1";

}  // namespace

std::shared_ptr<TMime> TMime::create(std::weak_ptr<FB::PluginCore> plugin, FB::BrowserHostPtr host) {
  return std::make_shared<TMime>(std::move(plugin), std::move(host));
}

TMime::TMime(std::weak_ptr<FB::PluginCore> plugin, FB::BrowserHostPtr host)
    : plugin_(std::move(plugin)), host_(std::move(host)) {
  registerMembers();
}

// The temporary files go with parse_, which deletes them.
TMime::~TMime() = default;

void TMime::registerMembers() {
  registerProperty("getLastErrorMessage", &TMime::getLastErrorMessage);
  registerProperty("getLastErrorNum", &TMime::getLastErrorNum);
  registerProperty("getAttachmentCount", &TMime::getAttachmentCount);
  registerProperty("saveBody", &TMime::saveBody);
  registerProperty("getBodyCount", &TMime::getBodyCount);
  registerProperty("getFrom", &TMime::getFrom);
  registerProperty("getTo", &TMime::getTo);
  registerProperty("getCc", &TMime::getCc);
  registerProperty("getBcc", &TMime::getBcc);
  registerProperty("getSubject", &TMime::getSubject);
  registerProperty("getDate", &TMime::getDate);
  registerProperty("getBody", &TMime::getBody);
  registerProperty("getMailMessage", &TMime::getMailMessage);
  registerProperty("getSignMethod", &TMime::getSignMethod);
  registerProperty("isSigned", &TMime::isSigned);
  registerProperty("isEncrypt", &TMime::isEncrypt);
  registerProperty("isDetachSigned", &TMime::isDetachSigned);
  registerProperty("getSignedPartIndex", &TMime::getSignedPartIndex);
  registerProperty("getVersion", &TMime::getVersion);
  registerProperty("getMailContentType", &TMime::getMailContentType);
  registerProperty("getMailContent", &TMime::getMailContent);

  registerMethod("setReadMailCallback", &TMime::setReadMailCallback);
  registerMethod("setSendMailCallback", &TMime::setSendMailCallback);
  registerMethod("saveAttachment", &TMime::saveAttachment);
  registerMethod("saveAttachmentAs", &TMime::saveAttachmentAs);
  registerMethod("getAttachmentName", &TMime::getAttachmentName);
  registerMethod("parseMessage", &TMime::parseMessage);
  registerMethod("getBodyAt", &TMime::getBodyAt);
  registerMethod("setPlainText", &TMime::setPlainText);
  registerMethod("setPlainTestWithEncoding", &TMime::setPlainTestWithEncoding);
  registerMethod("setHtmlPlainTextWithEncoding", &TMime::setHtmlPlainTextWithEncoding);
  registerMethod("setHtmlTextWithEncoding", &TMime::setHtmlTextWithEncoding);
  registerMethod("setSignature", &TMime::setSignature);
  registerMethod("setEncryptedData", &TMime::setEncryptedData);
  registerMethod("setBaseMailInfo", &TMime::setBaseMailInfo);
  registerMethod("stringToBinary", &TMime::stringToBinary);
  registerMethod("binaryToString", &TMime::binaryToString);
  registerMethod("addField", &TMime::addField);
  registerMethod("getDataToSigne", &TMime::getDataToSigne);
  registerMethod("getMimeField", &TMime::getMimeField);
  registerMethod("getBodyOnlyAt", &TMime::getBodyOnlyAt);
  registerMethod("getBodyOnlyWithoutRNAt", &TMime::getBodyOnlyWithoutRNAt);
  registerMethod("beginAddAttachment", &TMime::beginAddAttachment);
  registerMethod("endAddAttachment", &TMime::endAddAttachment);
  registerMethod("addAttachment", &TMime::addAttachment);
  registerMethod("endofAddAttachments", &TMime::endofAddAttachments);
  registerMethod("getAttachmentAsStringAt", &TMime::getAttachmentAsStringAt);
  registerMethod("openAttachmentInNewWindow", &TMime::openAttachmentInNewWindow);
  registerMethod("getContentTypeByExt", &TMime::getContentTypeByExt);
}

// ---- the object itself -----------------------------------------------------

std::string TMime::getLastErrorMessage() { return parse_.errorText(); }

std::int32_t TMime::getLastErrorNum() { return parse_.errorNumber(); }

std::string TMime::getVersion() { return kVersion; }

void TMime::setReadMailCallback(FB::JSObjectPtr callback) { parse_.setReadMailCallback(std::move(callback)); }

void TMime::setSendMailCallback(FB::JSObjectPtr callback) { parse_.setSendMailCallback(std::move(callback)); }

std::u16string TMime::stringToBinary(std::u16string text) {
  parse_.clearError();
  std::u16string binary;
  binary.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    binary.push_back(static_cast<char16_t>(unit & 0xFF));
    binary.push_back(static_cast<char16_t>(unit >> 8));
  }
  return binary;
}

std::u16string TMime::binaryToString(std::string data) {
  parse_.clearError();
  std::u16string packed;
  packed.reserve((data.size() + 1) / 2);
  for (std::size_t i = 0; i < data.size(); i += 2) {
    const auto low = static_cast<unsigned char>(data[i]);
    const auto high = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0u;
    packed.push_back(static_cast<char16_t>(low | (high << 8)));
  }
  return packed;
}

bool TMime::askUser(const std::u16string& question) {
  return win::MessageBoxW(0, question.c_str(), u"Query", win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
}

// ---- saving ----------------------------------------------------------------

std::u16string TMime::getContentTypeByExt(std::u16string extension) {
  if (extension.empty()) return u"";
  if (extension.front() == u'.') extension.erase(0, 1);
  std::u16string type;
  if (readClassesRootString(u"." + extension, u"Content type", type) && !type.empty()) return type;
  return contentTypeFromTable(extension);
}

// ---- members waiting for the message model ---------------------------------

void TMime::messageUnavailable() { throw FB::script_error("The mail message model is not built in"); }

std::int32_t TMime::getAttachmentCount() { messageUnavailable(); }
std::int32_t TMime::getBodyCount() { messageUnavailable(); }
std::string TMime::getFrom() { messageUnavailable(); }
std::string TMime::getTo() { messageUnavailable(); }
std::string TMime::getCc() { messageUnavailable(); }
std::string TMime::getBcc() { messageUnavailable(); }
std::string TMime::getSubject() { messageUnavailable(); }
std::string TMime::getDate() { messageUnavailable(); }
std::string TMime::getBody() { messageUnavailable(); }
std::string TMime::getSignMethod() { messageUnavailable(); }
bool TMime::isSigned() { messageUnavailable(); }
bool TMime::isEncrypt() { messageUnavailable(); }
bool TMime::isDetachSigned() { messageUnavailable(); }
std::int32_t TMime::getSignedPartIndex() { messageUnavailable(); }
std::string TMime::getMailContentType() { messageUnavailable(); }
std::string TMime::getMailContent() { messageUnavailable(); }
std::u16string TMime::getAttachmentName(std::int32_t) { messageUnavailable(); }
bool TMime::parseMessage(std::string) { messageUnavailable(); }
std::string TMime::getBodyAt(std::uint64_t) { messageUnavailable(); }
std::string TMime::getMimeField(std::string) { messageUnavailable(); }
std::string TMime::getBodyOnlyAt(std::int32_t) { messageUnavailable(); }
std::string TMime::getBodyOnlyWithoutRNAt(std::int32_t) { messageUnavailable(); }
std::string TMime::getAttachmentAsStringAt(std::int32_t) { messageUnavailable(); }
std::u16string TMime::saveBody() { messageUnavailable(); }
std::u16string TMime::saveAttachment(std::int32_t) { messageUnavailable(); }
std::u16string TMime::saveAttachmentAs(std::int32_t) { messageUnavailable(); }
std::string TMime::getMailMessage() { messageUnavailable(); }
void TMime::setPlainText(std::string) { messageUnavailable(); }
void TMime::setPlainTestWithEncoding(std::u16string, std::string) { messageUnavailable(); }
void TMime::setHtmlPlainTextWithEncoding(std::u16string, std::string, std::u16string, std::string) { messageUnavailable(); }
void TMime::setHtmlTextWithEncoding(std::u16string, std::string) { messageUnavailable(); }
void TMime::setSignature(std::string, bool, std::string) { messageUnavailable(); }
void TMime::setEncryptedData(std::string) { messageUnavailable(); }
void TMime::setBaseMailInfo(std::string, std::string, std::string, std::string, std::string, std::string) { messageUnavailable(); }
void TMime::addField(std::string, std::string) { messageUnavailable(); }
std::string TMime::getDataToSigne(bool) { messageUnavailable(); }

// ---- composing -------------------------------------------------------------

void TMime::beginAddAttachment() { parse_.pendingAttachments().clear(); }

void TMime::endAddAttachment() {}

void TMime::addAttachment(std::u16string path, std::string charset) {
  parse_.clearError();
  parse_.pendingAttachments().push_back({std::move(path), std::move(charset)});
}

bool TMime::endofAddAttachments(std::u16string prefix, std::u16string suffix) {
  auto& pending = parse_.pendingAttachments();
  if (pending.empty()) return true;
  std::u16string question = prefix + u"\r\n";
  for (const auto& file : pending) question += u"    " + file.path + u"\r\n";
  question += suffix;
  if (!askUser(question)) {
    pending.clear();
    return false;
  }
  messageUnavailable();
}

// ---- saving members that need the message ----------------------------------

void TMime::openAttachmentInNewWindow(std::int32_t index, std::u16string prefix, std::u16string suffix) {
  const std::u16string name = getAttachmentName(index);
  if (!askUser(prefix + name + suffix)) return;
  const std::u16string path = saveAttachment(index);
  if (path.empty()) return;
  win::ShellExecuteW(0, u"open", path.c_str(), nullptr, nullptr, win::SW_SHOWNORMAL);
}
