// The system's control classes: just the behaviour the dialogs here use.
// They draw nothing of their own; a control's look is its owner's business
// (owner-drawn lists, subclassed statics).

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Dialog.h"
#include "platform/gui/Window.h"

namespace win {
namespace {

bool sameClass(std::u16string_view a, std::u16string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

void notifyParent(HWND control, WORD code) {
  const HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
               static_cast<LPARAM>(control));
}

LRESULT fontMessages(std::uintptr_t* font, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETFONT) {
    *font = wParam;
    return 0;
  }
  if (message == WM_GETFONT) return static_cast<LRESULT>(*font);
  return DefWindowProcW(window, message, wParam, lParam);
}

WindowProc buttonProc() {
  auto state = std::make_shared<std::pair<std::uintptr_t, LRESULT>>(0, 0);  // font, pressed state
  return [state](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    switch (message) {
      case WM_GETDLGCODE: {
        const bool isDefault = (GetWindowLongW(window, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
        return DLGC_BUTTON | (isDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
      }
      case WM_LBUTTONUP:
        notifyParent(window, BN_CLICKED);
        return 0;
      case WM_CHAR:
        if (wParam == u' ') notifyParent(window, BN_CLICKED);
        return 0;
      case BM_SETSTATE:
        state->second = wParam ? 4 : 0;
        return 0;
      case BM_GETSTATE:
        return state->second;
      default:
        return fontMessages(&state->first, window, message, wParam, lParam);
    }
  };
}

WindowProc staticProc() {
  auto font = std::make_shared<std::uintptr_t>(0);
  return [font](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_GETDLGCODE) return DLGC_STATIC;
    return fontMessages(font.get(), window, message, wParam, lParam);
  };
}

WindowProc editProc() {
  auto font = std::make_shared<std::uintptr_t>(0);
  return [font](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    const bool multiLine = (style & ES_MULTILINE) != 0;
    switch (message) {
      case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS | (multiLine ? DLGC_WANTALLKEYS : 0);
      case WM_CHAR: {
        std::u16string text = GetWindowTextW(window);
        const auto unit = static_cast<char16_t>(wParam);
        if (unit == 8) {
          if (text.empty()) return 0;
          const bool pair = text.size() >= 2 && text.ends_with(u"\r\n");
          text.resize(text.size() - (pair ? 2 : 1));
        } else if (unit == u'\r') {
          if (!multiLine || !(style & ES_WANTRETURN)) return 0;
          text += u"\r\n";
        } else if (unit < 0x20 && unit != u'\t') {
          return 0;
        } else {
          text += unit;
        }
        notifyParent(window, EN_UPDATE);
        SetWindowTextW(window, text);
        notifyParent(window, EN_CHANGE);
        return 0;
      }
      default:
        return fontMessages(font.get(), window, message, wParam, lParam);
    }
  };
}

struct ComboState {
  struct Item {
    std::u16string text;
    LPARAM data = 0;
  };
  std::vector<Item> items;
  int selected = -1;
  std::uintptr_t font = 0;
  LRESULT itemHeight = 16;
};

WindowProc comboProc() {
  auto state = std::make_shared<ComboState>();
  return [state](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    auto& items = state->items;
    const auto index = static_cast<std::size_t>(wParam);
    const bool valid = wParam < items.size();
    auto textOf = [lParam] {
      return std::u16string(lParam ? reinterpret_cast<const char16_t*>(lParam) : u"");
    };
    auto showSelection = [&] {
      SetWindowTextW(window, state->selected >= 0 ? items[state->selected].text : u"");
    };
    switch (message) {
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case CB_ADDSTRING: {
        ComboState::Item item{textOf(), 0};
        auto at = items.end();
        if (GetWindowLongW(window, GWL_STYLE) & CBS_SORT) {
          at = std::upper_bound(items.begin(), items.end(), item,
                                [](const auto& a, const auto& b) { return a.text < b.text; });
        }
        const auto position = at - items.begin();
        items.insert(at, item);
        if (state->selected >= position) ++state->selected;
        return position;
      }
      case CB_INSERTSTRING: {
        const std::size_t at = wParam == static_cast<WPARAM>(-1) ? items.size() : index;
        if (at > items.size()) return CB_ERR;
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), ComboState::Item{textOf(), 0});
        return static_cast<LRESULT>(at);
      }
      case CB_DELETESTRING:
        if (!valid) return CB_ERR;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
        if (state->selected == static_cast<int>(index)) state->selected = -1;
        if (state->selected > static_cast<int>(index)) --state->selected;
        showSelection();
        return static_cast<LRESULT>(items.size());
      case CB_RESETCONTENT:
        items.clear();
        state->selected = -1;
        showSelection();
        return 0;
      case CB_GETCOUNT:
        return static_cast<LRESULT>(items.size());
      case CB_GETCURSEL:
        return state->selected;
      case CB_SETCURSEL:
        state->selected = valid ? static_cast<int>(index) : -1;
        showSelection();
        return valid ? static_cast<LRESULT>(index) : CB_ERR;
      case CB_GETLBTEXTLEN:
        return valid ? static_cast<LRESULT>(items[index].text.size()) : CB_ERR;
      case CB_GETLBTEXT: {
        if (!valid || !lParam) return CB_ERR;
        const auto& text = items[index].text;
        auto* out = reinterpret_cast<char16_t*>(lParam);
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = u'\0';
        return static_cast<LRESULT>(text.size());
      }
      case CB_GETITEMDATA:
        return valid ? items[index].data : CB_ERR;
      case CB_SETITEMDATA:
        if (!valid) return CB_ERR;
        items[index].data = lParam;
        return 0;
      case CB_FINDSTRINGEXACT: {
        const std::u16string wanted = textOf();
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (sameClass(items[i].text, wanted)) return static_cast<LRESULT>(i);
        }
        return CB_ERR;
      }
      case CB_SETITEMHEIGHT:
        state->itemHeight = lParam;
        return 0;
      case CB_GETITEMHEIGHT:
        return state->itemHeight;
      default:
        return fontMessages(&state->font, window, message, wParam, lParam);
    }
  };
}

}  // namespace

WindowProc systemControlProc(std::u16string_view className) {
  if (sameClass(className, u"Button")) return buttonProc();
  if (sameClass(className, u"Static")) return staticProc();
  if (sameClass(className, u"Edit")) return editProc();
  if (sameClass(className, u"ComboBox")) return comboProc();
  return {};
}

}  // namespace win
