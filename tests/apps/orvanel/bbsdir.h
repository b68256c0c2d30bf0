// A BBS directory for tests that run the door program: the default language
// file, the default bbs.ini and a users.dat holding one caller.
#pragma once

#include "bbsini.h"
#include "functies.h"
#include "tempdir.h"
#include "userbase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Makes t.path("bbs") such a directory with first as user 0.
inline ::testing::AssertionResult makebbsdir(const TempDir& t, const User& first) {
    t.makedir("bbs");
    const std::string none = t.path("none");
    Language lng(none.c_str());
    lng.setToDefaults();
    t.write("bbs/orvanel.lng", std::string(lng.data, Language::datasize));
    lng.ok = False; // written above, not at destruction into none/
    t.write("bbs/bbs.ini", host::BbsIni::defaulttext());
    if (!host::UserBase::create(t.path("bbs/users.dat")))
        return ::testing::AssertionFailure() << "cannot create users.dat";
    host::UserBase users;
    if (!users.open(t.path("bbs/users.dat")))
        return ::testing::AssertionFailure() << "cannot open users.dat";
    if (users.append(first) != 0)
        return ::testing::AssertionFailure() << "the first caller is not user 0";
    return ::testing::AssertionSuccess();
}
