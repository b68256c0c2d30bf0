// The setup guides of docs/install-under-a-bbs.md, each run the way its BBS
// runs a door: the settings block of the guide as the sysop types it, the
// BBS's values put in place of its placeholders, the command line turned
// into a program and its arguments as that BBS does, the drop file written
// as that BBS writes it, and the caller handed over as that BBS hands them
// over. Each run must find the caller in the door's own users.dat, start
// the interview, take the caller's keys and end cleanly when the caller
// hangs up. And the systemd units of contrib/ must serve the directory they
// let the service write, as the guide's inetd line does.
//
// What each BBS does, from its documentation (the guide's footnotes) and,
// for the drop files' exact lines, its own sources:
// - Synchronet: %f the drop file's path, %n the node directory, %# the
//   node number (https://synchro.net/docs/appendix.html); without a shell
//   the command line is cut at spaces, Socket I/O keeps the pass-through
//   socket open under the number in DOOR32.SYS with standard I/O on
//   /dev/null, Standard I/O runs the program on a pseudo-terminal
//   (src/sbbs3/xtrn.cpp); DOOR32.SYS: src/sbbs3/xtrn_sec.cpp
//   (https://github.com/SynchronetBBS/sbbs).
// - Mystic: %P the node's temp path where door drop files are made
//   (https://github.com/FIDOSOFT/mysticbbs/blob/master/mystic/HISTORY.txt);
//   on Linux the line runs with /bin/sh on Mystic's own terminal
//   (https://wiki.mysticbbs.com/doku.php?id=menu_commands); door32.sys in
//   temp<N>/: mystic/bbs_doors.pas.
// - ENiGMA½: {dropFilePath}, {node}, {srvPort}; args passed as they stand,
//   io: stdio on a pseudo-terminal (node-pty)
//   (https://nuskooler.github.io/enigma-bbs/modding/local-doors-abracadabra.html,
//   core/door.js); door32.sys in <dropFiles>/node<N>/: core/dropfile.js
//   (https://github.com/NuSkooler/enigma-bbs).
// - WWIV: %C chain.txt's full path, %N the instance number, %I the
//   instance's temp directory
//   (https://docs.wwivbbs.org/en/latest/chains/parameters/); STDIO mode runs
//   /bin/bash -c on a pseudo-terminal (bbs/exec_unix.cpp); chain.txt and the
//   other drop files in e/<N>/temp/: bbs/dropfile.cpp
//   (https://github.com/wwivbbs/wwiv).
#include "guidefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#ifndef ORV_CONTRIB
#error ORV_CONTRIB names the contrib directory
#endif

using guide::setting;

namespace {

class Guides : public GuideRun {};

} // namespace

TEST_F(Guides, EveryMarkedBlockOfTheGuideHasItsTest) {
    // This file runs all but enigma-socket (connectguide_test.cpp, for
    // orvanel --connect) and the served BBS of the inetd line
    // (inetdguide_test.cpp, for orvbbs serve).
    const std::vector<std::string> expected{"synchronet-socket",
                                            "synchronet-stdio",
                                            "mystic",
                                            "enigma-stdio",
                                            "enigma-socket",
                                            "wwiv",
                                            "inetd"};
    EXPECT_EQ(guide::blocknames(), expected);
}

TEST_F(Guides, SynchronetOnASocket) {
    const auto scfg = settings("synchronet-socket");
    EXPECT_EQ(setting(scfg, "Native Executable"), "Yes");
    EXPECT_EQ(setting(scfg, "I/O Method"), "Socket");
    EXPECT_EQ(setting(scfg, "Use Shell or New Context"), "No");
    EXPECT_EQ(setting(scfg, "BBS Drop File Type"), "DOOR32.SYS");
    EXPECT_EQ(setting(scfg, "Place Drop File In"), "Node Directory");

    // Node 3's directory, and the pass-through socket named in its drop
    // file.
    t.makedir("sbbs/node3");
    int doorend = -1, callerend = -1;
    ASSERT_TRUE(guide::loopbackpair(doorend, callerend));
    const std::string dropfile = t.path("sbbs/node3/DOOR32.SYS");
    t.write("sbbs/node3/DOOR32.SYS", guide::synchronetdoor32(caller, doorend));
    const std::string line = guide::percentcodes(
        setting(scfg, "Command Line"), {{'f', dropfile}, {'n', t.path("sbbs/node3/")}, {'#', "3"}});
    guide::Door door;
    ASSERT_TRUE(guide::startonsocket(door, guide::synchronetargv(line),
                                     setting(scfg, "Start-up Directory"), doorend, callerend));
    interview(door, dropfile, "DOOR32.SYS");
    // Synchronet speaks telnet with the caller itself and would double a
    // telnet command byte from the door: none comes.
    EXPECT_EQ(door.seen.find('\xFF'), std::string::npos);
}

TEST_F(Guides, SynchronetOnStandardIO) {
    const auto scfg = settings("synchronet-stdio");
    EXPECT_EQ(setting(scfg, "Native Executable"), "Yes");
    EXPECT_EQ(setting(scfg, "I/O Method").rfind("Standard", 0), 0u);
    EXPECT_EQ(setting(scfg, "Use Shell or New Context"), "No");
    EXPECT_EQ(setting(scfg, "BBS Drop File Type"), "DOOR32.SYS");
    EXPECT_EQ(setting(scfg, "Place Drop File In"), "Node Directory");

    t.makedir("sbbs/node3");
    const std::string dropfile = t.path("sbbs/node3/DOOR32.SYS");
    t.write("sbbs/node3/DOOR32.SYS", guide::synchronetdoor32(caller, -1));
    const std::string line = guide::percentcodes(
        setting(scfg, "Command Line"), {{'f', dropfile}, {'n', t.path("sbbs/node3/")}, {'#', "3"}});
    guide::Door door;
    ASSERT_TRUE(guide::startonterminal(door, guide::synchronetargv(line),
                                       setting(scfg, "Start-up Directory")));
    interview(door, dropfile, "DOOR32.SYS");
}

TEST_F(Guides, MysticWithD3) {
    const auto menu = settings("mystic");
    EXPECT_EQ(setting(menu, "Command"), "D3");
    const std::string data = setting(menu, "Data");
    // The line goes through a shell: it passes nothing the caller chose.
    EXPECT_EQ(data.find("%U"), std::string::npos) << data;

    // Node 3's temp directory under Mystic's own; Mystic runs the door
    // there from its directory.
    t.makedir("mystic/temp3");
    const std::string dropfile = t.path("mystic/temp3/door32.sys");
    t.write("mystic/temp3/door32.sys", guide::mysticdoor32(caller));
    const std::string line =
        guide::percentcodes(data, {{'P', t.path("mystic/temp3/")}, {'T', "45"}, {'#', "57"}});
    guide::Door door;
    ASSERT_TRUE(guide::startonterminal(door, guide::shellargv("/bin/sh", line), t.path("mystic")));
    interview(door, dropfile, "DOOR32.SYS", Started::shell);
}

TEST_F(Guides, EnigmaOnStandardIO) {
    const auto entry = settings("enigma-stdio");
    EXPECT_EQ(setting(entry, "module"), "abracadabra");
    EXPECT_EQ(setting(entry, "dropFileType"), "DOOR32");
    EXPECT_EQ(setting(entry, "io"), "stdio");
    EXPECT_EQ(setting(entry, "encoding"), "cp437");

    std::string dropfile;
    const std::vector<std::string> argv =
        enigmacommand(entry, "-1" /* io: stdio opens no port */, dropfile);
    guide::Door door;
    ASSERT_TRUE(guide::startonterminal(door, argv, setting(entry, "cwd")));
    interview(door, dropfile, "DOOR32.SYS");
}

TEST_F(Guides, WwivChainOnStandardIO) {
    const auto chain = settings("wwiv");
    EXPECT_EQ(setting(chain, "E) Exec Mode"), "STDIO");
    EXPECT_EQ(setting(chain, "F) Launch From"), "BBS Root Directory");
    EXPECT_EQ(setting(chain, "C) ACS"), "user.sl >= 10");
    const std::string filename = setting(chain, "B) Filename");
    // WWIV's chain editor keeps at most 79 characters of the line, as the
    // guide writes it (this test's own paths are longer or shorter).
    const std::string asguided = setting(guide::block("wwiv"), "B) Filename");
    EXPECT_LE(asguided.size(), 79u) << asguided;
    // The line goes through a shell: it passes nothing the caller chose.
    EXPECT_EQ(filename.find("%U"), std::string::npos) << filename;

    // Instance 3's temp directory holds chain.txt and the other drop files
    // WWIV writes with it; the door must read chain.txt.
    t.makedir("wwiv/e/3/temp");
    const std::string dropfile = t.path("wwiv/e/3/temp/chain.txt");
    t.write("wwiv/e/3/temp/chain.txt", guide::wwivchain(caller));
    DropCaller other;
    other.name = "Wrong Caller";
    t.write("wwiv/e/3/temp/door32.sys", droptext(door32lines(other, 2, -1)));
    t.write("wwiv/e/3/temp/door.sys", droptext(doorsyslines(other)));
    t.write("wwiv/e/3/temp/dorinfo1.def", droptext(dorinfolines(other)));
    const std::string line =
        guide::percentcodes(filename, {{'C', dropfile},
                                       {'N', "3"},
                                       {'I', t.path("wwiv/e/3/temp")},
                                       {'E', t.path("wwiv/e/3/temp/door32.sys")},
                                       {'R', t.path("wwiv/e/3/temp/door.sys")},
                                       {'D', t.path("wwiv/e/3/temp/dorinfo1.def")},
                                       {'T', "45"}});
    guide::Door door;
    ASSERT_TRUE(guide::startonterminal(door, guide::shellargv("/bin/bash", line), t.path("wwiv")));
    interview(door, dropfile, "CHAIN.TXT", Started::shell);
}

TEST_F(Guides, TheSystemdUnitsAndTheInetdLineServeTheDirectoryTheServiceMayWrite) {
    const std::string dir = std::string(ORV_CONTRIB) + "/systemd/";
    const guide::Unit socket = guide::readunit(dir + "orvanel.socket");
    const guide::Unit service = guide::readunit(dir + "orvanel@.service");

    // One service per connection, from the template named after the
    // socket, with the connection as its standard input and output.
    EXPECT_EQ(guide::value(socket, "Socket", "Accept"), "yes");
    const std::string port = guide::value(socket, "Socket", "ListenStream");
    EXPECT_FALSE(port.empty());
    EXPECT_EQ(guide::value(service, "Service", "StandardInput"), "socket");
    EXPECT_EQ(guide::value(service, "Service", "StandardOutput"), "socket");

    // orvbbs serve --inetd DIR, as a user of its own, writing nothing but
    // DIR: ProtectSystem=strict makes everything else read-only, so DIR
    // must be among ReadWritePaths or no caller's answer is ever stored.
    const std::vector<std::string> exec =
        guide::words(guide::value(service, "Service", "ExecStart"));
    ASSERT_EQ(exec.size(), 4u);
    // The orvbbs the install puts in place.
    EXPECT_EQ(exec[0], std::string(ORV_BINDIR) + "/orvbbs");
    EXPECT_EQ(exec[1], "serve");
    EXPECT_EQ(exec[2], "--inetd");
    const std::string served = exec[3];
    const std::vector<std::string> writable =
        guide::words(guide::value(service, "Service", "ReadWritePaths"));
    EXPECT_NE(std::find(writable.begin(), writable.end(), served), writable.end()) << served;
    const std::string user = guide::value(service, "Service", "User");
    EXPECT_FALSE(user.empty());
    EXPECT_NE(user, "root");
    EXPECT_EQ(guide::value(service, "Service", "NoNewPrivileges"), "yes");
    EXPECT_EQ(guide::value(service, "Service", "ProtectSystem"), "strict");

    // The guide's inetd lines: the same program, arguments, user and port.
    const std::vector<std::string> inetd = guide::block("inetd");
    ASSERT_EQ(inetd.size(), 2u);
    const std::vector<std::string> services = guide::words(inetd[0]);
    const std::vector<std::string> conf = guide::words(inetd[1]);
    ASSERT_EQ(services.size(), 2u);
    ASSERT_EQ(conf.size(), 6u + exec.size());
    EXPECT_EQ(services[0], conf[0]);
    EXPECT_EQ(services[1], port + "/tcp");
    EXPECT_EQ(conf[1], "stream");
    EXPECT_EQ(conf[2], "tcp");
    EXPECT_EQ(conf[3], "nowait");
    EXPECT_EQ(conf[4], user);
    EXPECT_EQ(conf[5], exec[0]);
    EXPECT_EQ(conf[6], "orvbbs");
    EXPECT_EQ(std::vector<std::string>(conf.begin() + 7, conf.end()),
              std::vector<std::string>(exec.begin() + 1, exec.end()));
}
