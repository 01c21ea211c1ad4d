// The annotation editor inside real capture runs: the user picks a region,
// works the toolbar and draws; the images are read back by ImageMagick.

#include "modules/capture/CEditToolBarDlg.h"

#include <cstdio>
#include <functional>
#include <memory>

#include "CaptureTestSupport.h"
#include "modules/capture/CQVCaptureImp.h"
#include "modules/capture/CaptureTypes.h"
#include "modules/capture/ImageOutput.h"
#include "platform/gui/ClipboardImages.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Window.h"
#include "platform/win/ScriptedUser.h"

namespace snapdeck {
namespace {

using namespace win;
using testing::CaptureTest;

// The region every test picks: 100 by 50 pixels of the grey background.
constexpr POINT kFrom{300, 200}, kTo{400, 250};

class EditorTest : public CaptureTest {
 protected:
  void TearDown() override {
    ScriptedUser::reset();
    Clipboard::reset();
    CaptureTest::TearDown();
  }

  static HWND toolbar() {
    for (const HWND owned : ownedBy(overlay()))
      if (GetWindowTextW(owned) == u"编辑") return owned;
    return 0;
  }
  using Step = std::function<void()>;
  // The user's acts after picking the region, each queued once the one
  // before has been carried out (acts queued inside a step come after
  // everything already queued).
  static void play(std::vector<Step> steps) {
    ScriptedInput::drag(kFrom, kTo);
    chain(std::make_shared<std::vector<Step>>(std::move(steps)), 0);
  }
  static void chain(std::shared_ptr<std::vector<Step>> steps, std::size_t i) {
    if (i == steps->size()) return;
    ScriptedInput::then([steps, i] {
      (*steps)[i]();
      chain(steps, i + 1);
    });
  }
  // A control laid over a placeholder button (pickers, lists, label).
  static HWND item(int id) { return FindControl(toolbar(), id); }
  // A toolbar button's toolbar row and the button's screen rectangle.
  static std::pair<HWND, RECT> button(int id) {
    std::vector<HWND> rows;
    EnumChildWindows(toolbar(), [](HWND child, LPARAM data) -> BOOL {
      char16_t name[32] = {};
      GetClassNameW(child, name, 32);
      if (std::u16string(name) == kToolbarClass) reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
      return 1;
    }, reinterpret_cast<LPARAM>(&rows));
    for (const HWND row : rows) {
      RECT rect{}, origin{};
      if (!SendMessageW(row, TB_GETRECT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&rect))) continue;
      GetWindowRect(row, &origin);
      OffsetRect(&rect, origin.left, origin.top);
      return {row, rect};
    }
    return {0, RECT{}};
  }
  static bool undoEnabled() {
    const auto [row, rect] = button(kCommandUndo);
    return SendMessageW(row, TB_ISBUTTONENABLED, kCommandUndo, 0) != 0;
  }
  static Step tool(int id) {
    return [id] {
      const RECT r = button(id).second;
      ScriptedInput::click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
  }
  // As the user picks from a list: a click drops it, Home and Down walk to
  // the item, Enter takes it.
  static Step choose(int id, int index) {
    return [id, index] {
      RECT r{};
      GetWindowRect(item(id), &r);
      ScriptedInput::click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      ScriptedInput::key(VK_HOME);
      for (int i = 0; i < index; ++i) ScriptedInput::key(VK_DOWN);
      ScriptedInput::key(VK_RETURN);
    };
  }
  static Step drag(POINT from, POINT to) {
    return [from, to] { ScriptedInput::drag(from, to); };
  }
  // The image as the module hands it out, "" when cancelled.
  static std::string run() {
    CQVCaptureImp request;
    char buffer[261] = {};
    return request.RunCaptureAndCopyPath(CaptureFlags::NoTipsDialog, buffer, 260) ? std::string(buffer) : "";
  }
  // Pixels of the picked region, relative to its top-left corner.
  static std::string at(const std::string& path, int x, int y) { return pixelOf(path, x, y); }
};

TEST_F(EditorTest, ARectangleInTheToolsColourAndWidthLandsInTheImage) {
  play({
      choose(CEditToolBarDlg::kFormatList, 1),  // BMP: exact pixels
      tool(kToolRect),
      drag(POINT{320, 210}, POINT{360, 240}),
      tool(kCommandFinish),
  });
  const std::string path = run();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(identify(path), "100 50 BMP3");
  EXPECT_EQ(at(path, 20, 10), "255,0,0");  // red, width 4, inside the frame
  EXPECT_EQ(at(path, 23, 25), "255,0,0");
  EXPECT_EQ(at(path, 24, 25), "128,128,128");
  EXPECT_EQ(at(path, 30, 20), "128,128,128");
  EXPECT_EQ(at(path, 59, 29), "255,0,0");
}

TEST_F(EditorTest, UndoRemovesTheNewestItemAndDisablesItself) {
  bool enabledAfterDraw = false, enabledAfterUndo = true;
  play({
      choose(CEditToolBarDlg::kFormatList, 1),
      tool(kToolLine),
      drag(POINT{310, 220}, POINT{390, 220}),
      [&] { enabledAfterDraw = undoEnabled(); },
      tool(kCommandUndo),
      [&] { enabledAfterUndo = undoEnabled(); },
      tool(kCommandFinish),
  });
  const std::string path = run();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(enabledAfterDraw);
  EXPECT_FALSE(enabledAfterUndo);
  EXPECT_EQ(at(path, 50, 20), "128,128,128");
}

TEST_F(EditorTest, TypedTextIsRecolouredAtOnceAndCommittedByTheNextTool) {
  play({
      choose(CEditToolBarDlg::kFormatList, 1),
      tool(kToolText),
      drag(POINT{305, 205}, POINT{395, 245}),
      [] { ScriptedInput::type(u"HI"); },
      choose(CEditToolBarDlg::kColourPicker, 6),  // blue, while typing
      tool(kToolRect),                            // commits the text
      tool(kCommandFinish),
  });
  const std::string path = run();
  ASSERT_FALSE(path.empty());
  // The glyphs are blue: count the image's pure blue pixels in one pass.
  const std::string count = qvtest::runCommand("convert '" + path + "' txt:- | grep -c '#0000FF'");
  const int blue = std::atoi(count.c_str());
  EXPECT_GT(blue, 5);
}

TEST_F(EditorTest, UndoWithTheTextOpenCommitsItThenRemovesIt) {
  // A line first: had the text not been committed, undo would take the line.
  bool undoOn = false;
  play({
      choose(CEditToolBarDlg::kFormatList, 1),
      tool(kToolLine),
      drag(POINT{310, 240}, POINT{390, 240}),
      tool(kToolText),
      drag(POINT{305, 205}, POINT{395, 235}),
      [] { ScriptedInput::type(u"HI"); },
      tool(kCommandUndo),
      [&] { undoOn = undoEnabled(); },
      tool(kCommandFinish),
  });
  const std::string path = run();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(undoOn);
  EXPECT_EQ(at(path, 50, 40), "255,0,0");
  for (const auto& [x, y] : {std::pair{10, 10}, std::pair{20, 15}}) EXPECT_EQ(at(path, x, y), "128,128,128");
}

TEST_F(EditorTest, EmptyTextLeavesNoItemAndNoUndo) {
  bool undoOn = true;
  play({
      tool(kToolText),
      drag(POINT{305, 205}, POINT{395, 245}),
      tool(kToolRect),
      [&] { undoOn = undoEnabled(); },
      tool(kCommandCancel),
  });
  EXPECT_EQ(run(), "");
  EXPECT_FALSE(undoOn);
}

TEST_F(EditorTest, FormatChangeWritesANewImageAndDeletesTheOld) {
  std::string label;
  play({
      [&] { label = GetWindowTextA(item(CEditToolBarDlg::kSizeLabel)); },
      choose(CEditToolBarDlg::kFormatList, 2),  // PNG
      tool(kCommandCancel),
  });
  EXPECT_EQ(run(), "");
  // The PNG alone: the JPEG of the first save went, and no empty name
  // file of either save stays.
  const auto names = files();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].ends_with(".tmp.PNG")) << names[0];
  // The label of the first save: the size and the Base64 bound of the file.
  ASSERT_TRUE(label.starts_with("    图片大小：(100,50) ~ ")) << label;
  EXPECT_TRUE(label.ends_with("K") || label.ends_with("B")) << label;
}

TEST_F(EditorTest, SaveAsCopiesTheImageWhereTheUserChooses) {
  const std::string target = (temp_ / "mine").string();
  ScriptedUser::choosePath(std::u16string(target.begin(), target.end()));
  play({
      tool(kCommandSaveAs),
      tool(kCommandFinish),
  });
  const std::string path = run();
  ASSERT_FALSE(path.empty());
  const auto calls = ScriptedUser::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].filter, (std::vector<std::u16string>{u"JPEG 文件", u"*.JPEG"}));
  EXPECT_EQ(calls[0].defaultExtension, std::optional<std::u16string>(u"JPEG"));
  EXPECT_EQ(identify(target + ".JPEG"), "100 50 JPEG");
  EXPECT_EQ(identify(path), "100 50 JPEG");
}

TEST_F(EditorTest, FailedSaveAsShowsTheWarningBox) {
  ScriptedUser::choosePath(u"/nonexistent-folder/x.jpg");
  play({
      tool(kCommandSaveAs),
      tool(kCommandCancel),
  });
  run();
  const auto calls = ScriptedUser::calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].dialog, ScriptedUser::Dialog::MessageBox);
  EXPECT_TRUE(calls[1].text.starts_with(u"保存图片失败！出错原因：\n"))
      << std::string(calls[1].text.begin(), calls[1].text.end());
  EXPECT_GT(calls[1].text.size(), 13u);
  EXPECT_EQ(calls[1].title, std::optional<std::u16string>(u"错误"));
  EXPECT_EQ(calls[1].flags & 0xF0, MB_ICONEXCLAMATION);
}

TEST_F(EditorTest, CopyPutsTheGrabOnTheClipboard) {
  play({
      tool(kCommandCopy),
      tool(kCommandCancel),
  });
  run();
  ASSERT_TRUE(OpenClipboard(0));
  const HBITMAP bitmap = GetClipboardBitmap();
  BITMAP info{};
  GetObjectA(asObject(bitmap), sizeof info, &info);
  CloseClipboard();
  EXPECT_EQ(info.bmWidth, 100);
  EXPECT_EQ(info.bmHeight, 50);
}

TEST_F(EditorTest, EscInTheToolbarGoesBackToTheSelectionPhase) {
  bool toolbarHidden = false;
  play({
      [] { SetActiveWindow(toolbar()); },
      [] { ScriptedInput::key(VK_ESCAPE); },
      [&] { toolbarHidden = !IsWindowVisible(toolbar()); },
      [] { ScriptedInput::key(VK_ESCAPE); },
  });
  EXPECT_EQ(run(), "");
  EXPECT_TRUE(toolbarHidden);
}

TEST_F(EditorTest, EnterInTheToolbarFinishes) {
  play({
      [] { SetActiveWindow(toolbar()); },
      [] { ScriptedInput::key(VK_RETURN); },
  });
  const std::string path = run();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(identify(path), "100 50 JPEG");
}

// What a screenshot of the editor shows: a toolbar of image buttons, the
// pickers showing their choices, a disabled undo.
TEST_F(EditorTest, ToolbarIsOnTheScreenWithItsImagesAndChoices) {
  std::vector<std::pair<int, int>> greenAt, redAt, faceAt;  // counts per button
  COLORREF swatch = 0, undoMiddle = 0;
  auto count = [](RECT r, COLORREF colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Screen::pixel(x, y) == colour;
    return n;
  };
  play({
      [&] {
        const RECT finish = button(kCommandFinish).second, cancel = button(kCommandCancel).second;
        greenAt.emplace_back(count(finish, RGB(0x20, 0x90, 0x20)), count(cancel, RGB(0x20, 0x90, 0x20)));
        redAt.emplace_back(count(cancel, RGB(0xD0, 0x20, 0x20)), count(finish, RGB(0xD0, 0x20, 0x20)));
        RECT colours{};
        GetWindowRect(item(CEditToolBarDlg::kColourPicker), &colours);
        swatch = Screen::pixel(colours.left + 12, (colours.top + colours.bottom) / 2);
        const RECT undo = button(kCommandUndo).second;
        undoMiddle = Screen::pixel((undo.left + undo.right) / 2, (undo.top + undo.bottom) / 2);
        RECT bar{};
        GetWindowRect(toolbar(), &bar);
        faceAt.emplace_back(count(bar, GetSysColor(COLOR_BTNFACE)), (bar.right - bar.left) * (bar.bottom - bar.top));
      },
      tool(kCommandCancel),
  });
  run();
  ASSERT_EQ(greenAt.size(), 1u);
  EXPECT_GT(greenAt[0].first, 10);  // the tick of finish
  EXPECT_EQ(greenAt[0].second, 0);
  EXPECT_GT(redAt[0].first, 10);    // the cross of cancel
  EXPECT_EQ(redAt[0].second, 0);
  EXPECT_EQ(swatch, RGB(255, 0, 0));  // red, the colour chosen at start
  EXPECT_NE(undoMiddle, RGB(0x20, 0x50, 0xD0));  // greyed: its blue is gone
  EXPECT_GT(faceAt[0].first, faceAt[0].second / 3);
}

// A screen narrower than the toolbar's rows: the rows are cut into more,
// and the toolbar with every button and control lies on the screen, where
// the user reaches the format list and saves a PNG.
TEST_F(EditorTest, OnANarrowScreenTheToolbarKeepsEveryControlOnIt) {
  const std::vector<int> ids = {kToolSelect, kToolRect, kToolText, kCommandUndo, kCommandSaveAs, kCommandCopy,
                                kCommandCancel, kCommandFinish, CEditToolBarDlg::kBold, CEditToolBarDlg::kUnderline};
  const std::vector<int> controls = {CEditToolBarDlg::kWidthPicker, CEditToolBarDlg::kColourPicker,
                                     CEditToolBarDlg::kFontPicker, CEditToolBarDlg::kFontSizeList,
                                     CEditToolBarDlg::kFormatList, CEditToolBarDlg::kSizeLabel};
  for (const int width : {1024, 400, 300, 200}) {
    SCOPED_TRACE(width);
    Screen::resize(width, testing::kHeight);
    paintDesktop();
    const RECT screen{0, 0, width, testing::kHeight};
    auto onScreen = [&screen](RECT r) {
      return r.left >= screen.left && r.top >= screen.top && r.right <= screen.right && r.bottom <= screen.bottom &&
             r.right > r.left;
    };
    std::vector<std::string> off;
    std::size_t rows = 0;
    ScriptedInput::drag(POINT{width - 110, 200}, POINT{width - 10, 250});
    ScriptedInput::then([&] {
      RECT bar{};
      GetWindowRect(toolbar(), &bar);
      if (!onScreen(bar)) off.push_back("the toolbar");
      for (const int id : ids)
        if (!onScreen(button(id).second)) off.push_back("button " + std::to_string(id));
      for (const int id : controls) {
        RECT r{};
        GetWindowRect(item(id), &r);
        if (!onScreen(r)) off.push_back("control " + std::to_string(id));
      }
      EnumChildWindows(toolbar(), [](HWND child, LPARAM data) -> BOOL {
        char16_t name[32] = {};
        GetClassNameW(child, name, 32);
        if (std::u16string(name) == kToolbarClass) ++*reinterpret_cast<std::size_t*>(data);
        return 1;
      }, reinterpret_cast<LPARAM>(&rows));
      choose(CEditToolBarDlg::kFormatList, 2)();  // PNG
      tool(kCommandFinish)();
    });
    const std::string path = run();
    EXPECT_EQ(off, std::vector<std::string>{});
    EXPECT_EQ(rows > 2, width < 521) << rows << " rows";
    EXPECT_EQ(identify(path), "100 50 PNG");
  }
}

TEST_F(EditorTest, PickersStartAsTheToolbarSays) {
  std::vector<std::pair<int, std::string>> seen;
  int width = 0;
  COLORREF colour = 0;
  std::string size;
  bool selectPressed = false;
  play({
      [&] {
        auto selected = [](int id) {
          const HWND list = item(id);
          return SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(SendMessageW(list, CB_GETCURSEL, 0, 0)), 0);
        };
        width = static_cast<int>(selected(CEditToolBarDlg::kWidthPicker));
        colour = static_cast<COLORREF>(selected(CEditToolBarDlg::kColourPicker));
        size = GetWindowTextA(item(CEditToolBarDlg::kFontSizeList));
        const auto [row, rect] = button(kToolSelect);
        selectPressed = SendMessageW(row, TB_ISBUTTONCHECKED, kToolSelect, 0) != 0;
        for (int i = 0; i < 3; ++i) {
          const HWND list = item(CEditToolBarDlg::kFormatList);
          char16_t text[32] = {};
          SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
          const std::u16string t(text);
          seen.emplace_back(i, std::string(t.begin(), t.end()));
        }
      },
      tool(kCommandCancel),
  });
  run();
  EXPECT_EQ(width, 4);
  EXPECT_EQ(colour, 0x0000FFu);
  EXPECT_EQ(size, "8");
  EXPECT_TRUE(selectPressed);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].second, "JPEG");
  EXPECT_EQ(seen[1].second, "BMP");
  EXPECT_EQ(seen[2].second, "PNG");
}

}  // namespace
}  // namespace snapdeck

namespace snapdeck {
namespace {

using namespace win;

using PickerTest = testing::CaptureTest;

// The pickers draw their items themselves: checked on a small bitmap.
TEST_F(PickerTest, ItemsDrawSwatchesAndLines) {
  const HWND parent = makeWindow(RECT{0, 0, 200, 100}, 0);
  CColorPickerComboCtrl colours;
  CLineThinPickerComboCtrl widths;
  ASSERT_TRUE(colours.Create(parent, 1, RECT{0, 0, 60, 120}));
  ASSERT_TRUE(widths.Create(parent, 2, RECT{0, 30, 60, 150}));
  const UniqueDC dc(CreateCompatibleDC(nullptr));
  const UniqueBitmap bitmap(CreateCompatibleBitmap(dc.get(), 40, 16));
  const SelectGuard select(dc.get(), bitmap.get());
  colours.DrawItem(dc.get(), RECT{0, 0, 40, 16}, 6, false);  // blue swatch, black edge, white around
  EXPECT_EQ(GetPixel(dc.get(), 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc.get(), 2, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc.get(), 3, 2), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc.get(), 20, 8), RGB(0, 0, 255));
  widths.DrawItem(dc.get(), RECT{0, 0, 40, 16}, 3, false);  // 8 pixels thick across the middle
  int black = 0;
  for (int y = 0; y < 16; ++y) black += GetPixel(dc.get(), 20, y) == RGB(0, 0, 0);
  EXPECT_EQ(black, 8);
  EXPECT_EQ(GetPixel(dc.get(), 20, 2), RGB(255, 255, 255));
}

}  // namespace
}  // namespace snapdeck
