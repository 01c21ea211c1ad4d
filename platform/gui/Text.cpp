/*
 * Draws and measures text with one built-in bitmap face. UTF-8 input is decoded to code points,
 * and each is drawn from a 5 by 7 glyph table, or as a hollow box, in a 6 by 10 cell scaled by a
 * whole factor taken from the selected font's height. Measuring (extentOf) and drawing (drawRun)
 * both step by advance, so a measured width matches the pen movement when drawing. ExtTextOutA,
 * TextOutA and DrawTextA all end in textOut, which resolves the context, surface, clip and colours
 * under the gdi table's lock. DrawTextA first splits and wraps the text with layout and may
 * shorten each line with withEllipsis.
 */
#include "platform/gui/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Gdi.h"
#include "platform/gui/internal/GdiObjects.h"

namespace win {
namespace {

using gdi::Dc;
using gdi::Surface;

// Rows of 5 pixels, top first, bit 4 the leftmost, for ' ' to '~'.
constexpr std::array<std::array<std::uint8_t, 7>, 95> kGlyphs = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},
    {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x1F, 0x0A, 0x0A, 0x0A, 0x1F, 0x0A},
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x19, 0x19, 0x02, 0x04, 0x08, 0x13, 0x13},
    {0x08, 0x14, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x08}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}, {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10},
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00}, {0x00, 0x04, 0x00, 0x00, 0x04, 0x04, 0x08},
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},
    {0x0E, 0x11, 0x17, 0x15, 0x17, 0x10, 0x0E}, {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},
    {0x10, 0x10, 0x08, 0x04, 0x02, 0x01, 0x01}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},
    {0x08, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},
}};

// The unscaled cell: the 5 glyph columns plus one blank column between characters, and 10 rows.
// glyphPixel lights only rows 1 to 7, which leaves row 0 above, row 8 for the underline and row 9
// below.
constexpr int kCellWidth = 6;
constexpr int kCellHeight = 10;
// These are the names EnumFontFamiliesA reports. faceOf never reads a face name, so a font created
// with any of them, or with any other name, draws with the same glyphs.
constexpr const char* kFaces[] = {"MS Sans Serif", "MS Shell Dlg", "System"};

// The face as drawn: whole-pixel scale and styles.
struct Face {
  // The multiplier for every cell dimension, kept within 1 to 64 by faceOf; each glyph pixel
  // becomes a scale by scale square.
  int scale = 1;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

// Worked values: lfHeight -22 gives (22 + 5) / 10 = 2, lfHeight 14 gives 19 / 10 = 1, and lfHeight
// 0 gives 0, which the clamp raises to 1. Weights of 600 and up count as bold. Face name, width
// and charset play no part.
Face faceOf(const LOGFONTA& log) {
  Face face;
  const int height = std::abs(static_cast<int>(log.lfHeight));
  // A negative height is the character height, a positive one the cell's;
  // both round to the nearest whole scale of the 10-pixel cell.
  face.scale = std::clamp((height + kCellHeight / 2) / kCellHeight, 1, 64);
  face.bold = log.lfWeight >= 600;
  face.italic = log.lfItalic != 0;
  face.underline = log.lfUnderline != 0;
  return face;
}

// A context with no font handle, or one the table does not resolve as a font, draws with the
// default face: scale 1 and no styles.
Face faceOfDc(gdi::Table& t, const Dc& dc) {
  const gdi::Font* font = t.get<gdi::Font>(dc.state.font);
  return font ? faceOf(font->log) : Face{};
}

// UTF-8 code points; a malformed sequence gives U+FFFD for its first byte.
std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // The lead byte sets the sequence length: 110xxxxx takes one continuation byte, 1110xxxx two
    // and 11110xxx three. Any other byte of 0x80 or above gives -1 and becomes U+FFFD. Worked:
    // bytes C3 A9 give extra 1 and cp = 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
    const int extra = (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    char32_t cp = extra > 0 ? lead & (0x3F >> extra) : 0;
    // The whole sequence must lie inside the view, so a sequence cut off at the end fails here
    // without reading past it.
    bool ok = extra > 0 && i + static_cast<std::size_t>(extra) < n;
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    out.push_back(ok ? cp : 0xFFFD);
    // On failure only the lead byte is consumed, so the bytes after it are decoded again on their
    // own; stray continuation bytes each become U+FFFD.
    i += ok ? static_cast<std::size_t>(extra) + 1 : 1;
  }
  return out;
}

// Every code point from U+1100 up takes two cells, including the U+FFFD produced for bad input;
// everything below takes one cell.
bool wide(char32_t c) { return c >= 0x1100; }

// The distance the pen moves: 6 times the scale, doubled for wide characters. At scale 2, 'a'
// advances 12 and a wide character advances 24.
int advance(const Face& face, char32_t c) { return (wide(c) ? 2 : 1) * kCellWidth * face.scale; }

// The sum of the advances, using the same steps drawRun takes; empty text measures 0.
int extentOf(const Face& face, const std::vector<char32_t>& text) {
  int width = 0;
  for (const char32_t c : text) width += advance(face, c);
  return width;
}

// The glyph's lit pixels in its cell, before scaling: (column, row) tests.
bool glyphPixel(char32_t c, int col, int row) {
  // Printable ASCII reads its table entry. Glyph rows 0 to 6 sit in cell rows 1 to 7, and bit (4 -
  // col) gives column col, so the sixth column and the rows outside 1 to 7 are never lit.
  if (c >= 0x20 && c < 0x7F) {
    if (row < 1 || row > 7 || col > 4) return false;
    return (kGlyphs[c - 0x20][row - 1] >> (4 - col)) & 1;
  }
  // Any other character: a hollow box.
  const int right = wide(c) ? 10 : 4;
  return (row == 1 || row == 7) ? col <= right : (row > 1 && row < 7 && (col == 0 || col == right));
}

// Fills the part of the box inside the clip, row by row.
void fillBox(Surface& s, const RECT& clip, const RECT& box, std::uint32_t colour) {
  // Box and clip are intersected in 64-bit values. An intersection with no width returns at once,
  // and one with no height runs no row.
  const std::int64_t left = std::max<std::int64_t>(box.left, clip.left);
  const std::int64_t right = std::min<std::int64_t>(box.right, clip.right);
  const std::int64_t top = std::max<std::int64_t>(box.top, clip.top);
  const std::int64_t bottom = std::min<std::int64_t>(box.bottom, clip.bottom);
  if (left >= right) return;
  for (std::int64_t y = top; y < bottom; ++y) {
    std::fill_n(&s.at(static_cast<int>(left), static_cast<int>(y)), right - left, colour);
  }
}

// Draws the glyphs with their top-left at the device point.  Each lit
// pixel of a glyph is a square of the face's scale, drawn as far as the
// clip holds it; glyphs wholly left of the clip are passed over, and the
// run ends at the first one wholly right of it, so a long text in a large
// face costs what it shows.
void drawRun(Surface& s, const RECT& clip, const Face& face, POINT at, const std::vector<char32_t>& text,
             std::uint32_t colour) {
  // Positions stay 64-bit, so a large scale or a distant pen cannot overflow before clipping; each
  // square is clamped to the LONG range only when it is built.
  const std::int64_t k = face.scale;
  std::int64_t x0 = at.x;
  for (const char32_t c : text) {
    // Italic slant only moves pixels right, so a glyph starting at or past the clip's right edge
    // is invisible, and so is every glyph after it.
    if (x0 >= clip.right) break;
    // cols is the number of cell columns tested: 6, or 12 when wide. A glyph is skipped when its
    // cell, plus the slant's 2 scales and one spare, ends at or before the clip's left edge; its
    // advance still moves the pen.
    const int cols = wide(c) ? 2 * kCellWidth : kCellWidth;
    // The italic slant reaches at most 2 scales right of the cell.
    if (x0 + (cols + 3) * k <= clip.left) {
      x0 += advance(face, c);
      continue;
    }
    for (int row = 0; row < kCellHeight; ++row) {
      // Italic shifts whole rows right, more at the top. With integer division, rows 0 and 1 move
      // 2 scales, rows 2 to 4 move one, and rows 5 to 9 stay put (row 8 gives -1 / 3, which
      // truncates to 0).
      const std::int64_t slant = face.italic ? (7 - row) / 3 * k : 0;
      for (int col = 0; col < cols; ++col) {
        // Bold lights a pixel whose left neighbour is lit, which thickens every stroke by one
        // column to the right.
        bool lit = glyphPixel(c, col, row) || (face.bold && col > 0 && glyphPixel(c, col - 1, row));
        // The underline fills row 8 across the whole cell, so neighbouring characters join into
        // one line.
        if (face.underline && row == 8) lit = true;
        if (!lit) continue;
        const std::int64_t left = x0 + col * k + slant, top = at.y + row * k;
        // Each lit pixel becomes a k by k square, and fillBox trims it to the clip.
        const RECT square{static_cast<LONG>(std::clamp<std::int64_t>(left, INT32_MIN, INT32_MAX)),
                          static_cast<LONG>(std::clamp<std::int64_t>(top, INT32_MIN, INT32_MAX)),
                          static_cast<LONG>(std::clamp<std::int64_t>(left + k, INT32_MIN, INT32_MAX)),
                          static_cast<LONG>(std::clamp<std::int64_t>(top + k, INT32_MIN, INT32_MAX))};
        fillBox(s, clip, square, colour);
      }
    }
    x0 += advance(face, c);
  }
}

// Null text is empty whatever the count. A negative count reads up to the terminating zero;
// otherwise exactly count bytes are read, zeros included.
std::string_view textOf(const char* text, int count) {
  if (!text) return {};
  return count < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(count));
}

// The metrics follow the cell. At scale 2 that is height 20, ascent 16, descent 4, average width
// 12 and maximum width 24. A weight of 0 is reported as FW_NORMAL; the style and charset fields
// are copied from the record.
TEXTMETRICA metricsOf(const Face& face, const LOGFONTA& log) {
  TEXTMETRICA m;
  const int k = face.scale;
  m.tmHeight = kCellHeight * k;
  m.tmAscent = 8 * k;
  m.tmDescent = 2 * k;
  m.tmInternalLeading = 1 * k;
  m.tmAveCharWidth = kCellWidth * k;
  m.tmMaxCharWidth = 2 * kCellWidth * k;
  m.tmWeight = log.lfWeight ? log.lfWeight : FW_NORMAL;
  m.tmItalic = log.lfItalic;
  m.tmUnderlined = log.lfUnderline;
  m.tmStruckOut = log.lfStrikeOut;
  m.tmPitchAndFamily = log.lfPitchAndFamily;
  m.tmCharSet = log.lfCharSet;
  return m;
}

// One line of DrawTextA: its code points.
using Line = std::vector<char32_t>;

// Splits at line ends, then wraps each paragraph to `width`.
std::vector<Line> layout(const Face& face, const std::vector<char32_t>& text, int width, UINT format) {
  // First pass: without DT_SINGLELINE, each LF, CR or CR LF pair ends a paragraph, so a trailing
  // line end adds an empty paragraph. With DT_SINGLELINE, line-end characters stay in the text and
  // draw as boxes. Empty text still yields one empty paragraph.
  std::vector<Line> paragraphs(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (!(format & DT_SINGLELINE) && (c == U'\n' || c == U'\r')) {
      if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      paragraphs.emplace_back();
      continue;
    }
    paragraphs.back().push_back(c);
  }
  // Without DT_WORDBREAK, or with DT_SINGLELINE, each paragraph is one line however wide it is.
  if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) return paragraphs;
  std::vector<Line> lines;
  for (const Line& paragraph : paragraphs) {
    Line current;
    std::size_t i = 0;
    // An empty paragraph still takes one line of height.
    if (paragraph.empty()) lines.emplace_back();
    while (i < paragraph.size()) {
      // The next word with the blanks before it.
      std::size_t end = i;
      while (end < paragraph.size() && paragraph[end] == U' ') ++end;
      while (end < paragraph.size() && paragraph[end] != U' ') ++end;
      // The candidate is the current line plus the next word and the blanks before it. Worked at
      // scale 1 with width 30: "ab" (12) fits; "ab cdef" measures 42, so "ab" is emitted, the
      // blank is dropped and "cdef" (24) starts the next line.
      Line candidate = current;
      candidate.insert(candidate.end(), paragraph.begin() + static_cast<long>(i), paragraph.begin() + static_cast<long>(end));
      if (extentOf(face, candidate) <= width || current.empty()) {
        // A word that is too wide for the line on its own is kept whole and overflows, unless
        // DT_EDITCONTROL is set.
        if (!current.empty() || extentOf(face, candidate) <= width || !(format & DT_EDITCONTROL)) {
          current = std::move(candidate);
          i = end;
          continue;
        }
        // A word wider than the line on its own: break it between characters.
        while (i < end) {
          Line more = current;
          more.push_back(paragraph[i]);
          if (!current.empty() && extentOf(face, more) > width) break;
          current = std::move(more);
          ++i;
        }
      }
      // Reached when the word does not fit after existing text, or after a split. Blanks at the
      // break are dropped, so a wrapped line never starts with them, though blanks at a
      // paragraph's start are kept.
      lines.push_back(current);
      current.clear();
      while (i < paragraph.size() && paragraph[i] == U' ') ++i;
    }
    if (!current.empty()) lines.push_back(current);
  }
  return lines;
}

// Drops characters from the end until the rest plus three dots fits. Worked at scale 1 with width
// 30: "abcdefg" (42) ends as "ab..." (30). If no prefix fits, the three dots alone are returned,
// even when they are wider than the width.
Line withEllipsis(const Face& face, Line line, int width) {
  if (extentOf(face, line) <= width) return line;
  const Line dots{U'.', U'.', U'.'};
  while (!line.empty()) {
    line.pop_back();
    Line trial = line;
    trial.insert(trial.end(), dots.begin(), dots.end());
    if (extentOf(face, trial) <= width) return trial;
  }
  return dots;
}

}  // namespace

// The whole record is copied into the table. The face name's last byte is forced to zero, so a
// name that fills the array still ends within it.
HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return nullptr;
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  gdi::Font record{*font};
  record.log.lfFaceName[LF_FACESIZE - 1] = '\0';
  return reinterpret_cast<HFONT>(t.add(record));
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size) {
  // A negative count is refused here. The height is one cell at the face's scale even for empty
  // text, and the width is counted in decoded code points, not bytes.
  if (!size || count < 0) return 0;
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  Dc* d = t.get<Dc>(dc);
  if (!d) return 0;
  const Face face = faceOfDc(t, *d);
  *size = SIZE{extentOf(face, decode(textOf(text, count))), kCellHeight * face.scale};
  return 1;
}

namespace {

// Shared by ExtTextOutA and DrawTextA; x, y and rect arrive in logical units and go through
// toDevice. The order of steps is fixed: the ETO_OPAQUE fill, then ETO_CLIPPED narrowing, then the
// text's own background, then the glyphs.
BOOL textOut(HDC dc, int x, int y, UINT options, const RECT* rect, const std::vector<char32_t>& chars) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  Dc* d = t.get<Dc>(dc);
  Surface* s = d ? gdi::surfaceOf(t, *d) : nullptr;
  if (!s) return 0;
  const Face face = faceOfDc(t, *d);
  const POINT at = gdi::toDevice(*d, POINT{x, y});
  RECT clip = gdi::clipOf(*d, *s);
  if (rect) {
    const POINT a = gdi::toDevice(*d, POINT{rect->left, rect->top});
    const POINT b = gdi::toDevice(*d, POINT{rect->right, rect->bottom});
    const RECT box{a.x, a.y, b.x, b.y};
    // The opaque fill ignores ETO_CLIPPED and is bounded only by the context's clip.
    if (options & ETO_OPAQUE) fillBox(*s, clip, box, gdi::toPixel(d->state.bkColour));
    if (options & ETO_CLIPPED) IntersectRect(&clip, &clip, &box);
  }
  // The opaque background mode fills the run's measured extent by one cell height behind the
  // glyphs.
  if (d->state.bkMode == OPAQUE) {
    const RECT cell{at.x, at.y, at.x + extentOf(face, chars), at.y + kCellHeight * face.scale};
    fillBox(*s, clip, cell, gdi::toPixel(d->state.bkColour));
  }
  drawRun(*s, clip, face, at, chars, gdi::toPixel(d->state.textColour));
  return 1;
}

}  // namespace

// The dx advances are never read; glyphs always step by their own advance.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count, const int*) {
  return textOut(dc, x, y, options, rect, decode(textOf(text, static_cast<int>(count))));
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int count) {
  // Negative counts fail here, because the unsigned count passed on cannot carry the -1
  // convention.
  if (count < 0) return 0;
  return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format) {
  if (!rect) return 0;
  // The face is read in its own scope, so the table's lock is not held while textOut takes it
  // again for each line.
  Face face;
  {
    auto& t = gdi::table();
    const std::lock_guard lock(t.mutex);
    Dc* d = t.get<Dc>(dc);
    if (!d) return 0;
    face = faceOfDc(t, *d);
  }
  // This logical width is the wrap width. With DT_WORDBREAK, a zero or negative width puts each
  // word on its own line, or each character with DT_EDITCONTROL.
  const int width = rect->right - rect->left;
  std::vector<Line> lines = layout(face, decode(textOf(text, count)), width, format);
  const int lineHeight = kCellHeight * face.scale;
  const int height = lineHeight * static_cast<int>(lines.size());
  // DT_CALCRECT draws nothing. It sets the rectangle to the widest line and the total height of
  // all lines, then returns that height.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& line : lines) widest = std::max(widest, extentOf(face, line));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int y = rect->top;
  // Vertical placement applies to a single line only, and DT_BOTTOM, tested last, wins over
  // DT_VCENTER. Worked: top 0, bottom 30 at scale 1 gives y = (30 - 10) / 2 = 10.
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
  if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = rect->bottom - lineHeight;
  for (Line& line : lines) {
    if (format & DT_END_ELLIPSIS) line = withEllipsis(face, line, width);
    const int w = extentOf(face, line);
    int x = rect->left;
    // DT_RIGHT is tested after DT_CENTER and wins if both are set. Worked: left 0, width 100 and a
    // 40-pixel line give x = 30; a line wider than the rectangle starts left of it.
    if (format & DT_CENTER) x = rect->left + (width - w) / 2;
    if (format & DT_RIGHT) x = rect->right - w;
    // Text is clipped to the caller's rectangle unless DT_NOCLIP is set. The rectangle is passed
    // either way, but without ETO_OPAQUE nothing is filled with it.
    textOut(dc, x, y, (format & DT_NOCLIP) ? 0 : ETO_CLIPPED, rect, line);
    y += lineHeight;
  }
  // The returned height counts every laid-out line, including lines that fall below the rectangle.
  return height;
}

int EnumFontFamiliesA(HDC dc, const char* face, FONTENUMPROCA callback, LPARAM data) {
  if (!callback) return 0;
  // Stays 1 when no face matches; otherwise it holds the callback's last answer.
  int last = 1;
  for (const char* name : kFaces) {
    if (face && std::strcmp(face, name) != 0) continue;
    LOGFONTA log;
    // A height of -11 is a character height of 11, which faceOf rounds to scale 1: (11 + 5) / 10 =
    // 1.
    log.lfHeight = -11;
    log.lfWeight = FW_NORMAL;
    std::strncpy(log.lfFaceName, name, LF_FACESIZE - 1);
    TEXTMETRICA metrics = metricsOf(faceOf(log), log);
    (void)dc;
    // Every face reports itself as a raster font, and a zero from the callback ends the
    // enumeration.
    last = callback(&log, &metrics, RASTER_FONTTYPE, data);
    if (last == 0) break;
  }
  return last;
}

}  // namespace win
