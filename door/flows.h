// Every flow of the door. Flows take no arguments and return nothing (apart
// from postmessage): they work on the work state (workstate.h) and the
// caller's user record.
#pragma once

namespace door {

// Entry checks and the end of a run.
void modecheck();    // offers ANSI to a caller without a graphics mode; no: early exit
void switchback();   // offers to undo the switch modecheck made
void levelupgrade(); // raises the caller's level to upgradelevel
void goodbye();      // the closing screen of an interview

// The interview.
void missinginfo();    // marks the missing items, shows the start-up screen
void standquest();     // the standard questions screen
void bbsinfo();        // the BBS question and box, row 10 of standquest
void duplicatephone(); // looks for answers.voicephone in the user base
void extraquest();     // the sysop's extra questions
void storeanswers();   // copies the answered items into the user record
void newuserreport();  // the sysop message and the ORVANEL.NEW block

// The date-of-birth check run every few calls.
void birthdaycheck();

// The information run's screen.
void infoscreen();

// Writes the first count lines of answers.msglines to msgtmp and posts it.
void postmessage(const char* from, const char* to, const char* subject, int area, int count);

} // namespace door
