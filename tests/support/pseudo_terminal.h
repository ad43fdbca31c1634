// A pseudo-terminal standing in for a modem on a serial line: the program
// opens LinePath() as its serial device, the test reads on the other side
// exactly the bytes that went down the line, and can read back the line
// settings, stop the line from taking bytes, or hang it up. Also a scoped
// environment setting, to point COM1-COM4 at such a line.
#pragma once

#include <string>

namespace morvane::testing {

struct LineSettings {
  int baud = 0;  // output speed in bits per second
  int data_bits = 0;
  bool parity = true;
  int stop_bits = 0;
  bool raw = false;    // no line editing, echo, signals or output processing
  bool local = false;  // modem status lines ignored
  bool hardware_flow = true;
  bool software_flow = true;
};

// Sets the environment variable name to value for the object's life, then
// puts back what was there.
class ScopedSetting {
 public:
  ScopedSetting(std::string name, const std::string& value);
  ~ScopedSetting();
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

class PseudoTerminal {
 public:
  PseudoTerminal();  // a failure to open one fails the current test
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return master_ >= 0; }
  // The device path the program opens (/dev/pts/N).
  const std::string& LinePath() const { return line_path_; }
  // Every byte that arrived since the last call (never waits).
  std::string ReadAll();
  // The settings the line holds now.
  LineSettings Settings() const;
  // Fills the line's buffer so that it takes no further byte.
  void StopTakingBytes();
  // Closes the modem side: the line fails from now on.
  void HangUp();

 private:
  int master_ = -1;
  int holder_ = -1;  // our own open of the line, so that it stays set up
  std::string line_path_;
};

}  // namespace morvane::testing
