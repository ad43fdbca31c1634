// morvane-cards: moves the card file out to other address books and back
// in (CSV and vCard), and counts its cards. A program of its own, so the
// desk program's command line stays as it is; it uses the same contact table
// and may run while the desk program is open.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/card_exchange.h"
#include "app/contact_table.h"

#include "morvane_version.h"  // made by the build

namespace {

using morvane::CardFormat;

// MORVANE_VERSION has to be a string literal, because the compiler joins it to the text before it;
// a bare number would not compile here.
constexpr const char* kVersion = "morvane-cards " MORVANE_VERSION;

// These are the process's exit statuses, and the usage text below states the same numbers, so
// change both together.
constexpr int kOk = 0;
constexpr int kFailed = 1;    // the work could not be done (file, database)
constexpr int kBadUsage = 2;  // the command line is wrong

void Usage(std::ostream& out) {
  out << "Usage:\n"
         "  morvane-cards export --format csv|vcard [--out FILE] [--db PATH]\n"
         "  morvane-cards import --format csv|vcard [--dry-run] [--create] [--db PATH] FILE\n"
         "  morvane-cards count [--db PATH]\n"
         "  morvane-cards --help | --version\n"
         "\n"
         "export   writes every card, in name order, to standard output or FILE:\n"
         "         CSV (RFC 4180, UTF-8, a header row of the ten field names) or\n"
         "         vCard 3.0.\n"
         "import   adds the cards of FILE (\"-\" for standard input): CSV with a header\n"
         "         row naming the fields, or vCard 2.1, 3.0 or 4.0. Values are stored\n"
         "         as card entry stores them: code page 437, upper case, cut to the\n"
         "         field widths. A file with an error adds nothing; the error names\n"
         "         its line.\n"
         "  --dry-run  reports what would be added, cut, replaced or duplicated,\n"
         "             and writes nothing.\n"
         "  --create   makes a new, empty card file first when there is none.\n"
         "count    prints the number of cards.\n"
         "--db     the card file (default Listings.dat in the current directory;\n"
         "         the case of its name does not matter).\n"
         "\n"
         "Exit status: 0 done, 1 the work failed (message on standard error),\n"
         "2 the command line is wrong.\n";
}

// Returns the status as well as printing, so that a caller can report and leave in one return
// statement.
int UsageError(const std::string& what) {
  std::cerr << "morvane-cards: " << what << "\n(morvane-cards --help shows how to use it)\n";
  return kBadUsage;
}

int Failure(const std::string& what) {
  std::cerr << "morvane-cards: " << what << "\n";
  return kFailed;
}

// Filled by main, which checks the combination before it calls a command. Export and Import
// therefore rely on a format_text that parses, and Import on a file that is not empty. An empty
// out means standard output. has_format tells a missing --format from an empty "--format=", which
// is reported as an unknown format instead.
struct Options {
  std::string command;
  std::string format_text;
  std::string out;
  std::string db = "Listings.dat";
  std::string file;
  bool dry_run = false;
  bool create = false;
  bool has_format = false;
};

// While another program writes to the card file: one line on standard
// error after a second, and the wait goes on for as long as it takes.
// Ctrl+C ends the program there; nothing of its own is written before it
// has the lock, and a batch it began is all or nothing.
morvane::ContactTable::BusyWait WaitForOtherWriter() {
  // The lambda outlives this call and holds its captures by value, so the start time and the flag
  // sit behind shared pointers: the lambda can change them, and copies of it see the same state.
  auto started = std::make_shared<std::chrono::steady_clock::time_point>();
  auto told = std::make_shared<bool>(false);
  return [started, told](int attempt) {
    const auto now = std::chrono::steady_clock::now();
    // Attempt 0 begins a new wait and restarts the clock. told is not reset, so one hook prints
    // its line at most once, however many waits it serves.
    if (attempt == 0) *started = now;
    if (!*told && now - *started >= std::chrono::seconds(1)) {
      std::cerr << "morvane-cards: waiting for the card file: another program is writing to it (Ctrl+C stops)"
                << std::endl;
      *told = true;
    }
    // Ten short sleeps let a brief write pass almost unnoticed, then the pace drops to spare the
    // processor. The sleeps add up to 100 ms by attempt 10 and to 1000 ms by attempt 28, so the
    // message comes by then at the latest.
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 10 ? 10 : 50));
    // True asks for another attempt; this hook has no way of giving up, unlike the desk's, which
    // returns false after Escape.
    return true;
  };
}

// Opens an existing card file; never makes a new one.
bool OpenCards(const std::string& db, morvane::ContactTable& table, std::string& error, bool create = false) {
  // An empty name means that nothing was found. Export and Count leave create false, so for them a
  // missing card file is an error.
  std::string file = morvane::FindCardFile(db);
  if (file.empty() && create) {
    std::string message;
    if (!morvane::EnsureCardDatabase(db, message)) {
      error = message;
      return false;
    }
    // Looked up again because the name that is opened is the one the search returns, not db. If
    // there is still none, the message below reports it.
    file = morvane::FindCardFile(db);
  }
  if (file.empty()) {
    error = "there is no card file " + db + (db.find('/') == std::string::npos ? " in this directory" : "") +
            " (import --create makes a new one)";
    return false;
  }
  // Set before Open, so that the wait is already in place for the opening and the index making,
  // not just for the command's own work.
  table.SetBusyWait(WaitForOtherWriter());
  if (!table.Open(file) || !table.CreateIndexes()) {
    error = table.LastError();
    return false;
  }
  return true;
}

int Export(const Options& o) {
  CardFormat format;
  // The result can be ignored because main has already parsed the same text with success. On a
  // failure format would stay unset.
  morvane::ParseCardFormat(o.format_text, format);
  morvane::ContactTable table;
  std::string error;
  // The card file is opened before any output is touched, so a wrong --db leaves an existing
  // target file as it was.
  if (!OpenCards(o.db, table, error)) return Failure(error);
  std::int64_t count = 0;
  // Standard output carries the cards and nothing else, so no count is printed on this path.
  if (o.out.empty()) {
    if (!morvane::ExportCards(table, format, std::cout, count, error)) return Failure(error);
    return kOk;
  }
  // Into a file beside the target, renamed over it when complete, so that a
  // failed export never leaves a part of the cards looking like all of them.
  const std::string tmp = o.out + ".part";
  {
    // Binary mode keeps the line ends as the format wrote them, and trunc clears what an
    // interrupted export may have left in the .part file. The inner block ends the stream's life
    // before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return Failure("cannot write " + o.out);
    if (!morvane::ExportCards(table, format, out, count, error)) {
      out.close();
      std::error_code ec;
      // The error_code form does not throw, so a failed clean-up cannot hide the export's own
      // error.
      std::filesystem::remove(tmp, ec);
      return Failure(error + " (" + o.out + " was not written)");
    }
    // Closing can still fail on the last write, and that shows only in the stream's state
    // afterwards. Hence the test comes after close and before the rename.
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return Failure("cannot write " + o.out + " (the disk may be full)");
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, o.out, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return Failure("cannot write " + o.out);
  }
  std::cerr << count << " card" << (count == 1 ? "" : "s") << " written to " << o.out << "\n";
  return kOk;
}

int Import(const Options& o) {
  CardFormat format;
  morvane::ParseCardFormat(o.format_text, format);
  std::ifstream file_in;
  // Points at standard input or at file_in, which is declared out here so that it lives as long as
  // the pointer is used.
  std::istream* in = &std::cin;
  if (o.file != "-") {
    std::error_code ec;
    // Turns away directories, which some systems let a stream open, and also pipes and devices;
    // piped input comes in through "-".
    if (!std::filesystem::is_regular_file(o.file, ec)) return Failure("there is no file " + o.file);
    file_in.open(o.file, std::ios::binary);
    if (!file_in) return Failure("cannot read " + o.file);
    in = &file_in;
  }
  morvane::ContactTable table;
  std::string error;
  // A dry run does not create a card file even with --create. The input was opened first, so a
  // mistyped FILE leaves no new, empty card file behind.
  if (!OpenCards(o.db, table, error, o.create && !o.dry_run)) return Failure(error);
  morvane::ImportSummary s;
  if (!morvane::ImportCards(table, format, *in, o.dry_run, std::cout, s, error))
    return Failure(o.file + ": " + error + "; nothing was imported");
  for (const auto& [what, cards] : s.not_kept)
    std::cout << what << " on " << cards << " card" << (cards == 1 ? "" : "s")
              << " has no place on a card and was left out\n";
  std::cout << (o.dry_run ? "would add " : "added ") << s.added << " card" << (s.added == 1 ? "" : "s") << " of "
            << s.read << " read";
  // One count above zero brings out all four, so a run with just 2 cut values also prints three
  // zeros.
  if (s.cut || s.unmappable || s.duplicates || s.skipped) {
    std::cout << " (" << s.cut << " with a value cut, " << s.unmappable
              << " with characters not in code page 437, " << s.duplicates << " looking like duplicates, "
              << s.skipped << " passed over)";
  }
  std::cout << (o.dry_run ? "; nothing was written (dry run)\n" : "\n");
  return kOk;
}

int Count(const Options& o) {
  morvane::ContactTable table;
  std::string error;
  if (!OpenCards(o.db, table, error)) return Failure(error);
  const std::int64_t n = table.RecordCount();
  // A negative count signals failure; 0 is a valid answer for an empty card file.
  if (n < 0) return Failure(table.LastError());
  std::cout << n << "\n";
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the first input or output. From here on the C++ streams buffer apart from C
  // stdio, so printf calls mixed in could come out in a different order.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as it stands and moves i past it, so the loop does not read it again
    // as an option. False means that the line ended too early.
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      Usage(std::cout);
      return kOk;
    }
    if (a == "--version") {
      std::cout << kVersion << "\n";
      return kOk;
    }
    if (a == "--format") {
      if (!value(o.format_text)) return UsageError("--format needs csv or vcard");
      o.has_format = true;
    } else if (a.rfind("--format=", 0) == 0) {
      // rfind with position 0 is a prefix test, and 9 is the length of "--format=", so
      // "--format=csv" leaves "csv". The 6 and 5 below are lengths of the same kind.
      o.format_text = a.substr(9);
      o.has_format = true;
    } else if (a == "--out") {
      if (!value(o.out)) return UsageError("--out needs a file name");
    } else if (a.rfind("--out=", 0) == 0) {
      o.out = a.substr(6);
    } else if (a == "--db") {
      if (!value(o.db)) return UsageError("--db needs a file name");
    } else if (a.rfind("--db=", 0) == 0) {
      o.db = a.substr(5);
    } else if (a == "--dry-run") {
      o.dry_run = true;
    } else if (a == "--create") {
      o.create = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      // A lone "-" does not get here; it falls through to the plain arguments. A file whose name
      // starts with a dash can be given as "./-name".
      return UsageError("unknown option " + a);
    } else if (o.command.empty()) {
      o.command = a;
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      return UsageError("too many arguments");
    }
  }
  // These checks wait until the whole line is read, so options may stand before or after the
  // command.
  if (o.command.empty()) return UsageError("no command given (export, import or count)");
  if (o.command != "export" && o.command != "import" && o.command != "count")
    return UsageError("unknown command " + o.command);
  if (o.command != "count") {
    CardFormat f;
    if (!o.has_format) return UsageError(o.command + " needs --format csv or --format vcard");
    // f is thrown away; the parse serves only as a test, before any file is opened.
    if (!morvane::ParseCardFormat(o.format_text, f))
      return UsageError("unknown format \"" + o.format_text + "\" (csv or vcard)");
  }
  if (o.command == "import" && o.file.empty()) return UsageError("import needs the file to read");
  if (o.command != "import" && !o.file.empty()) return UsageError("unexpected argument " + o.file);
  if (o.dry_run && o.command != "import") return UsageError("--dry-run goes with import");
  if (o.create && o.command != "import") return UsageError("--create goes with import");
  if (!o.out.empty() && o.command != "export") return UsageError("--out goes with export");
  if (o.command == "export") return Export(o);
  if (o.command == "import") return Import(o);
  return Count(o);
}
