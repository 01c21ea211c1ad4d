/*
 * Implements TMime, the page's mail object. It reads a loaded message (header fields, bodies, leaf
 * parts, the main text, signing and encryption marks), saves parts to disk, and composes outgoing
 * mail from text, fields, signatures and files. All state lives in parse_: the message, the last
 * error, both callbacks, the temporary files and the list of pending attachments. Most members
 * call clearError first, so the error fields describe the latest call. Members whose results or
 * arguments are message text are registered through page wrappers that pass them through pagetext,
 * so bytes that are not UTF-8 survive the trip.
 */
#include "mail/TMime.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "mail/ComposeText.h"
#include "mail/EncodeCodecs.h"
#include "mail/MessageView.h"
#include "mail/PageText.h"
#include "mail/mime/MimeCharset.h"
#include "mail/SaveNames.h"
#include "platform/base/utf.h"

#include "platform/fb/JSAPI.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Shell.h"
#include "helpers/ClassesRoot.h"
#include "helpers/ContentType.h"
#include "helpers/FileDialogs.h"
#include "helpers/TLocalFile.h"

namespace {

constexpr char kVersion[] = "2.0.1";
constexpr char kNotFound[] = "Attachment not found!";
constexpr char kBodyNotFound[] = "Body not found!";
constexpr char kBodyStoreError[] = "Get body at fail";
constexpr char kMailBodyError[] = "get mail body fail";
constexpr char kMessageError[] = "get mail message fail";
constexpr char kParseError[] = "parse mail message fail";
constexpr char kWriteError[] = "CMimeParse::SaveAsBodyPart WriteFile error";
constexpr char kAlternativeBoundary[] = "quilvane_embeded_multipart_alternative_boundary";
constexpr char kSignatureType[] = "application/x-pkcs7-signature";
constexpr char kFieldNameError[] = "Invalid field name!";

// A conversion error becomes the framework's script error, so the page sees an exception instead
// of a wrong name.
std::u16string wideName(const std::string& utf8) {
  try {
    return base::utf8ToWide(utf8);
  } catch (const base::utf_error& e) {
    throw FB::script_error(e.what());
  }
}

// Removes every CR and LF, so "QUJD\r\nREVG" becomes "QUJDREVG".
std::string withoutLineBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

// A quote at either end of a value longer than one character goes.
std::string unquoted(std::string text) {
  // Each end loses at most one quote, and the two ends may differ. For example, "\"sha-256\""
  // becomes "sha-256", while a lone quote is kept.
  const auto isQuote = [](char c) { return c == '"' || c == '\''; };
  if (text.size() > 1 && isQuote(text.front())) text.erase(0, 1);
  if (text.size() > 1 && isQuote(text.back())) text.pop_back();
  return text;
}

// A null value (no such field) contains nothing.
bool contains(const std::string* value, std::string_view what) {
  return value && value->find(what) != std::string::npos;
}

// The charset a read-mail callback reads a text part's content in; none for
// any other part, whose bytes go to the page as they are.
std::optional<std::string> textCharset(const CMimeBody& part) {
  // A text part is one with no Content-Type or with media type text; its charset is "" when none
  // is named.
  if (!mailview::isTextPart(part)) return std::nullopt;
  return mailview::charsetOf(part);
}

// A field name as mail defines it: printable ASCII other than ":".
bool isFieldName(std::string_view name) {
  // "X-Mailer" passes; "", "X Mailer" and "Subject:" fail. Bytes from 0x80 up fail whether char is
  // signed or not.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F && c != ':'; });
}

}  // namespace

// ---- reading ---------------------------------------------------------------

std::int32_t TMime::getAttachmentCount() {
  parse_.clearError();
  return parse_.leafCount();
}

std::int32_t TMime::getBodyCount() {
  parse_.clearError();
  const auto& message = parse_.view();
  // A message that is not multipart counts as one body, the one bodyAt gives as number 0.
  return message.IsMultipart() ? static_cast<std::int32_t>(message.children().size()) : 1;
}

// Every header getter goes through here, so each value comes back unfolded and converted to UTF-8.
std::string TMime::headerField(std::string_view name) {
  parse_.clearError();
  return mailview::fieldText(parse_.view(), name);
}

std::string TMime::getFrom() { return headerField("From"); }
std::string TMime::getTo() { return headerField("To"); }
std::string TMime::getCc() { return headerField("CC"); }
std::string TMime::getBcc() { return headerField("BCC"); }
std::string TMime::getSubject() { return headerField("Subject"); }
std::string TMime::getDate() { return headerField("Date"); }
// Any field by name, converted the same way as the fixed getters.
std::string TMime::getMimeField(std::string name) { return headerField(name); }

std::string TMime::getBody() {
  parse_.clearError();
  // The stored content is the message without its own header.
  auto stored = mailview::storeContent(parse_.view());
  if (!stored) {
    parse_.setError(-1, kMailBodyError);
    return "";
  }
  return std::move(*stored);
}

// These are substring tests on the whole Content-Type value, parameters included, and all three
// must match, as in "application/pkcs7-mime; smime-type=enveloped-data; name=smime.p7m". This
// member does not clear the error fields.
bool TMime::isEncrypt() {
  const std::string* type = parse_.view().GetContentType();
  return contains(type, "enveloped-data") &&
         (contains(type, "application/pkcs7-mime") || contains(type, "application/x-pkcs7-mime")) &&
         contains(type, ".p7m");
}

bool TMime::isSigned() {
  const std::string* type = parse_.view().GetContentType();
  // Opaque signing needs the S/MIME media type, a smime-type parameter naming signed-data, and a
  // .p7m name; otherwise the detached form is checked.
  const bool opaque = (contains(type, "application/x-pkcs7-mime") || contains(type, "application/pkcs7-mime")) &&
                      contains(type, "smime-type") && contains(type, "signed-data") && contains(type, ".p7m");
  return opaque || isDetachSigned();
}

bool TMime::isDetachSigned() {
  const auto& message = parse_.view();
  const std::string* type = message.GetContentType();
  // The subtype is compared with ==, so it must be "signed" as GetSubType returns it. The protocol
  // test only needs the word and the signature type to appear somewhere in the value.
  return message.IsMultipart() && message.GetSubType() == "signed" && contains(type, "protocol") &&
         contains(type, kSignatureType);
}

// Gives the index of the first child typed as the signature with a .p7s name. It gives 0 for a
// message that is not multipart, and 1 when no child matches.
std::int32_t TMime::getSignedPartIndex() {
  parse_.clearError();
  const auto& message = parse_.view();
  if (!message.IsMultipart()) return 0;
  const auto& children = message.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    const std::string* type = children[i]->GetContentType();
    if (contains(type, kSignatureType) && contains(type, ".p7s")) return static_cast<std::int32_t>(i);
  }
  return 1;
}

std::string TMime::getSignMethod() {
  // The library's parameter lookup ends the value where the parameter
  // ends, not at the end of the line.
  return mime::toUtf8(unquoted(parse_.view().GetFieldParameter("Content-Type", "micalg")), "");
}

std::string TMime::getMailContentType() {
  parse_.clearError();
  const CMimeBody* part = mailview::findMainTextPart(parse_.view());
  // This is "" when the search finds no text part, such as in a multipart with only attachments.
  return part ? mailview::fieldText(*part, "Content-Type") : "";
}

std::string TMime::getMailContent() {
  parse_.clearError();
  const CMimeBody* part = mailview::findMainTextPart(parse_.view());
  return part ? mailview::textOf(*part) : "";
}

// The index counts leaf parts, as getAttachmentCount does.
std::u16string TMime::getAttachmentName(std::int32_t index) {
  parse_.clearError();
  const CMimeBody* part = parse_.leafAt(index);
  if (!part) {
    parse_.setError(-1, kNotFound);
    return u"";
  }
  return wideName(mailview::attachmentName(*part));
}

bool TMime::parseMessage(std::string text) {
  parse_.clearError();
  auto& message = parse_.message();
  // The message is cleared first, so a failed parse leaves no part of the previous message behind.
  message.Clear();
  // Load takes a 32-bit length, so larger text is refused before the cast could wrap.
  if (text.size() > static_cast<std::size_t>(INT32_MAX) ||
      message.Load(text.data(), static_cast<std::int32_t>(text.size())) <= 0) {
    parse_.setError(-1, kParseError);
    return false;
  }
  return true;
}

// Shared by getBodyAt (with header, negative numbers refused) and the getBodyOnly members (content
// only, a negative number meaning the first body). The two errors tell a missing body from one
// that could not be stored.
std::optional<std::string> TMime::storedBody(std::int64_t index, bool allowNegative, bool withHeader) {
  CMimeBody* body = mailview::bodyAt(parse_.message(), index, allowNegative);
  if (!body) {
    parse_.setError(-1, kBodyNotFound);
    return std::nullopt;
  }
  auto stored = withHeader ? mailview::storeWhole(*body) : mailview::storeContent(*body);
  if (!stored) parse_.setError(-1, kBodyStoreError);
  return stored;
}

std::string TMime::getBodyAt(std::uint64_t index) {
  parse_.clearError();
  // An index that does not fit in int64 is reported as not found instead of being cast.
  if (index > static_cast<std::uint64_t>(INT64_MAX)) {
    parse_.setError(-1, kBodyNotFound);
    return "";
  }
  auto stored = storedBody(static_cast<std::int64_t>(index), false, true);
  // Only this body getter passes its result through the read-mail callback, and it passes no
  // charset.
  return stored ? parse_.ThroughReadCallback(std::move(*stored)) : "";
}

std::string TMime::getBodyOnlyAt(std::int32_t index) {
  parse_.clearError();
  return storedBody(index, true, false).value_or("");
}

std::string TMime::getBodyOnlyWithoutRNAt(std::int32_t index) {
  parse_.clearError();
  return withoutLineBreaks(storedBody(index, true, false).value_or(""));
}

// Without a callback, text parts come back as UTF-8 and other parts as binary strings. With a
// callback, its answer keeps the same split, but text goes through fromBytes so any bytes that are
// not UTF-8 survive.
FB::variant TMime::getAttachmentAsStringAt(std::int32_t index) {
  parse_.clearError();
  const CMimeBody* part = parse_.leafAt(index);
  if (!part) {
    parse_.setError(-1, kNotFound);
    return "";
  }
  // Copies: the callback may load another message meanwhile.
  const std::optional<std::string> charset = textCharset(*part);
  std::string content = mailview::contentOf(*part);
  if (!parse_.hasReadMailCallback()) {
    if (charset) return mime::toUtf8(content, *charset);
    return encode::bytesToBinaryString(content);
  }
  // The callback answers for the form it was given: text as UTF-8 bytes,
  // a binary string byte for byte.
  std::string answer = parse_.ThroughReadCallback(std::move(content), charset);
  if (charset) return pagetext::fromBytes(std::move(answer));
  return encode::bytesToBinaryString(answer);
}

// ---- saving ----------------------------------------------------------------

std::optional<TMime::SavedPart> TMime::leafForSaving(std::int32_t index) {
  parse_.clearError();
  const CMimeBody* part = parse_.leafAt(index);
  if (!part) {
    // No system call failed here, so there is no errno to report.
    parse_.setError(ENOENT, kNotFound);
    return std::nullopt;
  }
  // The name is the raw partName. saveAttachmentAs reduces it for the dialog, while saveAttachment
  // hands it to SaveToTemp.
  return SavedPart{mailview::partName(*part), mailview::contentOf(*part), textCharset(*part)};
}

std::u16string TMime::saveAttachment(std::int32_t index) {
  auto part = leafForSaving(index);
  if (!part) return u"";
  // The callback sees the content only once the part is known to exist.
  const std::string content = parse_.ThroughReadCallback(std::move(part->content), part->textCharset);
  return parse_.SaveToTemp(part->name, content);
}

std::u16string TMime::saveAttachmentAs(std::int32_t index) {
  auto part = leafForSaving(index);
  if (!part) return u"";
  std::u16string path;
  const auto plugin = plugin_.lock();
  // Without a plug-in, the dialog has no owner window. The suggestion is reduced to a plain file
  // name, and a name with control characters suggests nothing.
  if (!showSaveDialog(plugin ? plugin->getWindow() : nullptr, reduceSaveName(part->name), path)) return u"";
  // The callback runs only after the user picks a path, so a cancel never calls it.
  const std::string content = parse_.ThroughReadCallback(std::move(part->content), part->textCharset);
  return parse_.SaveAsBodyPart(path, content, false) ? path : u"";
}

std::u16string TMime::saveBody() {
  parse_.clearError();
  // Stores the whole message, header included, unlike getBody.
  const auto stored = mailview::storeWhole(parse_.message());
  if (!stored) {
    parse_.setError(EINVAL, kWriteError);
    return u"";
  }
  const std::u16string path = parse_.NewTempFileName(u".mht");
  if (path.empty() || !parse_.SaveAsBodyPart(path, *stored, true)) return u"";
  // Recorded so that parse_ deletes the file with itself.
  parse_.recordTempFile(path);
  return path;
}

// ---- composing -------------------------------------------------------------

std::string TMime::getMailMessage() {
  parse_.clearError();
  auto stored = mailview::storeWhole(parse_.message());
  if (!stored) {
    parse_.setError(-1, kMessageError);
    return "";
  }
  return std::move(*stored);
}

void TMime::setPlainText(std::string text) {
  parse_.clearError();
  // The bytes become the content of the message itself, not of a new child part.
  parse_.SetContentChecked(parse_.message(), text);
}

// A text part in the charset its bytes are in, said twice: as the field's
// charset (for encoded words) and as the "charset" parameter readers decode
// the content with.
bool TMime::setTextPart(CMimeBody& part, const char* type, const MailText& text) {
  // The charset goes into the field for its encoded words, and SetParameter adds it as the
  // parameter.
  CMimeHeaderField field("Content-Type", type, text.charset);
  field.SetParameter("charset", text.charset);
  part.SetField(field);
  // Text parts are always sent base64-encoded, whatever their charset.
  part.SetFieldValue("Content-Transfer-Encoding", "base64");
  return parse_.SetContentChecked(part, text.bytes);
}

void TMime::setPlainTestWithEncoding(std::u16string text, std::string charset) {
  parse_.clearError();
  // The UTF-16 text is converted to the named charset before it is stored.
  setTextPart(parse_.message(), "text/plain", mailTextInCharset(text, charset));
}

void TMime::addAlternative(const MailText& html, const MailText& plain) {
  auto& message = parse_.message();
  // The fixed boundary stays unless a part inside already has it (the HTML
  // text set again after an attachment).
  parse_.MakeMultipart("multipart/alternative", kAlternativeBoundary);
  // The plain part is added only when the HTML part was set.
  if (!setTextPart(*message.CreateChild(), "text/html", html)) return;
  setTextPart(*message.CreateChild(), "text/plain", plain);
}

void TMime::setHtmlTextWithEncoding(std::u16string html, std::string charset) {
  parse_.clearError();
  const MailText bytes = mailTextInCharset(html, charset);
  // The plain alternative is derived from the HTML bytes and shares their charset.
  const MailText plain{htmlToPlainText(bytes.bytes), bytes.charset};
  addAlternative(bytes, plain);
}

void TMime::setHtmlPlainTextWithEncoding(std::u16string html, std::string htmlCharset, std::u16string text,
                                         std::string textCharset) {
  parse_.clearError();
  addAlternative(mailTextInCharset(html, htmlCharset), mailTextInCharset(text, textCharset));
}

void TMime::setBaseMailInfo(std::string from, std::string to, std::string cc, std::string bcc,
                            std::string subject, std::string charset) {
  parse_.clearError();
  auto& message = parse_.message();
  const std::pair<const char*, const std::string*> fields[] = {
      {"From", &from}, {"To", &to}, {"CC", &cc}, {"BCC", &bcc}, {"Subject", &subject}};
  for (const auto& [name, value] : fields) {
    // An empty argument leaves that field as it was; it does not remove it.
    if (value->empty()) continue;
    // Without a charset the bytes are stored as they are, unlabelled.
    if (charset.empty()) {
      message.SetFieldValue(name, *value);
      continue;
    }
    // The value arrives as UTF-8 and is converted to the charset, which is then recorded with the
    // field.
    const MailText text = mailTextInCharset(std::string_view(*value), charset);
    message.SetFieldValue(name, text.bytes, text.charset);
  }
  // The Date field is always set to now, even when every other argument is empty.
  message.SetDateNow();
}

void TMime::addField(std::string name, std::string value) {
  parse_.clearError();
  // An empty name or value does nothing and sets no error.
  if (name.empty() || value.empty()) return;
  // A name is written raw: CR LF in it would start header lines of its own.
  if (!isFieldName(name)) {
    parse_.setError(-1, kFieldNameError);
    return;
  }
  parse_.message().SetFieldValue(name, value);
}

// Replaces the whole message with one base64 S/MIME part. The envelope fields are taken off before
// Clear and put back after, so they survive while everything else is rebuilt.
void TMime::setOpaque(const std::string& base64, const char* smimeType) {
  // The page hands over base64 text, and the part's content is set from its decoded bytes.
  const std::string bytes = encode::decodeBase64(base64);
  auto envelope = parse_.DetachEnvelopeFields();
  auto& message = parse_.message();
  message.Clear();
  message.SetFieldValue("Content-Transfer-Encoding", "base64");
  CMimeHeaderField type("Content-Type", "application/x-pkcs7-mime");
  type.SetParameter("smime-type", smimeType);
  type.SetParameter("name", "smime.p7m");
  message.AddField(std::move(type));
  CMimeHeaderField disposition("Content-Disposition", "attachment");
  disposition.SetParameter("filename", "smime.p7m");
  message.AddField(std::move(disposition));
  parse_.SetContentChecked(message, bytes);
  parse_.RestoreEnvelopeFields(std::move(envelope));
}

void TMime::setSignature(std::string signature, bool detached, std::string micalg) {
  parse_.clearError();
  if (!detached) {
    setOpaque(signature, "signed-data");
    return;
  }
  // Detached signing keeps the content as the first part, adds the signature as smime.p7s, then
  // relabels the top Content-Type as multipart/signed with its protocol.
  const std::string bytes = encode::decodeBase64(signature);
  parse_.MakeMixed();  // on failure the signature still goes onto the message
  parse_.AddAttachmentPart(bytes, kSignatureType, "smime.p7s", "");
  CMimeHeaderField* type = parse_.message().FindField("Content-Type");
  if (!type) return;
  type->value = "multipart/signed";
  type->SetParameter("protocol", kSignatureType);
  parse_.SetOwnBoundary();
  // micalg defaults to SHA1 when the page names none.
  parse_.message().FindField("Content-Type")->SetParameter("micalg", micalg.empty() ? "SHA1" : micalg);
}

void TMime::setEncryptedData(std::string data) {
  parse_.clearError();
  setOpaque(data, "enveloped-data");
}

std::string TMime::getDataToSigne(bool withoutEnvelope) {
  // With the envelope kept, this is exactly getMailMessage.
  if (!withoutEnvelope) return getMailMessage();
  auto envelope = parse_.DetachEnvelopeFields();
  auto stored = mailview::storeWhole(parse_.message());
  // The envelope goes back after the content fields: the signed text is
  // then the start of what getMailMessage gives.
  parse_.RestoreEnvelopeFields(std::move(envelope));
  if (!stored) {
    parse_.setError(-1, kMailBodyError);
    return "";
  }
  return std::move(*stored);
}

bool TMime::attachPending() {
  // A copy: the send-mail callback may change the list meanwhile.
  const std::vector<TPendingAttachment> files = parse_.pendingAttachments();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!attachFile(files[i])) {
      // Those already attached are dropped, so a retry does not add them twice.
      parse_.pendingAttachments().assign(files.begin() + static_cast<std::ptrdiff_t>(i), files.end());
      return false;
    }
  }
  parse_.pendingAttachments().clear();
  return true;
}

bool TMime::attachFile(const TPendingAttachment& file) {
  // The file name is converted to the charset given with it, for the part's name parameter.
  const MailText name = fileNameInCharset(file.path, file.charset);
  std::string type;
  if (!contentTypeOfFile(file.path, type) || type.empty()) type = "application/octet-stream";
  auto bytes = parse_.ReadAttachmentFile(file.path);
  // A file that cannot be read fails before the message is changed.
  if (!bytes) return false;
  auto& message = parse_.message();
  // The message is made mixed when it has no children yet or is a multipart/alternative; a mixed
  // message from an earlier attachment is used as it is.
  if (message.children().empty() || message.GetSubType() == "alternative") parse_.MakeMixed();
  // With a send-mail callback, the callback is given the bytes in base64 (line length 0), and its
  // answer is what gets attached.
  if (parse_.hasSendMailCallback()) *bytes = parse_.ApplySendCallback(encode::encodeBase64Lines(*bytes, 0));
  return parse_.AddAttachmentPart(*bytes, type, name.bytes, name.charset);
}

std::shared_ptr<TMime> TMime::create(std::weak_ptr<FB::PluginCore> plugin, FB::BrowserHostPtr host) {
  return std::make_shared<TMime>(std::move(plugin), std::move(host));
}

TMime::TMime(std::weak_ptr<FB::PluginCore> plugin, FB::BrowserHostPtr host)
    : plugin_(std::move(plugin)), host_(std::move(host)) {
  // Registration happens in the constructor, so every page name exists as soon as the object does.
  registerMembers();
}

// The temporary files go with parse_, which deletes them.
TMime::~TMime() = default;

// Properties are read like fields from the page and methods are called. Names for message text
// (getBody, getMailMessage, parseMessage, getBodyAt, getDataToSigne, getBodyOnlyAt,
// getBodyOnlyWithoutRNAt) are bound to the page wrappers, not to the byte members.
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
  registerProperty("getBody", &TMime::pageBody);
  registerProperty("getMailMessage", &TMime::pageMailMessage);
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
  registerMethod("parseMessage", &TMime::pageParseMessage);
  registerMethod("getBodyAt", &TMime::pageBodyAt);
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
  registerMethod("getDataToSigne", &TMime::pageDataToSigne);
  registerMethod("getMimeField", &TMime::getMimeField);
  registerMethod("getBodyOnlyAt", &TMime::pageBodyOnlyAt);
  registerMethod("getBodyOnlyWithoutRNAt", &TMime::pageBodyOnlyWithoutRNAt);
  registerMethod("beginAddAttachment", &TMime::beginAddAttachment);
  registerMethod("endAddAttachment", &TMime::endAddAttachment);
  registerMethod("addAttachment", &TMime::addAttachment);
  registerMethod("endofAddAttachments", &TMime::endofAddAttachments);
  registerMethod("getAttachmentAsStringAt", &TMime::getAttachmentAsStringAt);
  registerMethod("openAttachmentInNewWindow", &TMime::openAttachmentInNewWindow);
  registerMethod("getContentTypeByExt", &TMime::getContentTypeByExt);
}

// ---- message text as the page sees it -------------------------------------

bool TMime::pageParseMessage(FB::variant text) { return parseMessage(pagetext::toBytes(text, 1)); }
// Each wrapper runs the byte member and passes its result through fromBytes, as pageParseMessage
// passes its argument through toBytes.
FB::variant TMime::pageBody() { return pagetext::fromBytes(getBody()); }
FB::variant TMime::pageMailMessage() { return pagetext::fromBytes(getMailMessage()); }
FB::variant TMime::pageBodyAt(std::uint64_t index) { return pagetext::fromBytes(getBodyAt(index)); }
FB::variant TMime::pageBodyOnlyAt(std::int32_t index) { return pagetext::fromBytes(getBodyOnlyAt(index)); }
FB::variant TMime::pageBodyOnlyWithoutRNAt(std::int32_t index) {
  return pagetext::fromBytes(getBodyOnlyWithoutRNAt(index));
}
FB::variant TMime::pageDataToSigne(bool withoutEnvelope) {
  return pagetext::fromBytes(getDataToSigne(withoutEnvelope));
}

// ---- the object itself -----------------------------------------------------

std::string TMime::getLastErrorMessage() { return parse_.errorText(); }

// This is -1 for most failures, ENOENT for a missing part to save, and EINVAL for a message that
// cannot be stored.
std::int32_t TMime::getLastErrorNum() { return parse_.errorNumber(); }

std::string TMime::getVersion() { return kVersion; }

void TMime::setReadMailCallback(FB::JSObjectPtr callback) { parse_.setReadMailCallback(std::move(callback)); }

void TMime::setSendMailCallback(FB::JSObjectPtr callback) { parse_.setSendMailCallback(std::move(callback)); }

// Turns a packed string back into a binary string with one byte per unit.
std::u16string TMime::stringToBinary(std::u16string text) {
  parse_.clearError();
  return encode::unpackToBinaryString(text);
}

std::u16string TMime::binaryToString(std::u16string data) {
  parse_.clearError();
  // Always the UTF-8 bytes, so that a character packs the same whatever
  // the rest of the text holds.
  return encode::packBinaryString(encode::bytesToBinaryString(base::wideToUtf8(data)));
}

bool TMime::askUser(const std::u16string& question) {
  // A modal yes/no box with no owner window; only Yes gives true.
  return win::MessageBoxW(0, question.c_str(), u"Query", win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
}

// ---- saving ----------------------------------------------------------------

std::u16string TMime::getContentTypeByExt(std::u16string extension) {
  // An empty extension has no type, and "txt" and ".txt" are read alike.
  if (extension.empty()) return u"";
  if (extension.front() == u'.') extension.erase(0, 1);
  std::u16string type;
  // A registered but empty content type falls through to the built-in table.
  if (readClassesRootString(u"." + extension, u"Content type", type) && !type.empty()) return type;
  return contentTypeFromTable(extension);
}


// ---- composing -------------------------------------------------------------

void TMime::beginAddAttachment() { parse_.pendingAttachments().clear(); }

// Nothing happens here; files are attached by endofAddAttachments.
void TMime::endAddAttachment() {}

void TMime::addAttachment(std::u16string path, std::string charset) {
  parse_.clearError();
  // Only the path and charset are queued; the file is read when the list is attached.
  parse_.pendingAttachments().push_back({std::move(path), std::move(charset)});
}

bool TMime::endofAddAttachments(std::u16string prefix, std::u16string suffix) {
  auto& pending = parse_.pendingAttachments();
  // An empty list succeeds without asking the user.
  if (pending.empty()) return true;
  std::u16string question = prefix + u"\r\n";
  // The question lists each pending path on a line of its own, indented by four spaces.
  for (const auto& file : pending) question += u"    " + file.path + u"\r\n";
  question += suffix;
  // A No drops the whole list, so a later call does not attach it.
  if (!askUser(question)) {
    pending.clear();
    return false;
  }
  return attachPending();
}

// ---- saving members that need the message ----------------------------------

void TMime::openAttachmentInNewWindow(std::int32_t index, std::u16string prefix, std::u16string suffix) {
  // The name may be the "--type--" form of an unnamed part.
  const std::u16string name = getAttachmentName(index);
  if (!askUser(prefix + name + suffix)) return;
  const std::u16string path = saveAttachment(index);
  // A failed save ends the call quietly; the error fields say why.
  if (path.empty()) return;
  // The saved file opens with whatever program the shell associates with it.
  win::ShellExecuteW(0, u"open", path.c_str(), nullptr, nullptr, win::SW_SHOWNORMAL);
}
