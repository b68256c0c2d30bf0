// What a BBS's drop file tells the door's record of the caller at the start
// of a run, and the call the door counts itself when the BBS does not say.
//
// The record keeps what the BBS knows of the caller: the level of the drop
// file (the BBS's, which the door's own verdicts start from) and, where the
// drop file carries them, the calls and the date of the last call. While
// the door runs, the record's call count is the calls before this one, as
// the birth-date check and the information screen read it; a call that the
// door counts itself is added when the run ends (timescalled + 1 and the
// last call today), as a BBS counts a call at log-off.
#pragma once

#include "dropfile.h"
#include "host.h"

#include <cstdint>
#include <optional>

namespace host {

// The drop file's security level as the door keeps one; none for a level
// outside 0 to 65535, which no record can hold and which is ignored.
std::optional<std::uint16_t> droplevel(const DropFile& drop);

// The record as the drop file has it for this run: its level (droplevel;
// none leaves the record's), the calls before this one when the file
// counts them (its count, this call included, less one) and the date of the
// last call when it has one.
void seedfromdrop(const DropFile& drop, User& u);

// Whether this run counts a call in the record at its end: a run under a
// BBS (a drop file given) whose drop file does not count the calls, in the
// interview run (N, which the guides run at logon; the information screen,
// I, is no call of its own), unless the program that started the door owns
// the node and counts the call itself (orvbbs, which hands over the node's
// lock).
bool doorcountscall(bool viadropfile, const DropFile& drop, bool interview, bool nodehandedover);

// One call more, the last one today.
void countcall(User& u, Date today);

} // namespace host
