#pragma once
// TMime: the page's mail object.  It holds one message and offers the page
// 49 members to parse and read it, save its parts and compose a new one.
// Failures are reported in-band: a member that fails gives "" or false and
// leaves a number and a text for getLastErrorNum / getLastErrorMessage.
// Which members clear that state first is part of the contract (see
// the registration list in TMime.cpp).
//
// Message text crosses as bytes here: parseMessage takes them and the
// members that give stored text (getBody, getBodyAt, getBodyOnlyAt,
// getBodyOnlyWithoutRNAt, getMailMessage, getDataToSigne) give them.  The
// page reaches those members through forms that keep every byte: bytes
// that are not UTF-8 cross as escapes (PageText.h) both ways, so a message
// in any charset can be handed over and read back byte for byte.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail/CMimeParse.h"
#include "mail/ComposeText.h"
#include "platform/fb/BrowserHost.h"
#include "platform/fb/JSAPIAuto.h"
#include "platform/fb/PluginCore.h"

class TMime : public FB::JSAPIAuto {
 public:
  static std::shared_ptr<TMime> create(std::weak_ptr<FB::PluginCore> plugin, FB::BrowserHostPtr host);
  TMime(std::weak_ptr<FB::PluginCore> plugin, FB::BrowserHostPtr host);
  ~TMime() override;

  // Error state and object.
  std::string getLastErrorMessage();
  std::int32_t getLastErrorNum();
  std::string getVersion();
  void setReadMailCallback(FB::JSObjectPtr callback);
  void setSendMailCallback(FB::JSObjectPtr callback);
  // One page unit per byte of the text's UTF-16LE form (low byte first).
  std::u16string stringToBinary(std::u16string text);
  // The argument's UTF-8 bytes, two per unit, the first as the low byte; an
  // odd last byte gives a unit whose high byte is 0.  It does not undo
  // stringToBinary: a unit from 0x80 up is a character of two UTF-8 bytes.
  std::u16string binaryToString(std::u16string data);

  // Reading.
  std::int32_t getAttachmentCount();
  std::int32_t getBodyCount();
  std::string getFrom();
  std::string getTo();
  std::string getCc();
  std::string getBcc();
  std::string getSubject();
  std::string getDate();
  std::string getBody();
  std::string getSignMethod();
  bool isSigned();
  bool isEncrypt();
  bool isDetachSigned();
  std::int32_t getSignedPartIndex();
  std::string getMailContentType();
  std::string getMailContent();
  std::u16string getAttachmentName(std::int32_t index);
  bool parseMessage(std::string text);
  std::string getBodyAt(std::uint64_t index);
  std::string getMimeField(std::string name);
  std::string getBodyOnlyAt(std::int32_t index);
  std::string getBodyOnlyWithoutRNAt(std::int32_t index);
  // A text part's content as UTF-8 text, converted from its charset; any
  // other part's as a binary string (one unit per byte).  With a read-mail
  // callback, the bytes its Base64 answer decodes to, in the same form
  // (a text part's answer read as UTF-8 text).
  FB::variant getAttachmentAsStringAt(std::int32_t index);

  // Saving.
  std::u16string saveBody();
  std::u16string saveAttachment(std::int32_t index);
  std::u16string saveAttachmentAs(std::int32_t index);
  void openAttachmentInNewWindow(std::int32_t index, std::u16string prefix, std::u16string suffix);
  std::u16string getContentTypeByExt(std::u16string extension);

  // Composing.
  std::string getMailMessage();
  void setPlainText(std::string text);
  void setPlainTestWithEncoding(std::u16string text, std::string charset);
  void setHtmlPlainTextWithEncoding(std::u16string html, std::string htmlCharset, std::u16string text,
                                    std::string textCharset);
  void setHtmlTextWithEncoding(std::u16string html, std::string charset);
  void setSignature(std::string signature, bool detached, std::string micalg);
  void setEncryptedData(std::string data);
  void setBaseMailInfo(std::string from, std::string to, std::string cc, std::string bcc, std::string subject,
                       std::string charset);
  void addField(std::string name, std::string value);
  std::string getDataToSigne(bool withoutEnvelope);
  void beginAddAttachment();
  void endAddAttachment();
  void addAttachment(std::u16string path, std::string charset);
  bool endofAddAttachments(std::u16string prefix, std::u16string suffix);

  // The state the members share; tests look at it through this.
  CMimeParse& parser() { return parse_; }

 private:
  struct SavedPart {
    std::string name;  // the part's own name, UTF-8, "" for none
    std::string content;
    std::optional<std::string> textCharset;  // a text part's charset
  };

  void registerMembers();
  // The page's forms of the members that carry message text (PageText.h).
  bool pageParseMessage(FB::variant text);
  FB::variant pageBody();
  FB::variant pageMailMessage();
  FB::variant pageBodyAt(std::uint64_t index);
  FB::variant pageBodyOnlyAt(std::int32_t index);
  FB::variant pageBodyOnlyWithoutRNAt(std::int32_t index);
  FB::variant pageDataToSigne(bool withoutEnvelope);
  std::string headerField(std::string_view name);
  // The body's stored text, or nullopt with -1 and the error text set.
  std::optional<std::string> storedBody(std::int64_t index, bool allowNegative, bool withHeader);
  // Clears the error; the leaf part's name and content by value, or
  // nullopt with "Attachment not found!".
  std::optional<SavedPart> leafForSaving(std::int32_t index);
  bool setTextPart(CMimeBody& part, const char* type, const MailText& text);
  void addAlternative(const MailText& html, const MailText& plain);
  void setOpaque(const std::string& base64, const char* smimeType);
  bool attachPending();
  bool attachFile(const TPendingAttachment& file);
  // Asks the user a yes/no question in the "Query" box; true on Yes.
  static bool askUser(const std::u16string& question);

  CMimeParse parse_;
  std::weak_ptr<FB::PluginCore> plugin_;
  FB::BrowserHostPtr host_;
};
