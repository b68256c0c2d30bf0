// orvbbs check's look at what earlier runs kept: pending caller records in
// the node directories and unsent messages and report blocks in the BBS
// directory (kept.h). With repair, pending records are applied and unsent
// ones sent, each named in the sysop log.
#include "callerrecord.h"
#include "callsteps.h"
#include "checksteps.h"
#include "fileio.h"
#include "jambase.h"
#include "kept.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace host {

namespace orvbbs {

namespace {

std::string name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Sends one kept file where it was meant to go, a message marked with id;
// false with the reason in *error when it cannot.
bool sendunsent(const std::string& dir, const BbsIni& ini, const kept::Unsent& u,
                const std::string& id, std::string* error) {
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
        p.msgid = id;
        return jam::post(base, p, error) != 0;
    }
    // A report block only ever goes to the BBS's own ORVANEL.NEW, whatever
    // the file says.
    return fileio::appendlocked(joinpath(dir, "ORVANEL.NEW"), u.bytes, error);
}

// Whether the file at path holds needle anywhere, read a part at a time.
bool fileholds(const std::string& path, const std::string& needle, bool& found,
               std::string* error) {
    found = false;
    if (needle.empty()) return found = true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || fileio::setsyserror(error, "cannot open " + path);
    constexpr std::size_t part = 1u << 20;
    std::string window;
    off_t at = 0;
    std::string buf(part, '\0');
    for (;;) {
        std::size_t got = 0;
        if (!fileio::preadall(fd, buf.data(), part, at, got)) {
            ::close(fd);
            return fileio::setsyserror(error, "cannot read " + path);
        }
        if (got == 0) break;
        at += static_cast<off_t>(got);
        window.append(buf, 0, got);
        if (window.find(needle) != std::string::npos) {
            found = true;
            break;
        }
        // Keep what a match across the next part could start with.
        if (window.size() >= needle.size()) window.erase(0, window.size() - needle.size() + 1);
    }
    ::close(fd);
    return true;
}

// Whether a kept file found in the sending state reached its place: its
// message (by the MSGID it was sent with) in its area, its block in
// ORVANEL.NEW. False with the reason in *error when that cannot be told.
bool alreadysent(const std::string& dir, const BbsIni& ini, const kept::Unsent& u,
                 const std::string& id, bool& sent, std::string* error) {
    sent = false;
    if (!u.message) return fileholds(joinpath(dir, "ORVANEL.NEW"), u.bytes, sent, error);
    const std::string base = ini.areapath(u.area);
    if (base.empty())
        return fileio::seterror(error,
                                "message area " + std::to_string(u.area) + " is not configured");
    std::error_code ec;
    if (!std::filesystem::exists(base + ".jhr", ec)) return true; // no base: never posted
    jam::BaseHeader h;
    std::vector<jam::Message> msgs;
    std::vector<jam::Damage> damaged;
    if (!jam::readall(base, h, msgs, damaged, error)) return false;
    for (const jam::Message& m : msgs)
        for (const jam::Subfield& f : m.subfields)
            if (f.id == jam::sub_msgid && f.data == id) return sent = true;
    return true;
}

std::string describe(const std::string& path, const kept::Unsent& u) {
    return name(path) + ": " +
           (u.message
                ? "message \"" + u.subject + "\" to " + u.to + " in area " + std::to_string(u.area)
                : std::string("report block for ORVANEL.NEW"));
}

} // namespace

std::vector<KeptFinding> keptfindings(const std::string& dir, const BbsIni& ini, bool repair) {
    std::vector<KeptFinding> findings;
    const kept::Context where{dir, 0, "orvbbs check"};

    // users.dat, opened once for the first pending record a repair applies.
    UserBase users;
    enum class Users { unopened, open, failed } usersstate = Users::unopened;
    const auto apply = [&](const std::string& path, bool setaside) {
        if (usersstate == Users::unopened)
            usersstate = users.open(joinpath(dir, "users.dat")) ? Users::open : Users::failed;
        return usersstate == Users::open ? applypendingfile(users, path, where, setaside)
                                         : PendingResult::Left;
    };
    // One pending record (pending: waiting for users.dat, else set aside
    // earlier): what it holds, and with repair what became of it.
    const auto lookat = [&](const std::string& path, const std::string& node, bool pending) {
        const std::string shown = node + "/" + name(path);
        kept::Pending p;
        std::string error;
        if (!kept::readpending(path, p, &error)) {
            findings.push_back({shown + ": " + error, false, "mend or remove it by hand"});
            return;
        }
        const std::string what =
            shown + ": changes to \"" + p.name() + "\" (user " + std::to_string(p.record) +
            (pending ? ") not yet in users.dat" : ") that no record of users.dat holds");
        if (!repair) {
            findings.push_back({what, false, ""});
            return;
        }
        // A pending record no record holds is set aside; one set aside
        // already stays where it is.
        const PendingResult r = apply(path, pending);
        if (r == PendingResult::Applied)
            findings.push_back({what, true, "applied"});
        else if (!pending)
            findings.push_back(
                {what, false, "restore the caller's record and repair again, or remove the file"});
        else if (r == PendingResult::Unmatched)
            findings.push_back(
                {what, false, "no record holds this caller: set aside (see orvanel.log)"});
        else
            findings.push_back({what, false, "cannot be applied (see orvanel.log)"});
    };

    for (const std::string& nodedir : nodedirs(dir)) {
        const std::string node = name(nodedir);
        // Those set aside before this look; one this repair sets aside is
        // named by its own finding.
        const std::vector<std::string> setaside = kept::unmatchedfiles(nodedir);
        for (const std::string& pending : kept::pendingfiles(nodedir))
            lookat(pending, node, true);
        // Set aside by a run or a repair: no record held the caller then.
        for (const std::string& aside : setaside)
            lookat(aside, node, false);
    }

    // Sent at most once: a file is renamed to its sending name (synced)
    // before it is sent and removed after; one found in that state may have
    // been sent by a repair that stopped, so its place is looked at first.
    for (const std::string& path : kept::listsending(dir)) {
        kept::Unsent u;
        std::string error;
        if (!kept::read(path, u, &error)) {
            findings.push_back({name(path) + ": " + error, false, "mend or remove it by hand"});
            continue;
        }
        const std::string what = describe(path, u) + " was being sent when a repair stopped";
        if (!repair) {
            findings.push_back({what, false, ""});
            continue;
        }
        const std::string id = kept::sentid(path, u);
        bool sent = false;
        if (!alreadysent(dir, ini, u, id, sent, &error)) {
            findings.push_back({what, false, "cannot tell whether it was sent (" + error + ")"});
            continue;
        }
        if (sent) {
            fileio::removesynced(path);
            kept::log(where, name(path) + " was sent before; removed");
            findings.push_back({what, true, "it was sent; the file is removed"});
        } else if (sendunsent(dir, ini, u, id, &error)) {
            fileio::removesynced(path);
            kept::log(where, name(path) + " sent");
            findings.push_back({what, true, "it was not sent; sent now"});
        } else {
            findings.push_back({what, false, "still not sent (" + error + ")"});
        }
    }

    for (const std::string& path : kept::listunsent(dir)) {
        kept::Unsent u;
        std::string error;
        if (!kept::read(path, u, &error)) {
            findings.push_back({name(path) + ": " + error, false, "mend or remove it by hand"});
            continue;
        }
        const std::string what = describe(path, u) + " not sent (" + u.why + ")";
        if (!repair) {
            findings.push_back({what, false, ""});
            continue;
        }
        if (u.message && ini.areapath(u.area).empty()) {
            findings.push_back(
                {what, false,
                 "still not sent (message area " + std::to_string(u.area) + " is not configured)"});
            continue;
        }
        const std::string sending = kept::sendingpath(path);
        if (!fileio::renamesynced(path, sending, &error)) {
            findings.push_back({what, false, "still not sent (" + error + ")"});
            continue;
        }
        if (sendunsent(dir, ini, u, kept::sentid(sending, u), &error)) {
            fileio::removesynced(sending);
            kept::log(where, name(path) + " sent");
            findings.push_back({what, true, "sent"});
        } else {
            // Left in the sending state: the next repair looks before it
            // sends again.
            findings.push_back({what, false, "still not sent (" + error + ")"});
        }
    }
    return findings;
}

} // namespace orvbbs

} // namespace host
