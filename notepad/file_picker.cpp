// The file picker of the note pad: the names of the current directory that
// match a pattern, shown in code page 437 as the note pad names its notes.
#include "notepad/file_picker.h"

#include <vector>

#include "console/console.h"
#include "console/direct_video.h"
#include "console/screen_field_editor.h"
#include "notepad/note_file.h"

namespace morvane {
namespace {

constexpr int kSpecLength = 35;
constexpr int kFramePauseMs = 20;  // the short rest after each opening frame

std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void OpeningPicture() {
  for (int i = 1; i <= 11; ++i) {
    DrawBoxOnPage(12 - i, 39 - 3 * i, 12 + i, 41 + 3 * i, i, 10, -1);
    IdleWait(kFramePauseMs, false);
  }
}

void ReportKey(int exit_key, int index, const std::string& entry) {
  if (exit_key == 13) {
    PrintText("File #");
    PrintInteger(index);
    PrintText("was selected: ");
    PrintLine(entry);
  } else if (exit_key == 27) {
    PrintText("Escape was pressed");
  } else if (exit_key >= 0) {
    PrintText("Control Key #");
    PrintInteger(exit_key);
    PrintText("was pressed");
  } else {
    PrintText("Keyboard Scan Code #");
    PrintInteger(-exit_key);
    PrintText("was pressed");
  }
}

}  // namespace

void FilePicker(std::string& result, std::string& FileSpec) {
  ClearScreen();
  MoveCursor(25, 1, 1);
  OpeningPicture();

  FileSpec = "*.pad";
  FileSpec.resize(kSpecLength, ' ');
  MoveCursor(25, 1, 0);
  PrintText("Now enter file spec. <Type in a new filename for fresh screen.>");

  int length = 0;
  int key = kEditFieldNew;
  EditField(FileSpec, length, key, 0, 0, 7, 112, 25, 65);
  FileSpec.resize(static_cast<size_t>(length));

  // Notes are only ever in the current directory: a folder part of the
  // pattern is dropped, as it is from a name the note is saved under.
  FileSpec = WithoutFolder(FileSpec);
  const std::vector<std::string> found = NoteFileNames(FileSpec);
  const int shown = static_cast<int>(found.size());
  if (shown == 0) {
    result = FileSpec;
    return;
  }
  std::vector<std::string> names(found.size() + 1, std::string(12, ' '));
  names[0] = FileSpec;
  for (std::size_t i = 0; i < found.size(); ++i) {
    names[i + 1] = found[i];
    if (names[i + 1].size() < 12) names[i + 1].resize(12, ' ');
  }

  ClearScreen();
  int chosen = shown;
  int exit_key = 0;
  FileNameGrid(&names[1], chosen, exit_key, 9, 112, 23, 118);
  if (chosen < 1) chosen = 1;
  const std::string& entry = names[static_cast<size_t>(chosen)];
  ReportKey(exit_key, chosen, entry);
  result = WithoutTrailingBlanks(entry);
}

}  // namespace morvane
