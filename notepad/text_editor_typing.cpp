// The text editor's commands that change the text: typing, Backspace,
// Delete, tabs, Enter, Ctrl+N and Ctrl+Y.
#include <algorithm>

#include "console/console.h"
#include "console/device_services.h"
#include "console/direct_video.h"
#include "console/text_helpers.h"
#include "notepad/text_editor_parts.h"

namespace morvane::editing {

// ---- typing and deleting ------------------------------------------------

void Editor::TypeCharacter(char c) {
  h_.control_limit = 32;
  std::string& line = CurrentLine();
  const int length = static_cast<int>(line.size());
  const int column = s_.CursorColumn;
  if (length >= kMaxLineLength || column >= kMaxLineLength) return;
  // On the last line of the array a full line has nowhere to wrap to, so an insertion at or beyond
  // the margin length is refused.
  if (s_.CursorLine >= LastIndex() && h_.insert_mode == kInsertMode && s_.WrapColumn != 0 &&
      length >= s_.WrapColumn) {
    return;
  }
  // The blanks reach up to and including the cursor's cell: a length of 3 and column 6 give six
  // characters, and the typed one replaces the sixth.
  if (column > length) line.resize(static_cast<std::size_t>(column), ' ');
  s_.LastLine = std::max<int>(s_.LastLine, s_.CursorLine);
  // The length is the one from before the padding, so typing past the end takes the other branch
  // in insert mode too.
  if (h_.insert_mode == kInsertMode && column <= length) {
    line.insert(static_cast<std::size_t>(column - 1), 1, c);
    // Everything right of the insertion has shifted by one, so the tail is printed as well. This
    // comes before the re-wrap, which may move the text and the cursor to another line.
    WriteAtCursor(VisiblePart(line, column, s_.LeftColumn + s_.Columns - column));
    ReflowAt(s_.CursorLine);
  } else {
    line[static_cast<std::size_t>(column - 1)] = c;
    WriteAtCursor(std::string(1, c));
    if (column > s_.WrapColumn) ReflowAt(s_.CursorLine);
  }
  // A paragraph mark that the re-wrap acted on has left the text; the cursor
  // then already stands before the text that followed it.
  const std::string& now = CurrentLine();
  // If the mark still stands at the cursor, the re-wrap left it in place and the cursor steps past
  // it as with any other character.
  const bool mark_consumed = c == kParagraphMark && s_.WrapColumn != 0 &&
                             !(s_.CursorColumn <= static_cast<int>(now.size()) &&
                               now[static_cast<std::size_t>(s_.CursorColumn - 1)] == kParagraphMark);
  if (!mark_consumed) s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn + 1);
  EnsureCursorVisible();
  MarkChanged();
  SetPendingTrim();
}

void Editor::Backspace() {
  MarkChanged();
  if (s_.CursorColumn > 1) {
    s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn - 1);
    std::string& line = CurrentLine();
    const int length = static_cast<int>(line.size());
    const int column = s_.CursorColumn;
    if (h_.insert_mode == kInsertMode) {
      // Past the end of the text there is nothing to erase, and the key just moves the cursor
      // left.
      if (column <= length) line.erase(static_cast<std::size_t>(column - 1), 1);
      PullUpAt(s_.CursorLine);
    } else if (column == length) {
      line.pop_back();
    } else if (column < length) {
      line[static_cast<std::size_t>(column - 1)] = ' ';
      SetPendingTrim();
    }
    if (s_.CursorColumn < s_.LeftColumn) {
      s_.LeftColumn = static_cast<int16_t>(s_.LeftColumn - 1);
      RequestRedraw();
    } else {
      RedrawCurrentLine(s_.TextAttr);
    }
  } else if (s_.CursorLine > 1) {
    // At column 1 the line is joined to the one above, with the cursor where the joined text
    // begins. If "abc" gets one space after it, the cursor goes to column 5.
    std::string& above = t_.Line(s_.CursorLine - 1);
    const int n = SpacesAfter(above);
    s_.CursorColumn = static_cast<int16_t>(static_cast<int>(above.size()) + n + 1);
    // The text has to be copied up before the line itself is deleted or cleared below.
    above += std::string(static_cast<std::size_t>(n), ' ') + CurrentLine();
    s_.LeftColumn = static_cast<int16_t>(
        std::max<int>(s_.CursorColumn - s_.Columns + 1, static_cast<int>(s_.LeftColumn)));
    if (s_.CursorLine <= s_.LastLine) {
      DeleteLine(t_, s_.CursorLine);
    } else {
      CurrentLine().clear();  // a line past the text: its blanks moved up
    }
    s_.CursorLine = static_cast<int16_t>(s_.CursorLine - 1);
    ScrollToCursorUp();
    RequestRedraw();
    // The joined line may be longer than the margin. CursorLine already names it, as ReflowAt
    // needs.
    ReflowAt(s_.CursorLine);
    KeepCursorInView();
  }
}

void Editor::Delete() {
  std::string& line = CurrentLine();
  const int length = static_cast<int>(line.size());
  if (s_.CursorColumn > length) {
    // Past the end of the text the next line is joined on, starting at the cursor: "abc" with the
    // cursor at column 6 is padded to five characters first.
    line.resize(static_cast<std::size_t>(s_.CursorColumn - 1), ' ');
    if (s_.CursorLine < LastIndex()) {
      // A copy is stripped of its leading blanks; the line itself stays whole until it is deleted
      // or cleared below.
      std::string below = t_.Line(s_.CursorLine + 1);
      const auto first = below.find_first_not_of(' ');
      below.erase(0, first == std::string::npos ? below.size() : first);
      line += below;
    }
    if (s_.CursorLine + 1 <= s_.LastLine) {
      DeleteLine(t_, s_.CursorLine + 1);
    } else if (s_.CursorLine < LastIndex()) {
      t_.Line(s_.CursorLine + 1).clear();  // a line past the text: its blanks moved up
    }
    RequestRedraw();
    ReflowAt(s_.CursorLine);
  } else {
    line.erase(static_cast<std::size_t>(s_.CursorColumn - 1), 1);
    RedrawCurrentLine(kCharactersOnly);
  }
  // Both branches can leave room before the margin, so the pull-up runs for either, after any
  // re-wrap of a join.
  PullUpAt(s_.CursorLine);
  KeepCursorInView();
  MarkChanged();
  SetPendingTrim();
}

void Editor::Tab() {
  const int size = std::max<int>(s_.TabSize, 1);  // also when changed since the first call
  const int column = s_.CursorColumn;
  // Stops lie at 1, size + 1, 2 * size + 1 and so on: with size 8, columns 1 to 8 go to 9, and 9
  // goes to 17. The cap of 255 - size limits the last stop, and the outer max keeps the column at
  // 1 or more for a very large size.
  const int stop = std::max(std::min<int>((column + size - 1) / size * size + 1, 255 - size), 1);
  if (s_.WrapColumn != 0 && stop > s_.WrapColumn) return;
  const int length = static_cast<int>(CurrentLine().size());
  const int line_before = s_.CursorLine;
  if (h_.insert_mode == kInsertMode && column < length) {
    // The cap can put the stop left of the cursor, as with column 250 and size 8, where it is 247.
    // The difference would then be negative and turn into a huge unsigned count.
    if (stop > column) {
      CurrentLine().insert(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(stop - column),
                           ' ');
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
    // The window moves by a whole tab distance; if that is not enough, EnsureCursorVisible moves
    // it the rest of the way.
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
  // Integer division in C++ rounds toward zero, so negative values are rounded down by hand. With
  // size 8, column 9 gives q = -1, a quotient of -1 and stop 1; column 10 gives q = 0 and stop 9.
  const int floor_div = q >= 0 ? q / size : -((-q + size - 1) / size);
  const int stop = std::max<int>((floor_div + 1) * size + 1, 1);
  const int length = static_cast<int>(CurrentLine().size());
  if (h_.insert_mode == kInsertMode && column <= length) {
    // In insert mode the characters between the stop and the cursor are removed, whatever they
    // are. At column 1 the stop equals the column and nothing is erased.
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
  std::string& line = CurrentLine();
  // The indentation is measured before the split, which may cut the line inside its leading
  // blanks.
  const int indent = LeadingBlankCount(line) + 1;
  // A split needs a free line at the end of the array. Without one, or in overwrite mode, Enter
  // just moves the cursor down.
  if (h_.insert_mode == kInsertMode && s_.LastLine < LastIndex()) {
    const int column = s_.CursorColumn;
    std::string rest = VisiblePart(line, column, kMaxLineLength * 1024);
    TrimTrailingBlanks(rest);
    // A cursor inside the indentation leaves part of it in the rest. With four leading blanks and
    // column 3, two blanks are added here and two come with the rest, so the new line again has
    // four.
    std::string fresh(static_cast<std::size_t>(std::min<int>(indent, column) - 1), ' ');
    fresh += rest;
    if (column - 1 < static_cast<int>(line.size())) line.erase(static_cast<std::size_t>(column - 1));
    TrimTrailingBlanks(line);
    InsertLine(t_, s_.CursorLine + 1, std::move(fresh));
    MarkChanged();
  }
  // CursorLine still names the upper line here. If that is empty and unindented, the cursor keeps
  // its column.
  if (indent > 1 || !CurrentLine().empty()) s_.CursorColumn = static_cast<int16_t>(indent);
  s_.CursorLine = static_cast<int16_t>(std::min<int>(s_.CursorLine + 1, LastIndex()));
  EnsureCursorVisible();
  RequestRedraw();
}

void Editor::CtrlN() {
  if (s_.LastLine >= LastIndex()) return;
  // The empty line takes the cursor's place and the current line moves down, so the cursor stands
  // on the new line without being moved.
  InsertLine(t_, s_.CursorLine, std::string());
  RequestRedraw();
  MarkChanged();
}

void Editor::CtrlY() {
  if (s_.CursorLine > s_.LastLine) return;
  const int row = CursorRow();
  // The row is marked in another attribute before it goes, and the one-tick wait below keeps the
  // mark visible until the redraw. A row outside the window is not painted, as that would touch
  // other parts of the screen.
  if (row >= s_.WindowTop && row <= BottomRow()) PaintRect(row, s_.WindowLeft, row, RightEdge(), 112);
  DeleteLine(t_, s_.CursorLine);
  WaitTicks(1);
  RequestRedraw();
  MarkChanged();
}

}  // namespace morvane::editing
