/*
 * Tests dragFilesOver, which plays a shell file drag over a window. The tests show it driving the
 * IDropTarget registered on the window or its nearest ancestor through DragEnter and DragOver,
 * then Drop or DragLeave; when no target is registered, it hands a WM_DROPFILES message to a
 * window that called DragAcceptFiles. liveDropHandles counts the drop lists still alive, so each
 * test checks that every list handed out was freed.
 */
#include "platform/win/ShellDrag.h"

#include <gtest/gtest.h>

#include "platform/win/Clipboard.h"
#include "platform/win/DataObject.h"
#include "platform/win/Ole.h"
#include "platform/win/WindowTable.h"

namespace {

using namespace win;

// Records what OLE calls and answers as told.
struct RecordingTarget : IDropTarget {
  // The answers DragEnter and DragOver give; each case of a test sets them.
  HRESULT enterResult = S_OK;
  DWORD overEffect = DROPEFFECT_COPY;
  std::vector<std::string> calls;
  std::vector<std::u16string> dropped;

  HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override {
    calls.push_back("enter");
    return enterResult;
  }
  HRESULT DragOver(DWORD, POINTL p, DWORD* effect) override {
    calls.push_back("over " + std::to_string(p.x) + "," + std::to_string(p.y));
    *effect = overEffect;
    return S_OK;
  }
  HRESULT DragLeave() override {
    calls.push_back("leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    calls.push_back("drop");
    STGMEDIUM medium;
    // The list is asked for as CF_HDROP in an HGLOBAL; the medium is released after its paths are
    // copied, or liveDropHandles would stay above zero.
    if (data->GetData({CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, &medium) == S_OK) {
      dropped = static_cast<HDROP>(GlobalLock(medium.hGlobal))->paths;
      ReleaseStgMedium(&medium);
    }
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
};

class ShellDragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowTable::reset();
    Ole::reset();
    // OLE is initialized after both tables are reset and before any window registers a drop
    // target.
    OleInitialize(nullptr);
    WindowTable::Spec spec;
    spec.className = u"Top";
    top = WindowTable::create(spec);
    spec.parent = top;
    spec.className = u"Leaf";
    // leaf is a child of top, so a target registered only on top still gets drags over leaf.
    leaf = WindowTable::create(spec);
  }
  void TearDown() override {
    Ole::reset();
    WindowTable::reset();
  }
  HWND top = 0, leaf = 0;
  // The paths, the drag point (7,8) that DragOver reports, and whether the drag ends in a drop.
  const ShellDrag twoFiles{{u"/a", u"/b"}, {7, 8}, true};
};

TEST_F(ShellDragTest, TargetOfTheNearestAncestorGetsTheWholeDrag) {
  const struct {
    const char* name;
    HRESULT enter;
    DWORD over;
    bool drop;
    std::vector<std::string> calls;
    DWORD effect;
  } cases[] = {
      {"drop", S_OK, DROPEFFECT_COPY, true, {"enter", "over 7,8", "drop"}, DROPEFFECT_COPY},
      {"move away", S_OK, DROPEFFECT_COPY, false, {"enter", "over 7,8", "leave"}, DROPEFFECT_NONE},
      {"no effect chosen", S_OK, DROPEFFECT_NONE, true, {"enter", "over 7,8", "leave"}, DROPEFFECT_NONE},
      {"enter refused", E_INVALIDARG, DROPEFFECT_COPY, true, {"enter"}, DROPEFFECT_NONE},
  };
  // A DragOver answer of DROPEFFECT_NONE turns the drop into a leave, and a refused DragEnter ends
  // the drag at once with no DragLeave.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = std::make_shared<RecordingTarget>();
    target->enterResult = c.enter;
    target->overEffect = c.over;
    ASSERT_EQ(RegisterDragDrop(top, target), S_OK);
    ShellDrag drag = twoFiles;
    drag.drop = c.drop;
    EXPECT_EQ(dragFilesOver(leaf, drag), c.effect);
    EXPECT_EQ(target->calls, c.calls);
    // Revoked so that the next case can register its own target on top.
    RevokeDragDrop(top);
  }
  EXPECT_EQ(liveDropHandles(), 0u);
}

TEST_F(ShellDragTest, DataObjectGivesAFreshListPerRequest) {
  auto target = std::make_shared<RecordingTarget>();
  RegisterDragDrop(leaf, target);
  dragFilesOver(leaf, twoFiles);
  EXPECT_EQ(target->dropped, (std::vector<std::u16string>{u"/a", u"/b"}));

  FileDropDataObject data({u"/a"});
  STGMEDIUM medium;
  // A format other than CF_HDROP gets DV_E_FORMATETC; the right format in a storage other than
  // HGLOBAL gets DV_E_TYMED.
  EXPECT_EQ(data.GetData({CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, &medium), DV_E_FORMATETC);
  EXPECT_EQ(data.GetData({CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_FILE}, &medium), DV_E_TYMED);
  EXPECT_EQ(liveDropHandles(), 0u);
}

TEST_F(ShellDragTest, WithoutTargetTheDropGoesAsAMessageToAnAcceptingWindow) {
  // Without a target and with no window accepting files, nothing receives the drag.
  EXPECT_EQ(dragFilesOver(leaf, twoFiles), DROPEFFECT_NONE) << "nobody accepts files";
  DragAcceptFiles(top, 1);
  ShellDrag away = twoFiles;
  away.drop = false;
  EXPECT_EQ(dragFilesOver(leaf, away), DROPEFFECT_NONE);
  // A drag that ends without a drop sends no message.
  EXPECT_TRUE(WindowTable::messages(top).empty());

  EXPECT_EQ(dragFilesOver(leaf, twoFiles), DROPEFFECT_COPY);
  const auto messages = WindowTable::messages(top);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_DROPFILES);
  const auto list = reinterpret_cast<HDROP>(messages[0].wParam);
  // kDragQueryCount asks for the number of paths rather than for one of them.
  EXPECT_EQ(DragQueryFileW(list, kDragQueryCount, nullptr, 0), 2u);
  // The receiver owns the list; freeing twice does no harm.
  DragFinish(list);
  DragFinish(list);
  EXPECT_EQ(liveDropHandles(), 0u);
}

}  // namespace
