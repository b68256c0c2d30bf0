// The pieces of orvbbs check that tests call: the node directories, what
// earlier runs kept (orvbbskept.cpp) and the mending of a language file cut
// short.
#pragma once

#include "bbsini.h"

#include <string>
#include <string_view>
#include <vector>

namespace host {

namespace orvbbs {

// The node directories (nodeN) of the BBS directory dir, in name order.
std::vector<std::string> nodedirs(const std::string& dir);
// What earlier runs kept for the sysop (pending caller records in the node
// directories, unsent messages and report blocks), one finding each; with
// repair, applied and sent.
struct KeptFinding {
    std::string what;
    bool repaired = false;
    std::string how; // what was done, or why nothing could be
};
std::vector<KeptFinding> keptfindings(const std::string& dir, const BbsIni& ini, bool repair);
// A language file cut short made whole: every field the bytes hold whole is
// kept, and so is a text or number cut after its terminator; every other
// field is the default.
std::string mendlanguage(std::string_view bytes);

} // namespace orvbbs

} // namespace host
