// Line primitives and the word-wrap engine of the text editor.
#include "notepad/word_wrap.h"

#include <algorithm>

#include "console/text_helpers.h"

namespace morvane {
namespace {

bool IsBlankOrNul(char c) { return c == ' ' || c == '\0'; }

bool StartsWithBlankOrNul(const std::string& line) { return !line.empty() && IsBlankOrNul(line.front()); }

void TrimTrailingBlanks(std::string& line) {
  const auto end = line.find_last_not_of(' ');
  line.erase(end == std::string::npos ? 0 : end + 1);
}

void TrimLeadingBlanks(std::string& line) {
  const auto start = line.find_first_not_of(' ');
  line.erase(0, start == std::string::npos ? line.size() : start);
}

// The mark at position `mark` has been taken out of line without a line
// break in its place: when it stood between two words, they keep a blank
// between them instead of running together.
void KeepWordsApart(std::string& line, int mark) {
  const std::size_t at = static_cast<std::size_t>(mark - 1);
  if (at >= 1 && at < line.size() && !IsBlankOrNul(line[at - 1]) && !IsBlankOrNul(line[at])) {
    line.insert(at, 1, ' ');
  }
}

// A removed mark changes what the window must show, so it asks for a redraw.
void RemoveFirstMark(EditorText& text, std::string& line) {
  if (const int mark = MarkPosition(text, line); mark != 0) {
    line.erase(static_cast<std::size_t>(mark - 1), 1);
    KeepWordsApart(line, mark);
    text.redraw_requested = true;
  }
}

bool HasBlankBefore(const std::string& line, int cut) {
  return line.find(' ') < static_cast<std::size_t>(std::max(cut - 1, 0));
}

// The end of the last whole word of next that fits in room columns.
int FindCut(int room, const std::string& next) {
  const int length = static_cast<int>(next.size());
  if (room <= 0) return 0;
  if (length < room) return length;
  int cut = 0;
  if (next[room - 1] == ' ') {
    cut = room;
  } else {
    const auto blank = next.rfind(' ', static_cast<std::size_t>(room - 1));
    cut = blank == std::string::npos ? 0 : static_cast<int>(blank) + 1;
  }
  while (cut >= 1 && next[cut - 1] == ' ') --cut;
  return cut;
}

// The line where a re-wrap ran out of lines: text pushed down onto it
// beyond the limit has no line left to go to, so the end of the text is
// dropped there and counted, rather than growing the line without end (a
// note saved with such a line could not be read again).
void KeepWithinLimit(EditorText& text, int wl, int own) {
  const auto keep = static_cast<std::size_t>(std::min(std::max(own, kPiledLineLimit), kLongestKeptLine));
  std::string& line = text.Line(wl);
  if (line.size() <= keep) return;
  text.not_kept += static_cast<long>(line.size() - keep);
  line.erase(keep);
  text.redraw_requested = true;
}

}  // namespace

int SpacesAfter(std::string_view text) {
  if (text.empty() || text.back() == ' ') return 0;
  const char last = text.back();
  return (last == '.' || last == '!' || last == '?') ? 2 : 1;
}

int MarkPosition(const EditorText& text, std::string_view line) {
  if (!text.mark_active) return 0;
  const auto at = line.find(kParagraphMark);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

bool InsertLine(EditorText& text, int p, std::string t) {
  EditorState& s = *text.state;
  if (p < 1 || p > text.last_index || s.LastLine >= text.last_index) return false;
  if (s.LastLine >= p) {
    const int last = std::min(s.LastLine + 1, text.last_index);
    ArrayInsertLine(&text.Line(p), t, last - p);
    s.LastLine = static_cast<int16_t>(last);
  } else {
    s.LastLine = static_cast<int16_t>(p);
    text.Line(p) = std::move(t);
  }
  return true;
}

void DeleteLine(EditorText& text, int p) {
  EditorState& s = *text.state;
  if (p < 1 || s.LastLine < p) return;
  ArrayDeleteLine(&text.Line(p), s.LastLine - p);
  text.Line(s.LastLine).clear();
  s.LastLine = static_cast<int16_t>(s.LastLine - 1);
}

void Reflow(EditorText& text, int p) {
  EditorState& s = *text.state;
  const int wrap = s.WrapColumn;
  int wl = p;
  int wlen = text.Length(wl);
  int wpara = MarkPosition(text, text.Line(wl));
  bool stopped = false;
  int unbroken_mark = 0;  // a mark taken out for a break that did not happen
  int own = wlen;         // what line wl held before this re-wrap added to it
  while (wlen > wrap || wpara != 0) {
    std::string& line = text.Line(wl);
    int wbreak = 0;
    bool mark_break = false;
    if (wpara >= 1 && wpara <= wrap + 1) {
      wbreak = wpara;
      mark_break = true;
      line.erase(static_cast<std::size_t>(wpara - 1), 1);
      text.redraw_requested = true;
    } else {
      const auto blank = line.rfind(' ', static_cast<std::size_t>(wrap));
      const int wcut = blank == std::string::npos ? wrap + 1 : static_cast<int>(blank) + 1;
      wbreak = wcut;
      while (wbreak <= static_cast<int>(line.size()) && IsBlankOrNul(line[wbreak - 1])) ++wbreak;
    }
    if (wlen >= wbreak) {
      if (wl == text.last_index) {
        stopped = true;
        if (mark_break) unbroken_mark = wbreak;
        break;
      }
      std::string tail = line.substr(static_cast<std::size_t>(wbreak - 1));
      const int n = wl + 1;
      std::string& next = text.Line(n);
      if (next.empty() || MarkPosition(text, next) == 1 || StartsWithBlankOrNul(next)) {
        if (s.LastLine >= text.last_index) {
          stopped = true;
          if (mark_break) unbroken_mark = wbreak;
          break;
        }
        InsertLine(text, n, std::move(tail));
        own = 0;
      } else {
        own = static_cast<int>(next.size());
        next = tail + std::string(static_cast<std::size_t>(SpacesAfter(line)), ' ') + next;
      }
      if (wl == s.CursorLine && s.CursorColumn >= wbreak) {
        // Past a removed mark the text stands one column further left; the
        // cursor keeps its place in the text.
        const int column = mark_break && s.CursorColumn > wbreak ? s.CursorColumn - 1 : s.CursorColumn;
        s.CursorColumn = static_cast<int16_t>(column - wbreak + 1);
        // The window starts at the block of Columns columns that holds the
        // column after the cursor, where a typed character leaves it. A
        // caller whose cursor stays put brings it back into view.
        const int columns = std::max<int>(s.Columns, 1);
        s.LeftColumn = static_cast<int16_t>(s.CursorColumn / columns * columns + 1);
        s.CursorLine = static_cast<int16_t>(std::min(n, text.last_index));
        s.TopLine = static_cast<int16_t>(std::max<int>(s.TopLine, s.CursorLine - s.Rows + 1));
      }
      std::string& upper = text.Line(wl);
      upper.erase(static_cast<std::size_t>(wbreak - 1));
      TrimTrailingBlanks(upper);
      text.redraw_requested = true;
      wl = n;
      wlen = text.Length(wl);
    } else {
      if (wl == text.last_index) {
        stopped = true;
        break;
      }
      ++wl;
      wlen = text.Length(wl);
      own = wlen;
    }
    wpara = MarkPosition(text, text.Line(wl));
  }
  if (stopped) {
    s.Status = kEditorStatusOutOfLines;
    if (unbroken_mark != 0) KeepWordsApart(text.Line(wl), unbroken_mark);
    RemoveFirstMark(text, text.Line(wl));
    KeepWithinLimit(text, wl, own);
  }
}

void PullUp(EditorText& text, int p) {
  EditorState& s = *text.state;
  const int wrap = s.WrapColumn;
  const int previous = text.previous_wrap_column;
  int wl = p;
  for (;;) {
    if (IsBlank(text.Line(wl)) || wl >= s.LastLine) break;
    std::string& next = text.Line(wl + 1);
    RemoveFirstMark(text, next);
    if (StartsWithBlankOrNul(next)) break;
    const int n = SpacesAfter(text.Line(wl));
    if (wl == p && wrap > previous) {
      const int cut = FindCut(previous - text.Length(wl) - n + 1, next);
      if (cut != 0 && HasBlankBefore(next, cut)) break;
    }
    const int cut = FindCut(wrap - text.Length(wl) - n + 1, next);
    if (cut != 0) {
      if (wl == p && wrap <= previous && HasBlankBefore(next, cut)) break;
      std::string& line = text.Line(wl);
      line.append(static_cast<std::size_t>(n), ' ');
      line.append(next, 0, static_cast<std::size_t>(cut));
      next.erase(0, static_cast<std::size_t>(cut));
      TrimLeadingBlanks(next);
      text.redraw_requested = true;
      if (next.empty()) {
        DeleteLine(text, wl + 1);
        continue;
      }
    }
    ++wl;
  }
  text.working_line = wl;
}

void ReflowAll(EditorText& text) {
  int p = 1;
  while (p <= text.state->LastLine) {
    if (!text.Line(p).empty()) {
      Reflow(text, p);
      PullUp(text, p);
      p = text.working_line + 1;
    } else {
      ++p;
    }
  }
}

}  // namespace morvane
