// A headless console in a fresh temporary directory that is the current
// directory for the test, with helpers for files and scripted keys.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/support/headless_console.h"
#include "tests/support/temp_directory.h"

namespace morvane::testing {

// An extended key inside a key string.
constexpr auto X = &ExtendedKey;

class NoteDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "work");
    root_.Enter("work");
  }

  void Feed(const std::string& keys) { hc.Keys(keys); }

  static void WriteFile(const std::filesystem::path& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }
  static std::string ReadFile(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The names in the current directory.
  static std::set<std::string> Files() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      names.insert(entry.path().filename().string());
    return names;
  }

  // Screens as seen by a hot key (F2) that comes once the program waits for
  // input after the keys fed so far.
  struct Screen {
    std::vector<std::string> rows = std::vector<std::string>(26);
    // Each cell's text as UTF-8 (a wide character's trail: empty).
    std::vector<std::vector<std::string>> utf8 =
        std::vector<std::vector<std::string>>(26, std::vector<std::string>(81));
    std::vector<std::vector<int>> attrs = std::vector<std::vector<int>>(26, std::vector<int>(81));
    CursorState cursor;
    std::string Text(int row, int column, int length) const {
      return rows[static_cast<size_t>(row)].substr(static_cast<size_t>(column - 1),
                                                   static_cast<size_t>(length));
    }
    // The UTF-8 text of `columns` cells from (row, column) on.
    std::string Utf8(int row, int column, int columns) const {
      std::string text;
      for (int c = column; c < column + columns && c <= kScreenColumns; ++c)
        text += utf8[static_cast<size_t>(row)][static_cast<size_t>(c)];
      return text;
    }
    int Attr(int row, int column) const {
      return attrs[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }
  };
  std::vector<Screen> shots;
  void Shot(int after_ms = 1000) {
    if (!shot_armed_) {
      TrapHotKey(2, [this] {
        Screen screen;
        for (int r = 1; r <= kScreenRows; ++r) {
          screen.rows[static_cast<size_t>(r)] = hc.RowText(r);
          for (int c = 1; c <= kScreenColumns; ++c)
            screen.utf8[static_cast<size_t>(r)][static_cast<size_t>(c)] = hc.Utf8Text(r, c, 1);
          for (int c = 1; c <= kScreenColumns; ++c)
            screen.attrs[static_cast<size_t>(r)][static_cast<size_t>(c)] = hc.Attr(r, c);
        }
        screen.cursor = CursorNow();
        shots.push_back(screen);
      });
      EnableHotKey(2);
      shot_armed_ = true;
    }
    hc.After(after_ms);
    hc.Key(scan::F2);
    hc.After(after_ms);
  }

  HeadlessConsole hc;
  TempDirectory root_{"morvane-notepad"};
  bool shot_armed_ = false;
};

}  // namespace morvane::testing
