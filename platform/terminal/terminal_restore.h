// Putting the terminal back from anywhere: the prepared restore string and
// the saved line settings, written by the handlers of the fatal signals
// (then re-raised) and of SIGHUP, using only async-signal-safe calls; and
// the window size asked for at the start, given back at the end while the
// window still has it. One terminal at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvane::terminal_restore {

// Writes all of data to fd, retrying after signals; gives up quietly on a
// terminal that is gone or refuses.
void WriteAll(int fd, const char* data, std::size_t len);
inline void WriteAll(int fd, std::string_view data) { WriteAll(fd, data.data(), data.size()); }

// Keeps fd's line settings, to be put back by RestoreLineSettings and the
// signal handlers. False when fd has none.
bool SaveLineSettings(int fd);
void RestoreLineSettings(int fd);

// Installs the handlers of the fatal signals, SIGINT, SIGTERM and SIGHUP.
void InstallSignalHandlers();

// From now on a signal puts the terminal on fd back with this restore
// string (mouse and paste modes off, cursor, attributes, the normal screen;
// cut to a fixed size), and clears a hang-up seen before.
void Arm(int fd, std::string_view restore);
// The program puts the terminal back itself (or it is gone): the signal
// handlers have nothing more to do.
void Disarm();
// SIGHUP arrived since Arm.
bool HungUp();

// A window smaller than the screen was asked to grow to rows x cols; the
// request that gives its old size back.
void RememberGrowRequest(int rows, int cols, int old_rows, int old_cols);
// Sends that request when the window still has the size asked for (a
// window the user has resized since is left alone); then forgets it.
void AskOldSizeBack(int fd);

}  // namespace morvane::terminal_restore
