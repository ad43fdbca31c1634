// Small device services below the console: mouse state, the waiting key and
// Alt state, printer ready test, directory queries in the current directory
// (DOS-style wildcards, no letter case, never directories, never a prompt;
// names in code page 437, spelled on disk as file_names.h says), clock
// ticks (18.2 a second), tunes, and the few machine queries the program
// makes. Flags: -1 true, 0 false.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"

namespace morvane {

void MouseState(int& x, int& y, int& buttons);
void MouseButtonPress(int button, int& status, int& count, int& x, int& y);
void MouseLimits(int top, int left, int bottom, int right);
void MouseTextCursor(int fg, int bg);

int PeekKey();  // 0 none, the character, or minus the scan code
int AltKeyDown();

int PrinterReady(int printer);

// Printer 1's jobs. The console queues the printed lines (console.h) and
// PrinterSendBytes queues bytes as they stand (a PostScript document); the
// calls below hand the queue over, never claiming that the printer took
// what it did not.
enum class PrinterOutcome { kDone, kStopped, kFailed };
// The caller's notice that the program waits for the printer, with
// "<Esc> to stop": shown with true, taken away with false.
using PrinterNotice = std::function<void(bool show)>;

void PrinterSendBytes(std::string_view bytes);
// Hands everything queued to printer 1. While the printer takes nothing
// it waits, a service point every few milliseconds; once a wait has lasted
// half a second, notice(true) shows it, and notice(false) ends it. Escape
// typed while the notice shows stops the wait (kStopped; what was not
// taken stays queued; keys typed before the Escape go with it); other keys
// wait their turn in the key stream. kFailed: the printer refused
// output or said that the job failed; the queue is dropped.
PrinterOutcome PrinterDeliver(const PrinterNotice& notice);
// Delivers, ends the job and then waits, in the same way, until the printer
// has finished it (a printer command has ended): kDone only for a job the
// printer finished well. After kStopped the job is ended without waiting.
PrinterOutcome PrinterFinishJob(const PrinterNotice& notice);
// Drops the queued output the printer has not taken.
void PrinterDiscardQueued();
// True while a job of printer 1 is open: output went to it since its end.
bool PrinterJobOpen();
// Printer 1's reason for its last failure, made safe for the screen: UTF-8
// letters as code page 437, control bytes and what cannot be shown as
// "\xNN", at most max_length characters.
std::string PrinterFailureText(std::size_t max_length = 70);
// Outside text made safe for the screen in the same way.
std::string ScreenSafeText(std::string_view outside, std::size_t max_length);

int FileExists(std::string_view name);
int FileCount(std::string_view pattern);
// names[0] holds the pattern; fills names[1..] (each at least 12 long,
// blank-padded) with the matching names as stored; stops at the span's end.
// Returns the number of names filled.
int ReadFileNames(std::span<std::string> names);
// The file seam the console was installed with (the system's own when
// none was given): every file the desk reads or writes goes through it.
FileSystem& Files();

void GetVideoInfo(int& mode, int& page, int& page_size, int& rows, int& columns);
void WaitTicks(int n);
void PlayTune(int tune);

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0;
};
// Software interrupts: a handler registered for the number answers; any
// other number leaves out all zero.
void CallInterrupt(int number, const Registers& in, Registers& out);
void SetInterruptHandler(int number, std::function<void(const Registers&, Registers&)> handler);

}  // namespace morvane
