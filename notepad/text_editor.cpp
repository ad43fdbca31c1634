// The full-screen text editor: calling protocol, screen mapping, scrolling,
// redraws and every command key. The word-wrap engine is in word_wrap.cpp.
#include "notepad/text_editor.h"

#include <algorithm>

#include "console/console.h"
#include "console/run_parts.h"
#include "console/device_services.h"
#include "console/direct_video.h"
#include "console/text_helpers.h"
#include "notepad/word_wrap.h"

namespace morvane {
namespace {

constexpr int kInsertMode = -1;
constexpr int kOverwriteMode = 1;
constexpr int kCharactersOnly = 255;
constexpr int kMaxLineLength = 256;
constexpr int kMaxColumn = 32000;  // columns stay far inside the 16-bit range
constexpr int kPollWaitMs = 20;

// Held from the opening call to the closing call (one editor at a time).
struct HeldState {
  bool open = false;
  int insert_mode = kInsertMode;
  int control_limit = 32;
  EditorText text;
  bool trim_pending = false;
  int trim_line = 0;          // the cursor line at the start of the current command
  std::string image;          // one window row, Columns characters
  SavedArea saved;            // the whole screen as it was at the first call
  int saved_rows = 0;
  int bottom_line = 12;       // the cursor's bottom scan line
  int pixel_rows = 8;         // mouse pixels per text row
};

HeldState& Held() { return RunPart<HeldState>(); }

// Puts back the screen saved at the first call and hides the cursor.
void CloseHeld(HeldState& held) {
  if (held.open && !held.saved.empty()) {
    RestoreRect(1, 1, held.saved_rows, kScreenColumns, held.saved);
  }
  held.saved.clear();
  held.saved.shrink_to_fit();
  held.image.clear();
  held.open = false;
  MoveCursor(kKeep, kKeep, 0, held.bottom_line - 1, held.bottom_line);
}

bool IsDelimiter(const std::string& line, int column) {
  static constexpr std::string_view kWordDelimiters = " ^*()[]-=+,.<>/\\";
  if (column < 1 || column > static_cast<int>(line.size())) return true;
  return kWordDelimiters.find(line[static_cast<std::size_t>(column - 1)]) !=
         std::string_view::npos;
}

void TrimTrailingBlanks(std::string& line) {
  const auto end = line.find_last_not_of(' ');
  line.erase(end == std::string::npos ? 0 : end + 1);
}

std::string VisiblePart(const std::string& line, int from, int count) {
  if (count <= 0 || from < 1 || from > static_cast<int>(line.size())) return {};
  return line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
}

// One call of the editor over the caller's array and record.
class Editor {
 public:
  Editor(HeldState& held, std::vector<std::string>& lines, EditorState& state)
      : h_(held), t_(held.text), s_(state) {
    t_.lines = &lines;
    t_.state = &state;
  }

  void Run(std::string& key, int16_t& action);

 private:
  // ---- lifecycle ----
  void FirstCall();
  void Restart(int action);
  void Close();

  // ---- screen ----
  int BottomRow() const { return s_.WindowTop + s_.Rows - 1; }
  int RightEdge() const { return s_.WindowLeft + s_.Columns - 1; }
  int CursorRow() const { return s_.WindowTop + s_.CursorLine - s_.TopLine; }
  int CursorScreenColumn() const { return s_.WindowLeft + s_.CursorColumn - s_.LeftColumn; }
  bool CursorInWindow() const {
    return CursorRow() >= s_.WindowTop && CursorRow() <= BottomRow() &&
           CursorScreenColumn() >= s_.WindowLeft && CursorScreenColumn() <= RightEdge();
  }
  void ShowCursor();
  void SetCursorShape();
  void FullRedraw();
  void RedrawCurrentLine(int color);
  void WriteAtCursor(const std::string& text);
  void EnsureCursorVisible();
  void ScrollToCursorDown();
  void ScrollToCursorUp();
  void ScrollToCursorLeft();
  void ScrollToCursorRight();
  void PollInput(std::string& key);
  void MouseStep();
  void PendingTrim();
  void FreeMemoryTest();

  // ---- commands ----
  // Returns false when the own key loop is to end (Escape with action 0).
  bool Command(const std::string& key, int action);
  void ControlKey(int code, int action, bool& close);
  void ExtendedKey(int scan_code);
  void TypeCharacter(char c);
  void Backspace();
  void Tab();
  void ShiftTab();
  void Enter();
  void CtrlN();
  void CtrlY();
  void Vertical(int scan_code, int step);
  void Left();
  void Right();
  void WordLeft();
  void WordRight();
  void Home();
  void End();
  void PageUp();
  void PageDown();
  void TextStart();
  void TextEnd();
  void Delete();

  bool TakeDoubledKey(int scan_code);
  void ReflowAt(int line) {
    if (s_.WrapColumn != 0) Reflow(t_, line);
  }
  void PullUpAt(int line) {
    if (s_.WrapColumn != 0) PullUp(t_, line);
  }
  // A re-wrap that carried the cursor down chooses the window for the
  // column after the cursor; where the cursor does not then advance, the
  // window is brought back over it.
  void KeepCursorInView() {
    if (s_.CursorColumn < s_.LeftColumn) EnsureCursorVisible();
  }
  void MarkChanged() { s_.Changed = -1; }
  void SetPendingTrim() { h_.trim_pending = true; }
  void RequestRedraw() { t_.redraw_requested = true; }
  std::string& CurrentLine() { return t_.Line(s_.CursorLine); }
  int LastIndex() const { return t_.last_index; }

  HeldState& h_;
  EditorText& t_;
  EditorState& s_;
};

// ---- lifecycle ----------------------------------------------------------

void Editor::FirstCall() {
  t_.previous_wrap_column = s_.WrapColumn;
  s_.TabSize = static_cast<int16_t>(std::max<int>(s_.TabSize, 1));
  h_.insert_mode = (s_.InsertState == 0 || s_.InsertState == kInsertMode) ? kInsertMode
                                                                        : kOverwriteMode;
  h_.control_limit = 32;
  h_.trim_pending = false;

  const int display = DetectDisplayType();
  h_.bottom_line = (display == 3 || display == 5 || display == 10) ? 7 : 12;
  MoveCursor(kKeep, kKeep, 0, h_.bottom_line - 1, h_.bottom_line);

  int mode = 0, page = 0, page_size = 0, rows = 0, columns = 0;
  GetVideoInfo(mode, page, page_size, rows, columns);
  if (rows < 1 || rows > kScreenRows) rows = kScreenRows;
  h_.pixel_rows = 8;

  s_.WindowTop = static_cast<int16_t>(ScreenCursorRow());
  s_.WindowLeft = static_cast<int16_t>(ScreenCursorColumn());
  s_.Rows = static_cast<int16_t>(std::min<int>(std::max<int>(s_.Rows, 1), rows - s_.WindowTop + 1));
  s_.Columns =
      static_cast<int16_t>(std::min<int>(std::max<int>(s_.Columns, 1), 81 - s_.WindowLeft));

  h_.saved_rows = rows;
  h_.saved = SaveArea(1, 1, rows, kScreenColumns);
  h_.open = true;

  s_.LeftColumn = static_cast<int16_t>(std::max<int>(s_.LeftColumn, 1));
  s_.CursorColumn = static_cast<int16_t>(std::max<int>(s_.CursorColumn, 1));
  s_.TopLine = static_cast<int16_t>(std::max<int>(s_.TopLine, 1));
  s_.CursorLine = static_cast<int16_t>(std::max<int>(s_.CursorLine, 1));
  EnsureCursorVisible();
}

void Editor::Restart(int action) {
  auto& lines = *t_.lines;
  t_.last_index = static_cast<int>(lines.size()) - 1;
  s_.LastLine = static_cast<int16_t>(
      t_.last_index >= 1 ? LastNonEmptyLine(&lines.back(), t_.last_index) : 0);
  // The cursor line and the window's lines must exist in the array.
  s_.CursorLine = static_cast<int16_t>(std::clamp<int>(s_.CursorLine, 1, std::max<int>(LastIndex(), 1)));
  s_.TopLine = static_cast<int16_t>(
      std::clamp<int>(s_.TopLine, 1, std::max<int>(LastIndex() - s_.Rows + 1, 1)));

  if (s_.WrapColumn != 0) {
    t_.mark_active = true;
    s_.WrapColumn = static_cast<int16_t>(std::max<int>(std::min<int>(s_.WrapColumn, 255), 10));
    if (LastIndex() >= 1) {
      if (action == kEditorRewrap) {
        const int line = s_.CursorLine;
        Reflow(t_, line);
        PullUp(t_, line);
      } else {
        ReflowAll(t_);
      }
    }
    t_.previous_wrap_column = s_.WrapColumn;
  } else {
    t_.mark_active = false;
  }

  h_.image.assign(static_cast<std::size_t>(s_.Columns), ' ');
  RequestRedraw();
  s_.CursorLine = static_cast<int16_t>(std::min<int>(s_.CursorLine, s_.TopLine + s_.Rows - 1));
  s_.CursorColumn = static_cast<int16_t>(std::min<int>(s_.CursorColumn, s_.LeftColumn + s_.Columns - 1));
  KeepCursorInView();
  SetCursorShape();
}

void Editor::Close() { CloseHeld(h_); }

// ---- screen -------------------------------------------------------------

void Editor::ShowCursor() {
  const int row = std::clamp(CursorRow(), 1, kScreenRows);
  const int column = std::clamp(CursorScreenColumn(), 1, kScreenColumns);
  MoveCursor(row, column, 1);
}

void Editor::SetCursorShape() {
  const int b = h_.bottom_line;
  if (h_.insert_mode == kInsertMode) {
    MoveCursor(kKeep, kKeep, kKeep, b / 2, b);
  } else {
    MoveCursor(kKeep, kKeep, kKeep, b - 1, b);
  }
}

void Editor::FullRedraw() {
  MoveCursor(s_.WindowTop, s_.WindowLeft, 0);
  MouseHide();
  auto& lines = *t_.lines;
  const int available = std::max<int>(LastIndex() - s_.TopLine + 1, 0);
  const int shown = std::min<int>(s_.Rows, available);
  if (shown > 0) {
    PrintArrayWindow(&lines[static_cast<std::size_t>(s_.TopLine)], shown, s_.LeftColumn,
                     s_.Columns, s_.TextAttr);
  }
  // Rows past the array's end (only when the caller gave too small an
  // array) show blanks.
  const std::string blank;
  for (int r = shown; r < s_.Rows; ++r) {
    MoveCursor(s_.WindowTop + r, s_.WindowLeft, 0);
    PrintArrayWindow(&blank, 1, 1, s_.Columns, s_.TextAttr);
  }
  MouseShow();
  t_.redraw_requested = false;
}

void Editor::RedrawCurrentLine(int color) {
  const int row = CursorRow();
  if (row < s_.WindowTop || row > BottomRow()) {
    RequestRedraw();
    return;
  }
  h_.image.assign(static_cast<std::size_t>(s_.Columns), ' ');
  const std::string part = VisiblePart(CurrentLine(), s_.LeftColumn, s_.Columns);
  h_.image.replace(0, part.size(), part);
  MoveCursor(row, s_.WindowLeft, 0);
  MouseFastPrint(h_.image, color);
}

// Writes text at the cursor's cell, cut at the window's right edge.
void Editor::WriteAtCursor(const std::string& text) {
  if (!CursorInWindow()) return;
  const int room = RightEdge() - CursorScreenColumn() + 1;
  MoveCursor(CursorRow(), CursorScreenColumn());
  MouseFastPrint(std::string_view(text).substr(0, static_cast<std::size_t>(std::max<int>(room, 0))),
                 s_.TextAttr);
}

void Editor::EnsureCursorVisible() {
  const int left = s_.LeftColumn, top = s_.TopLine;
  if (s_.CursorColumn >= s_.LeftColumn + s_.Columns) {
    s_.LeftColumn = static_cast<int16_t>(s_.CursorColumn - s_.Columns + 1);
  } else if (s_.CursorColumn < s_.LeftColumn) {
    s_.LeftColumn = static_cast<int16_t>(std::max<int>(1, s_.CursorColumn - s_.Columns + 1));
  }
  if (s_.CursorLine >= s_.TopLine + s_.Rows) {
    s_.TopLine = static_cast<int16_t>(s_.CursorLine - s_.Rows + 1);
  } else if (s_.CursorLine < s_.TopLine) {
    s_.TopLine = s_.CursorLine;
  }
  if (left != s_.LeftColumn || top != s_.TopLine) RequestRedraw();
}

void Editor::ScrollToCursorDown() {
  s_.CursorLine = static_cast<int16_t>(std::min<int>(s_.CursorLine, static_cast<int16_t>(LastIndex())));
  const int n = s_.CursorLine - s_.TopLine - s_.Rows + 1;
  if (n <= 0) return;
  s_.TopLine = static_cast<int16_t>(s_.TopLine + n);
  if (n > s_.Rows) {  // more than the window: draw it whole
    RequestRedraw();
    return;
  }
  MouseHide();
  ScrollRectUp(s_.WindowTop, s_.WindowLeft, BottomRow(), RightEdge(), n, -1);
  for (int k = 1; k <= n; ++k) {
    const std::string part = VisiblePart(t_.Line(s_.CursorLine - k + 1), s_.LeftColumn, s_.Columns);
    FastPrintAt(part, s_.WindowTop + s_.Rows - k, s_.WindowLeft, kCharactersOnly);
  }
  MouseShow();
}

void Editor::ScrollToCursorUp() {
  s_.CursorLine = static_cast<int16_t>(std::max<int>(s_.CursorLine, 1));
  const int n = s_.TopLine - s_.CursorLine;
  if (n <= 0) return;
  s_.TopLine = static_cast<int16_t>(s_.TopLine - n);
  if (n > s_.Rows) {
    RequestRedraw();
    return;
  }
  MouseHide();
  ScrollRectDown(s_.WindowTop, s_.WindowLeft, BottomRow(), RightEdge(), n, -1);
  for (int k = n; k >= 1; --k) {
    const std::string part = VisiblePart(t_.Line(s_.CursorLine + k - 1), s_.LeftColumn, s_.Columns);
    FastPrintAt(part, s_.WindowTop + k - 1, s_.WindowLeft, s_.TextAttr);
  }
  MouseShow();
}

void Editor::ScrollToCursorLeft() {
  s_.CursorColumn = static_cast<int16_t>(std::max<int>(s_.CursorColumn, 1));
  const int n = s_.LeftColumn - s_.CursorColumn;
  if (n <= 0) return;
  s_.LeftColumn = static_cast<int16_t>(s_.LeftColumn - n);
  if (n > s_.Columns) {
    RequestRedraw();
    return;
  }
  MouseHide();
  ScrollRectRight(s_.WindowTop, s_.WindowLeft, BottomRow(), RightEdge(), n, -1);
  MoveCursor(s_.WindowTop, s_.WindowLeft);
  const int shown = std::min<int>(s_.Rows, std::max<int>(LastIndex() - s_.TopLine + 1, 0));
  if (shown > 0) {
    PrintArrayWindow(&t_.Line(s_.TopLine), shown, s_.LeftColumn, n, kCharactersOnly);
  }
  MouseShow();
}

void Editor::ScrollToCursorRight() {
  s_.CursorColumn = static_cast<int16_t>(std::min<int>(s_.CursorColumn, 255));
  const int n = s_.CursorColumn - s_.LeftColumn - s_.Columns + 1;
  if (n <= 0) return;
  s_.LeftColumn = static_cast<int16_t>(s_.LeftColumn + n);
  if (n > s_.Columns) {
    RequestRedraw();
    return;
  }
  MouseHide();
  ScrollRectLeft(s_.WindowTop, s_.WindowLeft, BottomRow(), RightEdge(), n, -1);
  MoveCursor(s_.WindowTop, s_.WindowLeft + s_.Columns - n);
  const int shown = std::min<int>(s_.Rows, std::max<int>(LastIndex() - s_.TopLine + 1, 0));
  if (shown > 0) {
    PrintArrayWindow(&t_.Line(s_.TopLine), shown, s_.LeftColumn + s_.Columns - n, n,
                     kCharactersOnly);
  }
  MouseShow();
}

void Editor::PollInput(std::string& key) {
  key = ReadKeyNoWait();
  int status = 0, count = 0, x = 0, y = 0;
  MouseButtonPress(1, status, count, x, y);
  s_.MousePresses = static_cast<int16_t>(count);
  int buttons = 0;
  if (count == 0) MouseState(x, y, buttons);
  if (count != 0 || buttons != 0) {
    s_.MouseRow = static_cast<int16_t>(y / h_.pixel_rows + 1);
    s_.MouseColumn = static_cast<int16_t>(x / 8 + 1);
  }
}

void Editor::MouseStep() {
  if (s_.MousePresses == 0) return;
  if (s_.MouseRow < s_.WindowTop || s_.MouseRow > BottomRow() || s_.MouseColumn < s_.WindowLeft ||
      s_.MouseColumn > RightEdge()) {
    return;
  }
  s_.CursorLine = static_cast<int16_t>(s_.TopLine + s_.MouseRow - s_.WindowTop);
  s_.CursorColumn = static_cast<int16_t>(s_.LeftColumn + s_.MouseColumn - s_.WindowLeft);
  s_.MousePresses = 0;
}

void Editor::PendingTrim() {
  if (!h_.trim_pending || s_.CursorLine == h_.trim_line) return;
  if (h_.trim_line >= 1 && h_.trim_line <= LastIndex()) TrimTrailingBlanks(t_.Line(h_.trim_line));
  h_.trim_pending = false;
}

// The line text is measured against a fixed store of kTextStoreCapacity
// bytes: every character of every line of the array counts.
void Editor::FreeMemoryTest() {
  long used = 0;
  for (const std::string& line : *t_.lines) used += static_cast<long>(line.size());
  if (kTextStoreCapacity - used < kLowTextMemory) {
    Beep();
    s_.Status = kEditorStatusLowMemory;
  }
}

// ---- one call -----------------------------------------------------------

void Editor::Run(std::string& key, int16_t& action) {
  s_.Status = kEditorStatusNormal;
  if (action == kEditorOwnLoop || action == kEditorOpen) FirstCall();
  if (action == kEditorClose) {
    Close();
    action = kEditorOpen;
    return;
  }
  if (!h_.open) {  // a call before the first one: nothing to edit on
    key.clear();
    return;
  }
  if (action == kEditorOwnLoop || action == kEditorOpen || action == kEditorRestart ||
      action == kEditorRewrap) {
    Restart(action);
  } else {
    t_.last_index = static_cast<int>(t_.lines->size()) - 1;
  }
  if (LastIndex() < 1) {  // an array without lines: nothing to show or edit
    key.clear();
    action = kEditorKeyStep;
    return;
  }

  for (;;) {
    // Command step.
    ShowCursor();
    s_.KeyNotHandled = 0;
    s_.CursorLine = static_cast<int16_t>(std::clamp<int>(s_.CursorLine, 1, LastIndex()));
    s_.CursorColumn = static_cast<int16_t>(std::clamp<int>(s_.CursorColumn, 1, kMaxColumn));
    h_.trim_line = s_.CursorLine;
    if (!Command(key, action)) {
      s_.InsertState = static_cast<int16_t>(h_.insert_mode);
      return;
    }
    MouseStep();
    s_.CursorLine = static_cast<int16_t>(std::clamp<int>(s_.CursorLine, 1, LastIndex()));
    PendingTrim();
    if (t_.redraw_requested) FullRedraw();
    ShowCursor();

    if (action == kEditorOpen || action == kEditorRestart || action == kEditorRewrap) {
      key.clear();
      action = kEditorKeyStep;
      break;
    }
    PollInput(key);
    if (key.empty() && s_.MousePresses == 0) {
      IdleWait(kPollWaitMs, true);
      PollInput(key);
    }
    if (action != kEditorOwnLoop) break;
    while (key.empty() && s_.MousePresses == 0) {
      IdleWait(kPollWaitMs, true);
      PollInput(key);
    }
  }
  s_.InsertState = static_cast<int16_t>(h_.insert_mode);
}

bool Editor::Command(const std::string& key, int action) {
  if (key.size() == 1) {
    const int code = static_cast<unsigned char>(key[0]);
    if (code >= h_.control_limit) {
      TypeCharacter(key[0]);
    } else {
      bool close = false;
      ControlKey(code, action, close);
      if (close) return false;
    }
    FreeMemoryTest();
  } else if (key.size() >= 2) {
    if (key[0] == '\0') {
      ExtendedKey(static_cast<unsigned char>(key[1]));
    } else {
      s_.KeyNotHandled = -1;  // a function-key text of several characters
    }
  }
  return true;
}

void Editor::ControlKey(int code, int action, bool& close) {
  switch (code) {
    case 8: Backspace(); break;
    case 9: Tab(); break;
    case 13: Enter(); break;
    case 14: CtrlN(); break;
    case 16:
      h_.control_limit = 0;
      SetPendingTrim();
      break;
    case 25: CtrlY(); break;
    case 27:
      if (action == kEditorOwnLoop) {
        Close();
        close = true;
      } else {
        s_.KeyNotHandled = -1;
      }
      break;
    default: s_.KeyNotHandled = -1; break;
  }
}

void Editor::ExtendedKey(int scan_code) {
  switch (scan_code) {
    case scan::Up: Vertical(scan_code, -1); break;
    case scan::Down: Vertical(scan_code, 1); break;
    case scan::Left: Left(); break;
    case scan::Right: Right(); break;
    case scan::CtrlLeft: WordLeft(); break;
    case scan::CtrlRight: WordRight(); break;
    case scan::Home: Home(); break;
    case scan::End: End(); break;
    case scan::CtrlHome: s_.CursorLine = s_.TopLine; break;
    case scan::CtrlEnd:
      s_.CursorLine = static_cast<int16_t>(std::min<int>(s_.TopLine + s_.Rows - 1, LastIndex()));
      break;
    case scan::PgUp: PageUp(); break;
    case scan::PgDn: PageDown(); break;
    case scan::CtrlPgUp: TextStart(); break;
    case scan::CtrlPgDn: TextEnd(); break;
    case scan::Ins:
      h_.insert_mode = h_.insert_mode == kInsertMode ? kOverwriteMode : kInsertMode;
      SetCursorShape();
      break;
    case scan::Del: Delete(); break;
    case scan::ShiftTab: ShiftTab(); break;
    default: s_.KeyNotHandled = -1; break;
  }
}

// ---- typing and deleting ------------------------------------------------

void Editor::TypeCharacter(char c) {
  h_.control_limit = 32;
  std::string& line = CurrentLine();
  const int length = static_cast<int>(line.size());
  const int column = s_.CursorColumn;
  if (length >= kMaxLineLength || column >= kMaxLineLength) return;
  if (s_.CursorLine >= LastIndex() && h_.insert_mode == kInsertMode && s_.WrapColumn != 0 &&
      length >= s_.WrapColumn) {
    return;
  }
  if (column > length) line.resize(static_cast<std::size_t>(column), ' ');
  s_.LastLine = std::max<int>(s_.LastLine, s_.CursorLine);
  if (h_.insert_mode == kInsertMode && column <= length) {
    line.insert(static_cast<std::size_t>(column - 1), 1, c);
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
  const bool mark_consumed =
      c == kParagraphMark && s_.WrapColumn != 0 &&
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
    std::string& above = t_.Line(s_.CursorLine - 1);
    const int n = SpacesAfter(above);
    s_.CursorColumn = static_cast<int16_t>(static_cast<int>(above.size()) + n + 1);
    above += std::string(static_cast<std::size_t>(n), ' ') + CurrentLine();
    s_.LeftColumn = static_cast<int16_t>(std::max<int>(s_.CursorColumn - s_.Columns + 1, static_cast<int>(s_.LeftColumn)));
    if (s_.CursorLine <= s_.LastLine) {
      DeleteLine(t_, s_.CursorLine);
    } else {
      CurrentLine().clear();  // a line past the text: its blanks moved up
    }
    s_.CursorLine = static_cast<int16_t>(s_.CursorLine - 1);
    ScrollToCursorUp();
    RequestRedraw();
    ReflowAt(s_.CursorLine);
    KeepCursorInView();
  }
}

void Editor::Delete() {
  std::string& line = CurrentLine();
  const int length = static_cast<int>(line.size());
  if (s_.CursorColumn > length) {
    line.resize(static_cast<std::size_t>(s_.CursorColumn - 1), ' ');
    if (s_.CursorLine < LastIndex()) {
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
  PullUpAt(s_.CursorLine);
  KeepCursorInView();
  MarkChanged();
  SetPendingTrim();
}

void Editor::Tab() {
  const int size = std::max<int>(s_.TabSize, 1);  // also when changed since the first call
  const int column = s_.CursorColumn;
  const int stop =
      std::max(std::min<int>((column + size - 1) / size * size + 1, 255 - size), 1);
  if (s_.WrapColumn != 0 && stop > s_.WrapColumn) return;
  const int length = static_cast<int>(CurrentLine().size());
  const int line_before = s_.CursorLine;
  if (h_.insert_mode == kInsertMode && column < length) {
    if (stop > column) {
      CurrentLine().insert(static_cast<std::size_t>(column - 1),
                           static_cast<std::size_t>(stop - column), ' ');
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
  const int floor_div = q >= 0 ? q / size : -((-q + size - 1) / size);
  const int stop = std::max<int>((floor_div + 1) * size + 1, 1);
  const int length = static_cast<int>(CurrentLine().size());
  if (h_.insert_mode == kInsertMode && column <= length) {
    if (stop < column) {
      CurrentLine().erase(static_cast<std::size_t>(stop - 1),
                          static_cast<std::size_t>(column - stop));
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
  const int indent = LeadingBlankCount(line) + 1;
  if (h_.insert_mode == kInsertMode && s_.LastLine < LastIndex()) {
    const int column = s_.CursorColumn;
    std::string rest = VisiblePart(line, column, kMaxLineLength * 1024);
    TrimTrailingBlanks(rest);
    std::string fresh(static_cast<std::size_t>(std::min<int>(indent, column) - 1), ' ');
    fresh += rest;
    if (column - 1 < static_cast<int>(line.size())) line.erase(static_cast<std::size_t>(column - 1));
    TrimTrailingBlanks(line);
    InsertLine(t_, s_.CursorLine + 1, std::move(fresh));
    MarkChanged();
  }
  if (indent > 1 || !CurrentLine().empty()) s_.CursorColumn = static_cast<int16_t>(indent);
  s_.CursorLine = static_cast<int16_t>(std::min<int>(s_.CursorLine + 1, LastIndex()));
  EnsureCursorVisible();
  RequestRedraw();
}

void Editor::CtrlN() {
  if (s_.LastLine >= LastIndex()) return;
  InsertLine(t_, s_.CursorLine, std::string());
  RequestRedraw();
  MarkChanged();
}

void Editor::CtrlY() {
  if (s_.CursorLine > s_.LastLine) return;
  const int row = CursorRow();
  if (row >= s_.WindowTop && row <= BottomRow()) PaintRect(row, s_.WindowLeft, row, RightEdge(), 112);
  DeleteLine(t_, s_.CursorLine);
  WaitTicks(1);
  RequestRedraw();
  MarkChanged();
}

// ---- cursor movement ----------------------------------------------------

bool Editor::TakeDoubledKey(int scan_code) {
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
    ScrollToCursorLeft();
  } else if (s_.CursorLine > 1 && s_.WrapColumn != 0) {
    s_.CursorColumn = s_.WrapColumn;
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
  ScrollToCursorRight();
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
    const std::string& line = CurrentLine();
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
    const std::string& line = CurrentLine();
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
  s_.CursorColumn = static_cast<int16_t>(s_.CursorColumn == indent ? 1 : indent);
  EnsureCursorVisible();
}

void Editor::End() {
  const std::string& line = CurrentLine();
  s_.CursorColumn = static_cast<int16_t>(
      std::min<long>(static_cast<long>(line.size()) + SpacesAfter(line) + 1, kMaxColumn));
  EnsureCursorVisible();
}

void Editor::PageUp() {
  if (s_.TopLine <= 1) return;
  const int top = std::max<int>(1, s_.TopLine - s_.Rows);
  s_.CursorLine = static_cast<int16_t>(s_.CursorLine - (s_.TopLine - top));
  s_.TopLine = static_cast<int16_t>(top);
  RequestRedraw();
}

void Editor::PageDown() {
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

}  // namespace

void TextEditor(std::vector<std::string>& lines, std::string& EditorKey, int16_t& EditorAction,
                EditorState& state) {
  Editor(Held(), lines, state).Run(EditorKey, EditorAction);
}

void CloseEditor() {
  if (Held().open) CloseHeld(Held());
}

}  // namespace morvane
