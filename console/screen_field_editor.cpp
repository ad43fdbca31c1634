// The screen field editor and the name grid.
#include "console/screen_field_editor.h"

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "console/direct_video.h"
#include "console/run_parts.h"

namespace morvane {
namespace {

// The field of the last EditField call, kept for a resume.
struct KeptField {
  bool valid = false;
  int first = 0;   // 0-based cell index of the first character (row-major)
  int length = 0;  // cells in the field
  int page = 0;
  int cursor = 0;  // 0-based offset of the cursor inside the field
  int edit_color = 7;
  bool upper = false;
  std::vector<ScreenCell> hidden;  // the cells that lie past the screen's last cell
};

// The first call of a run finds valid false here, so a resume with nothing to resume opens a new
// field instead.
KeptField& Kept() { return RunPart<KeptField>(); }

// Maps an offset in the field to its cell, on the screen or in hidden. The offset must lie in
// 0..length-1, since neither index is checked.
ScreenCell& FieldCell(KeptField& field, int offset) {
  const int index = field.first + offset;
  if (index < kScreenCells) return ScreenBuffer()[static_cast<size_t>(index)];
  return field.hidden[static_cast<size_t>(index - kScreenCells)];
}

// The cursor sits on its cell, or on the screen's last cell while that cell
// is hidden.
void ShowCursorAt(const KeptField& field, int offset) {
  int index = field.first + offset;
  if (index >= kScreenCells) index = kScreenCells - 1;
  MoveCursor(index / kScreenColumns + 1, index % kScreenColumns + 1);
}

unsigned char Upper(unsigned char ch, bool upper) {
  if (upper && ch >= 'a' && ch <= 'z') return static_cast<unsigned char>(ch - 'a' + 'A');
  return ch;
}

bool NumericAccepts(unsigned char ch) {
  return (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.' || ch == 'E' || ch == 'e';
}

void SetCursorShape(bool insert) {
  const int display = DetectDisplayType();
  const bool mono = display == 1 || display == 2;
  if (insert) {
    MoveCursor(kKeep, kKeep, 1, mono ? 6 : 3, mono ? 13 : 7);
  } else {
    MoveCursor(kKeep, kKeep, 1, mono ? 12 : 6, mono ? 13 : 7);
  }
}

int FieldTextLength(KeptField& field) {
  for (int i = field.length; i > 0; --i) {
    if (FieldCell(field, i - 1).ch != ' ') return i;
  }
  return 0;
}

void WriteText(KeptField& field, const std::string& text) {
  for (int i = 0; i < field.length; ++i) {
    const unsigned char ch =
        i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[static_cast<size_t>(i)]) : ' ';
    ScreenCell& cell = FieldCell(field, i);
    cell.ch = Upper(ch, field.upper);
    cell.attr = static_cast<std::uint8_t>(field.edit_color);
  }
}

void PaintField(KeptField& field, int color) {
  for (int i = 0; i < field.length; ++i) {
    FieldCell(field, i).attr = static_cast<std::uint8_t>(color);
  }
}

// Del: the cells right of the cursor move one cell left, a blank enters the
// last cell.
void DeleteAt(KeptField& field, int offset) {
  // Only characters move; the attributes stay with their cells. Going left to right, each cell is
  // read before it is overwritten.
  for (int i = offset; i + 1 < field.length; ++i) {
    FieldCell(field, i).ch = FieldCell(field, i + 1).ch;
  }
  FieldCell(field, field.length - 1).ch = ' ';
}

}  // namespace

void EditField(std::string& text, int& length, int& code, int numeric, int upper, int leave_color,
               int edit_color, int row, int column) {
  KeptField& field = Kept();
  const CursorState noted = CursorNow();
  bool insert = noted.stop_line - noted.start_line >= 4;
  // Alt-R brings this text back, the one passed to this call, even when an earlier field is
  // resumed.
  const std::string given = text;
  int cursor = 0;

  const int mode = code;
  if ((mode == kEditFieldResume || mode == kEditFieldResumeAtColumn) && field.valid) {
    // The characters are not written again: a resume edits what the field's cells hold now, so
    // only their colour changes.
    PaintField(field, edit_color);
    if (mode == kEditFieldResume) {
      cursor = field.cursor;
    } else {
      // The column counts from the field's first cell: a field that starts in column 65 and a
      // column of 70 give offset 5. Results outside the field are pulled to its nearest end.
      const int first_column = field.first % kScreenColumns + 1;
      cursor = std::clamp(column - first_column, 0, field.length - 1);
    }
  } else {
    if (text.empty()) {
      MoveCursor(kKeep, kKeep, noted.visible ? 1 : 0, noted.start_line, noted.stop_line);
      return;
    }
    field = KeptField{};
    field.valid = true;
    field.first =
        (std::clamp(row, 1, kScreenRows) - 1) * kScreenColumns + std::clamp(column, 1, kScreenColumns) - 1;
    field.length = static_cast<int>(text.size());
    field.page = 0;
    field.edit_color = edit_color;
    field.upper = upper != 0;
    // On an 80 by 25 screen, 35 characters from row 25, column 65 start at cell 1984, and 1984 +
    // 35 - 2000 leaves 19 hidden cells.
    const int past = field.first + field.length - kScreenCells;
    if (past > 0) field.hidden.assign(static_cast<size_t>(past), ScreenCell{' ', 7});
    WriteText(field, text);
  }

  SetCursorShape(insert);
  int exit_code = 0;
  for (;;) {
    ShowCursorAt(field, cursor);
    const Key key = ReadKeyDirect();
    if (key.Empty()) continue;
    const unsigned char first = key.Char();
    if (key.IsExtended()) {
      const int scan_code = key.Scan();
      bool ends = false;
      switch (scan_code) {
        case scan::Del: DeleteAt(field, cursor); break;
        case scan::Left:
          // Moving past either end finishes the edit with the arrow's negative scan code, which
          // tells the caller which way the user left.
          if (cursor == 0) {
            ends = true;
          } else {
            --cursor;
          }
          break;
        case scan::Right:
          if (cursor == field.length - 1) {
            ends = true;
          } else {
            ++cursor;
          }
          break;
        case scan::Home: cursor = 0; break;
        // The cell after the last non-blank character, or the last cell when the field is full: a
        // text of 5 in a field of 35 gives offset 5.
        case scan::End: cursor = std::min(FieldTextLength(field), field.length - 1); break;
        case scan::Ins:
          insert = !insert;
          SetCursorShape(insert);
          break;
        case scan::AltC:
          for (int i = 0; i < field.length; ++i) {
            ScreenCell& cell = FieldCell(field, i);
            cell.ch = ' ';
            cell.attr = static_cast<std::uint8_t>(field.edit_color);
          }
          cursor = 0;
          break;
        case scan::AltR: WriteText(field, given); break;
        default: ends = true; break;
      }
      if (ends) {
        exit_code = -scan_code;
        break;
      }
      continue;
    }
    if (first >= 32) {
      if (numeric != 0 && !NumericAccepts(first)) continue;
      if (insert) {
        // Works from the right end so that no character is overwritten before it has been copied;
        // the one in the last cell drops out.
        for (int i = field.length - 1; i > cursor; --i) {
          FieldCell(field, i).ch = FieldCell(field, i - 1).ch;
        }
      }
      FieldCell(field, cursor).ch = Upper(first, upper != 0);
      // A character typed into the last cell is stored and also ends the edit, with its own code
      // as the exit code; the cursor stays on that cell.
      if (cursor == field.length - 1) {
        exit_code = first;
        break;
      }
      ++cursor;
      continue;
    }
    if (first == 8) {
      if (cursor == 0) {
        exit_code = 8;
        break;
      }
      --cursor;
      DeleteAt(field, cursor);
      continue;
    }
    // Other control characters, such as Enter and Escape, end the edit with the field as it
    // stands; Escape does not bring the given text back.
    if (first != 0) {
      exit_code = first;
      break;
    }
    // A character code page 437 has no byte for cannot stand in this field
    // (it holds a note's name, which is code page 437): the bell says so.
    if (key.UnicodeChar() != 0) Beep();
  }

  field.cursor = cursor;
  code = exit_code;
  length = FieldTextLength(field);
  text.resize(static_cast<size_t>(field.length));
  for (int i = 0; i < field.length; ++i) {
    text[static_cast<size_t>(i)] = static_cast<char>(FieldCell(field, i).ch);
  }
  // Only colours change, so the characters stay in the cells for a later resume.
  PaintField(field, leave_color);
  ShowCursorAt(field, cursor);
  MoveCursor(kKeep, kKeep, noted.visible ? 1 : 0, noted.start_line, noted.stop_line);
}

void FileNameGrid(const std::string* names, int& count, int& code, int label_color, int item_color,
                  int highlight_color, int frame_color) {
  constexpr int kShown = 35;
  constexpr int kPerColumn = 7;
  const int total = std::max(count, 0);
  auto name12 = [&](int number) {  // number is 1-based
    std::string name = names[number - 1].substr(0, 12);
    name.resize(12, ' ');
    return name;
  };

  FastPrintAt(std::to_string(total) + " file(s) found", 7, 7, label_color);
  FastPrintAt("Filename : ", 19, 7, label_color);
  FastPrintAt("Use cursor keys to select file then press <ENTER>", 24, 5, label_color);
  const std::string line(70, '\xC4');
  FastPrintAt("\xDA" + line + "\xBF", 9, 6, frame_color);
  FastPrintAt("\xC0" + line + "\xD9", 17, 6, frame_color);
  for (int r = 10; r <= 16; ++r) {
    FastPrintAt("\xB3", r, 6, frame_color);
    FastPrintAt("\xB3", r, 77, frame_color);
  }
  ClearRectOnPage(10, 7, 16, 76, item_color, -1);

  // f is the number of the first name shown, s that of the highlighted one. f moves by whole
  // columns of 7, and s stays within f..f+34.
  int f = 1;
  int s = 1;
  for (;;) {
    for (int j = 0; j < kShown; ++j) {
      const int r = 10 + j % kPerColumn;
      const int c = 8 + 14 * (j / kPerColumn);
      const int number = f + j;
      if (number <= total) {
        FastPrintAt(name12(number), r, c, number == s ? highlight_color : item_color);
      } else {
        FastPrintAt(std::string(12, ' '), r, c, item_color);
      }
    }
    // With no names s is still 1, and this test keeps names from being read.
    if (s <= total) FastPrintAt(name12(s), 19, 18, label_color);

    const Key key = ReadKeyDirect();
    if (key.Empty()) continue;
    const unsigned char first = key.Char();
    const bool extended = key.IsExtended();
    const int scan_code = key.Scan();
    if (extended && scan_code == scan::Down) {
      if (s < total) {
        ++s;
        // Stepping from 35 to 36 with f = 1 gives a distance of 35, so f becomes 8 and the
        // leftmost column scrolls off.
        if (s - f >= kShown) f += kPerColumn;
      }
    } else if (extended && scan_code == scan::Up) {
      if (s > 1) {
        --s;
        if (s < f) f -= kPerColumn;
      }
    } else if (extended && scan_code == scan::Right) {
      // Stops at the last name: from 30 of 33 it goes to 33. The outer max keeps s at 1 when there
      // are no names.
      s = std::max(std::min(s + kPerColumn, total), 1);
      if (s - f >= kShown) f += kPerColumn;
    } else if (extended && scan_code == scan::Left) {
      if (s <= kPerColumn) {
        f = 1;
        s = 1;
      } else {
        s -= kPerColumn;
        if (s < f) f -= kPerColumn;
      }
    } else {
      // Any key but the four arrows ends the choice, Escape included, and count still reports the
      // highlighted name; 0 means there were none.
      code = extended ? -scan_code : first;
      count = total > 0 ? s : 0;
      return;
    }
  }
}

}  // namespace morvane
