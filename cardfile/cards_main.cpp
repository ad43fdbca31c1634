// morvane-cards: moves the card file out to other address books and back
// in (CSV and vCard), and counts its cards. A program of its own, so the
// desk program's command line stays as it is; it uses the same contact table
// and may run while the desk program is open.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cardfile/card_exchange.h"
#include "cardfile/card_sync.h"
#include "cardfile/card_sync_merge.h"
#include "cardfile/contact_table.h"
#include "cardfile/exchange_text.h"
#include "morvane_version.h"  // made by the build
#include "platform/files/file_services.h"
#include "platform/files/removed_on_signal.h"
#include "platform/process/run_program.h"

namespace {

using morvane::CardFormat;

// Every file of this program's own goes through the file seam.
morvane::FileSystem& Files() { return morvane::SystemFiles(); }

constexpr const char* kVersion = "morvane-cards " MORVANE_VERSION;

constexpr int kOk = 0;
constexpr int kFailed = 1;    // the work could not be done (file, database)
constexpr int kBadUsage = 2;  // the command line is wrong

void Usage(std::ostream& out) {
  out << "Usage:\n"
         "  morvane-cards export --format csv|vcard [--out FILE] [--db PATH]\n"
         "  morvane-cards import --format csv|vcard [--dry-run] [--create] [--db PATH] FILE\n"
         "  morvane-cards count [--db PATH]\n"
         "  morvane-cards sync DIR [--db PATH] [--create] [--dry-run] [--allow-empty]\n"
         "  morvane-cards sync DIR --vdirsyncer PAIR [the same options]\n"
         "  morvane-cards merge [--db PATH] FILE_A FILE_B\n"
         "  morvane-cards --help | --version\n"
         "\n"
         "export   writes every card, in name order, to standard output or FILE:\n"
         "         CSV (RFC 4180, UTF-8, a header row of the ten field names) or\n"
         "         vCard 3.0.\n"
         "import   adds the cards of FILE (\"-\" for standard input): CSV with a header\n"
         "         row naming the fields, or vCard 2.1, 3.0 or 4.0. Values are stored\n"
         "         as card entry stores them: UTF-8, upper case, cut to the field\n"
         "         widths. A file with an error adds nothing; the error names\n"
         "         its line. A card whose UID (vCard UID, CSV column UID) a card\n"
         "         already has updates that card instead of adding one.\n"
         "  --dry-run  reports what would be added, updated, cut, replaced or\n"
         "             duplicated, and writes nothing (with sync: what would be\n"
         "             done).\n"
         "  --create   makes a new card file when there is none; it appears once\n"
         "             every card is stored, and not at all when the import fails.\n"
         "count    prints the number of cards.\n"
         "sync     keeps the cards in step with DIR, a folder of one vCard per file\n"
         "         (as vdirsyncer and khard keep a CardDAV address book): cards made\n"
         "         or changed here are written to their files, files added or changed\n"
         "         there come in, a file removed there removes its card. A field\n"
         "         changed on both sides keeps the card file's value (reported).\n"
         "  --allow-empty  goes ahead when DIR is empty or missing although cards\n"
         "                 were synced with it before (their cards are removed).\n"
         "  --vdirsyncer PAIR  runs \"vdirsyncer sync PAIR\" first (the server's changes\n"
         "                 come into DIR), then the sync, then vdirsyncer again when\n"
         "                 the sync wrote or removed files (never with --dry-run).\n"
         "                 vdirsyncer reads its own configuration (VDIRSYNCER_CONFIG).\n"
         "merge    merges two versions of one contact that both changed (vdirsyncer's\n"
         "         conflict_resolution = [\"command\", \"morvane-cards\", \"merge\", \"--db\",\n"
         "         \"/path/Listings.dat\"]): each field changed on one side only takes\n"
         "         that side's value, against the contact as the last sync saw it; a\n"
         "         field changed on both sides keeps FILE_A's (reported). Both files\n"
         "         are then replaced by the merged contact. The card file is only read.\n"
         "--db     the card file (default Listings.dat in the current directory;\n"
         "         the case of its name does not matter).\n"
         "\n"
         "Exit status: 0 done, 1 the work failed (message on standard error),\n"
         "2 the command line is wrong.\n";
}

// Every message may hold a file name or text from a file: its control
// characters are shown escaped, never sent to the terminal.
int UsageError(const std::string& what) {
  std::cerr << "morvane-cards: " << morvane::exchange::Escaped(what)
            << "\n(morvane-cards --help shows how to use it)\n";
  return kBadUsage;
}

int Failure(const std::string& what) {
  std::cerr << "morvane-cards: " << morvane::exchange::Escaped(what) << "\n";
  return kFailed;
}

struct Options {
  std::string command;
  std::string format_text;
  std::string out;
  std::string db = "Listings.dat";
  std::string file;
  std::string file2;
  bool dry_run = false;
  bool create = false;
  bool has_format = false;
  bool allow_empty = false;
  std::string pair;  // --vdirsyncer
  bool has_pair = false;
};

// While another program writes to the card file: one line on standard
// error after a second, and the wait goes on for as long as it takes.
// Ctrl+C ends the program there; nothing of its own is written before it
// has the lock, and a batch it began is all or nothing.
morvane::ContactTable::BusyWait WaitForOtherWriter() {
  auto started = std::make_shared<std::chrono::steady_clock::time_point>();
  auto told = std::make_shared<bool>(false);
  return [started, told](int attempt) {
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) *started = now;
    if (!*told && now - *started >= std::chrono::seconds(1)) {
      std::cerr << "morvane-cards: waiting for the card file: another program is writing to it (Ctrl+C stops)"
                << std::endl;
      *told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 10 ? 10 : 50));
    return true;
  };
}

bool IsDirectory(const std::string& path) { return morvane::IsFolder(Files(), path); }

std::string NoCardFile(const std::string& db) {
  return "there is no card file " + db + (db.find('/') == std::string::npos ? " in this directory" : "") +
         " (import --create makes a new one)";
}

// Opens an existing card file; never makes a new one.
bool OpenCards(const std::string& db, morvane::ContactTable& table, std::string& error) {
  if (IsDirectory(db)) {
    error = db + " is a directory";
    return false;
  }
  const std::string file = morvane::FindCardFile(db);
  if (file.empty()) {
    error = NoCardFile(db);
    return false;
  }
  table.SetBusyWait(WaitForOtherWriter());
  if (!table.Open(file) || !table.CreateIndexes()) {
    error = table.LastError();
    return false;
  }
  return true;
}

// Removes a card file this run made, with SQLite's files beside it.
void RemoveCardFile(const std::string& path) {
  std::string ignored;
  for (const char* end : {"", "-wal", "-shm", "-journal"}) Files().Remove(path + end, ignored);
}

int Export(const Options& o) {
  CardFormat format;
  morvane::ParseCardFormat(o.format_text, format);
  if (!o.out.empty() && IsDirectory(o.out)) return Failure(o.out + " is a directory");
  morvane::ContactTable table;
  std::string error;
  if (!OpenCards(o.db, table, error)) return Failure(error);
  std::int64_t count = 0;
  if (o.out.empty()) {
    if (!morvane::ExportCards(table, format, std::cout, count, error)) return Failure(error);
    return kOk;
  }
  const morvane::ContentWriter write_cards = [&](std::ostream& out, std::string& failure) {
    if (morvane::ExportCards(table, format, out, count, failure)) return true;
    failure += " (" + o.out + " was not written)";
    return false;
  };
  morvane::FileFacts facts;
  std::string ignored;
  Files().Facts(o.out, facts, ignored);
  // A device or a pipe (a printer, /dev/stdout, a FIFO) is written as it is.
  // A file is replaced whole (a symbolic link is followed and stays), so
  // that a failed export never leaves a part of the cards looking like all
  // of them, and the old file keeps its permissions.
  const bool written = facts.exists && !facts.regular
                           ? morvane::WriteFileInPlace(Files(), o.out, write_cards, error)
                           : morvane::ReplaceFileWith(Files(), o.out, write_cards, error);
  if (!written) return Failure(error);
  std::cerr << count << " card" << (count == 1 ? "" : "s") << " written to "
            << morvane::exchange::Escaped(o.out) << "\n";
  return kOk;
}

// The summary of an import on standard output; into names the card file
// made new by it, if any.
void Summary(const Options& o, const morvane::ImportSummary& s, const std::string& into) {
  const auto plural = [](std::int64_t n) { return n == 1 ? "" : "s"; };
  for (const auto& [what, cards] : s.not_kept)
    std::cout << what << " on " << cards << " card" << plural(cards)
              << " has no place on a card and was left out\n";
  std::cout << (o.dry_run ? "would add " : "added ") << s.added << " card" << plural(s.added);
  if (s.updated || s.unchanged)
    std::cout << ", " << (o.dry_run ? "would update " : "updated ") << s.updated << " (" << s.unchanged
              << " already the same)";
  std::cout << " of " << s.read << " read";
  if (!into.empty()) std::cout << " to a new card file " << morvane::exchange::Escaped(into);
  if (s.cut || s.controls || s.duplicates || s.skipped) {
    std::cout << " (" << s.cut << " with a value cut, " << s.controls
              << " with control characters made blanks, " << s.duplicates << " looking like duplicates, "
              << s.skipped << " passed over)";
  }
  std::cout << (o.dry_run ? "; nothing was written (dry run)\n" : "\n");
}

// An import with --create where there is no card file yet. The cards go
// into a file of their own beside the card file's name, which becomes the
// card file only when all of them are stored, and only if no other program
// has made one meanwhile; a failed import leaves no file behind. A dry run
// imports into a card file in a private folder, removed afterwards.
int ImportIntoNewFile(const Options& o, CardFormat format, std::istream& in) {
  if (IsDirectory(o.db)) return Failure(o.db + " is a directory");
  std::string folder, file, error;
  if (o.dry_run) {
    if (!Files().MakePrivateFolder("morvane-cards", folder, error))
      return Failure("cannot make a folder for the dry run in the temporary folder: " + error);
    file = folder + "/Listings.dat";
  } else if (const auto made = Files().CreateUnique(o.db + ".new-", Files().NewFileMode(), file, error);
             !made || !made->Close(error)) {
    if (made) RemoveCardFile(file);
    return Failure("cannot make the card file " + o.db + ": " + error);
  }
  const morvane::RemovedOnSignal removed_on_signal(file, folder);
  const auto clean_up = [&] {
    RemoveCardFile(file);
    std::string ignored;
    if (!folder.empty()) Files().RemoveFolder(folder, ignored);
  };
  morvane::ImportSummary s;
  {
    morvane::ContactTable table;
    if (!table.Open(file)) {
      error = table.LastError();
      table.Close();
      clean_up();
      return Failure(error);
    }
    if (!morvane::ImportCards(table, format, in, o.dry_run, std::cout, s, error)) {
      table.Close();
      clean_up();
      return Failure(o.file + ": " + error + "; nothing was imported");
    }
  }  // closed: the log is copied into the file and removed
  if (!o.dry_run) {
    bool exists = false;
    if (morvane::PathExists(Files(), file + "-wal") ||
        !Files().RenameWithoutReplacing(file, o.db, exists, error)) {
      clean_up();
      if (exists)
        return Failure("another program made the card file " + o.db +
                       " meanwhile; nothing was imported (run the import again to add to it)");
      return Failure("cannot make the card file " + o.db + (error.empty() ? "" : ": " + error));
    }
    Files().SyncFolder(morvane::FolderOf(o.db), error);  // the new name made durable
  }
  clean_up();
  Summary(o, s, o.db);
  return kOk;
}

int Import(const Options& o) {
  CardFormat format;
  morvane::ParseCardFormat(o.format_text, format);
  std::unique_ptr<morvane::FileInStream> file_in;
  std::istream* in = &std::cin;
  if (o.file != "-") {
    if (IsDirectory(o.file)) return Failure(o.file + " is a directory");
    file_in = std::make_unique<morvane::FileInStream>(Files(), o.file);
    if (!*file_in) return Failure("cannot read " + o.file + ": " + file_in->Error());
    in = file_in.get();
  }
  if (o.create && !IsDirectory(o.db) && morvane::FindCardFile(o.db).empty())
    return ImportIntoNewFile(o, format, *in);
  morvane::ContactTable table;
  std::string error;
  if (!OpenCards(o.db, table, error)) return Failure(error);
  morvane::ImportSummary s;
  if (!morvane::ImportCards(table, format, *in, o.dry_run, std::cout, s, error))
    return Failure(o.file + ": " + error + "; nothing was imported");
  Summary(o, s, "");
  return kOk;
}

// The sync of the card file with DIR; s says what it did.
int SyncFolder(const Options& o, morvane::SyncSummary& s) {
  morvane::ContactTable table;
  std::string error;
  // --create: a new card file to take in every contact of DIR.
  if (o.create && !o.dry_run && !IsDirectory(o.db) && morvane::FindCardFile(o.db).empty() &&
      !morvane::EnsureCardDatabase(o.db, error))
    return Failure(error);
  if (!OpenCards(o.db, table, error)) return Failure(error);
  morvane::SyncOptions options;
  options.dry_run = o.dry_run;
  options.allow_empty = o.allow_empty;
  if (!morvane::SyncCards(table, o.file, options, std::cout, s, error))
    return Failure(error +
                   (error.find("nothing was changed") == std::string::npos ? "; the sync was not done" : ""));
  std::cout << (o.dry_run ? "would have: " : "") << "cards: " << s.cards_added << " added, "
            << s.cards_updated << " updated, " << s.cards_removed << " removed; files: " << s.files_written
            << " written, " << s.files_removed << " removed, " << s.files_skipped << " skipped";
  if (s.conflicts) std::cout << "; " << s.conflicts << " conflict" << (s.conflicts == 1 ? "" : "s");
  if (s.likely_duplicates)
    std::cout << "; " << s.likely_duplicates << " likely duplicate" << (s.likely_duplicates == 1 ? "" : "s");
  std::cout << (o.dry_run ? "; nothing was written (dry run)\n" : "\n");
  return kOk;
}

// "vdirsyncer sync PAIR", its standard error shown as it comes (vdirsyncer
// tells there what it copies); failure says how it failed, naming the step.
// started: it ran (and may have changed the folder).
bool RunVdirsyncer(const std::string& pair, const std::string& step, std::string& failure, bool& started) {
  std::cout.flush();
  std::cerr.flush();
  const morvane::ProgramEnd end = morvane::RunProgram(
      {"vdirsyncer", "sync", pair},
      [](const std::string& line) { std::cerr << morvane::exchange::Escaped(line) << std::endl; });
  started = end.started;
  if (end.Succeeded()) return true;
  failure = "vdirsyncer sync " + pair + " (" + step + ") ";
  if (!end.started) {
    failure += "failed: vdirsyncer " + end.not_started;
  } else {
    failure += end.signal ? "was ended by signal " + std::to_string(end.signal)
                          : "failed with status " + std::to_string(end.status);
    if (!end.last_error_line.empty()) failure += ": " + morvane::exchange::ShownInReport(end.last_error_line);
  }
  return false;
}

// sync, with --vdirsyncer between vdirsyncer's two runs: the second only
// when the sync wrote or removed files (there is nothing to upload
// otherwise), never in a dry run.
int Sync(const Options& o) {
  morvane::SyncSummary s;
  if (!o.has_pair) return SyncFolder(o, s);
  std::string failure;
  bool started = false;
  if (!RunVdirsyncer(o.pair, "before the sync", failure, started))
    return Failure(failure + "; the card file was not synced" +
                   (started ? " (" + o.file + " may be half updated)" : ""));
  if (const int status = SyncFolder(o, s); status != kOk) return status;
  if (o.dry_run || s.files_written + s.files_removed == 0) return kOk;
  if (!RunVdirsyncer(o.pair, "after the sync", failure, started))
    return Failure(failure + "; the desk's changes are in " + o.file +
                   " and go up with the next vdirsyncer sync");
  return kOk;
}

// Reads a whole contact file given on the command line.
bool ReadWhole(const std::string& path, std::string& bytes, std::string& error) {
  morvane::FileFacts facts;
  if (!Files().ReadRegular(path, 16u << 20, bytes, facts, error)) {
    error = "cannot read " + path + ": " + error;
    return false;
  }
  return true;
}

int Merge(const Options& o) {
  morvane::ContactTable table;
  std::string error, a, b, merged;
  if (!OpenCards(o.db, table, error)) return Failure(error);
  if (!ReadWhole(o.file, a, error) || !ReadWhole(o.file2, b, error)) return Failure(error);
  if (!morvane::MergeContactVersions(table, a, b, merged, std::cerr, error))
    return Failure(error + "; the files were left as they are");
  table.Close();
  for (const std::string* path : {&o.file, &o.file2}) {
    const morvane::ContentWriter write = [&merged](std::ostream& out, std::string&) {
      out << merged;
      return static_cast<bool>(out);
    };
    if (!morvane::ReplaceFileWith(Files(), *path, write, error)) return Failure(error);
  }
  return kOk;
}

int Count(const Options& o) {
  morvane::ContactTable table;
  std::string error;
  if (!OpenCards(o.db, table, error)) return Failure(error);
  const std::int64_t n = table.RecordCount();
  if (n < 0) return Failure(table.LastError());
  std::cout << n << "\n";
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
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
    } else if (a == "--vdirsyncer") {
      if (!value(o.pair)) return UsageError("--vdirsyncer needs a vdirsyncer pair (as in its configuration)");
      o.has_pair = true;
    } else if (a.rfind("--vdirsyncer=", 0) == 0) {
      o.pair = a.substr(13);
      o.has_pair = true;
    } else if (a == "--allow-empty") {
      o.allow_empty = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return UsageError("unknown option " + a +
                        " (the options are --format, --out, --db, --dry-run, --create, --allow-empty, "
                        "--vdirsyncer, --help and --version)");
    } else if (o.command.empty()) {
      o.command = a;
    } else if (o.file.empty()) {
      o.file = a;
    } else if (o.command == "merge" && o.file2.empty()) {
      o.file2 = a;
    } else {
      return UsageError("too many arguments");
    }
  }
  if (o.command.empty()) return UsageError("no command given (export, import, sync, merge or count)");
  if (o.command == "merge") {
    if (o.file2.empty()) return UsageError("merge needs the two versions' files (FILE_A FILE_B)");
    if (o.has_format || !o.out.empty() || o.dry_run || o.create || o.allow_empty || o.has_pair)
      return UsageError("merge takes --db only");
    return Merge(o);
  }
  if (o.command != "export" && o.command != "import" && o.command != "count" && o.command != "sync")
    return UsageError("unknown command " + o.command + " (export, import, count, sync or merge)");
  if (o.command == "sync") {
    if (o.file.empty()) return UsageError("sync needs the folder of vCards (DIR)");
    if (o.has_format || !o.out.empty()) return UsageError("sync takes no --format and no --out");
    // A pair read as an option by vdirsyncer would do something else.
    if (o.has_pair && (o.pair.empty() || o.pair[0] == '-'))
      return UsageError(
          "--vdirsyncer needs the name of a pair, not empty and not beginning with \"-\" (got \"" + o.pair +
          "\")");
    return Sync(o);
  }
  if (o.allow_empty) return UsageError("--allow-empty goes with sync");
  if (o.has_pair) return UsageError("--vdirsyncer goes with sync");
  if (o.command != "count") {
    CardFormat f;
    if (!o.has_format) return UsageError(o.command + " needs --format csv or --format vcard");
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
