#include "platform/fb/PluginCore.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <memory>

namespace FB {

namespace {

std::atomic<int> g_activePlugins{0};

std::string& filesystemPath() {
  static std::string path;
  return path;
}

// The file's real path: links followed and a relative name made absolute
// against the working folder of the moment, so that its folder is the one
// the file really lies in.  The name as given when it cannot be resolved.
std::string realPathOf(const std::string& path) {
  if (path.empty()) return path;
  const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  return resolved ? std::string(resolved.get()) : path;
}

}  // namespace

std::string PluginCore::OS;
std::string PluginCore::browserName;

PluginCore::PluginCore() { ++g_activePlugins; }

PluginCore::~PluginCore() { --g_activePlugins; }

void PluginCore::setPlatform(const std::string& os, const std::string& browser) {
  OS = os;
  browserName = browser;
}

std::string PluginCore::getFilesystemPath() {
  if (!filesystemPath().empty()) return filesystemPath();
  // Without entry glue, report the library this code lives in: it ships in
  // the plug-in's own folder.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PluginCore::activePluginCount), &info) && info.dli_fname)
    return realPathOf(info.dli_fname);
  return "";
}

void PluginCore::setFilesystemPath(const std::string& path) { filesystemPath() = realPathOf(path); }

int PluginCore::activePluginCount() { return g_activePlugins; }

void PluginCore::SetWindow(PluginWindow* window) {
  if (m_Window) ClearWindow();
  m_Window = window;
  if (!window) return;
  window->AttachObserver(shared_from_this());
  AttachedEvent attached;
  window->SendEvent(&attached);
}

void PluginCore::ClearWindow() {
  if (!m_Window) return;
  DetachedEvent detached;
  m_Window->SendEvent(&detached);
  m_Window->DetachObserver(shared_from_this());
  m_Window = nullptr;
}

JSAPIPtr PluginCore::getRootJSAPI() {
  if (!m_api) m_api = createJSAPI();
  return m_api;
}

void PluginCore::setReady() { onPluginReady(); }

}  // namespace FB
