// The text editor's cursor movement: lines, characters, words, line
// ends, pages and the ends of the text.
#include <algorithm>

#include "console/console.h"
#include "console/device_services.h"
#include "console/direct_video.h"
#include "console/text_helpers.h"
#include "notepad/text_editor_parts.h"

namespace morvane::editing {

// ---- cursor movement ----------------------------------------------------

bool Editor::TakeDoubledKey(int scan_code) {
  // An extended key waits in PeekKey as its negated scan code. Consuming a second press of the
  // same key lets the caller move two steps at once.
  if (PeekKey() != -scan_code) return false;
  ReadKeyNoWait();
  return true;
}

void Editor::Vertical(int scan_code, int step) {
  const int steps = TakeDoubledKey(scan_code) ? 2 : 1;
  s_.CursorLine = static_cast<int16_t>(s_.CursorLine + step * steps);
  if (step < 0) {
    ScrollToCursorUp();
  } else {
    ScrollToCursorDown();
  }
}

void Editor::Left() {
  if (s_.CursorColumn > 1) {
    const int steps = TakeDoubledKey(scan::Left) ? 2 : 1;
    s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn - steps);
    // OffTrail comes first because it may change the column that the scrolling is measured from. A
    // doubled step from column 2 gives 0, which OffTrail leaves alone and ScrollToCursorLeft
    // raises to 1.
    OffTrail(-1);
    ScrollToCursorLeft();
  } else if (s_.CursorLine > 1 && s_.WrapColumn != 0) {
    s_.CursorColumn = s_.WrapColumn;
    // Makes the wrap column the last one shown: wrap column 100 in a window of 80 columns gives
    // LeftColumn 21.
    s_.LeftColumn = static_cast<int16_t>(std::max<int>(s_.WrapColumn - s_.Columns + 1, 1));
    s_.CursorLine = static_cast<int16_t>(s_.CursorLine - 1);
    ScrollToCursorUp();
    RequestRedraw();
  }
}

void Editor::Right() {
  if (s_.CursorColumn >= 256) return;
  const int steps = TakeDoubledKey(scan::Right) ? 2 : 1;
  s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn + steps);
  OffTrail(1);
  ScrollToCursorRight();
  // ScrollToCursorRight may already have shifted the window, so going on to the next line resets
  // LeftColumn and asks for a full redraw.
  if (s_.WrapColumn != 0 && s_.CursorColumn > s_.WrapColumn) {
    s_.CursorColumn = 1;
    s_.LeftColumn = 1;
    s_.CursorLine = static_cast<int16_t>(s_.CursorLine + 1);
    ScrollToCursorDown();
    RequestRedraw();
  }
}

void Editor::WordLeft() {
  for (;;) {
    if (s_.CursorColumn == 1 && s_.CursorLine > 1) {
      s_.CursorLine = static_cast<int16_t>(s_.CursorLine - 1);
      s_.CursorColumn = static_cast<int16_t>(std::max<int>(static_cast<int>(CurrentLine().size()), 1));
    }
    const ColumnLine& line = CurrentLine();
    bool skipping = true;
    while (s_.CursorColumn > 1) {
      s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn - 1);
      if (skipping) {
        if (!IsDelimiter(line, s_.CursorColumn)) skipping = false;
      } else if (IsDelimiter(line, s_.CursorColumn)) {
        s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn + 1);
        break;
      }
    }
    if (!(s_.CursorLine > 1 && IsDelimiter(CurrentLine(), s_.CursorColumn))) break;
  }
  EnsureCursorVisible();
}

void Editor::WordRight() {
  for (;;) {
    const ColumnLine& line = CurrentLine();
    const int length = static_cast<int>(line.size());
    bool in_word = true;
    while (s_.CursorColumn <= length) {
      s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn + 1);
      if (in_word) {
        if (IsDelimiter(line, s_.CursorColumn)) in_word = false;
      } else if (!IsDelimiter(line, s_.CursorColumn)) {
        break;
      }
    }
    // Past the end of a line the search goes on at column 1 of the next one, but not beyond
    // LastLine, where the cursor stays after the text.
    if (s_.CursorColumn > length && s_.CursorLine < s_.LastLine) {
      s_.CursorColumn = 1;
      s_.CursorLine = static_cast<int16_t>(s_.CursorLine + 1);
      if (IsDelimiter(CurrentLine(), 1)) continue;
    }
    break;
  }
  EnsureCursorVisible();
}

void Editor::Home() {
  const int indent = LeadingBlankCount(CurrentLine()) + 1;
  // With four leading blanks, indent is 5: the first press goes to column 5, the next to column 1.
  s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn == indent ? 1 : indent);
  EnsureCursorVisible();
}

void Editor::End() {
  const ColumnLine& line = CurrentLine();
  s_.CursorColumn = static_cast<int16_t>(
      std::min<long>(static_cast<long>(line.size()) + SpacesAfter(line) + 1, kMaxColumn));
  EnsureCursorVisible();
}

void Editor::PageUp() {
  if (s_.TopLine <= 1) return;
  const int top = std::max<int>(1, s_.TopLine - s_.Rows);
  // Cursor and window move by the same number of lines, so the cursor keeps its screen row: from
  // TopLine 10 with 25 rows, both go back 9 lines.
  s_.CursorLine = static_cast<int16_t>(s_.CursorLine - (s_.TopLine - top));
  s_.TopLine = static_cast<int16_t>(top);
  RequestRedraw();
}

void Editor::PageDown() {
  // A whole page is taken only if a full window still fits below it. With 100 lines and 25 rows,
  // TopLine 50 goes to 75, while 60 goes to 76, the last full window, and the cursor moves 16
  // lines.
  if (s_.TopLine <= LastIndex() - 2 * s_.Rows) {
    s_.TopLine = static_cast<int16_t>(s_.TopLine + s_.Rows);
    s_.CursorLine = static_cast<int16_t>(s_.CursorLine + s_.Rows);
  } else {
    const int top = std::max<int>(LastIndex() - s_.Rows + 1, 1);
    s_.CursorLine = static_cast<int16_t>(s_.CursorLine + top - s_.TopLine);
    s_.TopLine = static_cast<int16_t>(top);
  }
  RequestRedraw();
}

void Editor::TextStart() {
  s_.CursorColumn = s_.CursorLine = s_.TopLine = s_.LeftColumn = 1;
  RequestRedraw();
}

void Editor::TextEnd() {
  if (!(s_.TopLine <= LastIndex() - s_.Rows && s_.LastLine > 0)) return;
  s_.CursorLine = s_.LastLine;
  // A last line that is already the top row also moves the window, so that the lines before it are
  // shown as well: LastLine 40 with 25 rows gives TopLine 16.
  if (s_.CursorLine - s_.TopLine <= 0 || s_.CursorLine - s_.TopLine >= s_.Rows) {
    s_.TopLine = static_cast<int16_t>(std::max<int>(s_.CursorLine - s_.Rows + 1, 1));
    RequestRedraw();
  }
  s_.CursorColumn =
      static_cast<int16_t>(std::min<long>(static_cast<long>(CurrentLine().size()) + 1, kMaxColumn));
  if (s_.CursorColumn < s_.LeftColumn) {
    s_.LeftColumn = static_cast<int16_t>(std::max<int>(1, s_.CursorColumn - s_.Columns + 1));
    RequestRedraw();
  } else if (s_.CursorColumn > s_.LeftColumn + s_.Columns - 1) {
    s_.LeftColumn = static_cast<int16_t>(s_.CursorColumn - s_.Columns + 1);
    RequestRedraw();
  }
}

}  // namespace morvane::editing
