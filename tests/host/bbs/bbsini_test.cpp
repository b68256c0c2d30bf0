#include "bbsini.h"
#include "casetable.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <optional>

using namespace host;

TEST(BbsIni, MissingFileFailsAndKeepsTheDefaults) {
    TempDir tmp;
    BbsIni ini;
    std::string error;
    EXPECT_FALSE(ini.load(tmp.path(), &error));
    EXPECT_NE(error.find("bbs.ini"), std::string::npos) << error;
    EXPECT_EQ(ini.dateorder, 1);
    EXPECT_EQ(ini.idletimeout, 300u);
    EXPECT_EQ(ini.nodes, 4u);
    EXPECT_EQ(ini.newlevel, 10u);
    EXPECT_EQ(ini.newdateformat, 2u);
    EXPECT_TRUE(ini.areas.empty());
    EXPECT_EQ(ini.areapath(1), "");
}

TEST(BbsIni, ReadsEveryValueAndResolvesAreaPaths) {
    TempDir tmp;
    tmp.write("bbs.ini", "[bbs]\n"
                         "dateorder = 0\n"
                         "idletimeout = 120\n"
                         "nodes = 250\n"
                         "name = ignored\n"
                         "[newcaller]\n"
                         "level = 25\n"
                         "dateformat = 0\n"
                         "[areas]\n"
                         "1 = msgbase/area1\n"
                         "7 = /srv/bbs/sysop\n");
    BbsIni ini;
    std::string error;
    ASSERT_TRUE(ini.load(tmp.path(), &error)) << error;
    EXPECT_EQ(ini.dateorder, 0);
    EXPECT_EQ(ini.idletimeout, 120u);
    EXPECT_EQ(ini.nodes, 250u);
    EXPECT_EQ(ini.newlevel, 25u);
    EXPECT_EQ(ini.newdateformat, 0u);
    EXPECT_EQ(ini.areapath(1), tmp.path("msgbase/area1"));
    EXPECT_EQ(ini.areapath(7), "/srv/bbs/sysop");
    EXPECT_EQ(ini.areapath(2), "");
}

TEST(BbsIni, BadValuesAreReportedWithTheirLine) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"[bbs]\ndateorder = 2\n", "line 2"},
        {"[bbs]\n\nidletimeout = soon\n", "line 3"},
        {"[bbs]\nidletimeout = 0\n", "line 2"},
        {"[bbs]\nnodes = 0\n", "line 2"},
        {"[bbs]\n\n\nnodes = 251\n", "line 4"},
        {"[bbs]\nnodes = four\n", "line 2"},
        {"[newcaller]\nlevel = 70000\n", "line 2"},
        {"[newcaller]\nlevel = -1\n", "line 2"},
        {"[newcaller]\ndateformat = 1\n", "line 2"},
        {"[areas]\none = msgbase/area1\n", "line 2"},
        {"[areas]\n0 = msgbase/area0\n", "line 2"},
        {"[areas]\n1 =\n", "line 2"},
        {"[bbs\n", "line 1"},
        {"[host]\nkind = pcboard\n", "line 2"},
        {"[host]\n\nroot =\n", "line 3"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        tmp.write("bbs.ini", c.text);
        BbsIni ini;
        std::string error;
        EXPECT_FALSE(ini.load(tmp.path(), &error)) << c.text;
        EXPECT_NE(error.find(c.line), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(BbsIni, DefaultTextGivesTheDefaultsAndAreaOne) {
    TempDir tmp;
    tmp.write("bbs.ini", BbsIni::defaulttext());
    BbsIni ini;
    ini.dateorder = 0;
    ini.newlevel = 99;
    ini.nodes = 9;
    std::string error;
    ASSERT_TRUE(ini.load(tmp.path(), &error)) << error;
    EXPECT_EQ(ini.dateorder, 1);
    EXPECT_EQ(ini.nodes, BbsIni::defaultnodes);
    EXPECT_NE(BbsIni::defaulttext().find("\nnodes = 4\n"), std::string::npos);
    EXPECT_EQ(ini.newlevel, 10u);
    EXPECT_EQ(ini.idletimeout, 300u);
    ASSERT_EQ(ini.areas.size(), 1u);
    EXPECT_EQ(ini.areapath(1), tmp.path("msgbase/area1"));
}

TEST(BbsIni, AnOlderFileWithoutTheNodesKeyGetsTheDefault) {
    // The bbs.ini orvbbs init wrote before there were nodes to configure.
    TempDir tmp;
    tmp.write("bbs.ini", "[bbs]\ndateorder = 1\nidletimeout = 300\n[newcaller]\nlevel = 10\n"
                         "dateformat = 2\n[files]\nmode = 0600\n[areas]\n1 = msgbase/area1\n");
    BbsIni ini;
    std::string error;
    ASSERT_TRUE(ini.load(tmp.path(), &error)) << error;
    EXPECT_EQ(ini.nodes, 4u);
    EXPECT_EQ(ini.idletimeout, 300u);
}

TEST(BbsIni, HostSectionNamesTheBbsAndKeepsItsKeys) {
    TempDir tmp;
    tmp.write("bbs.ini", "[host]\n"
                         "kind = enigma\n"
                         "root = ../enigma-bbs\n"
                         "tool = /usr/bin/node\n"
                         "[enigma]\n"
                         "upgradegroup = validated\n"
                         "tool = ./oputil.js\n"
                         "[wwiv]\n"
                         "upgradegroup = not this one\n");
    BbsIni ini;
    std::string error;
    ASSERT_TRUE(ini.load(tmp.path(), &error)) << error;
    EXPECT_TRUE(ini.underhost());
    EXPECT_EQ(ini.hostkind, "enigma");
    EXPECT_EQ(ini.hostroot, tmp.path("../enigma-bbs"));
    // The kind's own section first, then [host], then the default.
    EXPECT_EQ(ini.hostkey("upgradegroup"), "validated");
    EXPECT_EQ(ini.hostkey("tool"), "./oputil.js");
    EXPECT_EQ(ini.hostkey("downgradegroup", "none"), "none");

    BbsIni plain;
    tmp.write("bbs.ini", "[bbs]\nnodes = 2\n");
    ASSERT_TRUE(plain.load(tmp.path(), &error)) << error;
    EXPECT_FALSE(plain.underhost());
    EXPECT_EQ(plain.hostkind, "orvbbs");
}

TEST(BbsIni, AHostNumberIsAWholeNumberInItsRangeOrItsDefault) {
    TempDir tmp;
    // The value of [enigma] busytimeout, read in 0 to 60000 with 5000 when
    // not given; nullopt: refused.
    const TestCase<std::string, std::optional<long>> cases[] = {
        {"", 5000},
        {"busytimeout = 0\n", 0},
        {"busytimeout = 60000\n", 60000},
        {"busytimeout = 60001\n", std::nullopt},
        {"busytimeout = -1\n", std::nullopt},
        {"busytimeout = 1x\n", std::nullopt},
        {"busytimeout = +5\n", std::nullopt},
        {"busytimeout = 0x10\n", std::nullopt},
        {"busytimeout =\n", std::nullopt},
        {"busytimeout = 99999999999999999999999\n", std::nullopt},
    };
    for (const auto& c : cases) {
        tmp.write("bbs.ini", "[host]\nkind = enigma\n[enigma]\n" + c.input);
        BbsIni ini;
        std::string error;
        ASSERT_TRUE(ini.load(tmp.path(), &error)) << error;
        long v = -2;
        const bool ok = ini.hostnumber("busytimeout", 5000, 0, 60000, v);
        EXPECT_EQ(ok, c.expected.has_value()) << c.input;
        if (ok) {
            EXPECT_EQ(v, *c.expected) << c.input;
        }
    }
}

TEST(JoinPath, OneSlashBetweenAndAbsoluteNamesStand) {
    EXPECT_EQ(joinpath("/bbs", "users.dat"), "/bbs/users.dat");
    EXPECT_EQ(joinpath("/bbs/", "users.dat"), "/bbs/users.dat");
    EXPECT_EQ(joinpath("/bbs", "/abs/x"), "/abs/x");
    EXPECT_EQ(joinpath("", "x"), "x");
}
