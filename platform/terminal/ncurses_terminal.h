// The real terminal: the 25 x 80 cell screen shown through ncursesw on
// /dev/tty, code page 437 glyphs, PC colours, cursor shape, a mouse pointer
// cell, lazy rendering by difference, and keys and mouse reports decoded into
// PC terms. Every way out (normal end, SIGINT, SIGTERM, SIGHUP, a fatal
// signal, exit()) puts the terminal back as it was found.
#pragma once

#include <memory>
#include <string>

#include "platform/terminal/terminal.h"

namespace morvane {

class NcursesTerminal : public Terminal {
 public:
  // Opens the controlling terminal. Returns null with a message for the
  // user when there is none or no UTF-8 locale can be had.
  static std::unique_ptr<NcursesTerminal> Open(std::string& error);
  ~NcursesTerminal() override;  // restores the terminal

  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void Present(const ScreenCells& cells, const CursorState& cursor, int pointer_row,
               int pointer_column) override;
  bool Poll(InputEvent& event, int timeout_ms) override;
  void SetPointerLook(int fg, int bg) override;
  bool HasColors() const override;
  bool HasMouse() const override;
  void Bell() override;

  // Puts the terminal back now (idempotent); the object is inert afterwards.
  void Restore();

  // The exit status the user asked for at the too-small notice (q: 0,
  // Ctrl+C: 130), or -1. Once asked, input reports the end of the
  // terminal, so that whatever runs is abandoned.
  int EndAskedStatus() const;

  struct Impl;

 private:
  NcursesTerminal();
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvane
