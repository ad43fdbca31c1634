// The full-screen text editor's calling protocol: the first call, a
// restart, one call with its key loop, the dispatch of every key and the
// close. The window and its redraws are in text_editor_display.cpp, the
// commands in text_editor_typing.cpp and text_editor_cursor.cpp, the
// word-wrap engine in word_wrap.cpp.
#include "notepad/text_editor.h"

#include <algorithm>

#include "console/console.h"
#include "console/device_services.h"
#include "console/direct_video.h"
#include "console/text_helpers.h"
#include "notepad/text_editor_parts.h"

namespace morvane {
namespace editing {

// ---- lifecycle ----------------------------------------------------------

void Editor::FirstCall() {
  t_.previous_wrap_column = s_.WrapColumn;
  s_.TabSize = static_cast<int16_t>(std::max<int>(s_.TabSize, 1));
  h_.insert_mode = (s_.InsertState == 0 || s_.InsertState == kInsertMode) ? kInsertMode : kOverwriteMode;
  h_.control_limit = 32;
  h_.trim_pending = false;
  t_.not_kept = 0;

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
  s_.Columns = static_cast<int16_t>(std::min<int>(std::max<int>(s_.Columns, 1), 81 - s_.WindowLeft));

  h_.saved_rows = rows;
  h_.saved = SaveArea(1, 1, rows, kScreenColumns);
  h_.open = true;

  s_.LeftColumn = static_cast<int16_t>(std::max<int>(s_.LeftColumn, 1));
  s_.CursorColumn = static_cast<int16_t>(std::max<int>(s_.CursorColumn, 1));
  s_.TopLine = static_cast<int16_t>(std::max<int>(s_.TopLine, 1));
  s_.CursorLine = static_cast<int16_t>(std::max<int>(s_.CursorLine, 1));
  EnsureCursorVisible();
}

void Editor::Restart(EditorCall call) {
  auto& lines = *t_.lines;
  t_.last_index = static_cast<int>(lines.size()) - 1;
  s_.LastLine = static_cast<int16_t>(t_.last_index >= 1 ? LastNonEmptyLine(&lines.back(), t_.last_index) : 0);
  // The cursor line and the window's lines must exist in the array.
  s_.CursorLine = static_cast<int16_t>(std::clamp<int>(s_.CursorLine, 1, std::max<int>(LastIndex(), 1)));
  s_.TopLine =
      static_cast<int16_t>(std::clamp<int>(s_.TopLine, 1, std::max<int>(LastIndex() - s_.Rows + 1, 1)));

  if (s_.WrapColumn != 0) {
    t_.mark_active = true;
    s_.WrapColumn = static_cast<int16_t>(std::max<int>(std::min<int>(s_.WrapColumn, 255), 10));
    if (LastIndex() >= 1) {
      if (call == EditorCall::Rewrap) {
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

  h_.image.assign(static_cast<std::size_t>(s_.Columns), U' ');
  RequestRedraw();
  s_.CursorLine = static_cast<int16_t>(std::min<int>(s_.CursorLine, s_.TopLine + s_.Rows - 1));
  s_.CursorColumn = static_cast<int16_t>(std::min<int>(s_.CursorColumn, s_.LeftColumn + s_.Columns - 1));
  KeepCursorInView();
  SetCursorShape();
}

void Editor::Close() { CloseHeld(h_); }

// ---- one call -----------------------------------------------------------

void Editor::Run(std::string& key, int16_t& action) {
  s_.Status = kEditorStatusNormal;
  const EditorCall call = static_cast<EditorCall>(action);
  if (call == EditorCall::OwnLoop || call == EditorCall::Open) FirstCall();
  if (call == EditorCall::Close) {
    Close();
    action = static_cast<int16_t>(EditorCall::Open);
    return;
  }
  if (!h_.open) {  // a call before the first one: nothing to edit on
    key.clear();
    return;
  }
  if (call == EditorCall::OwnLoop || call == EditorCall::Open || call == EditorCall::Restart ||
      call == EditorCall::Rewrap) {
    Restart(call);
  } else {
    t_.last_index = static_cast<int>(t_.lines->size()) - 1;
  }
  if (LastIndex() < 1) {  // an array without lines: nothing to show or edit
    key.clear();
    action = static_cast<int16_t>(EditorCall::KeyStep);
    return;
  }

  for (;;) {
    // Command step.
    ShowCursor();
    s_.KeyNotHandled = 0;
    s_.CursorLine = static_cast<int16_t>(std::clamp<int>(s_.CursorLine, 1, LastIndex()));
    s_.CursorColumn = static_cast<int16_t>(std::clamp<int>(s_.CursorColumn, 1, kMaxColumn));
    h_.trim_line = s_.CursorLine;
    if (!Command(key, call)) {
      s_.InsertState = static_cast<int16_t>(h_.insert_mode);
      return;
    }
    MouseStep();
    s_.CursorLine = static_cast<int16_t>(std::clamp<int>(s_.CursorLine, 1, LastIndex()));
    OffTrail(-1);
    PendingTrim();
    if (t_.redraw_requested) FullRedraw();
    ShowCursor();

    if (call == EditorCall::Open || call == EditorCall::Restart || call == EditorCall::Rewrap) {
      key.clear();
      action = static_cast<int16_t>(EditorCall::KeyStep);
      break;
    }
    PollInput(key);
    // A caller that polls waits itself when the key comes back empty.
    if (call != EditorCall::OwnLoop) break;
    while (key.empty() && s_.MousePresses == 0) {
      WaitForInput();
      PollInput(key);
    }
  }
  s_.InsertState = static_cast<int16_t>(h_.insert_mode);
}

bool Editor::Command(const std::string& key, EditorCall call) {
  const Key typed = Key::FromString(key);
  // A command whose re-wrap would find no line left for some of the text
  // is not carried out: the text and the cursor stay as they were, so that
  // nothing typed is ever dropped at the end of a full note.
  if (s_.WrapColumn != 0 && (typed.IsCharacter() || typed.IsExtended(scan::Del))) {
    // Only the lines the command changes are kept, as they were before it.
    struct KeepLines {
      HeldState& held;
      explicit KeepLines(HeldState& h) : held(h) {
        held.kept.clear();
        held.text.kept = &held.kept;
      }
      ~KeepLines() {
        held.text.kept = nullptr;
        for (const auto& kept : held.kept)
          if (static_cast<std::size_t>(kept.first) < held.touched.size())
            held.touched[static_cast<std::size_t>(kept.first)] &=
                static_cast<unsigned char>(~ColumnEditorText::kKept);
        held.kept.clear();
      }
    } keep_lines(h_);
    const EditorState state_before = s_;
    const long not_kept_before = t_.not_kept;
    const bool go_on = CarryOut(typed, call);
    if (t_.not_kept != not_kept_before) {
      for (auto& [n, line] : h_.kept) (*t_.lines)[static_cast<std::size_t>(n)] = std::move(line);
      const int16_t status = s_.Status;
      s_ = state_before;
      s_.Status = status;
      t_.not_kept = not_kept_before;
      RequestRedraw();
    }
    return go_on;
  }
  return CarryOut(typed, call);
}

bool Editor::CarryOut(const Key& typed, EditorCall call) {
  if (typed.IsCharacter()) {
    const int code = typed.Char();
    if (typed.UnicodeChar() != 0 || code >= 128) {
      // Text as people write it: the character, in one column or two.
      if (!JoinMark(typed.Utf8())) TypeCharacter(h_.codec.FromUtf8(typed.Utf8()));
    } else if (code >= h_.control_limit) {
      TypeCharacter(ColumnLine(1, static_cast<char32_t>(code)));
    } else {
      bool close = false;
      ControlKey(code, call, close);
      if (close) return false;
    }
    FreeMemoryTest();
  } else if (typed.IsExtended()) {
    ExtendedKey(typed.Scan());
  } else if (!typed.Empty()) {
    s_.KeyNotHandled = -1;  // a function-key text of several characters
  }
  return true;
}

void Editor::ControlKey(int code, EditorCall call, bool& close) {
  switch (code) {
    case 8: Backspace(); break;
    case 9: Tab(); break;
    case 13: Enter(); break;
    case 14: CtrlN(); break;
    case 16:
      // With the limit at 0, a control code is typed as text instead of obeyed: code 14 goes to
      // TypeCharacter, not CtrlN.
      h_.control_limit = 0;
      SetPendingTrim();
      break;
    case 25: CtrlY(); break;
    case 27:
      if (call == EditorCall::OwnLoop) {
        Close();
        close = true;
      } else {
        // Under a polling caller Escape is only reported as not handled; closing is left to that
        // caller.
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

}  // namespace editing

using editing::CloseHeld;
using editing::Editor;
using editing::Held;

void TextEditor(std::vector<std::string>& lines, std::string& EditorKey, int16_t& EditorAction,
                EditorState& state) {
  editing::HeldState& held = Held();
  editing::TakeLinesIn(held, lines);
  // The lines go back also when a hot key abandons the call.
  struct HandBack {
    editing::HeldState& held;
    std::vector<std::string>& lines;
    ~HandBack() { editing::HandLinesBack(held, lines); }
  } hand_back{held, lines};
  Editor(held, state).Run(EditorKey, EditorAction);
}

// For a caller that is abandoned before its closing call, as in NotePad's destructor; does nothing
// when no editor is open.
void CloseEditor() {
  if (Held().open) CloseHeld(Held());
}

long EditorTextNotKept() { return Held().text.not_kept; }

}  // namespace morvane
