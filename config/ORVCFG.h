// ORVCFG, the sysop's full-screen editor of the language file ORVANEL.LNG.
//
// The program works on "orvanel.lng" in the current directory. Its globals
// are built before main in the order win1, lng, x, ch and destroyed in the
// reverse order at exit, so that the destruction of lng writes the file: that
// is the only place the file is saved.
#pragma once

#include "TUI.h"
#include "functies.h"

// The window the five text screens set up and draw each time they run.
extern tui::Twindow win1;
// The language record, loaded from the current directory at start-up.
extern Language lng;
// The screen loop: a screen sets it to 1 when it is left with ALT-Y.
extern int x;
// The last key byte read by the text screens.
extern char ch;

// The editing screens. Each edits its part of lng in memory and returns only
// after ALT-Y, with x set to 1.
void standquest();
void bbsinfo();
void dobchk();
void orvintern();
void userinfo();
void configureren();

namespace orvcfg {

// The exit status when the sysop declines to create a missing file: the
// file was not created and nothing was edited. (0 is the way out through
// "Save and Exit", 1 a program that could not run, 2 a wrong argument.)
constexpr int declined = 3;
// The exit status when "Save and Exit" could not write the file: the file
// is as it was before, and the run's edits are lost.
constexpr int notsaved = 4;

// The exit status when an orvanel.lng is there but cannot be read: it is
// left as it is, never replaced by the defaults.
constexpr int cannotread = 1;

// Before the terminal is opened: when lng did not load although its file is
// there, says on stderr that the file exists but cannot be read, and why,
// and returns cannotread; 0 when the program may go on.
int refuseunreadable();

// What the destruction of lng calls when its write-back was made: it says
// on stdout where the file was saved (the terminal has been given back).
void saved(const Language& record);

// What the destruction of lng calls when its write-back fails: it tells the
// sysop why on stderr (the terminal has been given back by then) and ends
// the program at once with notsaved.
[[noreturn]] void savefailed(const Language& record);

// Ends the program with a status. It is std::exit in the program, whose
// destruction of the globals saves the file; tests put their own here.
using Leave = void (*)(int status);
extern Leave leave;

// The program's main work: the offer to create a missing file, then the main
// menu for ever. Returns declined when the sysop does not want the file
// created, and cannotread without any offer when the file is there but
// cannot be read; the way out through "Save and Exit" goes through leave(0).
// When the directory does not take a save, the main screen says so on its
// footer's first line, and "Save and Exit" looks again before it leaves:
// while a save still cannot be written it stays, with the edits, and says
// so on the footer's second line.
int run();

} // namespace orvcfg
