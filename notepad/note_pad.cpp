// The note pad desk tool: picks a note file (or names a new one), loads it,
// edits it in a framed window with word wrap, saves it as a ".pad" file and
// puts the screen back as it was.
#include "notepad/note_pad.h"

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/device_services.h"
#include "console/direct_video.h"
#include "console/run_parts.h"
#include "notepad/file_picker.h"
#include "notepad/note_file.h"
#include "notepad/text_editor.h"
#include "platform/text/cp437.h"
#include "widgets/text_input.h"

namespace morvane {
namespace {

// The note pad's part of the run. The editor's record belongs to the note
// pad and keeps the cursor, the scroll position and the insert mode from one
// use to the next. The note pad keeps one line array, one saved screen and
// one editor, so it must not be entered again while it is open (F8 inside a
// note pad).
struct NotePadRun {
  EditorState editor;
  bool open = false;
};

NotePadRun& ThisRun() { return RunPart<NotePadRun>(); }

EditorState& NoteEditorState() { return ThisRun().editor; }

constexpr int kSavedPauseSeconds = 1;

bool ColourDisplay(int display) {
  return display == 3 || display == 5 || display == 7 || display == 9 || display == 10 || display == 12;
}

void WaitForAnyKey() {
  while (ReadKeyNoWait().Empty()) WaitForInput();
}

// The refusal screen of a note that cannot be edited.
void Refuse(const char* message) {
  ClearScreen();
  PrintText(message);
  PlayTune(1);
  MoveCursor(24, 60, 0);
  PrintText("PRESS ANY KEY");
  WaitForAnyKey();
  ClearScreen();
}

void DrawNoteScreen() {
  ClearScreen();
  FastPrintAt(std::string(kScreenCells, '\xFE'), 1, 1, 15);
  SetColors(15, 0);
  MoveCursor(25, 1);
  PrintText(" ESC - Quit  ");
  PrintText(std::string(78 - 13, ' '));
}

void ShowSavePrompt() {
  SetColors(15, 0);
  MoveCursor(25, 1, 0);
  PrintText("Type in fileName to Save or <Esc> to abort.");
  PrintText(std::string(47 - 43, ' '));
}

// Asks on the prompt's row whether the existing file name may be replaced;
// only Y (or y) says yes. The row and the cursor are put back afterwards.
bool MayReplace(const std::string& name) {
  const CursorState cursor = CursorNow();
  const SavedArea prompt_row = SaveArea(25, 1, 25, kScreenColumns);
  SetColors(15, 0);
  MoveCursor(25, 1, 0);
  std::string question = " " + name + " exists. Replace it? (Y/N) ";
  if (question.size() < 55) question.resize(55, ' ');  // over the name field too
  PrintText(question);
  const std::string answer = WaitKeys(1);
  RestoreRect(25, 1, 25, kScreenColumns, prompt_row);
  MoveCursor(cursor.row, cursor.column, cursor.visible ? 1 : 0, cursor.start_line, cursor.stop_line);
  return answer == "Y" || answer == "y";
}

// Asks for the name and writes the note. Returns when the note is saved or
// the user gave up with Escape; a failed write, or a No to replacing a file
// the note was not loaded from, asks again. loaded_from is the name of the
// file the note was read from ("" for a new note).
void SaveNote(const std::vector<std::string>& lines, const std::string& note_file_name,
              const std::string& loaded_from) {
  std::string name = NoteBaseName(note_file_name);
  // A pattern that matched nothing is no name to offer ("*" alone stands
  // for Memopad).
  if (name != "*" && HasWildcard(name)) name.clear();
  // The rows a refusal writes on, as they were: each new prompt is shown
  // over them, so no part of an earlier message is left beside the field.
  const SavedArea message_rows = SaveArea(24, 1, 25, kScreenColumns);
  // Says on the prompt's row that the note was not saved, and why on the
  // row above, until a key.
  auto not_saved = [](const std::string& file_name, const std::string& why) {
    PrintText(" NOT SAVED...");
    PrintText(file_name);
    const int row = ScreenCursorRow();
    MoveCursor(row > 1 ? row - 1 : 1, 1);
    PrintText(" " + why.substr(0, 78));
    PlayTune(1);
    WaitForAnyKey();
  };
  for (bool again = false;; again = true) {
    if (again) RestoreRect(24, 1, 25, kScreenColumns, message_rows);
    ShowSavePrompt();
    int exit_code = 0;
    // The name field edits text as people write it; a note's name stays
    // code page 437 as it always was (a character it lacks becomes "_").
    std::string typed = Cp437TextAsUtf8(name);
    TextInput(typed, 8, 0, -1, exit_code, 112);
    name = Utf8TextAsCp437(typed, '_');
    if (exit_code == kTextInputEscape) return;

    std::string file_name = SaveFileName(name);
    if (HasWildcard(file_name)) {
      // Never a file literally named with a wildcard.
      not_saved(file_name, "A note's name cannot hold * or ?: type another name.");
      name = NoteBaseName(name);
      continue;
    }
    const std::string stored = StoredFileName(file_name);
    if (!stored.empty()) {
      file_name = stored;
      if (stored != loaded_from && !MayReplace(stored)) {
        name = NoteBaseName(name);
        continue;
      }
    }
    std::string error;
    if (WriteNoteFile(file_name, lines, error)) {
      PrintText(" SAVED...");
      PrintText(file_name);
      Pause(kSavedPauseSeconds);
      ServiceHotKeys();  // a hot key that ended the pause runs over the message
      return;
    }
    // The old file is untouched; say so and let the user try another name.
    not_saved(file_name, error);  // why, e.g. the disk is full
    name = NoteBaseName(name);
  }
}

// Undoes what an open note pad holds, also when a hot key abandons it.
class OpenNotePad {
 public:
  OpenNotePad() : cursor_(CursorNow()), foreground_(CurrentForeground()), background_(CurrentBackground()) {
    int buttons = 0;
    MouseState(pointer_x_, pointer_y_, buttons);
    ThisRun().open = true;
  }
  ~OpenNotePad() {
    if (editor_open_) CloseEditor();
    ThisRun().open = false;
  }
  OpenNotePad(const OpenNotePad&) = delete;
  OpenNotePad& operator=(const OpenNotePad&) = delete;

  void EditorOpened() { editor_open_ = true; }
  void EditorClosed() { editor_open_ = false; }
  // Puts back the colours, the cursor and the mouse pointer's place found at
  // the start (the mouse reset of the note screen moves the pointer).
  void RestoreCursor() const {
    MouseSetPos(pointer_x_, pointer_y_);
    SetColors(foreground_, background_);
    MoveCursor(cursor_.row, cursor_.column, cursor_.visible ? 1 : 0, cursor_.start_line, cursor_.stop_line);
  }

 private:
  CursorState cursor_;
  int foreground_;
  int background_;
  int pointer_x_ = 0;
  int pointer_y_ = 0;
  bool editor_open_ = false;
};

}  // namespace

void NotePad() {
  if (ThisRun().open) return;
  OpenNotePad open;

  // A fresh line array; the whole screen as it was.
  std::vector<std::string> note_lines(kNoteLines + 1);
  SetColors(15, 0);
  MoveCursor(25, 5, 0);
  SavedArea screen = SaveArea(1, 1, kScreenRows, kScreenColumns);

  // Choose the file, or name a new one.
  std::string note_file_name;
  std::string pattern;
  FilePicker(note_file_name, pattern);

  // Load an existing note: the file of the name given, or of that name with
  // ".pad" when the name has no extension.
  bool refused = false;
  std::string loaded_from;
  const std::string stored = NoteToOpen(note_file_name);
  if (!stored.empty()) {
    note_file_name = stored;
    PrintLine("Please Wait...");
    switch (ReadNoteFile(stored, note_lines)) {
      case NoteLoad::Loaded: loaded_from = stored; break;
      case NoteLoad::TooLarge:
        Refuse("FILE TOO LARGE FOR NOTE-PAD");
        refused = true;
        break;
      case NoteLoad::Unreadable:
        Refuse("FILE CANNOT BE READ BY NOTE-PAD");
        refused = true;
        break;
    }
  }

  if (!refused) {
    DrawNoteScreen();

    // The editor's window and frame, the mouse.
    EditorState& state = NoteEditorState();
    state.Rows = 14;
    state.Columns = 70;
    state.WrapColumn = 60;
    state.TabSize = 4;
    state.TextAttr = ColourDisplay(DetectDisplayType()) ? 23 : 7;
    MoveCursor(5, 5);
    DrawBoxOnPage(4, 4, 19, 75, 2, 255, -1);
    MouseReset();
    MouseTextCursor(-2, -2);
    MouseShow();

    // Edit until Escape, which the editor never sees.
    std::string key;
    std::int16_t action = kEditorOpen;
    open.EditorOpened();
    do {
      TextEditor(note_lines, key, action, state);
      if (key.empty() && state.MousePresses == 0) WaitForInput();
    } while (key != "\x1b");

    // Text the note could not hold is said before the save, never found
    // missing after it.
    if (const long dropped = EditorTextNotKept(); dropped > 0) {
      SetColors(15, 0);
      MoveCursor(24, 1, 0);
      PrintText(" NOTE FULL: " + std::to_string(dropped) + " CHARACTERS PAST LINE 200 ARE NOT SAVED. ");
    }
    SaveNote(note_lines, note_file_name, loaded_from);

    // Close the editor: its saved screen, the framed note screen, comes back.
    action = kEditorClose;
    TextEditor(note_lines, key, action, state);
    open.EditorClosed();
    ClearScreen();
  }

  // Put back what the note pad found.
  MouseHide();
  RestoreRect(1, 1, kScreenRows, kScreenColumns, screen);
  MouseShow();
  open.RestoreCursor();
}

}  // namespace morvane
