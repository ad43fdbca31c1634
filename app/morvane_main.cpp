// The program: the real devices, the console over them, start-up and the
// main loop. The terminal is put back before any message is written and
// on every way out.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/desk_help.h"
#include "app/main_loop.h"
#include "app/start_settings.h"
#include "app/start_up.h"
#include "console/console.h"
#include "platform/clock/system_clock.h"
#include "platform/printer/printer_sink.h"
#include "platform/sound/speaker_choice.h"
#include "platform/terminal/ncurses_terminal.h"

int main(int argc, char** argv) {
  using namespace morvane;
  // --help and --version answer before the terminal or any file is touched.
  if (const std::optional<int> answered = AnswerHelpOrVersion(argc, argv)) return *answered;
  // An argument or a setting not understood: one line each, and no start.
  if (const std::vector<std::string> lines =
          NotUnderstood(argc, argv, [](const char* name) -> const char* { return std::getenv(name); });
      !lines.empty()) {
    for (const std::string& line : lines) std::fprintf(stderr, "morvane: %s\n", line.c_str());
    std::fputs("morvane: morvane --help tells more.\n", stderr);
    return 2;
  }
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }

  std::string error;
  std::unique_ptr<NcursesTerminal> terminal = NcursesTerminal::Open(error);
  if (!terminal) {
    std::fprintf(stderr, "morvane: %s\n", error.c_str());
    return 2;
  }
  SystemClock clock;
  std::unique_ptr<Speaker> speaker = SpeakerFromEnvironment(*terminal);
  PrinterSink printer(PrinterSink::TargetFromEnvironment());
  ConsoleDevices devices;
  devices.terminal = terminal.get();
  devices.clock = &clock;
  devices.speaker = speaker.get();
  devices.printer = &printer;
  devices.command_line = command_line;
  InstallConsole(devices);

  int status = 0;
  std::string message;
  try {
    StartUp();
    RunMainLoop();
  } catch (const ProgramEnd& end) {
    status = end.status;
    message = end.message;
  } catch (const TerminalHungUp&) {
    // The terminal is gone, or the user ended the program at the notice of
    // a window too small; every stored card is already on disk.
    status = terminal->EndAskedStatus() >= 0 ? terminal->EndAskedStatus() : 129;
  } catch (const std::exception& e) {
    status = 70;
    message = std::string("stopped by an unexpected failure: ") + e.what();
  } catch (...) {
    status = 70;
    message = "stopped by an unexpected failure.";
  }
  PrinterEndJob();
  InstallConsole(ConsoleDevices{});
  speaker.reset();
  terminal.reset();
  if (!message.empty()) std::fprintf(stderr, "morvane: %s\n", message.c_str());
  return status;
}
