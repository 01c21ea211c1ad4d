/*
 * Keeps the page's list of upload items and creates them. `init` fills `settings_`, and `addFile`
 * copies those settings into each new item through `setup`, so a later `init` changes only items
 * added after it. Items are added in three ways: one per path picked in the open dialog, one
 * through `resume_netfolder` carrying a known crc2 and attachment id, and one through
 * `addEmbbedFile` after the clipboard check. `addFile` appends to `items_`, and every index handed
 * to the page is the item's position there, which `item` and `openLocal` look up through `itemAt`.
 */
#include "transfer/upload/TUploadManager.h"

#include "platform/win/Shell.h"
#include "helpers/ClipboardReaders.h"
#include "helpers/FileDialogs.h"
#include "helpers/PageOptions.h"

TUploadManager::TUploadManager(std::weak_ptr<FB::PluginCore> plugin, FB::BrowserHostPtr host)
    : plugin_(std::move(plugin)), host_(std::move(host)) {
  registerMethod("init", &TUploadManager::init);
  registerMethod("browser", &TUploadManager::browser);
  registerMethod("resume_netfolder", &TUploadManager::resume_netfolder);
  registerMethod("addEmbbedFile", &TUploadManager::addEmbbedFile);
  registerMethod("item", &TUploadManager::item);
  registerMethod("openLocal", &TUploadManager::openLocal);
  registerProperty("size", &TUploadManager::getCount);
  registerProperty("count", &TUploadManager::getCount);
}

std::uint64_t TUploadManager::addFile(const std::u16string& path) {
  // The index is the count before the append, so the first file gets 0 and the second gets 1.
  const std::uint64_t index = items_.size();
  auto item = std::make_shared<TUploadItem>(plugin_, host_, index, path);
  // The item gets a copy of the settings as they are now, so later `init` calls leave it
  // unchanged.
  item->setup(settings_);
  items_.push_back(std::move(item));
  return index;
}

void TUploadManager::addItem(const std::u16string& path, FB::VariantList& indices) {
  indices.emplace_back(addFile(path));
}

void TUploadManager::init(std::optional<FB::JSObjectPtr> options) {
  // With no options object, or a null one, the settings stay as they were.
  if (!options || !*options) return;
  using pageoptions::into;
  pageoptions::readOptions(*options, {
                                         {"blocksize", into(settings_.blockSize)},
                                         {"compress", into(settings_.compression)},
                                         {"netfolder", into(settings_.netfolder)},
                                         {"query", into(settings_.queryUrl)},
                                         {"upload", into(settings_.uploadUrl)},
                                         {"notify", pageoptions::intoObject(settings_.notify)},
                                         {"keepfullpath", into(settings_.keepFullPath)},
                                     });
}

FB::VariantList TUploadManager::browser(std::optional<FB::JSObjectPtr> options) {
  std::u16string filter;
  bool single = false;
  if (options && *options)
    pageoptions::readOptions(*options, {{"filter", pageoptions::into(filter)}, {"single", pageoptions::into(single)}});
  const std::shared_ptr<FB::PluginCore> plugin = plugin_.lock();
  // Once the plugin has gone there is no window to own the dialog, so the result is an empty list
  // and nothing is added.
  if (!plugin) return {};
  std::vector<std::u16string> paths;
  FB::VariantList indices;
  // A cancelled dialog adds nothing and returns the empty list.
  if (!showOpenDialog(plugin->getWindow(), filter, single, paths)) return indices;
  for (const std::u16string& path : paths) addItem(path, indices);
  return indices;
}

FB::VariantList TUploadManager::resume_netfolder(std::optional<FB::JSObjectPtr> options) {
  if (!options || !*options) return {};
  std::u16string fileName;
  std::string crc2, attachId;
  using pageoptions::into;
  pageoptions::readOptions(*options, {{"filename", into(fileName)}, {"crc2", into(crc2)}, {"attachID", into(attachId)}});
  // All three keys are required; if any is missing or empty, the result is an empty list and no
  // item is added.
  if (fileName.empty() || crc2.empty() || attachId.empty()) return {};
  const std::uint64_t index = addFile(fileName);
  // `setResume` also turns netfolder on, so the item's pass produces a crc2 that can be compared
  // with the one passed in.
  items_[index]->setResume(crc2, attachId);
  return {FB::variant(index)};
}

std::uint64_t TUploadManager::addEmbbedFile(const std::u16string& path) {
  // `kNoItem` tells the page that nothing was added, either because the path is empty or because
  // the clipboard check failed.
  if (path.empty() || !clipboardHasFile(path)) return kNoItem;
  return addFile(path);
}

FB::variant TUploadManager::item(std::uint64_t index) {
  const auto found = itemAt(index);
  // An index past the end reaches the page as null, not as a script error.
  if (!found) return FB::variant(FB::null_type{});
  return FB::variant(found);
}

bool TUploadManager::openLocal(std::uint64_t index) {
  const auto found = itemAt(index);
  if (!found) return false;
  // Results above 32 are the shell's success.
  return win::ShellExecuteW(0, u"open", found->getName().c_str(), nullptr, nullptr, win::SW_SHOWNORMAL) > 32;
}

void TUploadManager::stopAll() {
  for (const auto& i : items_) i->stop();
}

std::shared_ptr<TUploadItem> TUploadManager::itemAt(std::uint64_t index) const {
  // Any index at or past the size gives null, which `item` and `openLocal` both check for.
  return index < items_.size() ? items_[index] : nullptr;
}
