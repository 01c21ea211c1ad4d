/*
 * Turns the page's host.screen calls into changes on the painted desktop held by win::Desktop and
 * win::Screen, and reads back what that desktop shows. Arguments are checked first: colours by
 * parseColour, rectangles by rectOf, and sides against kSmallestSide to kLargestSide. A refused
 * call therefore raises before the desktop changes. Calls that read the screen (pixel, save) or
 * add a window run paintNow first, so the result includes everything asked for so far.
 * DesktopSession brackets a page's run by showing the default desktop on construction and clearing
 * it on destruction.
 */
#include "host/page/HostScreen.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/script/JsObject.h"
#include "host/script/JsText.h"
#include "host/script/ScriptError.h"
#include "platform/base/utf.h"
#include "platform/gui/Desktop.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Window.h"

namespace qvhost {

namespace {

// Large enough for any monitor, small enough that the screen's pixels and
// a full-screen capture fit in memory several times over.
constexpr int kSmallestSide = 100;
constexpr int kLargestSide = 8192;

// "#rrggbb", the page's way of writing a colour.
win::COLORREF parseColour(const std::string& text) {
  // The size check and the count of 3 work together: a valid "#ff8000" fills r=255, g=128, b=0 and
  // leaves nothing for %c, while any text left after the digits would match %c and make the count
  // 4.
  unsigned r = 0, g = 0, b = 0;
  char end = 0;
  if (text.size() != 7 || std::sscanf(text.c_str(), "#%2x%2x%2x%c", &r, &g, &b, &end) != 3)
    raise(ErrorKind::RangeError, "a colour is written #rrggbb, not \"" + text + "\"");
  return win::RGB(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
}

std::string colourText(win::COLORREF colour) {
  // Seven characters and the NUL: RGB(255, 128, 0) comes back as "#ff8000", the form parseColour
  // reads.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", win::GetRValue(colour), win::GetGValue(colour),
                win::GetBValue(colour));
  return text;
}

// Screen sizes and window edges are integers, and a JavaScript number is a double, so each is
// widened here.
JSValueRef number(JSContextRef ctx, long value) { return JSValueMakeNumber(ctx, static_cast<double>(value)); }

JSObjectRef sizeObject(JSContextRef ctx) {
  JSObjectRef size = JSObjectMake(ctx, nullptr, nullptr);
  putMember(ctx, size, "width", number(ctx, win::Screen::width()));
  putMember(ctx, size, "height", number(ctx, win::Screen::height()));
  return size;
}

// host.screen.size(): {width, height}; host.screen.size(width, height)
// sets it and lays the desktop out again.
JSValueRef screenSize(NativeCall& call) {
  // No arguments reads the size; any argument at all means setting it, with both sides read as
  // integers.
  if (call.count() == 0) return sizeObject(call.ctx());
  const int width = call.integer(0), height = call.integer(1);
  // Each side is checked on its own, so 100 by 8192 passes, and 99 by 500 fails before anything is
  // resized.
  if (width < kSmallestSide || height < kSmallestSide || width > kLargestSide || height > kLargestSide)
    raise(ErrorKind::RangeError, "a screen side runs from " + std::to_string(kSmallestSide) + " to " +
                                     std::to_string(kLargestSide) + " pixels");
  win::Screen::resize(width, height);
  // A desktop already showing is fitted to the new size; otherwise the default painted desktop is
  // shown at it.
  if (win::Desktop::showing()) {
    win::Desktop::fitScreen();
  } else {
    win::Desktop::showDefault();
  }
  return call.undefined();
}

JSValueRef screenPainted(NativeCall& call) {
  win::Desktop::showDefault();
  return call.undefined();
}

JSValueRef screenColour(NativeCall& call) {
  win::Desktop::showColour(parseColour(call.text(0)));
  return call.undefined();
}

JSValueRef screenPicture(NativeCall& call) {
  const std::string path = call.text(0);
  const std::optional<win::Picture> picture = win::ReadPictureFile(path);
  // A missing file, or one that is not a readable PNG or JPEG, is an Error; a picture of the wrong
  // size is a RangeError; either way the screen keeps what it showed.
  if (!picture) raise(ErrorKind::Error, "cannot read a PNG or JPEG picture from " + path);
  if (picture->width < kSmallestSide || picture->height < kSmallestSide || picture->width > kLargestSide ||
      picture->height > kLargestSide) {
    raise(ErrorKind::RangeError, "a picture for the screen is " + std::to_string(kSmallestSide) + " to " +
                                     std::to_string(kLargestSide) + " pixels on a side");
  }
  win::Desktop::showPicture(*picture);
  return call.undefined();
}

win::RECT rectOf(JSContextRef ctx, JSObjectRef object) {
  // A missing edge reads as 0, so a window given only left 10 has right 0 and is refused; right
  // must exceed left by at least one pixel.
  const win::RECT rect{integerMember(ctx, object, "left", 0), integerMember(ctx, object, "top", 0),
                       integerMember(ctx, object, "right", 0), integerMember(ctx, object, "bottom", 0)};
  if (rect.right <= rect.left || rect.bottom <= rect.top)
    raise(ErrorKind::RangeError, "a window or pane needs right beyond left and bottom below top");
  return rect;
}

std::vector<win::Desktop::Pane> panesOf(JSContextRef ctx, JSObjectRef window) {
  std::vector<win::Desktop::Pane> panes;
  // A panes member that is absent or not an object gives no panes; only an object that is not an
  // array is refused.
  JSObjectRef list = getObject(ctx, window, "panes");
  if (!list) return panes;
  if (!JSValueIsArray(ctx, list)) raise(ErrorKind::TypeError, "panes is a list");
  forEachElement(ctx, list, [&](JSValueRef item) {
    if (!JSValueIsObject(ctx, item)) raise(ErrorKind::TypeError, "a pane is an object");
    JSObjectRef pane = JSValueToObject(ctx, item, nullptr);
    // A pane without colour is white and one without text is empty; a bad pane raises and drops
    // the whole window.
    panes.push_back(win::Desktop::Pane{rectOf(ctx, pane), parseColour(textMember(ctx, pane, "colour", "#ffffff")),
                                       base::utf8ToWide(textMember(ctx, pane, "text", ""))});
  });
  return panes;
}

// host.screen.window({title, left, top, right, bottom, colour, text,
// panes}): a window of the page's own on top of the others.
JSValueRef screenWindow(NativeCall& call) {
  if (!call.isObject(0)) raise(ErrorKind::TypeError, "argument 1 must be a window: {title, left, top, right, bottom}");
  JSContextRef ctx = call.ctx();
  JSObjectRef object = JSValueToObject(ctx, call.arg(0), nullptr);
  win::Desktop::ProgramWindow window{base::utf8ToWide(textMember(ctx, object, "title", "")), rectOf(ctx, object),
                                     parseColour(textMember(ctx, object, "colour", "#f0f0f0")),
                                     base::utf8ToWide(textMember(ctx, object, "text", "")), panesOf(ctx, object)};
  // Every member is read and checked before this line, so a refused argument leaves the desktop as
  // it was; a window needs a desktop under it, hence the default one when nothing is showing.
  if (!win::Desktop::showing()) win::Desktop::showDefault();
  if (!win::Desktop::addWindow(window)) raise(ErrorKind::Error, "cannot open the window");
  win::Desktop::paintNow();
  return call.undefined();
}

JSObjectRef describe(JSContextRef ctx, win::HWND window) {
  JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
  // Zeroed first, so a window whose rectangle cannot be read is described as all zeros.
  win::RECT rect{};
  win::GetWindowRect(window, &rect);
  putMember(ctx, object, "left", number(ctx, rect.left));
  putMember(ctx, object, "top", number(ctx, rect.top));
  putMember(ctx, object, "right", number(ctx, rect.right));
  putMember(ctx, object, "bottom", number(ctx, rect.bottom));
  return object;
}

// host.screen.windows(): the windows of other programs, bottom first, with
// their panes, all in screen coordinates.
JSValueRef screenWindows(NativeCall& call) {
  JSContextRef ctx = call.ctx();
  JSObjectRef list = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
  unsigned at = 0;
  for (const win::HWND window : win::Desktop::windows()) {
    JSObjectRef described = describe(ctx, window);
    putMember(ctx, described, "title", makeString(ctx, std::u16string_view(win::GetWindowTextW(window))));
    JSObjectRef panes = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
    // The callback is a plain function and cannot capture, so the context, the array and the
    // running index reach it through the LPARAM instead.
    struct Walk {
      JSContextRef ctx;
      JSObjectRef panes;
      unsigned count;
    } walk{ctx, panes, 0};
    win::EnumChildWindows(window, [](win::HWND child, win::LPARAM data) -> win::BOOL {
      auto* w = reinterpret_cast<Walk*>(data);
      JSObjectRef pane = describe(w->ctx, child);
      putMember(w->ctx, pane, "text", makeString(w->ctx, std::u16string_view(win::GetWindowTextW(child))));
      // count gives each pane the next index, keeping the array dense in the order the children
      // are listed.
      JSObjectSetPropertyAtIndex(w->ctx, w->panes, w->count++, pane, nullptr);
      // Returning nonzero keeps the walk going through every child.
      return 1;
    }, reinterpret_cast<win::LPARAM>(&walk));
    putMember(ctx, described, "panes", panes);
    JSObjectSetPropertyAtIndex(ctx, list, at++, described, nullptr);
  }
  return list;
}

// host.screen.pixel(x, y): "#rrggbb" as the screen shows it now.
JSValueRef screenPixel(NativeCall& call) {
  const int x = call.integer(0), y = call.integer(1);
  // Pixels run from 0 to width minus 1: on an 800-wide screen, x 800 is already off it.
  if (x < 0 || y < 0 || x >= win::Screen::width() || y >= win::Screen::height())
    raise(ErrorKind::RangeError, "the point is off the screen");
  // Pending painting is done first, so the colour read includes windows and changes asked for just
  // before.
  win::Desktop::paintNow();
  return makeString(call.ctx(), std::string_view(colourText(win::Screen::pixel(x, y))));
}

// host.screen.save(path): the whole screen as it shows now, a PNG file.
JSValueRef screenSave(NativeCall& call) {
  const std::string path = call.text(0);
  win::Desktop::paintNow();
  // The shot takes the current size, so a resize earlier in the page gives a file of the new size.
  const win::Picture shot{win::Screen::width(), win::Screen::height(), win::Screen::pixels()};
  if (!win::WritePngFile(path, shot)) raise(ErrorKind::Error, "cannot write " + path);
  return call.undefined();
}

}  // namespace

DesktopSession::DesktopSession() { win::Desktop::showDefault(); }

DesktopSession::~DesktopSession() { win::Desktop::clear(); }

JSObjectRef makeScreenObject(JSContextRef ctx) {
  // Each name is bound to its native wrapper; the object holds only functions.
  return makeObject(ctx, {{"size", native<screenSize>},
                          {"painted", native<screenPainted>},
                          {"colour", native<screenColour>},
                          {"picture", native<screenPicture>},
                          {"window", native<screenWindow>},
                          {"windows", native<screenWindows>},
                          {"pixel", native<screenPixel>},
                          {"save", native<screenSave>}});
}

}  // namespace qvhost
