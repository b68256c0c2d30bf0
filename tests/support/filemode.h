// File modes in tests: a file's permission bits, and a umask set for one
// test and put back after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The permission bits of path itself (a symlink is not followed); a missing
// path fails the test and reads as 0.
inline unsigned modeof(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        ADD_FAILURE() << "no " << path;
        return 0;
    }
    return st.st_mode & 07777;
}

class Umask {
  public:
    explicit Umask(mode_t m) : old_(::umask(m)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

  private:
    mode_t old_;
};

// Permission checks as a plain user meets them, for the life of the object:
// run as root, the effective user and group become nobody's (65534), so that
// a mode that refuses others refuses this process too; run as a plain user,
// nothing changes. Files made meanwhile belong to that user.
class AsPlainUser {
  public:
    static constexpr uid_t nobody = 65534;
    AsPlainUser() : was_(::geteuid()), wasgroup_(::getegid()) {
        if (was_ != 0) return;
        EXPECT_EQ(::setegid(nobody), 0);
        EXPECT_EQ(::seteuid(nobody), 0);
    }
    ~AsPlainUser() {
        if (was_ != 0) return;
        EXPECT_EQ(::seteuid(was_), 0);
        EXPECT_EQ(::setegid(wasgroup_), 0);
    }
    // Runs f as the user the test started as: the owner of what it made.
    template <class F> void asself(F f) {
        if (was_ != 0) return f();
        EXPECT_EQ(::seteuid(was_), 0);
        EXPECT_EQ(::setegid(wasgroup_), 0);
        f();
        EXPECT_EQ(::setegid(nobody), 0);
        EXPECT_EQ(::seteuid(nobody), 0);
    }
    AsPlainUser(const AsPlainUser&) = delete;
    AsPlainUser& operator=(const AsPlainUser&) = delete;

  private:
    uid_t was_;
    gid_t wasgroup_;
};
