#include "platform/fb/PluginCore.h"

#include <dlfcn.h>

#include <atomic>

namespace FB {

namespace {

std::atomic<int> g_activePlugins{0};

std::string& filesystemPath() {
  static std::string path;
  return path;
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
    return info.dli_fname;
  return "";
}

void PluginCore::setFilesystemPath(const std::string& path) { filesystemPath() = path; }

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
