// The text editor's commands that change the text: typing, Backspace,
// Delete, tabs, Enter, Ctrl+N and Ctrl+Y.
#include <algorithm>

#include "console/console.h"
#include "console/device_services.h"
#include "console/direct_video.h"
#include "console/text_helpers.h"
#include "notepad/text_editor_parts.h"
#include "platform/text/unicode_text.h"

namespace morvane::editing {

// ---- typing and deleting ------------------------------------------------

void Editor::TypeCharacter(const ColumnLine& typed) {
  // Set back before the checks below, so this happens even when the character is refused.
  h_.control_limit = 32;
  if (typed.empty()) return;
  const int width = static_cast<int>(typed.size());  // 2 for a wide character
  ColumnLine& line = CurrentLine();
  const int length = static_cast<int>(line.size());
  const int column = s_.CursorColumn;
  if (length >= kMaxLineLength || column >= kMaxLineLength) return;
  // A full line in insert mode has to pass text on to a line below, and the last line of the array
  // has none, so the character is refused.
  if (s_.CursorLine >= LastIndex() && h_.insert_mode == kInsertMode && s_.WrapColumn != 0 &&
      length >= s_.WrapColumn) {
    return;
  }
  // A cursor beyond the text fills the gap with blanks. With length 3 and column 6 the line grows
  // to 6 units, and because length keeps its old value, the overwrite branch puts the character
  // over the last blank, in insert mode too.
  if (column > length) line.resize(static_cast<std::size_t>(column), U' ');
  s_.LastLine = std::max<int>(s_.LastLine, s_.CursorLine);
  const auto at = static_cast<std::size_t>(column - 1);
  if (h_.insert_mode == kInsertMode && column <= length) {
    line.insert(at, typed);
    // Everything from the cursor to the right edge has shifted and is drawn again. This is done
    // before the re-wrap, which may move text and cursor to another line.
    WriteAtCursor(VisiblePart(line, column, s_.LeftColumn + s_.Columns - column));
    ReflowAt(s_.CursorLine);
  } else {
    // A wide character typed over the last column needs one unit more than the line has: at column
    // 5 of 5 the line grows to 6.
    if (line.size() < at + typed.size()) line.resize(at + typed.size(), U' ');
    // Typing over half of a wide character blanks its other half.
    bool halves = false;
    if (line[at] == kTrailUnit && at > 0) {
      line[at - 1] = U' ';
      halves = true;
    }
    const std::size_t end = at + typed.size();
    if (end < line.size() && line[end] == kTrailUnit) {
      line[end] = U' ';
      halves = true;
    }
    line.replace(at, typed.size(), typed);
    // A blanked half lies beside the cells just typed, so writing only those would leave it on the
    // screen.
    if (halves) {
      RedrawCurrentLine(s_.TextAttr);
    } else {
      WriteAtCursor(typed);
    }
    if (column > s_.WrapColumn) ReflowAt(s_.CursorLine);
  }
  // A paragraph mark that the re-wrap acted on has left the text; the cursor
  // then already stands before the text that followed it.
  const ColumnLine& now = CurrentLine();
  const bool mark_consumed =
      typed.size() == 1 && typed[0] == static_cast<char32_t>(kParagraphMark) && s_.WrapColumn != 0 &&
      !(s_.CursorColumn <= static_cast<int>(now.size()) &&
        now[static_cast<std::size_t>(s_.CursorColumn - 1)] == static_cast<char32_t>(kParagraphMark));
  if (!mark_consumed) s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn + width);
  EnsureCursorVisible();
  MarkChanged();
  SetPendingTrim();
}

bool Editor::JoinMark(const std::string& mark) {
  if (mark.empty() || GraphemeAt(mark, 0).columns != 0 || s_.CursorColumn <= 1) return false;
  ColumnLine& line = CurrentLine();
  auto at = static_cast<std::size_t>(s_.CursorColumn - 2);  // the column before the cursor
  if (at >= line.size()) return false;                      // a blank past the line's end
  // For a wide character in columns 4 and 5 and the cursor at 6, the search starts on its right
  // half, steps back to column 4 and takes both units.
  if (line[at] == kTrailUnit && at > 0) --at;
  const std::size_t count = at + 1 < line.size() && line[at + 1] == kTrailUnit ? 2 : 1;
  const ColumnLine before(line.begin() + static_cast<std::ptrdiff_t>(at),
                          line.begin() + static_cast<std::ptrdiff_t>(at + count));
  // The character and the mark laid out as the screen lays them out: one
  // glyph of the same width, or the mark stays a character of its own.
  const ColumnLine joined = h_.codec.FromUtf8(h_.codec.ToUtf8(before) + mark);
  // Checked before anything is changed, so a refusal leaves the line as it was. An equal size also
  // means that no later column shifts and the cursor can stay.
  if (joined.size() != count) return false;
  h_.control_limit = 32;
  line.replace(at, count, joined);
  RedrawCurrentLine(s_.TextAttr);
  MarkChanged();
  SetPendingTrim();
  return true;
}

void Editor::Backspace() {
  MarkChanged();
  if (s_.CursorColumn > 1) {
    s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn - 1);
    ColumnLine& line = CurrentLine();
    // A wide character goes whole: from its first half.
    int count = 1;
    if (s_.CursorColumn > 1 && s_.CursorColumn <= static_cast<int>(line.size()) &&
        line[static_cast<std::size_t>(s_.CursorColumn - 1)] == kTrailUnit) {
      s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn - 1);
      count = 2;
    }
    const int length = static_cast<int>(line.size());
    const int column = s_.CursorColumn;
    if (h_.insert_mode == kInsertMode) {
      if (column <= length) line.erase(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(count));
      PullUpAt(s_.CursorLine);
    } else if (column + count - 1 == length) {
      line.erase(static_cast<std::size_t>(column - 1));
    } else if (column < length) {
      line.replace(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(count),
                   static_cast<std::size_t>(count), U' ');
      SetPendingTrim();
    }
    if (s_.CursorColumn < s_.LeftColumn) {
      s_.LeftColumn = static_cast<int16_t>(s_.LeftColumn - 1);
      RequestRedraw();
    } else {
      RedrawCurrentLine(s_.TextAttr);
    }
  } else if (s_.CursorLine > 1) {
    ColumnLine& above = t_.Line(s_.CursorLine - 1);
    const int n = SpacesAfter(above);
    // Worked out before the lines are joined, while the size is still that of the line above. The
    // cursor lands where the joined text begins: 10 units and 1 blank between give column 12.
    s_.CursorColumn = static_cast<int16_t>(static_cast<int>(above.size()) + n + 1);
    above += ColumnLine(static_cast<std::size_t>(n), U' ') + CurrentLine();
    s_.LeftColumn = static_cast<int16_t>(
        std::max<int>(s_.CursorColumn - s_.Columns + 1, static_cast<int>(s_.LeftColumn)));
    if (s_.CursorLine <= s_.LastLine) {
      DeleteLine(t_, s_.CursorLine);
    } else {
      CurrentLine().clear();  // a line past the text: its blanks moved up
    }
    // The cursor line goes up only now, because both branches above use it to address the line
    // that was joined.
    s_.CursorLine = static_cast<int16_t>(s_.CursorLine - 1);
    ScrollToCursorUp();
    RequestRedraw();
    ReflowAt(s_.CursorLine);
    KeepCursorInView();
  }
}

void Editor::Delete() {
  ColumnLine& line = CurrentLine();
  const int length = static_cast<int>(line.size());
  // Past the end of the text, Delete joins the next line to this one. The line is first padded up
  // to the cursor, so that the text from below, without its leading blanks, starts exactly at the
  // cursor's column.
  if (s_.CursorColumn > length) {
    line.resize(static_cast<std::size_t>(s_.CursorColumn - 1), U' ');
    if (s_.CursorLine < LastIndex()) {
      ColumnLine below = t_.Line(s_.CursorLine + 1);
      const auto first = below.find_first_not_of(U' ');
      below.erase(0, first == ColumnLine::npos ? below.size() : first);
      line += below;
    }
    // The next line is removed only after its text has been copied. Its removal keeps the text
    // from appearing twice.
    if (s_.CursorLine + 1 <= s_.LastLine) {
      DeleteLine(t_, s_.CursorLine + 1);
    } else if (s_.CursorLine < LastIndex()) {
      t_.Line(s_.CursorLine + 1).clear();  // a line past the text: its blanks moved up
    }
    RequestRedraw();
    ReflowAt(s_.CursorLine);
  } else {
    // A wide character goes whole.
    const auto at = static_cast<std::size_t>(s_.CursorColumn - 1);
    line.erase(at, at + 1 < line.size() && line[at + 1] == kTrailUnit ? 2 : 1);
    RedrawCurrentLine(kCharactersOnly);
  }
  PullUpAt(s_.CursorLine);
  KeepCursorInView();
  MarkChanged();
  SetPendingTrim();
}

void Editor::Tab() {
  const int size = std::max<int>(s_.TabSize, 1);  // also when changed since the first call
  const int column = s_.CursorColumn;
  // Goes to the next column that is a multiple of size plus 1: with size 8, columns 1 to 8 go to 9
  // and column 9 goes to 17. The cap of 255 - size can put the stop left of the cursor, hence the
  // test before blanks are inserted.
  const int stop = std::max(std::min<int>((column + size - 1) / size * size + 1, 255 - size), 1);
  if (s_.WrapColumn != 0 && stop > s_.WrapColumn) return;
  const int length = static_cast<int>(CurrentLine().size());
  const int line_before = s_.CursorLine;
  if (h_.insert_mode == kInsertMode && column < length) {
    if (stop > column) {
      CurrentLine().insert(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(stop - column),
                           U' ');
    }
    ReflowAt(s_.CursorLine);
    MarkChanged();
  }
  if (s_.CursorLine != line_before) {
    // The re-wrap carried the cursor's text down: the cursor stays after the
    // inserted blanks, at the same place in the text.
    s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn + stop - column);
    EnsureCursorVisible();
    return;
  }
  s_.CursorColumn = static_cast<int16_t>(stop);
  if (s_.CursorColumn > s_.LeftColumn + s_.Columns - 1) {
    // One tab size is usually enough to bring the cursor back into the window; EnsureCursorVisible
    // makes up the difference where it is not.
    s_.LeftColumn = static_cast<int16_t>(s_.LeftColumn + size);
    RequestRedraw();
    EnsureCursorVisible();
  } else if (s_.CursorColumn < s_.LeftColumn) {
    EnsureCursorVisible();  // the last stop lies left of a far scrolled window
  } else {
    RedrawCurrentLine(s_.TextAttr);
  }
}

void Editor::ShiftTab() {
  const int size = std::max<int>(s_.TabSize, 1);
  const int column = s_.CursorColumn;
  const int q = column - size - 2;
  // Division in C++ rounds toward zero, so negative values are rounded down by hand. With size 8,
  // column 17 gives 0 and stop 9; column 9 gives q = -1, which must become -1 and not 0 to reach
  // stop 1.
  const int floor_div = q >= 0 ? q / size : -((-q + size - 1) / size);
  const int stop = std::max<int>((floor_div + 1) * size + 1, 1);
  const int length = static_cast<int>(CurrentLine().size());
  // Only insert mode with the cursor on the text removes the units between the stop and the
  // cursor; otherwise the cursor alone moves.
  if (h_.insert_mode == kInsertMode && column <= length) {
    if (stop < column) {
      CurrentLine().erase(static_cast<std::size_t>(stop - 1), static_cast<std::size_t>(column - stop));
    }
    PullUpAt(s_.CursorLine);
    MarkChanged();
  }
  s_.CursorColumn = static_cast<int16_t>(stop);
  if (s_.CursorColumn < s_.LeftColumn) {
    s_.LeftColumn = s_.CursorColumn;
    RequestRedraw();
  } else {
    RedrawCurrentLine(s_.TextAttr);
  }
}

void Editor::Enter() {
  if (s_.CursorLine >= LastIndex()) return;
  ColumnLine& line = CurrentLine();
  // Taken before the line is cut, because cutting inside the leading blanks would shorten the
  // indent.
  const int indent = LeadingBlankCount(line) + 1;
  // Without a free line at the end of the array nothing is split, and Enter only moves the cursor
  // down, as it does in overwrite mode.
  if (h_.insert_mode == kInsertMode && s_.LastLine < LastIndex()) {
    const int column = s_.CursorColumn;
    ColumnLine rest = VisiblePart(line, column, kMaxLineLength * 1024);
    TrimTrailingBlanks(rest);
    // A cursor inside the indent adds only the blanks to its left, since the rest brings its own.
    // With four leading blanks and the cursor at column 3, 2 new blanks and 2 from the rest keep
    // the indent at 4.
    ColumnLine fresh(static_cast<std::size_t>(std::min<int>(indent, column) - 1), U' ');
    fresh += rest;
    if (column - 1 < static_cast<int>(line.size())) line.erase(static_cast<std::size_t>(column - 1));
    TrimTrailingBlanks(line);
    InsertLine(t_, s_.CursorLine + 1, std::move(fresh));
    MarkChanged();
  }
  // An empty line without indent leaves the cursor in its column.
  if (indent > 1 || !CurrentLine().empty()) s_.CursorColumn = static_cast<int16_t>(indent);
  s_.CursorLine = static_cast<int16_t>(std::min<int>(s_.CursorLine + 1, LastIndex()));
  EnsureCursorVisible();
  RequestRedraw();
}

void Editor::CtrlN() {
  // The new line needs a free place at the end of the array. It goes in at the cursor's line, so
  // the old line moves down and the cursor stands on the empty one.
  if (s_.LastLine >= LastIndex()) return;
  InsertLine(t_, s_.CursorLine, ColumnLine());
  RequestRedraw();
  MarkChanged();
}

void Editor::CtrlY() {
  if (s_.CursorLine > s_.LastLine) return;
  const int row = CursorRow();
  // The row is painted before the line is deleted and stays on the screen during WaitTicks,
  // because the redraw is requested only afterwards.
  if (row >= s_.WindowTop && row <= BottomRow()) PaintRect(row, s_.WindowLeft, row, RightEdge(), 112);
  DeleteLine(t_, s_.CursorLine);
  WaitTicks(1);
  RequestRedraw();
  MarkChanged();
}

}  // namespace morvane::editing
