// Note files (".pad"): reading one into the note pad's line array, the bytes
// of a saved note, and the names they live under in the current directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

inline constexpr int kNoteLines = 200;
// A longer line is more than the editor can handle; such a file is refused
// like a file of too many lines.
inline constexpr size_t kNoteLineLimit = 32000;

enum class NoteLoad { Loaded, TooLarge, Unreadable };

// Splits a note file's bytes into lines, each without its line end. A file
// that holds any CR LF is split at CR LF only (a lone CR or LF stays in its
// line as a character, which is how the note pad writes such characters);
// otherwise at LF, or, when there is no LF either, at CR. No final line end
// is needed; an empty file has no lines.
std::vector<std::string> SplitNoteLines(std::string_view bytes);

// Reads the file into lines[1], lines[2], ... (lines holds kNoteLines + 1
// entries, all empty). More than kNoteLines lines, or a line longer than
// kNoteLineLimit, is TooLarge and leaves lines empty.
NoteLoad ReadNoteFile(const std::string& path, std::vector<std::string>& lines);

// Lines 1 .. kNoteLines, each followed by CR LF.
std::string NoteFileBytes(const std::vector<std::string>& lines);

// The name of the regular file in the current directory whose name equals
// name without regard to letter case (an exact match first), or "" when
// there is none or name is not a plain file name.
std::string StoredFileName(std::string_view name);

// The file name a note is saved under, from the name typed at the prompt:
// cut before its first ".", to at most 8 characters, only the part after a
// path separator, blanks at either end dropped; empty or "*" becomes
// "Memopad"; then ".pad".
std::string SaveFileName(std::string_view typed);

// The name cut before its first "." and to at most 8 characters.
std::string NoteBaseName(std::string_view name);

}  // namespace morvane
