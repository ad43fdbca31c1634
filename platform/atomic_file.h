// Replacing a small file's whole content safely: the new bytes go into a
// fresh file beside it, which is flushed to the disk and then renamed over
// the old one. A crash, a full disk or a refused write therefore leaves
// either the old file or the new one, never a damaged or empty file.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Writes bytes as the new content of path. On failure the old file (if any)
// is untouched, no temporary file is left behind, and error holds a
// plain-language reason naming the file; returns false.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace morvane
