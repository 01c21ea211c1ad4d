/*
 * Serves the page's download object: init sets the defaults (block size, notify callback) that add
 * copies into each new item, folder numbers resolve to paths, and items are numbered from 1 in the
 * order they are appended. add reads an option object, settles the charset, and goes to addUrlItem
 * or addContentItem. Each of those resolves the folder through getFolder, builds an item with
 * newItem, initialises it, and appends it only when that succeeds. createFolder grows the folder
 * list through the plug-in's dialog and stores the last choice in the plug-in's settings.
 */
#include "transfer/download/TDownloadManager.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "platform/fb/JSAPI.h"
#include "platform/fb/JSObject.h"
#include "platform/base/utf.h"
#include "platform/win/TempNames.h"
#include "helpers/PageOptions.h"

using pageoptions::into;
using pageoptions::intoObject;
using pageoptions::readOptions;

TDownloadManager::TDownloadManager(std::shared_ptr<TDownloadPluginLink> plugin, FB::BrowserHostPtr host)
    : plugin_(std::move(plugin)), host_(std::move(host)) {
  registerMethod("init", &TDownloadManager::init);
  registerMethod("createFolder", &TDownloadManager::createFolder);
  registerMethod("add", &TDownloadManager::add);
  registerMethod("item", &TDownloadManager::item);
  registerProperty("size", &TDownloadManager::getCount);
  registerProperty("count", &TDownloadManager::getCount);
  // The plug-in object may already be gone, and its settings are read only while it is alive.
  if (plugin_ && plugin_->isAlive()) {
    // A damaged settings file only loses the dialog's starting point.
    if (auto folder = base::tryUtf8ToWide(plugin_->getSetting(kLastFolderKey))) lastFolder_ = std::move(*folder);
  }
}

void TDownloadManager::init(std::optional<FB::JSObjectPtr> options) {
  // Both a missing argument and a null object leave the defaults as they were.
  if (!options || !*options) return;
  readOptions(*options, {{"blocksize", into(blockSize_)}, {"notify", intoObject(notify_)}});
}

std::uint64_t TDownloadManager::createFolder(const std::u16string& title) {
  if (!plugin_ || !plugin_->isAlive()) return 0;
  const std::u16string path = plugin_->browseForFolder(title, lastFolder_);
  if (path.empty()) return 0;
  std::uint64_t number = 0;
  // A folder chosen again keeps its first number and adds no entry: with folders_ {A, B}, choosing
  // B returns 2.
  if (const auto found = std::find(folders_.begin(), folders_.end(), path); found != folders_.end()) {
    number = static_cast<std::uint64_t>(found - folders_.begin()) + 1;
  } else {
    folders_.push_back(path);
    number = folders_.size();
  }
  // The setting is written only when the choice differs from the remembered one.
  if (path != lastFolder_) {
    lastFolder_ = path;
    plugin_->setSetting(kLastFolderKey, base::wideToUtf8(path));
  }
  return number;
}

std::u16string TDownloadManager::getFolder(std::uint64_t number) {
  if (number == 0) {
    // Made on the first call that asks for folder 0, then reused.
    if (tempFolder_.empty()) tempFolder_ = win::makeTempPath(u"qvdownload", true);
    return tempFolder_;
  }
  // Numbers are one-based, so 1 reads index 0. A number past the list gives "", which both add
  // paths turn into 0.
  if (number <= folders_.size()) return folders_[number - 1];
  return u"";
}

std::uint64_t TDownloadManager::add(FB::JSObjectPtr options) {
  if (!options) return 0;
  std::string url, content, post, resume, charset;
  // The init defaults apply unless the option object names its own.
  FB::JSObjectPtr notify = notify_;
  std::uint64_t folder = 0, size = 0, blockSize = blockSize_;
  std::u16string subfolder, name;
  bool unzip = false;
  readOptions(options, {{"url", into(url)},
                         {"content", into(content)},
                         {"post", into(post)},
                         {"notify", intoObject(notify)},
                         {"folder", into(folder)},
                         {"subfolder", into(subfolder)},
                         {"name", into(name)},
                         {"size", into(size)},
                         {"blocksize", into(blockSize)},
                         {"resume", into(resume)},
                         {"unzip", into(unzip)},
                         {"charset", into(charset)}});
  // An item extracts exactly when its charset is set.
  if (!unzip) charset.clear();
  else if (charset.empty()) charset = "gb18030";
  // A URL takes precedence over content. With neither, nothing is created and the page gets 0.
  if (!url.empty())
    return addUrlItem(url, post, folder, subfolder, name, size, resume, blockSize, charset, notify);
  if (!content.empty()) return addContentItem(content, folder, subfolder, name, notify);
  return 0;
}

std::uint64_t TDownloadManager::addUrlItem(const std::string& url, const std::string& postData, std::uint64_t folder,
                                           const std::u16string& subfolder, const std::u16string& name,
                                           std::uint64_t expectedSize, const std::string& resumeKey,
                                           std::uint64_t blockSize, const std::string& charset,
                                           const FB::JSObjectPtr& notify) {
  const std::u16string folderPath = getFolder(folder);
  if (folderPath.empty()) return 0;
  // The item is numbered items_.size() + 1 here, which equals what append returns because nothing
  // is appended in between. An item whose init fails is dropped, so the next item reuses its
  // number.
  auto item = newItem();
  if (!item->initWithUrl(url, postData, folderPath, subfolder, name, expectedSize, resumeKey, blockSize, charset,
                         notify))
    return 0;
  return append(std::move(item));
}

std::uint64_t TDownloadManager::addContentItem(const std::string& content, std::uint64_t folder,
                                               const std::u16string& subfolder, const std::u16string& name,
                                               const FB::JSObjectPtr& notify) {
  const std::u16string folderPath = getFolder(folder);
  if (folderPath.empty()) return 0;
  auto item = newItem();
  if (!item->initWithContent(content, folderPath, subfolder, name, notify)) return 0;
  return append(std::move(item));
}

std::shared_ptr<TDownloadItem> TDownloadManager::newItem() {
  return std::make_shared<TDownloadItem>(host_, items_.size() + 1);
}

std::uint64_t TDownloadManager::append(std::shared_ptr<TDownloadItem> item) {
  items_.push_back(std::move(item));
  return items_.size();
}

std::shared_ptr<TDownloadItem> TDownloadManager::itemAt(std::uint64_t index) const {
  // An index of 0 or one past the list gives no item rather than a fault.
  if (index == 0 || index > items_.size()) return nullptr;
  return items_[index - 1];
}

FB::variant TDownloadManager::item(std::uint64_t index) const {
  const auto found = itemAt(index);
  // The page receives null for an unknown index.
  if (!found) return FB::variant(FB::null_type{});
  return FB::variant(found);
}

void TDownloadManager::stopAll() {
  // Each item is stopped but kept, so its number and state stay readable.
  for (const auto& item : items_) item->stop();
}
