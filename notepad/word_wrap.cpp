// Line primitives and the word-wrap engine of the text editor.
#include "notepad/word_wrap.h"

#include <algorithm>
#include <type_traits>

#include "console/text_helpers.h"
#include "notepad/column_line.h"

namespace morvane {
namespace {

bool IsBlankOrNul(char32_t c) { return c == U' ' || c == U'\0'; }

template <class Line>
bool StartsWithBlankOrNul(const Line& line) {
  return !line.empty() && IsBlankOrNul(static_cast<char32_t>(line.front()));
}

template <class Line>
void TrimTrailingBlanks(Line& line) {
  const auto end = line.find_last_not_of(' ');
  line.erase(end == Line::npos ? 0 : end + 1);
}

template <class Line>
void TrimLeadingBlanks(Line& line) {
  const auto start = line.find_first_not_of(' ');
  line.erase(0, start == Line::npos ? line.size() : start);
}

// The mark at position `mark` has been taken out of line without a line
// break in its place: when it stood between two words, they keep a blank
// between them instead of running together.
template <class Line>
void KeepWordsApart(Line& line, int mark) {
  const std::size_t at = static_cast<std::size_t>(mark - 1);
  if (at >= 1 && at < line.size() && !IsBlankOrNul(static_cast<char32_t>(line[at - 1])) &&
      !IsBlankOrNul(static_cast<char32_t>(line[at]))) {
    line.insert(at, 1, ' ');
  }
}

// A removed mark changes what the window must show, so it asks for a redraw.
template <class Line>
void RemoveFirstMark(BasicEditorText<Line>& text, Line& line) {
  if (const int mark = MarkPosition(text, line); mark != 0) {
    line.erase(static_cast<std::size_t>(mark - 1), 1);
    KeepWordsApart(line, mark);
    text.redraw_requested = true;
  }
}

template <class Line>
bool HasBlankBefore(const Line& line, int cut) {
  return line.find(' ') < static_cast<std::size_t>(std::max(cut - 1, 0));
}

// The end of the last whole word of next that fits in room columns.
template <class Line>
int FindCut(int room, const Line& next) {
  const int length = static_cast<int>(next.size());
  if (room <= 0) return 0;
  if (length < room) return length;
  int cut = 0;
  if (next[room - 1] == ' ') {
    cut = room;
  } else {
    const auto blank = next.rfind(' ', static_cast<std::size_t>(room - 1));
    cut = blank == Line::npos ? 0 : static_cast<int>(blank) + 1;
  }
  while (cut >= 1 && next[cut - 1] == ' ') --cut;
  return cut;
}

// The line where a re-wrap ran out of lines: text pushed down onto it
// beyond the limit has no line left to go to, so the end of the text is
// dropped there and counted, rather than growing the line without end (a
// note saved with such a line could not be read again).
template <class Line>
void KeepWithinLimit(BasicEditorText<Line>& text, int wl, int own) {
  const auto keep = static_cast<std::size_t>(std::min(std::max(own, kPiledLineLimit), kLongestKeptLine));
  Line& line = text.Line(wl);
  if (line.size() <= keep) return;
  // Characters are counted, a wide one once (the blanks the re-wrap put
  // between the lines it joined are not), and none is cut in half.
  std::size_t cut = keep;
  if constexpr (std::is_same_v<Line, editing::ColumnLine>) {
    if (cut > 0 && line[cut] == editing::kTrailUnit) --cut;
  }
  text.not_kept += static_cast<long>(
      std::count_if(line.begin() + static_cast<std::ptrdiff_t>(cut), line.end(), [](auto u) {
        const auto c = static_cast<char32_t>(u);
        return c != U' ' && c != editing::kTrailUnit;
      }));
  line.erase(cut);
  text.redraw_requested = true;
}

}  // namespace

namespace {

template <class View>
int SpacesAfterText(View text) {
  if (text.empty() || text.back() == ' ') return 0;
  const auto last = text.back();
  return (last == '.' || last == '!' || last == '?') ? 2 : 1;
}

template <class View>
int MarkAt(View line) {
  const auto at = line.find(static_cast<typename View::value_type>(kParagraphMark));
  return at == View::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace

int SpacesAfter(std::string_view text) { return SpacesAfterText(text); }
int SpacesAfter(std::u32string_view text) { return SpacesAfterText(text); }

int MarkPosition(const EditorText& text, std::string_view line) {
  return text.mark_active ? MarkAt(line) : 0;
}
int MarkPosition(const ColumnEditorText& text, std::u32string_view line) {
  return text.mark_active ? MarkAt(line) : 0;
}

template <class Line>
bool InsertLine(BasicEditorText<Line>& text, int p, std::type_identity_t<Line> t) {
  EditorState& s = *text.state;
  if (p < 1 || p > text.last_index || s.LastLine >= text.last_index) return false;
  if (s.LastLine >= p) {
    const int last = std::min(s.LastLine + 1, text.last_index);
    text.Touch(p, last);
    ArrayInsertLine(&text.Line(p), t, last - p);
    s.LastLine = static_cast<int16_t>(last);
  } else {
    s.LastLine = static_cast<int16_t>(p);
    text.Line(p) = std::move(t);
  }
  return true;
}

template <class Line>
void DeleteLine(BasicEditorText<Line>& text, int p) {
  EditorState& s = *text.state;
  if (p < 1 || s.LastLine < p) return;
  text.Touch(p, s.LastLine);
  ArrayDeleteLine(&text.Line(p), s.LastLine - p);
  text.Line(s.LastLine).clear();
  s.LastLine = static_cast<int16_t>(s.LastLine - 1);
}

template <class Line>
void Reflow(BasicEditorText<Line>& text, int p) {
  EditorState& s = *text.state;
  const int wrap = s.WrapColumn;
  int wl = p;
  int wlen = text.Length(wl);
  int wpara = MarkPosition(text, text.Line(wl));
  bool stopped = false;
  int unbroken_mark = 0;  // a mark taken out for a break that did not happen
  int own = wlen;         // what line wl held before this re-wrap added to it
  while (wlen > wrap || wpara != 0) {
    Line& line = text.Line(wl);
    int wbreak = 0;
    bool mark_break = false;
    if (wpara >= 1 && wpara <= wrap + 1) {
      wbreak = wpara;
      mark_break = true;
      line.erase(static_cast<std::size_t>(wpara - 1), 1);
      text.redraw_requested = true;
    } else {
      const auto blank = line.rfind(' ', static_cast<std::size_t>(wrap));
      const int wcut = blank == Line::npos ? wrap + 1 : static_cast<int>(blank) + 1;
      wbreak = wcut;
      while (wbreak <= static_cast<int>(line.size()) && IsBlankOrNul(static_cast<char32_t>(line[wbreak - 1])))
        ++wbreak;
    }
    if (wlen >= wbreak) {
      if (wl == text.last_index) {
        stopped = true;
        if (mark_break) unbroken_mark = wbreak;
        break;
      }
      Line tail = line.substr(static_cast<std::size_t>(wbreak - 1));
      const int n = wl + 1;
      Line& next = text.Line(n);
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
        next = tail + Line(static_cast<std::size_t>(SpacesAfter(line)), ' ') + next;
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
      Line& upper = text.Line(wl);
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

template <class Line>
void PullUp(BasicEditorText<Line>& text, int p) {
  EditorState& s = *text.state;
  const int wrap = s.WrapColumn;
  const int previous = text.previous_wrap_column;
  int wl = p;
  for (;;) {
    if (IsBlank(text.Line(wl)) || wl >= s.LastLine) break;
    Line& next = text.Line(wl + 1);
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
      Line& line = text.Line(wl);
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

template <class Line>
void ReflowAll(BasicEditorText<Line>& text) {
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

// The engine over both kinds of line: text as bytes, and the editor's lines
// of screen columns.
#define MORVANE_WORD_WRAP_FOR(Line)                                                  \
  template bool InsertLine(BasicEditorText<Line>&, int, std::type_identity_t<Line>); \
  template void DeleteLine(BasicEditorText<Line>&, int);                             \
  template void Reflow(BasicEditorText<Line>&, int);                                 \
  template void PullUp(BasicEditorText<Line>&, int);                                 \
  template void ReflowAll(BasicEditorText<Line>&);
MORVANE_WORD_WRAP_FOR(std::string)
MORVANE_WORD_WRAP_FOR(std::u32string)
#undef MORVANE_WORD_WRAP_FOR

}  // namespace morvane
