// The question that ends every editing screen: "Save and back to Main Menu?"
// answered with ALT-Y or ALT-N on the two buttons.
#pragma once

#include "TUI.h"

namespace orvcfg {

// Scan codes of the letters Y and N, as an Alt combination delivers them.
constexpr int scan_y = 21;
constexpr int scan_n = 49;

// The next key byte. Waits with kbhit, which rests between its looks, and
// then reads with getch: a lone Esc, which the terminal can only tell from
// the start of a longer key after a short delay, is delivered this way too.
int readkey();

// Waits for ALT-Y or ALT-N and returns scan_y or scan_n. Keys typed without
// Alt are thrown away together with everything waiting; other Alt keys are
// ignored. The chosen button shows its pressed look while Alt stays held and
// its released look again afterwards, both on background bg. key receives
// every key byte read.
int askyesno(tui::Tbutton& yes, tui::Tbutton& no, int bg, char& key);

} // namespace orvcfg
