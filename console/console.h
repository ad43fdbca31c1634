// The console: the one 25 x 80 screen model, the current colours and cursor,
// the key stream with function-key texts and trapped hot keys, the bell and
// tunes, waits, date and time, the command line and printer 1.
//
// All drawing of the program goes into these cells; the terminal seam shows
// them lazily (when the program is about to wait) and by difference.
// Flags follow the house convention: -1 true, 0 false. Rows and columns are
// 1-based.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/key.h"
#include "platform/clock/clock.h"
#include "platform/files/file_system.h"
#include "platform/printer/printer.h"
#include "platform/sound/speaker.h"
#include "platform/terminal/terminal.h"

namespace morvane {

// The key string form of a key (see console/key.h): empty (no key), one
// character, or "\0" followed by the scan code.
using KeyCode = std::string;

inline constexpr int kKeep = -1000;  // "argument omitted"

// The key string form of an extended key.
inline KeyCode ExtendedKey(int scan_code) { return Key::Extended(scan_code).String(); }

// Thrown by a hot-key action that abandons whatever runs and starts a new
// main-loop pass. Whatever must be undone on the way is undone by destructors.
struct ReturnToMainLoop {};

// Thrown by the console's input once the terminal has hung up (the window
// closed, the line dropped): whatever runs is abandoned as by
// ReturnToMainLoop, and the program ends with exit status 129, as a shell
// reports a hang-up. Below the program's start nothing catches it.
struct TerminalHungUp {};

// ---- installation -------------------------------------------------------

struct ConsoleDevices {
  Terminal* terminal = nullptr;
  Clock* clock = nullptr;
  Speaker* speaker = nullptr;
  Printer* printer = nullptr;
  std::string command_line;     // the arguments as typed, joined by blanks
  FileSystem* files = nullptr;  // nullptr: the system's own (SystemFiles)
};

// Puts the console in its program-start state on these devices: cells as
// blanks in 7 on 0, colours 7 on 0, cursor visible underline at 1,1, no
// keys, no function-key texts, no hot keys, mouse reset to absent.
void InstallConsole(const ConsoleDevices& devices);
const ConsoleDevices& InstalledDevices();

// Brings the terminal up to date now (the console does this itself before
// every wait).
void RenderScreen();

// The model's cells, for the services of this layer and for tests.
ScreenCells& ScreenBuffer();
ScreenCell GetCell(int row, int column);
const CursorState& CursorNow();

// ---- screen operations --------------------------------------------------

void ClearScreen();
void SetColors(int foreground = kKeep, int background = kKeep);
int CurrentForeground();
int CurrentBackground();
int CurrentAttribute();  // the attribute the text operations write
void MoveCursor(int row = kKeep, int column = kKeep, int visible = kKeep, int start_line = kKeep,
                int stop_line = kKeep);
// Text in code page 437 bytes (the program's own texts, frames, shades).
void PrintText(std::string_view text);
// Text as people write it (UTF-8: cards, notes, names), one grapheme per
// cell or two for a wide one; controls show as blanks, malformed bytes as
// U+FFFD, never sent raw.
void PrintUtf8(std::string_view text);
// PrintUtf8 in exactly `columns` columns of the cursor's row: cut there (a
// wide character that would not fit whole leaves a blank), padded with
// blanks; the cursor moves on by those columns. For a field's text.
void PrintUtf8Columns(std::string_view text, int columns);
void PrintLine(std::string_view text = {});
void PrintInteger(int value);  // 16-bit value
// The number form of PrintInteger for any count: sign or blank, digits, blank.
std::string NumberForm(std::int64_t value);
void PrintPicture(std::string_view picture, double value, bool end_line);
void TabToColumn(int column);
int CellChar(int row, int column);
int ScreenCursorRow();
int ScreenCursorColumn();

// Formats value by a picture ("##########.##", "###########.## *").
std::string FormatPicture(std::string_view picture, double value);

// ---- keyboard -----------------------------------------------------------

// Removes and returns the next key, or no key; never waits. A service point.
Key ReadKeyNoWait();
std::string WaitKeys(int n);
std::string ReadLine(std::string_view prompt = {});

// Direct keyboard reads (for the widgets that read the keyboard directly):
// they see extended codes, never function-key texts, and never service hot
// keys. ReadKeyDirect waits for a key.
Key ReadKeyDirect();
Key ReadKeyDirectNoWait();
// True when the key most recently taken from the stream came with Alt.
bool LastKeyReadWithAlt();
// Forgets every key typed and not yet read, also those still on their way
// from the terminal, so that a notice shown next is answered only by a key
// pressed after it appeared. Presses of armed hot keys stay pending.
void DiscardTypeahead();

void SetFunctionKeyText(int key, std::string text);
void TrapHotKey(int key, std::function<void()> handler);
void EnableHotKey(int key);
void ServiceHotKeys();
bool HotKeyRunning(int key);

// ---- sound, time, command line ------------------------------------------

void Beep();
void PlayNotes(std::string_view music);
void Pause(int seconds);
std::string DateText();  // "MM-DD-YYYY"
std::string TimeText();  // "HH:MM:SS"
LocalDateTime NowLocal();
std::string CommandLine();

// ---- waiting ------------------------------------------------------------
// Every wait of the program is WaitForInput: it brings the terminal up to
// date and blocks until input arrives (a key, a mouse report, a hot key) or
// until the earliest wake-up asked for since the last wait, whichever comes
// first; without a wake-up it waits for input alone. A key already waiting
// in the stream, or a hot key waiting for its service point, ends it at
// once: it is the wait of loops that read every key. Whatever shows
// something that changes with time asks for the moment of its next change
// (the clock's next second, a blink, the end of a tone, the next try of a
// busy printer); the console itself asks for the moments its own state
// changes (the end of an Alt press, a held-back mouse report). The wake-ups
// are forgotten as the wait ends, so a polling loop asks again on every
// pass; a polling caller of a widget asks before its call.
void WakeAt(std::int64_t at_ms);  // a moment of ConsoleMs()
void WakeIn(int ms);
void WakeAtNextSecond();   // when TimeText() next changes
std::int64_t ConsoleMs();  // the console clock's milliseconds
// True when input arrived, false when a wake-up came first.
bool WaitForInput();

// Waits ms milliseconds of the console's clock while still taking input
// into the key stream; returns early when stop_on_key and a key (or an
// armed hot key) arrives. Used by Pause, WaitTicks, tunes and short pauses.
void IdleWait(int ms, bool stop_on_key);

// ---- printer 1 ----------------------------------------------------------

// The items of a printed line. Each line, ended by CR LF, is queued for
// printer 1; PrinterDeliver and PrinterFinishJob (device services) hand the
// queue over.
void PrinterPrintText(std::string_view text);
void PrinterPrintLine(std::string_view text = {});
void PrinterPrintPicture(std::string_view picture, double value, bool end_line);
void PrinterTabToColumn(int column);
// Ends the current printing run (one job) without waiting: an unfinished
// line is ended, the queue is offered once and what the printer does not
// take at once is dropped. For ways out that cannot wait.
void PrinterEndJob();
// Offers the queue once; true when printer 1 refused some output since the
// last call (which clears it).
bool PrinterTakeFailure();

}  // namespace morvane
