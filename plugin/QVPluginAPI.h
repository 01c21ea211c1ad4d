#pragma once
// QVPluginAPI: the object the page sees as the plug-in.  Every feature is
// reached through its members; it also takes the drop target's reports and
// turns dropped files and module results into upload items.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fb/BrowserHost.h"
#include "platform/fb/JSAPIAuto.h"
#include "plugin/QVAcceptDropFile.h"
#include "transfer/upload/TAddExternUploadItemInterface.h"

class QVPlugin;

class QVPluginAPI : public FB::JSAPIAuto, public QVAcceptDropFile {
 public:
  QVPluginAPI(const std::shared_ptr<QVPlugin>& plugin, const FB::BrowserHostPtr& host);
  ~QVPluginAPI() override;

  // Page members.
  FB::JSAPIPtr mycrc(std::int32_t type);
  std::string getVersion() const;
  std::string getHTMLClipboard();
  std::u16string getPathFileClipboard();
  bool getEnableDropFiles();
  void setEnableDropFiles(bool enable);
  bool getSupportDropFiles();
  void shutdown() override;
  FB::JSAPIPtr upload();
  FB::JSAPIPtr download();
  FB::JSAPIPtr snapDeck();
  FB::JSAPIPtr soundRecord();
  FB::JSAPIPtr videoRecord();
  FB::JSAPIPtr mime();
  FB::JSAPIPtr encode();

  // The plug-in object; throws "The plugin is invalid" once it has gone.
  std::shared_ptr<QVPlugin> getPlugin() const;

  // Adds a local file to the uploads, making the upload manager if needed.
  std::uint64_t addUploadFile(const std::u16string& path);
  // Weak: holders find it empty once this root object has gone.
  std::weak_ptr<TAddExternUploadItemInterface> getUploadAddFile();

  // QVAcceptDropFile
  void clearDropFiles() override;
  void addDropFile(const std::u16string& path) override;
  void onDropFiles() override;
  void onDropIn() override;
  void onDropOut() override;
  void onDropMove(std::int32_t x, std::int32_t y) override;

  void fireDropFiles(const FB::VariantList& indices);

  class TUploadAddFile : public TAddExternUploadItemInterface {
   public:
    explicit TUploadAddFile(QVPluginAPI* api) : api_(api) {}
    std::uint64_t addFile(const std::u16string& path) override { return api_->addUploadFile(path); }

   private:
    QVPluginAPI* api_;  // the root object owns this adder and outlives it
  };

  const std::string pluginPath;

 private:
  std::shared_ptr<TUploadAddFile> uploadAddFile_;
  std::weak_ptr<QVPlugin> plugin_;
  FB::BrowserHostPtr host_;
  FB::JSAPIPtr uploadManager_;
  FB::JSAPIPtr downloadManager_;
  FB::JSAPIPtr snapdeck_;
  std::vector<std::u16string> droppedPaths_;
};
