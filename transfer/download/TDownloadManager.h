#pragma once
// TDownloadManager: the page's "download" object.  It keeps the defaults of
// new items (block size, notify callback), the numbered download folders
// (0: a temporary folder of its own, made on first use; 1..n: folders the
// user chose in the folder dialog), and the numbered items (from 1).  "add"
// turns an option object into a URL item or a content item.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fb/BrowserHost.h"
#include "platform/fb/JSAPIAuto.h"
#include "transfer/download/TDownloadItem.h"

// What the manager needs of the plug-in object, which it must not keep
// alive: once the plug-in object has gone, isAlive() is false and the
// dialog and the settings are not touched.
class TDownloadPluginLink {
 public:
  virtual ~TDownloadPluginLink() = default;
  virtual bool isAlive() const = 0;
  virtual std::string getSetting(const std::string& key) = 0;
  virtual void setSetting(const std::string& key, const std::string& value) = 0;
  // The folder dialog owned by the plug-in's window: the chosen folder
  // ending in the separator, or "" when the user cancelled.
  virtual std::u16string browseForFolder(const std::u16string& title, const std::u16string& initialFolder) = 0;
};

class TDownloadManager : public FB::JSAPIAuto {
 public:
  static constexpr char kLastFolderKey[] = "DownloadLastFolder";

  TDownloadManager(std::shared_ptr<TDownloadPluginLink> plugin, FB::BrowserHostPtr host);

  // Page members.
  void init(std::optional<FB::JSObjectPtr> options);
  std::uint64_t createFolder(const std::u16string& title);
  // The option object is required, as every other member's arguments are:
  // a call without it throws the framework's "Invalid argument count".
  // null gives 0, as an object that names nothing to download does.
  std::uint64_t add(FB::JSObjectPtr options);
  FB::variant item(std::uint64_t index) const;
  std::uint64_t getCount() const { return items_.size(); }

  // The root object's "shutdown".
  void stopAll();

  // Folder number 0 is the temporary folder (made on first use), 1..n the
  // chosen ones; "" for any other number.
  std::u16string getFolder(std::uint64_t number);
  std::uint64_t addUrlItem(const std::string& url, const std::string& postData, std::uint64_t folder,
                           const std::u16string& subfolder, const std::u16string& name, std::uint64_t expectedSize,
                           const std::string& resumeKey, std::uint64_t blockSize, const std::string& charset,
                           const FB::JSObjectPtr& notify);
  std::uint64_t addContentItem(const std::string& content, std::uint64_t folder, const std::u16string& subfolder,
                               const std::u16string& name, const FB::JSObjectPtr& notify);
  std::shared_ptr<TDownloadItem> itemAt(std::uint64_t index) const;
  const std::u16string& lastFolder() const { return lastFolder_; }

 private:
  std::shared_ptr<TDownloadItem> newItem();
  std::uint64_t append(std::shared_ptr<TDownloadItem> item);

  std::uint64_t blockSize_ = 0;
  FB::JSObjectPtr notify_;
  std::vector<std::shared_ptr<TDownloadItem>> items_;
  std::vector<std::u16string> folders_;
  std::u16string tempFolder_;
  std::u16string lastFolder_;
  std::shared_ptr<TDownloadPluginLink> plugin_;
  FB::BrowserHostPtr host_;
};
