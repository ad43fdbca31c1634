// New files made whole before anyone sees them: an empty file under a name
// of its own beside where it will go, put at its real name only when it is
// finished and only if nothing has that name meanwhile; and a private
// folder for work that must leave nothing behind.
#pragma once

#include <string>

namespace morvane {

// Makes an empty file beside path (path + ".new-" and a unique ending) with
// the permissions a new file gets (0666 less the umask); made is its name.
// False with error holding the system's reason.
bool MakeFileBeside(const std::string& path, std::string& made, std::string& error);

// Gives the file from the name to, unless something has that name already
// (then exists is true and from is left as it is), and makes the new name
// durable. False with error holding the system's reason.
bool PlaceWithoutReplacing(const std::string& from, const std::string& to, bool& exists, std::string& error);

// Makes a fresh folder of this user's own under the system's temporary
// folder; made is its path. False with error holding the system's reason.
bool MakePrivateFolder(const std::string& prefix, std::string& made, std::string& error);

}  // namespace morvane
