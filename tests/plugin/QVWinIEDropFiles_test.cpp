/*
 * Drives the plug-in's file-drop support through a simulated window table, OLE drop-target
 * registry and shell drag, under both an Internet Explorer window tree and an NPAPI frame. SetUp
 * builds the frame, document view and server windows; embed then makes a plug-in instance on a
 * chosen browser kind and window and records the four page events as strings such as "onDropMove
 * 30 20". drag runs a whole simulated drag and drains the host, so the tests can check the
 * returned effect, the recorded events and the upload list. Other tests cover where the target is
 * registered, refused data, revoking on disable, shutdown and teardown, and the old WM_DROPFILES
 * message.
 */
#include "plugin/QVWinIEDropFiles.h"

#include <gtest/gtest.h>

#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/win/DropFiles.h"
#include "platform/win/Ole.h"
#include "platform/win/ShellDrag.h"
#include "platform/win/WindowTable.h"
#include "plugin/PluginFactory.h"
#include "plugin/QVPlugin.h"
#include "plugin/QVPluginAPI.h"

namespace {

using Strings = std::vector<std::string>;

// Thread 0 is the default; the NPAPI test relies on such windows counting as this thread's, while
// a window made with another id is passed over.
win::HWND makeWindow(win::HWND parent, std::u16string className, win::RECT rect = {}, win::DWORD thread = 0) {
  win::WindowTable::Spec spec;
  spec.parent = parent;
  spec.className = std::move(className);
  spec.screenRect = rect;
  spec.threadId = thread;
  return win::WindowTable::create(std::move(spec));
}

// The browser's own drop handling, which the plug-in displaces for good.
struct BrowserTarget : win::IDropTarget {
  // Bumped by every callback, so a test can prove the browser's own target received nothing after
  // the plug-in replaced it.
  int calls = 0;
  // The comma expression counts the call and then returns 0, which is S_OK.
  win::HRESULT DragEnter(win::IDataObject*, win::DWORD, win::POINTL, win::DWORD*) override { return ++calls, 0; }
  win::HRESULT DragOver(win::DWORD, win::POINTL, win::DWORD*) override { return ++calls, 0; }
  win::HRESULT DragLeave() override { return ++calls, 0; }
  win::HRESULT Drop(win::IDataObject*, win::DWORD, win::POINTL, win::DWORD*) override { return ++calls, 0; }
};

// A page with the plug-in in it: Internet Explorer's window tree (frame,
// document view, server window that shows the page) with a windowless
// plug-in drawing into the server window, or the NPAPI browser's frame.
class DropTargetTest : public ::testing::Test {
 protected:
  // Both tables are reset first so windows and registrations from an earlier test cannot leak in;
  // OleInitialize must run before any RegisterDragDrop in the test.
  void SetUp() override {
    win::WindowTable::reset();
    win::Ole::reset();
    win::OleInitialize(nullptr);
    // The document view and server share one screen rect starting at 100,150, so a drag point at
    // 130,170 is reported as 30 20 in the server's own coordinates.
    frame = makeWindow(0, u"Frame", {100, 100, 900, 700});
    docView = makeWindow(frame, u"Shell DocObject View", {100, 150, 900, 700});
    server = makeWindow(docView, u"Internet Explorer_Server", {100, 150, 900, 700});
  }
  // The instance goes first so the plug-in can revoke its target while the OLE and window tables
  // still exist.
  void TearDown() override {
    instance.reset();
    win::Ole::reset();
    win::WindowTable::reset();
  }

  // The old root and instance are dropped before the new ones are made, so only one plug-in is
  // ever live in the shared tables; a handle of 0 gives a window with no handle.
  void embed(const std::string& browser, win::HWND windowHandle) {
    root.reset();
    instance.reset();
    window = std::make_unique<FB::PluginWindowlessWin>(windowHandle);
    instance = std::make_unique<FB::PluginInstance>(*getFactoryInstance(), browser, host, window.get());
    root = std::static_pointer_cast<QVPluginAPI>(instance->getRootJSAPI());
    // Each listener stores the event name followed by its described arguments, in arrival order.
    for (const char* name : {"onDropIn", "onDropOut", "onDropMove", "onDropFiles"}) {
      root->addEventListener(name, FB::testing::PageObject::function(host, [this, name](const FB::VariantList& a) {
                               std::string seen = name;
                               for (const auto& v : a) seen += " " + describe(v);
                               events.push_back(seen);
                               return FB::variant();
                             }));
    }
  }

  // Lists become bracketed and comma-separated, recursively; other values are converted to text. A
  // list of 1 and 2 gives "[1,2]": after "[" the length is 1, so the first item gets no comma.
  static std::string describe(const FB::variant& v) {
    if (v.kind() != FB::variant::Kind::List) return v.convert_cast<std::string>();
    std::string text = "[";
    for (const auto& item : v.convert_cast<FB::VariantList>()) text += (text.size() > 1 ? "," : "") + describe(item);
    return text + "]";
  }

  // Valid only after an instance exists.
  QVPlugin& plugin() { return static_cast<QVPlugin&>(*instance->plugin()); }

  // The simulated drag enters and moves at screen point 130,170, then drops or leaves according to
  // `drop`, and returns the final effect; running the host until idle lets queued page events
  // reach the listeners before `events` is read.
  win::DWORD drag(win::HWND over, std::vector<std::u16string> paths, bool drop = true) {
    const win::DWORD effect = win::dragFilesOver(over, win::ShellDrag{std::move(paths), {130, 170}, drop});
    host->runUntilIdle();
    return effect;
  }

  // Reads the upload collection's "count" property as an unsigned number.
  std::uint64_t uploadCount() { return root->upload()->getProperty("count").convert_cast<std::uint64_t>(); }

  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
  win::HWND frame = 0, docView = 0, server = 0;
  std::unique_ptr<FB::PluginWindow> window;
  std::unique_ptr<FB::PluginInstance> instance;
  std::shared_ptr<QVPluginAPI> root;
  Strings events;
};

TEST_F(DropTargetTest, DropUnderIEBecomesUploadItemsAndPageEvents) {
  embed("IE", server);
  // IE reports drop support; the NPAPI test below expects false here.
  EXPECT_EQ(root->getProperty("supportDropFiles"), FB::variant(true));
  // One earlier item makes the new files land at indexes 1 and 2, which is what onDropFiles
  // reports.
  root->addUploadFile(u"/earlier/file");
  root->setProperty("EnableDropFiles", true);
  EXPECT_EQ(root->getProperty("EnableDropFiles"), FB::variant(true));
  // Enabling also marks the window as accepting the old-style dropped-files message.
  EXPECT_TRUE(win::WindowTable::acceptsDroppedFiles(server));

  EXPECT_EQ(drag(server, {u"/home/u/a.txt", u"/home/u/folder"}), win::DROPEFFECT_COPY);
  EXPECT_EQ(events, (Strings{"onDropIn", "onDropMove 30 20", "onDropFiles [1,2]"}));
  EXPECT_EQ(uploadCount(), 3u);
  EXPECT_EQ(root->upload()->invoke("item", {2}).convert_cast<FB::JSAPIPtr>()->getProperty("name"),
            FB::variant(std::u16string(u"/home/u/folder")));
  // Every drop handle the drag created must be released by the time the drop has been handled.
  EXPECT_EQ(win::liveDropHandles(), 0u) << "every medium released";
}

// Without a drop the drag ends in leave: the effect is none, onDropOut follows the move and
// nothing is added.
TEST_F(DropTargetTest, DraggingInAndOutGivesInThenOut) {
  embed("IE", server);
  root->setProperty("EnableDropFiles", true);
  EXPECT_EQ(drag(server, {u"/a"}, false), win::DROPEFFECT_NONE);
  EXPECT_EQ(events, (Strings{"onDropIn", "onDropMove 30 20", "onDropOut"}));
  EXPECT_EQ(uploadCount(), 0u);
}

// The browser's own target is registered before the plug-in takes the window; after enable then
// disable no target is left and the browser's one is not restored, so drags reach nobody.
TEST_F(DropTargetTest, DisablingRevokesAndTheBrowsersOwnTargetStaysGone) {
  const auto browserOwn = std::make_shared<BrowserTarget>();
  ASSERT_EQ(win::RegisterDragDrop(server, browserOwn), win::S_OK);
  embed("IE", server);
  root->setProperty("EnableDropFiles", true);
  root->setProperty("EnableDropFiles", false);
  EXPECT_EQ(root->getProperty("EnableDropFiles"), FB::variant(false));
  EXPECT_EQ(win::Ole::dropTarget(server), nullptr);
  EXPECT_FALSE(win::WindowTable::acceptsDroppedFiles(server));
  EXPECT_EQ(drag(server, {u"/a"}), win::DROPEFFECT_NONE);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(browserOwn->calls, 0);
}

// Drop answers E_INVALIDARG and sets the effect to none both when the data has no file list and
// when the list is empty.
TEST_F(DropTargetTest, RefusedDropsGiveNoFilesEvent) {
  embed("IE", server);
  root->setProperty("EnableDropFiles", true);
  auto target = std::static_pointer_cast<QVWinIEDropFiles>(win::Ole::dropTarget(server));
  ASSERT_TRUE(target);

  struct NoFiles : win::IDataObject {
    win::HRESULT GetData(const win::FORMATETC&, win::STGMEDIUM*) override { return win::DV_E_FORMATETC; }
  } noFiles;
  win::FileDropDataObject emptyList({});
  // Both refused data objects go through the same Drop call and checks.
  for (win::IDataObject* data : {static_cast<win::IDataObject*>(&noFiles), static_cast<win::IDataObject*>(&emptyList)}) {
    win::DWORD effect = win::DROPEFFECT_COPY;
    EXPECT_EQ(target->Drop(data, 0, {}, &effect), win::E_INVALIDARG);
    EXPECT_EQ(effect, win::DROPEFFECT_NONE);
  }
  // With accept cleared, a valid one-file object is refused by both DragEnter and Drop, and even
  // after draining the host no event has been queued.
  target->accept = false;
  win::FileDropDataObject oneFile({u"/a"});
  win::DWORD effect = win::DROPEFFECT_COPY;
  EXPECT_EQ(target->DragEnter(&oneFile, 0, {}, &effect), win::E_INVALIDARG);
  EXPECT_EQ(target->Drop(&oneFile, 0, {}, &effect), win::E_INVALIDARG);
  EXPECT_EQ(effect, win::DROPEFFECT_NONE);
  host->runUntilIdle();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(win::liveDropHandles(), 0u);
}

// The target goes on the last grandchild of the frame that belongs to this thread: TooDeep is one
// level too low, the first View comes earlier, and ForeignThread has another thread id.
TEST_F(DropTargetTest, NpapiRegistersOnTheLastGrandchildOfThisThread) {
  const win::HWND content = makeWindow(frame, u"Content");
  const win::HWND first = makeWindow(content, u"View");
  makeWindow(first, u"TooDeep");
  const win::HWND other = makeWindow(frame, u"Other");
  const win::HWND last = makeWindow(other, u"View");
  makeWindow(other, u"ForeignThread", {}, 0x7777);
  embed("NPAPI", frame);
  // The NPAPI browser reports no drop support, yet enabling still works.
  EXPECT_EQ(root->getProperty("supportDropFiles"), FB::variant(false));
  root->setProperty("EnableDropFiles", true);
  EXPECT_EQ(root->getProperty("EnableDropFiles"), FB::variant(true));
  EXPECT_NE(win::Ole::dropTarget(last), nullptr);
  EXPECT_EQ(win::Ole::dropTarget(first), nullptr);
  EXPECT_EQ(drag(last, {u"/x"}), win::DROPEFFECT_COPY);
  // The View has an empty rect at 0,0, so the point is reported unchanged as 130 170, and the
  // empty upload list puts the file at index 0.
  EXPECT_EQ(events, (Strings{"onDropIn", "onDropMove 130 170", "onDropFiles [0]"}));
}

// Without a window that shows the page nothing would receive a drop: the
// switch fails, and each later one looks for the window again.
TEST_F(DropTargetTest, NoWindowFoundFailsAndTheNextCallSearchesAgain) {
  // A top-level window with no grandchildren offers nowhere to register a target.
  const win::HWND lone = makeWindow(0, u"Lone");
  embed("NPAPI", lone);
  EXPECT_FALSE(plugin().enableDropFiles(true));
  EXPECT_EQ(root->getProperty("EnableDropFiles"), FB::variant(false));
  root->setProperty("EnableDropFiles", true);
  EXPECT_EQ(root->getProperty("EnableDropFiles"), FB::variant(false));
  EXPECT_EQ(drag(lone, {u"/x"}), win::DROPEFFECT_NONE);
  EXPECT_TRUE(events.empty());

  // The browser makes the page's window later.
  const win::HWND view = makeWindow(makeWindow(lone, u"Content"), u"View");
  EXPECT_TRUE(plugin().enableDropFiles(true));
  EXPECT_EQ(root->getProperty("EnableDropFiles"), FB::variant(true));
  EXPECT_EQ(drag(view, {u"/x"}), win::DROPEFFECT_COPY);
  EXPECT_EQ(events, (Strings{"onDropIn", "onDropMove 130 170", "onDropFiles [0]"}));
}

// An instance whose root object has not been asked for yet cannot enable drops or report support;
// a root with a zero window handle cannot enable either.
TEST_F(DropTargetTest, WithoutRootOrWindowNothingIsMade) {
  window = std::make_unique<FB::PluginWindowlessWin>(server);
  instance = std::make_unique<FB::PluginInstance>(*getFactoryInstance(), "IE", host, window.get());
  EXPECT_FALSE(plugin().enableDropFiles(true)) << "no root object yet";
  EXPECT_FALSE(plugin().supportDropFiles());

  embed("IE", 0);
  EXPECT_FALSE(plugin().enableDropFiles(true)) << "no window handle";
  EXPECT_EQ(root->getProperty("EnableDropFiles"), FB::variant(false));
}

// Shutdown clears the flag and revokes the target; enabling again registers a different target
// object, which handles drags.
TEST_F(DropTargetTest, ShutdownDropsTheTargetAndEnableMakesANewOne) {
  embed("IE", server);
  root->setProperty("EnableDropFiles", true);
  const auto before = win::Ole::dropTarget(server);
  root->invoke("shutdown", {});
  EXPECT_EQ(root->getProperty("EnableDropFiles"), FB::variant(false));
  EXPECT_EQ(win::Ole::dropTarget(server), nullptr);
  root->setProperty("EnableDropFiles", true);
  const auto after = win::Ole::dropTarget(server);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_EQ(drag(server, {u"/x"}), win::DROPEFFECT_COPY);
}

// Releasing the root and the instance is enough to revoke the target and clear the dropped-files
// flag.
TEST_F(DropTargetTest, TeardownRevokesTheTarget) {
  embed("IE", server);
  root->setProperty("EnableDropFiles", true);
  root.reset();
  instance.reset();
  EXPECT_EQ(win::Ole::dropTarget(server), nullptr);
  EXPECT_FALSE(win::WindowTable::acceptsDroppedFiles(server));
}

// Here the plug-in owns a real window, so drops arrive as WM_DROPFILES rather than through OLE.
TEST_F(DropTargetTest, OldStyleMessageIsHandledAndFreedOnceWhateverTheFlag) {
  // A windowed plug-in: its window passes its messages to the framework.
  FB::PluginWindowWin* pluginWindow = nullptr;
  win::WindowTable::Spec spec;
  spec.parent = docView;
  spec.className = u"Internet Explorer_Server";
  // pluginWindow is captured by reference because it is assigned only after the window object is
  // made below.
  spec.proc = [&pluginWindow](win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    FB::WindowsEvent event;
    event.message = message;
    event.wParam = wParam;
    event.lParam = lParam;
    return static_cast<win::LRESULT>(pluginWindow->SendEvent(&event));
  };
  const win::HWND own = win::WindowTable::create(spec);
  window = std::make_unique<FB::PluginWindowWin>(own);
  pluginWindow = static_cast<FB::PluginWindowWin*>(window.get());
  instance = std::make_unique<FB::PluginInstance>(*getFactoryInstance(), "IE", host, window.get());
  root = std::static_pointer_cast<QVPluginAPI>(instance->getRootJSAPI());
  root->setProperty("EnableDropFiles", false);  // makes the proxy; the flag stays off

  const win::HDROP list = win::allocDropFiles(win::DropFiles{{u"/m/one", u"/m/two"}});
  // The message is handled, returning 1, and its handle is freed, even though the flag is off;
  // both paths land in the upload list.
  EXPECT_EQ(win::SendMessageW(own, win::WM_DROPFILES, reinterpret_cast<win::WPARAM>(list), 0), 1);
  EXPECT_EQ(win::liveDropHandles(), 0u);
  EXPECT_EQ(uploadCount(), 2u);
  // A message other than WM_DROPFILES comes back with 0.
  EXPECT_EQ(win::SendMessageW(own, 0x0200, 0, 0), 0) << "other messages are not handled";

  FB::AttachedEvent attached;
  EXPECT_TRUE(window->SendEvent(&attached)) << "the proxy answers a windowed attach";
}

// handleDrop is called directly with a prepared file list, without going through OLE.
TEST_F(DropTargetTest, HandleDropCutsNamesAtTheBuffer) {
  embed("IE", server);
  root->setProperty("EnableDropFiles", true);
  auto target = std::static_pointer_cast<QVWinIEDropFiles>(win::Ole::dropTarget(server));
  const std::u16string longName(70000, u'n');
  const win::DropFiles list{{u"", longName}};
  // A null list is rejected outright.
  EXPECT_FALSE(target->handleDrop(nullptr));
  EXPECT_TRUE(target->handleDrop(&list));
  EXPECT_EQ(uploadCount(), 1u) << "an empty name is skipped";
  const auto item = root->upload()->invoke("item", {0}).convert_cast<FB::JSAPIPtr>();
  // The 70000-character name is cut to 0xFFFF, that is 65535 characters.
  EXPECT_EQ(item->getProperty("name").convert_cast<std::u16string>().size(), 0xFFFFu);
}

}  // namespace
