// Who may change the BBS directory and the files holding callers' data.
//
// Another user who can write the BBS directory (or a node directory) can
// plant files and symlinks there: ORVANEL.NEW pointing at the sysop's shell
// start-up file, a users.dat of their own that they can read. So, as sshd's
// StrictModes and Postfix do, the programs use such a directory only when
// it is owned by the user running them (root may use another user's) and
// no group nor others may write it (root included: the [files] mode 0640
// setting lets the group read, never write). A file holding callers' data
// (users.dat, the JAM files, ORVANEL.NEW, orvanel.log) must be owned by the
// user running (root excepted); a symlink in place of ORVANEL.NEW or
// orvanel.log is followed only when the link and its target are both owned
// by the user running, root or not.
//
// The judging is pure (stat results in, what is wrong out) so its table of
// cases is tested alone; the checks below it stat real paths.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace fileio {

// What stat says of a path: st_uid and st_mode.
struct Owned {
    uid_t owner = 0;
    mode_t mode = 0;
};

// What makes a path untrusted for the user running.
struct Untrusted {
    bool otherowner = false;    // owned by another user than the one running
    bool groupwritable = false; // the group may write it
    bool otherwritable = false; // others may write it
    bool any() const { return otherowner || groupwritable || otherwritable; }
    bool writable() const { return groupwritable || otherwritable; }
    friend bool operator==(const Untrusted&, const Untrusted&) = default;
};

// How a path is judged.
enum class Role {
    Directory,  // the BBS directory or a node directory: the owner (root excepted) and the modes
    DataFile,   // a file holding callers' data: the owner, root excepted
    Link,       // a symlink in place of ORVANEL.NEW or orvanel.log: the owner, root too
    LinkTarget, // the file such a symlink points to: the owner, root too
};

// What is wrong with a path of that role for the user running.
Untrusted judge(Role role, const Owned& st, uid_t running);

// The one line that refuses a path: what it is and where, its owner and
// mode, what is wrong and what to do. what names it ("the BBS directory",
// "the file"); ownername and runningname are the user names (or "uid N");
// dirmode is the directory mode the fix suggests (0700, or 0750 with the
// group setting):
// "the BBS directory /srv/bbs (owner bob, mode 0777) is owned by another
// user than alice and writable by group and others; to use it: chown alice
// /srv/bbs (as root) and chmod 700 /srv/bbs"
std::string refusal(std::string_view what, const std::string& path, Role role, const Owned& st,
                    const Untrusted& wrong, const std::string& ownername,
                    const std::string& runningname, mode_t dirmode);

// The name of user uid, or "uid N" when the system knows none.
std::string username(uid_t uid);

// Judges st (what stat said of a path) in that role for the user running:
// true when nothing is wrong, else false with the refusal line in *error,
// naming it what and shownpath, the user names and the directory mode of
// modes() as the fix.
bool trusted(Role role, std::string_view what, const std::string& shownpath, const struct stat& st,
             std::string* error);

// Checks the directory at path (a symlink to one is followed: its target
// is judged) for the user running, with the directory mode of modes() as
// the fix. False with the refusal line in *error when it is untrusted or
// is no directory.
bool trusteddirectory(std::string_view what, const std::string& path, std::string* error = nullptr);

// Checks the open file fd, found at path, as a file holding callers' data.
// False with the refusal line in *error.
bool trusteddatafile(int fd, const std::string& path, std::string* error = nullptr);
// As trusteddatafile, then brings the file to the data file mode as
// tighten() does, on the one fstat: a file opened for writing.
bool trustandtighten(int fd, const std::string& path, std::string* error = nullptr);

} // namespace fileio
