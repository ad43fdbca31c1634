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

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/printer.h"
#include "platform/speaker.h"
#include "platform/terminal.h"

namespace morvane {

// A key read: empty (no key), one character, or "\0" followed by the scan code.
using KeyCode = std::string;

inline constexpr int kKeep = -1000;  // "argument omitted"

// Scan codes of the extended keys the program names.
namespace scan {
inline constexpr int F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65,
                     F8 = 66, F9 = 67, F10 = 68;
inline constexpr int Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79,
                     Down = 80, PgDn = 81, Ins = 82, Del = 83, ShiftTab = 15;
inline constexpr int CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118,
                     CtrlHome = 119, CtrlPgUp = 132;
inline constexpr int AltR = 19, AltC = 46;
}  // namespace scan

// Makes the KeyCode of an extended key.
inline KeyCode ExtendedKey(int scan_code) {
  return KeyCode{'\0', static_cast<char>(scan_code)};
}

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
  std::string command_line;  // the arguments as typed, joined by blanks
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
void MoveCursor(int row = kKeep, int column = kKeep, int visible = kKeep,
                int start_line = kKeep, int stop_line = kKeep);
void PrintText(std::string_view text);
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

KeyCode ReadKeyNoWait();
std::string WaitKeys(int n);
std::string ReadLine(std::string_view prompt = {});

// Direct keyboard reads (for the widgets that read the keyboard directly):
// they see extended codes, never function-key texts, and never service hot
// keys. ReadKeyDirect waits for a key.
KeyCode ReadKeyDirect();
KeyCode ReadKeyDirectNoWait();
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

// Waits ms milliseconds of the console's clock while still taking input into
// the key stream; returns early when stop_on_key and a key (or an armed hot
// key) arrives. Used by Pause, WaitTicks, tunes and polling loops.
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
