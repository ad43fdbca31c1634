// File names as the program sees them: the DOS-style wildcard match, letter
// case ignored, and how a name shown on the screen in code page 437 is
// spelled on disk (UTF-8, each character as the glyph it shows, so that a
// shell's listing shows the same name).
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// How the names of a folder are read and written.
enum class NameSpelling {
  kBytes,        // names are the bytes stored (paths from a command line)
  kCodePage437,  // names are code page 437 text, stored as the UTF-8 of their glyphs
};

// True when name matches the DOS-style pattern ("*.pad", "NOTE?.PAD"; "*.*"
// is every name), letters compared without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The same name when the letters a-z and A-Z are taken as one.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The disk spelling of a code page 437 name.
std::string DiskName(std::string_view name);

// The code page 437 name of a disk name. False when the disk name is not
// UTF-8 made of code page 437 glyphs only, spelled as DiskName spells them
// (it could not be shown as it is, nor found again by what is shown).
bool ShownName(std::string_view disk_name, std::string& name);

}  // namespace morvane
