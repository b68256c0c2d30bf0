// Who may change the BBS directory and the files holding callers' data:
// the judging, the line that refuses, and the checks of real paths.
#include "ownership.h"

#include "fileio.h"

#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fileio {

namespace {

// The mask drops the file type bits: st_mode 0100644 with width 4 gives 0644, and a dirmode of
// 0700 with width 3 gives 700.
std::string octal(mode_t m, int width) {
    char text[12];
    std::snprintf(text, sizeof text, "%0*o", width, static_cast<unsigned>(m & 07777));
    return text;
}

} // namespace

Untrusted judge(Role role, const Owned& st, uid_t running) {
    Untrusted u;
    // Root may use what another user owns, except a symlink that decides
    // where a write goes: one planted by another user is the attack itself.
    const bool link = role == Role::Link || role == Role::LinkTarget;
    // With running 0 and owner 1000, a Directory or DataFile passes this test and a Link or
    // LinkTarget does not; with running 1001 all four fail it.
    u.otherowner = st.owner != running && (running != 0 || link);
    // Modes count for directories alone; a data file's mode is left to tighten, which
    // trustandtighten calls.
    if (role == Role::Directory) {
        u.groupwritable = (st.mode & S_IWGRP) != 0;
        u.otherwritable = (st.mode & S_IWOTH) != 0;
    }
    return u;
}

std::string refusal(std::string_view what, const std::string& path, Role role, const Owned& st,
                    const Untrusted& wrong, const std::string& ownername,
                    const std::string& runningname, mode_t dirmode) {
    // Each problem is pushed together with its fix, so both lists keep the same order and chown is
    // named before chmod. Something in wrong must be set, or both lists stay empty and the line
    // says nothing.
    std::vector<std::string> problems, fixes;
    if (wrong.otherowner) {
        problems.push_back("owned by another user than " + runningname);
        // Giving a planted link to the user would make it theirs: it goes.
        if (role == Role::Link)
            fixes.push_back("remove the link (rm " + path + ") and let " + runningname +
                            " make it again");
        else if (role == Role::LinkTarget)
            fixes.push_back("link to a file of " + runningname + "'s instead");
        else
            fixes.push_back("chown " + runningname + " " + path + " (as root)");
    }
    if (wrong.writable()) {
        problems.push_back(wrong.groupwritable && wrong.otherwritable
                               ? "writable by group and others"
                           : wrong.groupwritable ? "writable by group"
                                                 : "writable by others");
        fixes.push_back("chmod " + octal(dirmode, 3) + " " + path);
    }
    auto joined = [](const std::vector<std::string>& parts) {
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i)
            out += (i == 0 ? "" : " and ") + parts[i];
        return out;
    };
    return std::string(what) + " " + path + " (owner " + ownername + ", mode " + octal(st.mode, 4) +
           ") is " + joined(problems) + "; to use it: " + joined(fixes);
}

// pw_name points into buffer, so the name has to be copied into the returned string before buffer
// goes. An entry too long for the buffer, a failed lookup and an empty name all end as the uid
// text.
std::string username(uid_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != 0)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

bool trusted(Role role, std::string_view what, const std::string& shownpath, const struct stat& st,
             std::string* error) {
    const Owned owned{st.st_uid, st.st_mode};
    const Untrusted wrong = judge(role, owned, ::geteuid());
    // The user names are looked up and the line is built after judge finds something wrong; a pass
    // costs neither.
    return !wrong.any() ||
           seterror(error, refusal(what, shownpath, role, owned, wrong, username(st.st_uid),
                                   username(::geteuid()), modes().dir));
}

bool trusteddirectory(std::string_view what, const std::string& path, std::string* error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return setsyserror(error, "cannot use " + std::string(what) + " " + path);
    if (!S_ISDIR(st.st_mode))
        return seterror(error, std::string(what) + " " + path + " is not a directory");
    return trusted(Role::Directory, what, path, st, error);
}

namespace {

// fstat judges the file that is open, whatever has since been put at path, which serves the
// messages alone. st goes back to the caller for reuse.
bool checkdatafile(int fd, const std::string& path, struct stat& st, std::string* error) {
    if (::fstat(fd, &st) != 0) return setsyserror(error, "cannot use " + path);
    return trusted(Role::DataFile, "the file", path, st, error);
}

} // namespace

bool trusteddatafile(int fd, const std::string& path, std::string* error) {
    struct stat st {};
    return checkdatafile(fd, path, st, error);
}

bool trustandtighten(int fd, const std::string& path, std::string* error) {
    struct stat st {};
    if (!checkdatafile(fd, path, st, error)) return false;
    // Comes after the check, so a refused file keeps its mode. When root opens another user's
    // file, tighten returns without a change, since the owner is not the effective user.
    tighten(fd, st);
    return true;
}

} // namespace fileio
