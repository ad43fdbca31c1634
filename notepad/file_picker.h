// The file picker of the note pad: asks for a file pattern, shows the files
// that match it in a grid and lets the user choose one with the cursor keys.
// When nothing matches, the typed text itself comes back as a new name.
#pragma once

#include <string>

namespace morvane {

// On return result holds the chosen file's name as stored on disk (in code
// page 437, see notepad/note_file.h), or, when no file matched, the pattern
// as the user left it (possibly empty). Only names in the current directory
// are listed: a folder part of the pattern is dropped, from the result too.
// There is no cancel. FileSpec is the pattern field (at most 35 characters)
// and holds the pattern that was used.
void FilePicker(std::string& result, std::string& FileSpec);

}  // namespace morvane
