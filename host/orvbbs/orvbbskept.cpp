// orvbbs check's look at what earlier runs kept: pending caller records in
// the node directories and unsent messages and report blocks in the BBS
// directory (kept.h). With repair, pending records are applied and unsent
// ones sent, each named in the sysop log.
#include "callerrecord.h"
#include "fileio.h"
#include "jambase.h"
#include "kept.h"
#include "orvbbs.h"

#include <filesystem>
#include <unistd.h>

namespace host {

namespace orvbbs {

namespace {

std::string name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Sends one unsent file where it was meant to go; false with the reason in
// *error when it cannot.
bool sendunsent(const std::string& dir, const BbsIni& ini, const kept::Unsent& u,
                std::string* error) {
    if (u.message) {
        const std::string base = ini.areapath(u.area);
        if (base.empty())
            return fileio::seterror(error, "message area " + std::to_string(u.area) +
                                               " is not configured");
        jam::Post p;
        p.from = u.from;
        p.to = u.to;
        p.subject = u.subject;
        p.text = u.bytes;
        p.isprivate = true;
        return jam::post(base, p, error) != 0;
    }
    // A report block only ever goes to the BBS's own ORVANEL.NEW, whatever
    // the file says.
    return fileio::appendlocked(joinpath(dir, "ORVANEL.NEW"), u.bytes, error);
}

} // namespace

std::vector<KeptFinding> keptfindings(const std::string& dir, const BbsIni& ini, bool repair) {
    std::vector<KeptFinding> findings;
    const kept::Context where{dir, 0, "orvbbs check"};

    for (const std::string& nodedir : nodedirs(dir)) {
        const std::string node = name(nodedir);
        // Those set aside before this look; one this repair sets aside is
        // named by its own finding.
        const std::vector<std::string> setaside = kept::unmatchedfiles(nodedir);
        for (const std::string& pending : kept::pendingfiles(nodedir)) {
            const std::string shown = node + "/" + name(pending);
            kept::Pending p;
            std::string error;
            if (!kept::readpending(pending, p, &error)) {
                findings.push_back({shown + ": " + error, false, "mend or remove it by hand"});
                continue;
            }
            const std::string what = shown + ": changes to \"" + p.name() + "\" (user " +
                                     std::to_string(p.record) + ") not yet in users.dat";
            if (!repair) {
                findings.push_back({what, false, ""});
                continue;
            }
            UserBase users;
            const PendingResult r = users.open(joinpath(dir, "users.dat"))
                                        ? applypendingfile(users, pending, where)
                                        : PendingResult::Left;
            if (r == PendingResult::Applied)
                findings.push_back({what, true, "applied"});
            else if (r == PendingResult::Unmatched)
                findings.push_back(
                    {what, false, "no record holds this caller: set aside (see orvanel.log)"});
            else
                findings.push_back({what, false, "cannot be applied (see orvanel.log)"});
        }
        // Set aside by a run or a repair: no record held the caller then.
        for (const std::string& aside : setaside) {
            const std::string shown = node + "/" + name(aside);
            kept::Pending p;
            std::string error;
            if (!kept::readpending(aside, p, &error)) {
                findings.push_back({shown + ": " + error, false, "mend or remove it by hand"});
                continue;
            }
            const std::string what = shown + ": changes to \"" + p.name() + "\" (user " +
                                     std::to_string(p.record) +
                                     ") that no record of users.dat holds";
            if (!repair) {
                findings.push_back({what, false, ""});
                continue;
            }
            UserBase users;
            const PendingResult r = users.open(joinpath(dir, "users.dat"))
                                        ? applypendingfile(users, aside, where, false)
                                        : PendingResult::Left;
            if (r == PendingResult::Applied)
                findings.push_back({what, true, "applied"});
            else
                findings.push_back(
                    {what, false,
                     "restore the caller's record and repair again, or remove the file"});
        }
    }

    for (const std::string& path : kept::listunsent(dir)) {
        kept::Unsent u;
        std::string error;
        if (!kept::read(path, u, &error)) {
            findings.push_back({name(path) + ": " + error, false, "mend or remove it by hand"});
            continue;
        }
        const std::string what = name(path) + ": " +
                                 (u.message ? "message \"" + u.subject + "\" to " + u.to +
                                                  " in area " + std::to_string(u.area)
                                            : std::string("report block for ORVANEL.NEW")) +
                                 " not sent (" + u.why + ")";
        if (!repair) {
            findings.push_back({what, false, ""});
            continue;
        }
        if (sendunsent(dir, ini, u, &error)) {
            ::unlink(path.c_str());
            kept::log(where, name(path) + " sent");
            findings.push_back({what, true, "sent"});
        } else {
            findings.push_back({what, false, "still not sent (" + error + ")"});
        }
    }
    return findings;
}

} // namespace orvbbs

} // namespace host
