// One run of orvanel after its options are parsed: the BBS directory, its
// bbs.ini and users.dat, the node, the caller, the connection, the door on
// the terminal session, and the caller's record written back.
#pragma once

#include "link.h"
#include "options.h"

namespace host {

// Runs the door as orvanel's options say. link: the connection to the
// caller; null for the real one (standard I/O, or the socket the drop file
// names, with a raw tty). Returns orvanel's exit status: 0 whatever the
// door did; 1, with a one-line message on stderr once the caller's screen
// is handed back, when the host itself failed or a fault (an exception)
// ended the run. Every run, started or not, ends with its line in
// orvanel.log (runlog.h) once the BBS directory is known.
int runorvanel(const Options& opt, Link* link = nullptr);

} // namespace host
