// The system controls as a user meets them: combo boxes dropped and chosen
// from with the mouse and the keys, toolbar buttons clicked, rebar rows, and
// what each paints on the screen.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Input.h"
#include "platform/gui/MessageQueue.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"
#include "platform/gui/Window.h"

namespace win {
namespace {

// Owner-drawn items are filled with their item data as a colour.
constexpr COLORREF kFieldColour = RGB(10, 20, 30);

// Each test gets a 400 by 300 screen painted black and one parent window covering it; the window
// system and the screen size are restored afterwards.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWindowSystem();
    Screen::resize(400, 300);
    Screen::fill(RGB(0, 0, 0));
    parent_ = makeParent();
  }
  void TearDown() override {
    resetWindowSystem();
    Screen::resize(1920, 1080);
  }

  // A top-level window that records its children's notifications and
  // draws and measures owner-drawn items.
  HWND makeParent() {
    WindowTable::Spec spec;
    spec.style = WS_VISIBLE | WS_POPUP;
    spec.screenRect = RECT{0, 0, 400, 300};
    // The parent records each WM_COMMAND as an id and code pair, counts presses that reach it, and
    // makes every owner-drawn item 20 pixels high. It fills each drawn item with its item data as
    // a colour, or with kFieldColour when drawing the combo's field, and notes the item id.
    spec.proc = [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == WM_COMMAND) commands_.push_back({LOWORD(wParam), HIWORD(wParam)});
      if (message == WM_LBUTTONDOWN) ++parentPresses_;
      if (message == WM_MEASUREITEM) reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 20;
      if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        const COLORREF colour = (item->itemState & ODS_COMBOBOXEDIT) ? kFieldColour : static_cast<COLORREF>(item->itemData);
        const UniqueBrush brush(CreateSolidBrush(colour));
        FillRect(item->hDC, &item->rcItem, brush.get());
        drawn_.push_back(item->itemID);
      }
      return DefWindowProcW(window, message, wParam, lParam);
    };
    return CreateWindowW(std::move(spec));
  }

  // Makes a drop-down list combo with id 77; rect includes the room for the dropped list. Item i
  // gets data RGB(40*i, 200, 0), so item 1 is RGB(40, 200, 0), which the owner-drawn test reads
  // back.
  HWND combo(LONG style, RECT rect, const std::vector<std::u16string>& items) {
    WindowTable::Spec spec;
    spec.parent = parent_;
    spec.className = u"ComboBox";
    spec.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | style;
    spec.id = 77;
    spec.screenRect = rect;
    spec.proc = systemControlProc(u"ComboBox");
    const HWND made = CreateWindowW(std::move(spec));
    for (std::size_t i = 0; i < items.size(); ++i) {
      SendMessageW(made, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i].c_str()));
      SendMessageW(made, CB_SETITEMDATA, i, static_cast<LPARAM>(RGB(40 * static_cast<int>(i), 200, 0)));
    }
    return made;
  }

  static void clickAt(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    // Uses the window's rectangle at the time of this call, not when the click is played.
    ScriptedInput::click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  // Plays what was queued (and what its steps queue), then paints what
  // waits.
  static void play() {
    // The quit is queued from inside a nested step, so steps added by earlier steps still run
    // before GetMessageW returns 0; the peek loop then dispatches paints still waiting.
    ScriptedInput::then([] { ScriptedInput::then([] { PostQuitMessage(0); }); });
    MSG msg;
    while (GetMessageW(&msg, 0, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  // Searches top-level windows by class name; the last match wins, and 0 means no list is shown.
  static HWND droppedList() {
    HWND found = 0;
    EnumWindows([](HWND w, LPARAM data) -> BOOL {
      char16_t name[32] = {};
      GetClassNameW(w, name, 32);
      if (std::u16string(name) == kComboListClass) *reinterpret_cast<HWND*>(data) = w;
      return 1;
    }, reinterpret_cast<LPARAM>(&found));
    return found;
  }

  // Notification codes alone, in the order the parent received them, without the control ids.
  std::vector<WORD> codes() const {
    std::vector<WORD> out;
    for (const auto& [id, code] : commands_) out.push_back(code);
    return out;
  }

  HWND parent_ = 0;
  std::vector<std::pair<WORD, WORD>> commands_;
  std::vector<UINT> drawn_;
  int parentPresses_ = 0;
};

const std::vector<std::u16string> kFive = {u"alpha", u"beta", u"charlie", u"delta", u"echo"};

TEST_F(ControlsTest, ComboIsAFieldThatDropsItsListUnderItself) {
  const HWND box = combo(0, RECT{10, 10, 110, 130}, kFive);
  RECT field{};
  GetWindowRect(box, &field);
  // The field is under 40 pixels high even though the combo was created 120 high.
  EXPECT_LT(field.bottom - field.top, 40);  // the created height is the list's
  ScriptedInput::click(60, (field.top + field.bottom) / 2);
  HWND list = 0;
  RECT dropped{};
  // The list is looked up inside a step, while it is still dropped.
  ScriptedInput::then([&] {
    list = droppedList();
    GetWindowRect(list, &dropped);
  });
  play();
  ASSERT_NE(list, 0u);
  // The list sits right under the field, exactly as wide, and ends within the created height of
  // 130.
  EXPECT_EQ(dropped.top, field.bottom);
  EXPECT_EQ(dropped.left, field.left);
  EXPECT_EQ(dropped.right, field.right);
  EXPECT_LE(dropped.bottom, 130);
  EXPECT_EQ(SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0), 1);
  EXPECT_EQ(GetFocus(), box);
  EXPECT_EQ(codes(), (std::vector<WORD>{CBN_DROPDOWN}));
}

TEST_F(ControlsTest, ClickOnAListItemChoosesItAndTellsTheParent) {
  const HWND box = combo(0, RECT{10, 10, 110, 130}, kFive);
  clickAt(box);
  ScriptedInput::then([box] {
    RECT list{};
    GetWindowRect(droppedList(), &list);
    const int row = static_cast<int>(SendMessageW(box, CB_GETITEMHEIGHT, 0, 0));
    // Rows start one pixel below the list's top, so row 3, the fourth item, is hit at 1 + 3*row
    // plus half a row.
    ScriptedInput::click(list.left + 20, list.top + 1 + 3 * row + row / 2);  // the fourth item
  });
  play();
  EXPECT_EQ(droppedList(), 0u);
  EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(GetWindowTextW(box), u"delta");
  // A mouse choice reports SELENDOK and CLOSEUP before SELCHANGE.
  EXPECT_EQ(codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
}

TEST_F(ControlsTest, PressAwayFromTheListClosesItAndGoesNoFurther) {
  const HWND box = combo(0, RECT{10, 10, 110, 130}, kFive);
  SendMessageW(box, CB_SETCURSEL, 1, 0);
  clickAt(box);
  // This press outside the list only closes it: the parent never sees it, and the selection stays
  // at 1.
  ScriptedInput::click(300, 250);
  play();
  EXPECT_EQ(droppedList(), 0u);
  EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(parentPresses_, 0);
  EXPECT_EQ(codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(ControlsTest, KeysChooseAsTheyDoInADropDownList) {
  struct Case {
    const char* name;
    std::function<void()> keys;
    int selected;
    int changes;  // CBN_SELCHANGE notifications
  };
  // Each case starts with item 1 selected and focus on the box. Down, down, up goes 1, 2, 3, 2
  // with a change for each key; with the list opened by F4 only the closing Enter counts, once;
  // up, up from 1 stops at 0 after one change.
  const Case cases[] = {
      {"arrows step", [] { ScriptedInput::key(VK_DOWN); ScriptedInput::key(VK_DOWN); ScriptedInput::key(VK_UP); }, 2, 3},
      {"end and home", [] { ScriptedInput::key(VK_END); ScriptedInput::key(VK_HOME); }, 0, 2},
      {"a letter jumps to the next item it starts", [] { ScriptedInput::type(u"d"); }, 3, 1},
      {"F4, arrows, Enter: one change when the list closes",
       [] {
         ScriptedInput::key(VK_F4);
         ScriptedInput::key(VK_DOWN);
         ScriptedInput::key(VK_DOWN);
         ScriptedInput::key(VK_RETURN);
       },
       3, 1},
      {"F4, arrows, Esc: nothing changes",
       [] {
         ScriptedInput::key(VK_F4);
         ScriptedInput::key(VK_DOWN);
         ScriptedInput::key(VK_ESCAPE);
       },
       1, 0},
      {"the highlight stops at the ends", [] { ScriptedInput::key(VK_UP); ScriptedInput::key(VK_UP); }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND box = combo(0, RECT{10, 10, 110, 130}, kFive);
    SendMessageW(box, CB_SETCURSEL, 1, 0);
    SetFocus(box);
    // Clears anything recorded before the keys, so only their notifications are counted.
    commands_.clear();
    c.keys();
    play();
    EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), c.selected);
    const std::vector<WORD> seen = codes();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), CBN_SELCHANGE), c.changes);
    EXPECT_EQ(droppedList(), 0u);
    // Destroying each case's combo leaves only the next case's box for droppedList to find.
    DestroyWindow(box);
  }
}

TEST_F(ControlsTest, LongListScrollsToKeepTheHighlightInView) {
  std::vector<std::u16string> many;
  for (int i = 0; i < 30; ++i) many.push_back(u"item " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
  // Thirty items in a combo only 90 high make the dropped list scroll.
  const HWND box = combo(0, RECT{10, 10, 110, 100}, many);
  SetFocus(box);
  LRESULT top = -1;
  ScriptedInput::key(VK_F4);
  ScriptedInput::key(VK_END);
  // The top index is read while the list is open, after End highlighted item 29 and before Enter
  // closes it.
  ScriptedInput::then([&] { top = SendMessageW(box, CB_GETTOPINDEX, 0, 0); });
  ScriptedInput::key(VK_RETURN);
  play();
  EXPECT_GT(top, 20);
  EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 29);
}

TEST_F(ControlsTest, OwnerDrawnComboAsksItsParentToMeasureAndDraw) {
  const HWND box = combo(CBS_OWNERDRAWFIXED, RECT{10, 10, 110, 200}, kFive);
  SendMessageW(box, CB_SETCURSEL, 2, 0);
  RECT field{};
  GetWindowRect(box, &field);
  EXPECT_EQ(field.bottom - field.top, 26);  // the parent's 20 and the edges
  clickAt(box);
  COLORREF inList = 0, inField = 0;
  // Pending paints are dispatched inside the step so the open list is drawn before the read; the
  // second item is 1 pixel plus one 20-pixel row below the list's top, and its data is RGB(40,
  // 200, 0).
  ScriptedInput::then([&] {
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    RECT list{};
    GetWindowRect(droppedList(), &list);
    inList = Screen::pixel(list.left + 10, list.top + 1 + 20 + 10);  // the second item
  });
  ScriptedInput::key(VK_ESCAPE);
  play();
  inField = Screen::pixel(field.left + 10, (field.top + field.bottom) / 2);
  EXPECT_EQ(inList, RGB(40, 200, 0));
  // After Escape the field shows the selection painted in the field colour.
  EXPECT_EQ(inField, kFieldColour);
  // Item 4, the last of five, was drawn too: the list's 200 pixels leave room for five 20-pixel
  // rows.
  EXPECT_NE(std::find(drawn_.begin(), drawn_.end(), 4u), drawn_.end());
}

// A toolbar row of four 16 by 15 images: red, green, blue, yellow.
HBITMAP stripOfColours() {
  // Colours as 0xRRGGBB; each image spans 16 columns, so column x takes colours[x / 16].
  const std::uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  std::vector<std::uint32_t> pixels(64 * 15);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 64; ++x) pixels[static_cast<std::size_t>(y) * 64 + x] = colours[x / 16];
  return CreateBitmapFromPixels(64, 15, pixels.data());
}

// Makes a flat 300 by 22 toolbar using the strip's four images. An id of 0 becomes a separator
// with no image, and every other id takes the next image in turn, so ids 1, 2, 0, 3, 4 get red,
// green, blue and yellow.
HWND toolbar(HWND parent, const std::vector<int>& ids) {
  WindowTable::Spec spec;
  spec.parent = parent;
  spec.className = kToolbarClass;
  spec.style = WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | CCS_NORESIZE | CCS_NOPARENTALIGN;
  spec.screenRect = RECT{0, 0, 300, 22};
  spec.proc = systemControlProc(kToolbarClass);
  const HWND made = CreateWindowW(std::move(spec));
  const UniqueBitmap strip(stripOfColours());
  const TBADDBITMAP add{0, reinterpret_cast<std::uintptr_t>(strip.get())};
  SendMessageW(made, TB_ADDBITMAP, 4, reinterpret_cast<LPARAM>(&add));
  std::vector<TBBUTTON> buttons;
  int image = 0;
  for (const int id : ids) {
    TBBUTTON button;
    button.idCommand = id;
    button.fsStyle = id ? BTNS_BUTTON : BTNS_SEP;
    button.iBitmap = id ? image++ : 0;
    buttons.push_back(button);
  }
  SendMessageW(made, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  return made;
}

// TB_GETRECT gives the button in toolbar coordinates; shifting by the toolbar's screen origin lets
// the result be clicked and compared with screen pixels.
RECT buttonOnScreen(HWND bar, int id) {
  RECT rect{}, origin{};
  SendMessageW(bar, TB_GETRECT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&rect));
  GetWindowRect(bar, &origin);
  OffsetRect(&rect, origin.left, origin.top);
  return rect;
}

TEST_F(ControlsTest, ToolbarButtonsAreLaidOutDrawnAndClicked) {
  const HWND bar = toolbar(parent_, {1, 2, 0, 3, 4});
  TBBUTTONINFOW wide;
  wide.dwMask = TBIF_SIZE;
  wide.cx = 60;
  SendMessageW(bar, TB_SETBUTTONINFOW, 2, reinterpret_cast<LPARAM>(&wide));
  SendMessageW(bar, TB_ENABLEBUTTON, 4, MAKELPARAM(0, 0));
  SendMessageW(bar, TB_CHECKBUTTON, 1, MAKELPARAM(1, 0));
  // 23 by 22 buttons, the widened one 60, a separator of 8.
  const RECT expected[] = {{0, 0, 23, 22}, {23, 0, 83, 22}, {91, 0, 114, 22}, {114, 0, 137, 22}};
  const int ids[] = {1, 2, 3, 4};
  // Button 1 spans 0 to 23, widened button 2 spans 23 to 83, the separator 83 to 91, then 3 and 4
  // take 23 pixels each.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buttonOnScreen(bar, ids[i]), expected[i]) << ids[i];
  // Button 4 is disabled, so its click adds no command and the recorded ids are 1, 3 and 2 in
  // click order.
  for (const int id : {1, 3, 4, 2}) {
    const RECT r = buttonOnScreen(bar, id);
    ScriptedInput::click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Pressed on 3, released away from it: no command.
  const RECT three = buttonOnScreen(bar, 3);
  // A press and a release over different places: only a release over the pressed button sends
  // BN_CLICKED.
  ScriptedInput::drag(POINT{three.left + 5, 10}, POINT{200, 10});
  play();
  EXPECT_EQ(commands_, (std::vector<std::pair<WORD, WORD>>{{1, BN_CLICKED}, {3, BN_CLICKED}, {2, BN_CLICKED}}));
  // Each enabled image at its button's middle; the disabled yellow one
  // shows no yellow; the checked one sits a pixel lower and right.
  EXPECT_EQ(Screen::pixel(101, 10), RGB(0, 0, 255));
  EXPECT_EQ(Screen::pixel(52, 10), RGB(0, 255, 0));
  EXPECT_NE(Screen::pixel(125, 10), RGB(255, 255, 0));
  // The checked red image is shifted, so it starts at 4,4 and not at 3,3.
  EXPECT_EQ(Screen::pixel(4, 4), RGB(255, 0, 0));
  EXPECT_NE(Screen::pixel(3, 3), RGB(255, 0, 0));
  EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONCHECKED, 1, 0), 1);
  EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONENABLED, 4, 0), 0);
}

// Two toolbars become rebar bands, the second with RBBS_BREAK, so the rebar has two rows and the
// second row sits below the first.
TEST_F(ControlsTest, RebarStacksItsRowsAndPassesTheButtonsOn) {
  WindowTable::Spec spec;
  spec.parent = parent_;
  spec.className = kRebarClass;
  spec.style = WS_CHILD | WS_VISIBLE | RBS_BANDBORDERS | RBS_AUTOSIZE;
  spec.proc = systemControlProc(kRebarClass);
  const HWND rebar = CreateWindowW(std::move(spec));
  const HWND first = toolbar(rebar, {1, 2});
  const HWND second = toolbar(rebar, {3, 4});
  for (const auto& [row, breaks] : {std::pair{first, false}, std::pair{second, true}}) {
    REBARBANDINFOW band;
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE;
    band.fStyle = breaks ? RBBS_BREAK : 0;
    band.hwndChild = row;
    band.cxMinChild = 46;
    band.cyMinChild = 22;
    SendMessageW(rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
  }
  RECT bar{}, top{}, bottom{};
  GetWindowRect(rebar, &bar);
  GetWindowRect(first, &top);
  GetWindowRect(second, &bottom);
  EXPECT_EQ(bar.right - bar.left, 400);  // the parent's width
  EXPECT_EQ(SendMessageW(rebar, RB_GETROWCOUNT, 0, 0), 2);
  EXPECT_EQ(bar.bottom - bar.top, SendMessageW(rebar, RB_GETBARHEIGHT, 0, 0));
  EXPECT_GE(bottom.top, top.bottom);
  // Button 4 is located through its own toolbar, and its click reaches the outer parent as the
  // only command.
  const RECT four = buttonOnScreen(second, 4);
  ScriptedInput::click((four.left + four.right) / 2, (four.top + four.bottom) / 2);
  play();
  EXPECT_EQ(commands_, (std::vector<std::pair<WORD, WORD>>{{4, BN_CLICKED}}));
}

// A user who sees a button or a list clicks it where it is when the turn
// comes, not where it was when the script was written.
TEST_F(ControlsTest, ClickOnAControlFoundOnTheScreen) {
  SetWindowTextW(parent_, u"Tools");
  const HWND bar = toolbar(parent_, {1, 2});
  const HWND box = combo(0, RECT{200, 100, 300, 200}, kFive);
  // Controls are found by window title and control id when each step runs: the second click finds
  // button 1 after its toolbar moved 150 pixels down, an unknown title gives no click, and id 77
  // finds the combo.
  ScriptedInput::clickControl(u"Tools", 2);
  ScriptedInput::then([bar] { SetWindowPos(bar, 0, 0, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  ScriptedInput::clickControl(u"Tools", 1);  // the moved toolbar
  ScriptedInput::clickControl(u"Nobody", 1);
  ScriptedInput::clickControl(u"Tools", 77);  // the combo box drops its list
  bool dropped = false;
  ScriptedInput::then([&] { dropped = SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0) != 0; });
  ScriptedInput::key(VK_ESCAPE);
  play();
  EXPECT_EQ(commands_, (std::vector<std::pair<WORD, WORD>>{{2, BN_CLICKED}, {1, BN_CLICKED}, {77, CBN_DROPDOWN},
                                                            {77, CBN_SELENDCANCEL}, {77, CBN_CLOSEUP}}));
  EXPECT_TRUE(dropped);
  // An id with no control gives an empty rectangle.
  const RECT none = FindControlOnScreen(u"Tools", 9);
  EXPECT_TRUE(IsRectEmpty(&none));
}

TEST_F(ControlsTest, DialogFontButtonsStaticsAndEditsPaintThemselves) {
  // Reports only WM_INITDIALOG as handled, with a result of 1.
  struct Plain : DialogImpl {
    bool processMessage(UINT message, WPARAM, LPARAM, LRESULT& result) override {
      result = 1;
      return message == WM_INITDIALOG;
    }
  } dialog;
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE;
  t.font = u"MS Shell Dlg";
  t.cx = 200;
  t.cy = 100;
  t.controls = {{5, u"Static", u"HELLO", WS_VISIBLE, 0, 4, 4, 60, 10},
                {6, u"Button", u"OK", WS_VISIBLE | BS_PUSHBUTTON, 0, 4, 30, 40, 14}};
  ASSERT_TRUE(dialog.create(t, 0));
  LOGFONTA font{};
  GetObjectA(asObject(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(dialog.hwnd(), 6), WM_GETFONT, 0, 0))),
             sizeof font, &font);
  EXPECT_EQ(font.lfHeight, -11);  // 8 points at 96 dots an inch
  EXPECT_STREQ(font.lfFaceName, "MS Shell Dlg");
  play();
  RECT text{}, button{};
  GetWindowRect(GetDlgItem(dialog.hwnd(), 5), &text);
  GetWindowRect(GetDlgItem(dialog.hwnd(), 6), &button);
  int ink = 0;
  // Counts pixels in the window-text colour inside the static; more than 20 shows its text was
  // drawn.
  for (int y = text.top; y < text.bottom; ++y)
    for (int x = text.left; x < text.right; ++x) ink += Screen::pixel(x, y) == GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_GT(ink, 20);                                                           // the glyphs
  EXPECT_EQ(Screen::pixel(text.right - 2, text.bottom - 2), GetSysColor(COLOR_BTNFACE));  // the dialog's face
  EXPECT_EQ(Screen::pixel(button.left, button.top), GetSysColor(COLOR_BTNHIGHLIGHT));   // a raised edge
}

}  // namespace
}  // namespace win
