// Test helpers for the desk tools and hot keys: a key script written as text
// ("12+5\r{Home}{F5}"), a busy screen to pop tools up over, and a probe on
// F2 that takes snapshots of the screen at the next service point.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/direct_video.h"
#include "tests/support/headless_console.h"

namespace morvane::testing {

// Queues the keys of a script, each 20 ms after the previous one, as a
// person types: ordinary characters stand for themselves, "{Name}" for an
// extended key, "{Snap}" for the probe key F2, and "{Wait}" for a pause of
// 300 ms without a key (longer than a sound).
inline void ScriptKeys(HeadlessConsole& hc, std::string_view keys) {
  static const std::map<std::string, int, std::less<>> kNamed = {
      {"Home", scan::Home}, {"End", scan::End},     {"Ins", scan::Ins}, {"Del", scan::Del},
      {"Left", scan::Left}, {"Right", scan::Right}, {"Up", scan::Up},   {"F1", scan::F1},
      {"F3", scan::F3},     {"F4", scan::F4},       {"F5", scan::F5},   {"F6", scan::F6},
      {"F7", scan::F7},     {"F8", scan::F8},       {"F9", scan::F9},   {"F10", scan::F10},
      {"Snap", scan::F2}};
  for (std::size_t i = 0; i < keys.size();) {
    hc.After(20);
    if (keys[i] == '{') {
      const std::size_t end = keys.find('}', i);
      const std::string_view name = keys.substr(i + 1, end - i - 1);
      if (name == "Wait") {
        hc.After(300);
      } else {
        hc.Key(kNamed.find(name)->second);
      }
      i = end + 1;
    } else {
      hc.Type(keys.substr(i, 1));
      ++i;
    }
  }
}

// Fills every cell with a character and attribute that differ from their
// neighbours, so that any cell a tool fails to restore shows.
inline void PaintBusyScreen() {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const char ch = static_cast<char>(33 + (row * 7 + column * 3) % 90);
      FastPrintAt(std::string(1, ch), row, column, (row * 16 + column) % 128);
    }
  }
}

inline std::string CellsText(const ScreenCells& cells, int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i)
    text += static_cast<char>(cells[(row - 1) * kScreenColumns + column - 1 + i].ch);
  return text;
}

inline int CellsAttr(const ScreenCells& cells, int row, int column) {
  return cells[(row - 1) * kScreenColumns + column - 1].attr;
}

// Every cell equal, except those for which skip(row, column) is true.
template <class Skip>
::testing::AssertionResult SameCells(const ScreenCells& expected, const ScreenCells& actual, Skip skip) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (skip(row, column)) continue;
      const int i = (row - 1) * kScreenColumns + column - 1;
      if (!(expected[i] == actual[i])) {
        return ::testing::AssertionFailure()
               << "cell " << row << "," << column << " is " << int(actual[i].ch) << "/" << int(actual[i].attr)
               << ", expected " << int(expected[i].ch) << "/" << int(expected[i].attr);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameCells(const ScreenCells& expected, const ScreenCells& actual) {
  return SameCells(expected, actual, [](int, int) { return false; });
}

// F2 as a probe: each press records the screen and cursor when it is served.
class ScreenProbe {
 public:
  ScreenProbe() {
    TrapHotKey(2, [this] {
      shots.push_back(ScreenBuffer());
      cursors.push_back(CursorNow());
    });
    EnableHotKey(2);
  }
  std::vector<ScreenCells> shots;
  std::vector<CursorState> cursors;
};

}  // namespace morvane::testing
