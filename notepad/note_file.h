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

// Splits a note file's bytes into lines, each without its line end: CR LF,
// a lone LF and a lone CR each end a line. No final line end is needed; an
// empty file has no lines. DLE (16) before a CR, LF or DLE makes that one
// character part of the line, as NoteFileBytes writes it.
std::vector<std::string> SplitNoteLines(std::string_view bytes);

// Reads the note file named name (code page 437) into lines[1], lines[2],
// ... (lines holds kNoteLines + 1 entries, all empty) as UTF-8: a file that
// is not valid UTF-8 is a note of the earlier version and is read as code
// page 437. More than kNoteLines
// lines, or a line longer than kNoteLineLimit, is TooLarge and leaves lines
// empty.
NoteLoad ReadNoteFile(const std::string& name, std::vector<std::string>& lines);

// Saves lines 1 .. kNoteLines as the note file named name, replacing it
// whole (ReplaceFile): on failure the old file is kept, and error says why
// in code page 437.
bool WriteNoteFile(const std::string& name, const std::vector<std::string>& lines, std::string& error);

// Lines 1 .. kNoteLines (UTF-8), each followed by CR LF. A CR or LF inside a
// line (typed with Ctrl+P) is written after a DLE, and so is a DLE that ends
// the line or comes before a CR, LF or DLE, so that the file reads back
// as the same lines.
std::string NoteFileBytes(const std::vector<std::string>& lines);

// ---- names ------------------------------------------------------------------
// A note's name is code page 437 text, as typed and shown; on disk it is
// spelled as platform/file_names.h says (UTF-8 of its glyphs), and names on
// disk are read back the same way.

// The name of the regular file in the current directory whose name equals
// name without regard to letter case (an exact match first), as stored, in
// code page 437; "" when there is none or name is not a plain file name.
std::string StoredFileName(std::string_view name);

// The note that a name given in the file picker opens: the file of that name
// (StoredFileName), or, for a plain name without a point or wildcard that
// names no file, the file of that name with ".pad" (in any letter case).
// "" when there is none: the note is new.
std::string NoteToOpen(std::string_view name);

// The part of a name or pattern after its last path separator ("/" or "\\"):
// notes are only ever in the current directory.
std::string WithoutFolder(std::string_view name);

// The names (code page 437) of the regular files in the current directory
// that match the pattern (DOS-style wildcards, no letter case; a folder part
// of the pattern is dropped), sorted.
std::vector<std::string> NoteFileNames(std::string_view pattern);

// The name a note is saved under, from the name typed at the prompt: cut
// before its first ".", to at most 8 characters, only the part after a path
// separator, blanks at either end dropped; empty or "*" becomes "Memopad";
// then ".pad".
std::string SaveFileName(std::string_view typed);

// The name cut before its first "." and to at most 8 characters.
std::string NoteBaseName(std::string_view name);

// True when the name holds a wildcard ("*" or "?"): a pattern, never the
// name of a note to save.
bool HasWildcard(std::string_view name);

}  // namespace morvane
