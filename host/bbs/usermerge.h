// Merging one run's changes of a user record into the record as it stands
// now in the user base.
//
// Several nodes (and the BBS itself) may change one caller's record while
// a run holds its copy. At write-back only what this run changed since its
// copy was taken is written: a field this run left alone keeps whatever
// another program wrote meanwhile; where both changed a field, the later
// write wins. flags is merged bit by bit, since other programs own other
// bits; the unnamed bytes byte by byte, since they may hold fields other
// programs know.
#pragma once

#include "host.h"

#include <string>
#include <vector>

namespace host {

// Writes into current every field that mine changed from base.
void mergeuser(User& current, const User& base, const User& mine);
// As mergeuser, for changes applied later (a pending record): a field that
// mine changed from base is written only where current still holds base's
// value; what another program wrote since wins. The names of the fields
// left so (flags and the unnamed bytes as "flags", "other bytes") are
// added to *left when it is not null.
void mergeuserlater(User& current, const User& base, const User& mine,
                    std::vector<std::string>* left = nullptr);
// The names of the caller's fields (the ones the door asks and shows, as
// the caller knows them: "birth date", "zip code", "BBS" ...) that differ
// between start and end, birth date first, as orvanel.log names them.
std::vector<std::string> callerfieldschanged(const User& start, const User& end);
// True when mine differs from base anywhere.
bool userchanged(const User& base, const User& mine);

} // namespace host
