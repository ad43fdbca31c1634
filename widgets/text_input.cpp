// The one-line text input field.
#include "widgets/text_input.h"

#include <algorithm>
#include <span>
#include <vector>

#include "console/console.h"
#include "console/device_services.h"
#include "console/direct_video.h"
#include "platform/text/cell_glyph.h"
#include "platform/text/unicode_text.h"

namespace morvane {
namespace {

struct InputField {
  std::string& text;
  const int max_length;
  const bool digits_only;
  const bool upper_case;
  int& exit_code;
  const int color;
  const int row;
  const int first_column;

  bool colour_adapter = true;
  // One glyph per column (a wide character as its glyph and trail),
  // always max_length columns once drawn.
  std::vector<CellGlyph> work;
  int position = 1;  // 1-based column, 1 .. max_length + 1
  int length = 0;    // in columns
  bool insert = false;

  // The cursor column always follows Position.
  void PlaceCursor() const {
    int column = first_column + position - 1;
    if (column > kScreenColumns) column = kScreenColumns;
    if (column < 1) column = 1;
    MoveCursor(row, column);
  }
  void MoveBy(int delta) {
    position += delta;
    PlaceCursor();
  }
  // Writes work's columns from..to (1-based, inclusive) where they are
  // shown; the cursor does not move.
  void WriteColumns(int from, int to) const {
    if (from < 1 || to < from || static_cast<std::size_t>(from) > work.size()) return;
    const auto first = static_cast<std::size_t>(from - 1);
    const auto count = std::min(static_cast<std::size_t>(to - from + 1), work.size() - first);
    FastPrintCells(std::span(work).subspan(first, count), row, first_column + from - 1, color);
  }
  bool IsWideAt(int pos) const {
    return pos >= 1 && pos <= static_cast<int>(work.size()) && work[static_cast<size_t>(pos - 1)].IsWide();
  }
  bool IsTrailAt(int pos) const {
    return pos >= 1 && pos <= static_cast<int>(work.size()) && work[static_cast<size_t>(pos - 1)].IsTrail();
  }
  // Blanks whatever covers column pos: both halves of a wide character.
  void BlankAt(int pos) {
    if (pos < 1 || pos > static_cast<int>(work.size())) return;
    if (IsTrailAt(pos)) work[static_cast<size_t>(pos - 2)] = CellGlyph();
    if (IsWideAt(pos) && pos < static_cast<int>(work.size())) work[static_cast<size_t>(pos)] = CellGlyph();
    work[static_cast<size_t>(pos - 1)] = CellGlyph();
  }
  // The field's columns again: max_length of them, no wide character cut
  // by its end.
  void FitWork() {
    work.resize(static_cast<size_t>(max_length), CellGlyph());
    if (!work.empty() && work.back().IsWide()) work.back() = CellGlyph();
  }
  void ShapeOverwrite() const {
    if (colour_adapter) {
      MoveCursor(kKeep, kKeep, kKeep, 6, 7);
    } else {
      MoveCursor(kKeep, kKeep, kKeep, 12, 13);
    }
  }
  void ShapeInsert() const { MoveCursor(kKeep, kKeep, kKeep, 0, colour_adapter ? 7 : 13); }
  void InsertOff() {
    insert = false;
    ShapeOverwrite();
  }
  void Finish() {
    InsertOff();
    text =
        TextOfCells(work.data(), static_cast<size_t>(std::min<int>(length, static_cast<int>(work.size()))));
    MoveCursor(kKeep, kKeep, 0);
  }
  // The Del action: the character under the cursor goes, the rest of the
  // field moves one place left.
  void DeleteAtCursor() {
    if (position > length) return;
    const int count = IsWideAt(position) ? 2 : 1;
    work.erase(work.begin() + (position - 1), work.begin() + (position - 1 + count));
    FitWork();
    WriteColumns(position, max_length);
    length = std::max(length - count, position - 1);
  }
  // The character at a column, as the word moves see it: a blank or not.
  char At(int pos) const { return work[static_cast<size_t>(pos - 1)].Cp437() == ' ' ? ' ' : 'x'; }

  // Steps 3 to 6. Returns false when the text does not fit the field.
  bool ClearPoint() {
    exit_code = kTextInputForward;
    insert = false;
    position = 1;
    length = static_cast<int>(work.size());
    if (length > max_length) return false;
    FitWork();
    PlaceCursor();
    WriteColumns(1, max_length);
    MoveCursor(kKeep, kKeep, 1);
    InsertOff();
    return true;
  }
  bool Start() {
    colour_adapter = DetectDisplayType() > 2;
    work = CellsOfText(text);
    return ClearPoint();
  }

  // A mark typed alone (an accent, a joiner) goes onto the character
  // before the cursor, as it would be written, and the cursor stays; false
  // when it is no mark or nothing is there to take it.
  bool JoinMark(const std::string& mark) {
    if (mark.empty() || GraphemeAt(mark, 0).columns != 0) return false;
    int at = position - 1;  // the column before the cursor
    if (at < 1 || at > length || at > static_cast<int>(work.size())) return false;
    if (IsTrailAt(at) && at > 1) --at;
    CellGlyph& glyph = work[static_cast<size_t>(at - 1)];
    const std::string joined = std::string(glyph.Text()) + mark;
    if (joined.size() > CellGlyph::kMaxBytes) return false;
    glyph = CellGlyph::FromGrapheme(joined, glyph.Columns());
    WriteColumns(at, at + glyph.Columns() - 1);
    return true;
  }

  // Handles one typed character (UTF-8); returns true when the input is
  // finished.
  bool Type(std::string ch) {
    if (upper_case && ch.size() == 1 && ch[0] >= 'a' && ch[0] <= 'z')
      ch[0] = static_cast<char>(ch[0] - 'a' + 'A');
    if (digits_only && (ch.size() != 1 || ch[0] < '0' || ch[0] > '9')) {
      PlayNotes("L16O3EC");
      return false;
    }
    if (JoinMark(ch)) return false;
    const std::vector<CellGlyph> typed = CellsOfText(ch);
    const int w = static_cast<int>(typed.size());
    if (w == 0) return false;
    if (position + w - 1 > max_length) {
      Beep();  // a wide character does not fit in the field's last column
      return false;
    }
    const int at = position;  // where the character goes
    if (!insert) {
      BlankAt(at);
      if (w == 2) BlankAt(at + 1);
      for (int i = 0; i < w; ++i) work[static_cast<size_t>(at - 1 + i)] = typed[static_cast<size_t>(i)];
      WriteColumns(std::max(at - 1, 1), std::min(at + w, max_length));
      MoveBy(w);
      if (position - 1 > length) length = position - 1;
      return length == max_length && position > max_length;
    }
    if (IsTrailAt(at)) BlankAt(at);
    work.insert(work.begin() + (at - 1), typed.begin(), typed.end());
    FitWork();
    length = std::min(length + w, max_length);
    WriteColumns(at, max_length);
    MoveBy(w);
    return length == max_length;
  }

  // What a key does. Finished: true when the input ends.
  enum class Outcome { Continue, Finished, Restart, Clear };
  Outcome Extended(int code) {
    switch (code) {
      case scan::Left:
        if (position == 1) {
          exit_code = kTextInputBackward;
          return Outcome::Finished;
        }
        MoveBy(IsTrailAt(position - 1) ? -2 : -1);
        break;
      case scan::Right: MoveBy(IsWideAt(position) ? 2 : 1); break;
      case scan::Home: MoveBy(1 - position); break;
      case scan::End: MoveBy(length + 1 - position); break;
      case scan::Up:
      case scan::ShiftTab: exit_code = kTextInputBackward; return Outcome::Finished;
      case scan::Down: return Outcome::Finished;
      case scan::Ins:
        if (insert) {
          InsertOff();
        } else if (position <= length && length < max_length) {
          insert = true;
          ShapeInsert();
        }
        break;
      case scan::Del: DeleteAtCursor(); break;
      case scan::CtrlEnd:
        if (position <= length) {
          for (int p = position; p <= length; ++p) BlankAt(p);
          WriteColumns(position, length);
          length = position - 1;
        }
        break;
      case scan::CtrlLeft:
        if (position > 1) {
          int p = position;
          if (At(p - 1) == ' ') {
            while (p > 1 && At(p - 1) == ' ') --p;
          }
          while (p > 1 && At(p - 1) != ' ') --p;
          MoveBy(p - position);
        }
        break;
      case scan::CtrlRight: {
        int p = position;
        while (p <= length && At(p) != ' ') ++p;
        if (p > length) break;
        while (p <= length && At(p) == ' ') ++p;
        if (p > length) break;
        MoveBy(p - position);
        break;
      }
      case scan::AltC:
        work.clear();
        InsertOff();
        MoveBy(1 - position);
        return Outcome::Clear;
      case scan::AltR: MoveBy(1 - position); return Outcome::Restart;
      default: break;
    }
    return Outcome::Continue;
  }

  Outcome Control(int code) {
    switch (code) {
      case 8:
        if (position > 1) {
          MoveBy(IsTrailAt(position - 1) ? -2 : -1);
          DeleteAtCursor();
        }
        break;
      case 9:
      case 13: return Outcome::Finished;
      case 27: exit_code = kTextInputEscape; return Outcome::Finished;
      default: break;
    }
    return Outcome::Continue;
  }

  void Run() {
    if (!Start()) return;
    for (;;) {
      if (insert && length < position) InsertOff();
      if (position > max_length) {
        Finish();
        return;
      }
      ServiceHotKeys();
      const Key key = ReadKeyNoWait();
      if (key.Empty()) {
        WaitForInput();
        continue;
      }
      Outcome outcome = Outcome::Continue;
      if (key.IsExtended()) {
        outcome = Extended(key.Scan());
      } else if (key.Char() >= 32 || key.UnicodeChar() != 0) {
        outcome = Type(key.Utf8()) ? Outcome::Finished : Outcome::Continue;
      } else if (key.Char() != 0) {
        outcome = Control(key.Char());
      }
      switch (outcome) {
        case Outcome::Finished: Finish(); return;
        case Outcome::Restart:
          if (!Start()) return;
          break;
        case Outcome::Clear:
          if (!ClearPoint()) return;
          break;
        case Outcome::Continue: break;
      }
    }
  }
};

}  // namespace

void TextInput(std::string& Text, int MaxLength, int DigitsOnly, int UpperCase, int& ExitCode,
               int FieldColor) {
  InputField field{Text,
                   MaxLength,
                   DigitsOnly != 0,
                   UpperCase != 0,
                   ExitCode,
                   FieldColor,
                   ScreenCursorRow(),
                   ScreenCursorColumn(),
                   true,
                   {},
                   1,
                   0,
                   false};
  field.Run();
}

}  // namespace morvane
