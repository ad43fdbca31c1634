// The one-line text input field.
#include "widgets/text_input.h"

#include "console/console.h"
#include "console/device_services.h"
#include "console/direct_video.h"

namespace morvane {
namespace {

// Holds the state of one TextInput call. Start loads the caller's text into work and draws it, Run
// then passes keys to Type, Extended or Control, and Finish copies the result back. Until then
// text keeps the original, which is what lets Alt+R restore it. length counts the characters that
// belong to the text; the cells of work after it are fill blanks.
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
  std::string work;  // always max_length characters once drawn
  int position = 1;  // 1-based, 1 .. max_length + 1
  int length = 0;
  bool insert = false;

  // The cursor column always follows Position.
  void PlaceCursor() const {
    int column = first_column + position - 1;
    // At position max_length + 1 the column can lie one past the screen edge, so it is clamped;
    // position itself is left alone.
    if (column > kScreenColumns) column = kScreenColumns;
    if (column < 1) column = 1;
    MoveCursor(row, column);
  }
  void MoveBy(int delta) {
    position += delta;
    PlaceCursor();
  }
  void WriteAtCursor(const std::string& s) const {
    if (!s.empty()) FastPrintOnPage(s, color, -1);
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
    // length decides the cut, not the blanks, so trailing blanks the user typed are kept.
    text = work.substr(0, static_cast<size_t>(length));
    MoveCursor(kKeep, kKeep, 0);
  }
  // The Del action: the character under the cursor goes, the rest of the
  // field moves one place left.
  void DeleteAtCursor() {
    if (position > length) return;
    work.erase(static_cast<size_t>(position - 1), 1);
    // Keeps work at max_length, and drawing this blank wipes the old last character off the
    // screen.
    work.push_back(' ');
    WriteAtCursor(work.substr(static_cast<size_t>(position - 1)));
    --length;
  }
  char At(int pos) const { return work[static_cast<size_t>(pos - 1)]; }

  // Steps 3 to 6. Returns false when the text does not fit the field.
  bool ClearPoint() {
    // Forward is the default result; only the keys that leave backward or cancel change it.
    exit_code = kTextInputForward;
    insert = false;
    position = 1;
    length = static_cast<int>(work.size());
    // Tested before anything is drawn or resized, so a refused text leaves the field and the
    // caller's text untouched.
    if (length > max_length) return false;
    work.resize(static_cast<size_t>(max_length), ' ');
    PlaceCursor();
    WriteAtCursor(work);
    MoveCursor(kKeep, kKeep, 1);
    InsertOff();
    return true;
  }
  bool Start() {
    colour_adapter = DetectDisplayType() > 2;
    work = text;
    return ClearPoint();
  }

  // Handles one typed character; returns true when the input is finished.
  bool Type(unsigned char ch) {
    if (upper_case && ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 'a' + 'A');
    if (digits_only && (ch < '0' || ch > '9')) {
      PlayNotes("L16O3EC");
      return false;
    }
    WriteAtCursor(std::string(1, static_cast<char>(ch)));
    MoveBy(1);
    // MoveBy has already advanced position, so the cell just typed has the 0-based index position
    // - 2.
    const size_t at = static_cast<size_t>(position - 2);
    if (!insert) {
      work[at] = static_cast<char>(ch);
      // Typing beyond the end takes the skipped blanks into the text: with "AB" and the cursor at
      // 5, X gives "AB  X" and length 5.
      if (position - 1 > length) length = position - 1;
      return length == max_length && position > max_length;
    }
    ++length;
    work.insert(at, 1, static_cast<char>(ch));
    // Drops the fill blank pushed out at the end. Insert mode needs length < max_length, so no
    // text is lost. Inserting X at 2 in "ABC" gives "AXBC", and the redraw below writes "BC" from
    // position 3.
    work.resize(static_cast<size_t>(max_length));
    if (length >= position) {
      WriteAtCursor(
          work.substr(static_cast<size_t>(position - 1), static_cast<size_t>(length - position + 1)));
    }
    // Filling the last free cell ends the input, even with the cursor in mid-text.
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
        MoveBy(-1);
        break;
      // May move past the end of the text; a step beyond the last cell makes Run finish with the
      // forward code.
      case scan::Right: MoveBy(1); break;
      case scan::Home: MoveBy(1 - position); break;
      // When the text fills the field this lands on max_length + 1, which also ends the input.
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
          const int n = length - position + 1;
          WriteAtCursor(std::string(static_cast<size_t>(n), ' '));
          work.replace(static_cast<size_t>(position - 1), static_cast<size_t>(n), static_cast<size_t>(n),
                       ' ');
          length = position - 1;
        }
        break;
      case scan::CtrlLeft:
        if (position > 1) {
          int p = position;
          // Skips blanks to the left, then the word before them: in "AB CD" position 4 goes to 1,
          // while 5 goes to 4.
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
        // Without a following word the cursor stays put. In "AB CD" position 1 goes to 4.
        if (p > length) break;
        while (p <= length && At(p) == ' ') ++p;
        if (p > length) break;
        MoveBy(p - position);
        break;
      }
      case scan::AltC:
        // Leaves work empty only until Run calls ClearPoint, which pads it again. The caller's
        // text is not touched, so Alt+R still brings it back.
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
          // Past the end of the text this only steps back, because DeleteAtCursor then finds
          // nothing under the cursor.
          MoveBy(-1);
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
      // Insert mode needs a character under the cursor, so moving past the end of the text returns
      // to overwrite.
      if (insert && length < position) InsertOff();
      // Checked before a key is read, so a field of length 0 with an empty text finishes at once.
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
      } else if (key.Char() >= 32) {
        outcome = Type(key.Char()) ? Outcome::Finished : Outcome::Continue;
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
  // The initialisers follow the member order of InputField. The cursor is read here, before Start
  // moves it, and fixes the field's first cell.
  InputField field{Text,
                   MaxLength,
                   DigitsOnly != 0,
                   UpperCase != 0,
                   ExitCode,
                   FieldColor,
                   ScreenCursorRow(),
                   ScreenCursorColumn(),
                   true,
                   std::string(),
                   1,
                   0,
                   false};
  field.Run();
}

}  // namespace morvane
