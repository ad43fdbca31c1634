// Small device services below the console: mouse state, the waiting key and
// Alt state, printer ready test, directory queries in the current directory
// (DOS-style wildcards, no letter case, never directories, never a prompt),
// clock ticks (18.2 a second), tunes, and the few machine queries the
// program makes. Flags: -1 true, 0 false.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace morvane {

void MouseState(int& x, int& y, int& buttons);
void MouseButtonPress(int button, int& status, int& count, int& x, int& y);
void MouseLimits(int top, int left, int bottom, int right);
void MouseTextCursor(int fg, int bg);

int PeekKey();  // 0 none, the character, or minus the scan code
int AltKeyDown();

int PrinterReady(int printer);

int FileExists(std::string_view name);
int FileCount(std::string_view pattern);
// names[0] holds the pattern; fills names[1..] (each at least 12 long,
// blank-padded) with the matching names as stored; stops at the span's end.
// Returns the number of names filled.
int ReadFileNames(std::span<std::string> names);
// True when name matches the DOS-style pattern ("*.pad", "NOTE?.PAD"),
// letters compared without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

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
