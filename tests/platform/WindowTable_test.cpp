/*
 * Exercises an in-memory window table that the Win32-style calls here read and write:
 * EnumChildWindows, GetParent, GetWindowLongW, InvalidateRect, UpdateWindow, SendMessageW,
 * ScreenToClient and DragAcceptFiles, plus the OLE drag-and-drop registration kept by Ole. Each
 * test builds windows through WindowTable::create from a Spec. It then checks what the table
 * recorded, such as invalidations, update counts, messages and drop-file flags, through
 * WindowTable's own query functions. The fixture clears the table before and after every test and
 * clears the OLE state afterwards, so handles and counters start fresh each time.
 */
#include "platform/win/WindowTable.h"

#include <gtest/gtest.h>

#include "platform/win/Ole.h"

namespace {

using namespace win;

class WindowTableTest : public ::testing::Test {
 protected:
  void SetUp() override { WindowTable::reset(); }
  // Ole is reset only here, after the test, so a test that leaves OLE initialised or a drop target
  // registered hands none of it to the next test.
  void TearDown() override {
    WindowTable::reset();
    Ole::reset();
  }
  // Returns the handle that WindowTable::create gives back; as DestroyTakesDescendantsAlong shows,
  // that is 0 when the parent handle names no window.
  static HWND make(HWND parent, std::u16string className = u"Child") {
    WindowTable::Spec spec;
    spec.parent = parent;
    spec.className = std::move(className);
    return WindowTable::create(std::move(spec));
  }
};

// EnumChildWindows callback: the LPARAM carries a pointer to a vector of handles, and returning 1
// lets the enumeration go on.
BOOL collect(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return 1;
}

// Returns false once two handles are recorded, which ends the enumeration right after the second
// window.
BOOL stopAtSecond(HWND window, LPARAM data) {
  auto* seen = reinterpret_cast<std::vector<HWND>*>(data);
  seen->push_back(window);
  return seen->size() < 2;
}

// Creation order is a, a1, a1x, b, a2, yet a2 is expected before b: each window's whole subtree is
// visited before its next sibling, and siblings keep their creation order.
TEST_F(WindowTableTest, EnumChildWindowsVisitsAllDescendantsDepthFirst) {
  const HWND top = make(0, u"Top");
  const HWND a = make(top);
  const HWND a1 = make(a);
  const HWND a1x = make(a1);
  const HWND b = make(top);
  const HWND a2 = make(a);
  std::vector<HWND> seen;
  EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1, a1x, a2, b}));
  seen.clear();
  // stopAtSecond returns true after a and false after a1, so a1x and every later window are
  // skipped; the stop works across levels, not only among siblings.
  EnumChildWindows(top, stopAtSecond, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1}));
  EXPECT_EQ(GetParent(a1x), a1);
  EXPECT_EQ(GetParent(top), 0u) << "a top-level window has no parent";
}

TEST_F(WindowTableTest, DestroyTakesDescendantsAlong) {
  const HWND top = make(0);
  const HWND child = make(top);
  const HWND grandchild = make(child);
  // Destroying the middle window also removes the grandchild, and the top window is left with no
  // children.
  WindowTable::destroy(child);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(grandchild));
  std::vector<HWND> seen;
  EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&seen));
  EXPECT_TRUE(seen.empty());
  // 12345 names no window in the freshly reset table, so create refuses it and returns 0.
  EXPECT_EQ(make(12345), 0u) << "missing parent";
}

TEST_F(WindowTableTest, ExtendedStyleKeepsOtherBits) {
  WindowTable::Spec spec;
  spec.exStyle = 0x100;
  const HWND window = WindowTable::create(spec);
  const LONG before = GetWindowLongW(window, GWL_EXSTYLE);
  // SetWindowLongW returns the previous value, 0x100; the expected 0x120 is 0x100 with
  // WS_EX_TRANSPARENT's 0x20 added.
  EXPECT_EQ(SetWindowLongW(window, GWL_EXSTYLE, before | WS_EX_TRANSPARENT), 0x100);
  EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE), 0x120);
  // An unknown index (99) and an unknown handle (999) both read as 0 instead of failing.
  EXPECT_EQ(GetWindowLongW(window, 99), 0);
  EXPECT_EQ(GetWindowLongW(999, GWL_EXSTYLE), 0);
}

TEST_F(WindowTableTest, InvalidationsAndRepaintsAreRecorded) {
  const HWND window = make(0);
  const RECT area{1, 2, 30, 40};
  // The first call passes a rect with erase set, and the second passes a null rect. Both are kept
  // in call order, and the null one is stored as an empty rect field.
  InvalidateRect(window, &area, 1);
  InvalidateRect(window, nullptr, 0);
  UpdateWindow(window);
  const auto records = WindowTable::invalidations(window);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].rect, area);
  EXPECT_TRUE(records[0].erase);
  EXPECT_FALSE(records[1].rect);
  // UpdateWindow is counted apart from the invalidations: one call gives 1.
  EXPECT_EQ(WindowTable::updateCount(window), 1);
}

TEST_F(WindowTableTest, ClassThreadAndProcess) {
  const HWND window = make(0, u"Internet Explorer_Server");
  char16_t name[100];
  // The result is the count of units copied without the terminator: 24 for the full name. With a
  // 9-unit buffer, only 8 units plus the terminator fit.
  EXPECT_EQ(GetClassNameW(window, name, 100), 24);
  EXPECT_EQ(std::u16string(name), u"Internet Explorer_Server");
  EXPECT_EQ(GetClassNameW(window, name, 9), 8);
  EXPECT_EQ(std::u16string(name), u"Internet");
  DWORD process = 0;
  // A Spec left at its defaults belongs to the calling thread and process; setting threadId and
  // processId overrides both.
  EXPECT_EQ(GetWindowThreadProcessId(window, &process), GetCurrentThreadId());
  EXPECT_EQ(process, GetCurrentProcessId());
  WindowTable::Spec other;
  other.threadId = 77;
  other.processId = 88;
  EXPECT_EQ(GetWindowThreadProcessId(WindowTable::create(other), &process), 77u);
  EXPECT_EQ(process, 88u);
}

TEST_F(WindowTableTest, DesktopAlwaysExists) {
  // The desktop exists even in a freshly reset table, and a window made with parent 0 is
  // enumerated as its child.
  EXPECT_TRUE(IsWindow(GetDesktopWindow()));
  const HWND top = make(0);
  std::vector<HWND> seen;
  EnumChildWindows(GetDesktopWindow(), collect, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, std::vector<HWND>{top});
}

TEST_F(WindowTableTest, MessagesReachTheWindowProcedure) {
  WindowTable::Spec spec;
  UINT got = 0;
  spec.proc = [&got](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    got = message;
    return 5;
  };
  const HWND window = WindowTable::create(std::move(spec));
  // SendMessageW hands back whatever the procedure returns, 5 here. The table also logs the
  // message with its parameters, which WindowTable::messages reads back.
  EXPECT_EQ(SendMessageW(window, 0x233, 1, 2), 5);
  EXPECT_EQ(got, 0x233u);
  ASSERT_EQ(WindowTable::messages(window).size(), 1u);
  EXPECT_EQ(WindowTable::messages(window)[0].lParam, 2);
}

TEST_F(WindowTableTest, ScreenToClientUsesTheWindowOrigin) {
  WindowTable::Spec spec;
  spec.screenRect = RECT{100, 50, 300, 250};
  const HWND window = WindowTable::create(spec);
  POINT point{110, 70};
  // The top-left of screenRect, (100, 50), is the client origin, so (110, 70) maps to (10, 20).
  ASSERT_TRUE(ScreenToClient(window, &point));
  EXPECT_EQ(point.x, 10);
  EXPECT_EQ(point.y, 20);
}

TEST_F(WindowTableTest, DragAcceptFilesSwitch) {
  const HWND window = make(0);
  // A new window starts with the drop-file flag off; DragAcceptFiles sets and clears it.
  EXPECT_FALSE(WindowTable::acceptsDroppedFiles(window));
  DragAcceptFiles(window, 1);
  EXPECT_TRUE(WindowTable::acceptsDroppedFiles(window));
  DragAcceptFiles(window, 0);
  EXPECT_FALSE(WindowTable::acceptsDroppedFiles(window));
}

TEST_F(WindowTableTest, OleCountsInitialisationsAndHoldsDropTargets) {
  const HWND window = make(0);
  // The interface stays opaque here: any object can stand behind it.
  auto owner = std::make_shared<int>(0);
  // Aliasing constructor: target shares ownership of the int while pointing at it as an
  // IDropTarget. After owner.reset(), only target keeps it alive, and later only the registration
  // does, which lets the weak_ptr below see when the registration lets go.
  std::shared_ptr<IDropTarget> target(owner, reinterpret_cast<IDropTarget*>(owner.get()));
  owner.reset();
  // Until OleInitialize has been called, registration is refused with E_OUTOFMEMORY.
  EXPECT_EQ(RegisterDragDrop(window, target), E_OUTOFMEMORY) << "OLE not initialised";
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  // A nested initialisation answers S_FALSE yet is still counted, giving 2.
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  EXPECT_EQ(Ole::initCount(), 2);
  EXPECT_EQ(RegisterDragDrop(window, target), S_OK);
  EXPECT_EQ(RegisterDragDrop(window, target), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(RegisterDragDrop(999, target), DRAGDROP_E_INVALIDHWND);
  std::weak_ptr<IDropTarget> watch = target;
  target.reset();
  EXPECT_FALSE(watch.expired()) << "the registration keeps a reference";
  EXPECT_EQ(RevokeDragDrop(window), S_OK);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(RevokeDragDrop(window), DRAGDROP_E_NOTREGISTERED);
  // Three uninitialise calls after two initialisations leave the count at 0, not below it.
  OleUninitialize();
  OleUninitialize();
  OleUninitialize();
  EXPECT_EQ(Ole::initCount(), 0);
}

}  // namespace
