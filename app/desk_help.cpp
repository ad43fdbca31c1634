// The usage and version texts of the desk program and the test of the
// command line that asks for them.
#include "app/desk_help.h"

#include <cstdio>
#include <string_view>

#include "morvane_version.h"

namespace morvane {
namespace {

// The pieces form one literal, so each line needs its own \n. Some defaults are repeated here in
// words, such as Listings.dat, which is also the initial DatabasePath in Desk; a change there has
// to be made here too.
constexpr std::string_view kUsage =
    "Usage: morvane [/B]\n"
    "       morvane -h | --help | --version\n"
    "\n"
    "Morvane is a text-mode telephone and address desk: a card file of contacts\n"
    "to write, look up, browse and edit, dialing through a modem on a serial\n"
    "port, a softphone or a command (MORVANE_PHONE), mailing labels, and the\n"
    "desk tools calculator (F5), calendar (F6) and note pad (F8). F1 shows the\n"
    "help screen, F3 chooses the modem port. It needs a terminal of at least 80\n"
    "columns and 25 rows and a UTF-8 locale.\n"
    "\n"
    "  /B         the monochrome colour set (\"/b\" too, anywhere on the line)\n"
    "  -h, --help show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Files, in the current directory (names matched in any letter case):\n"
    "  Listings.dat  the card file (SQLite, cards in UTF-8), made on the first\n"
    "                start; one of the earlier version is converted once\n"
    "  cfgport.dat   the modem port, COM1 to COM4\n"
    "  *.pad         the note pad's notes\n"
    "  printer.txt   printed output when no printer command is found\n"
    "\n"
    "Environment:\n"
    "  MORVANE_PRINTER    where printing goes: a file or device, or |command\n"
    "                     (default |lp when lp is installed, else printer.txt);\n"
    "                     text lines go as UTF-8\n"
    "  MORVANE_PRINTER_CHARSET  cp437: text lines as code page 437 bytes\n"
    "  MORVANE_COM1..4    the serial devices of COM1 to COM4 (default /dev/ttyS0..3)\n"
    "  MORVANE_PHONE      the telephone: modem (the default); baresip or\n"
    "                     baresip:HOST:PORT, a softphone's control port (ctrl_tcp,\n"
    "                     default 127.0.0.1:4444); or a command run without a shell,\n"
    "                     {number} replaced: 'xdg-open tel:{number}'\n"
    "  MORVANE_SOUND      off: tones silent; bell: tones as the terminal's bell;\n"
    "                     otherwise tones through the desktop's sound server\n"
    "  MORVANE_LABELS     continuous (the default), or letter-30 or a4-21:\n"
    "                     label sheets as PostScript\n"
    "  MORVANE_MOUSE      off: no mouse (for a terminal that misbehaves with it);\n"
    "                     on: the mouse also inside GNU screen, where it is off\n"
    "                     by default because screen then holds back Escape\n"
    "  NO_COLOR           set: no colours, the monochrome colour set\n"
    "  TERM, LANG         the terminal type; the locale must use UTF-8\n"
    "\n"
    "Settings are taken in any case; a value not understood, like an unknown\n"
    "argument, is named and the program does not start.\n"
    "\n"
    "Exit status: 0 ended through the end question (or q at the notice of a\n"
    "window too small), 1 the card file cannot be used, 2 an unknown argument\n"
    "or setting, or no usable terminal or locale, 70 an unexpected failure,\n"
    "128 + N ended by signal N (130: Ctrl+C at the notice).\n"
    "\n"
    "morvane-cards moves the cards in and out. See morvane(1), morvane-cards(1).\n";

// The line end is part of the text because Write adds none.
constexpr std::string_view kVersion = "morvane " MORVANE_VERSION "\n";

// Returns an exit status: 0 when the whole text went out, 1 when it did not.
int Write(std::string_view text) {
  // fwrite may only fill the buffer, so a full disk can stay hidden until fflush. The flush stands
  // first in the condition below so that it runs even after a short write.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) != 0 || !written) {
    std::fputs("morvane: cannot write to standard output\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace

// No value means that neither text was asked for and the program should go on to start; a value is
// the status to end with. The two must be kept apart, since 0 is a real answer here. Other
// arguments are passed over without judgement: "/B" alone gives no value, and "/B --version"
// prints the version.
std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv) {
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    // As a string_view the argument is compared by its characters; comparing the bare pointers
    // with == would compare addresses.
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return Write(kUsage);
    // Only noted, not answered yet, so that a help request later on the line still wins:
    // "--version --help" prints the usage text.
    if (arg == "--version") version = true;
  }
  // Reached only when the loop found no help request, because that returns at once.
  if (version) return Write(kVersion);
  return std::nullopt;
}

}  // namespace morvane
