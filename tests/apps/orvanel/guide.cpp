#include "guide.h"

#include "pseudoterminal.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#ifndef ORV_GUIDE
#error ORV_GUIDE names docs/install-under-a-bbs.md
#endif

namespace guide {

namespace {

const std::string marker = "<!-- guide:";

std::vector<std::string> guidelines() {
    const std::string text = readfile(ORV_GUIDE);
    EXPECT_FALSE(text.empty()) << "cannot read " << ORV_GUIDE;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The name in a marker line, or empty.
std::string markername(const std::string& line) {
    if (line.rfind(marker, 0) != 0 || line.size() < marker.size() + 4 ||
        line.compare(line.size() - 4, 4, " -->") != 0)
        return "";
    return line.substr(marker.size(), line.size() - marker.size() - 4);
}

void replaceall(std::string& s, const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return;
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::string trimmed(std::string s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    s.erase(0, first);
    s.erase(s.find_last_not_of(" \t") + 1);
    return s;
}

// In a child about to exec: every descriptor above 2 but keep closed.
void closeothers(int keep) {
    const long most = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < most; ++fd)
        if (fd != keep) ::close(fd);
}

} // namespace

[[noreturn]] void exec(const std::vector<std::string>& argv, const std::string& cwd) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

std::vector<std::string> blocknames() {
    std::vector<std::string> names;
    for (const std::string& line : guidelines())
        if (const std::string name = markername(line); !name.empty()) names.push_back(name);
    return names;
}

std::vector<std::string> block(const std::string& name, const std::string& program,
                               const std::string& bbsdir) {
    const std::vector<std::string> lines = guidelines();
    std::size_t i = 0;
    while (i < lines.size() && markername(lines[i]) != name)
        ++i;
    if (i + 1 >= lines.size() || lines[i + 1].rfind("```", 0) != 0) {
        ADD_FAILURE() << "the guide has no block marked " << name
                      << " (a marker line followed by a fenced block)";
        return {};
    }
    std::vector<std::string> out;
    for (i += 2; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) {
        std::string line = lines[i];
        replaceall(line, installedprogram, program);
        replaceall(line, examplebbsdir, bbsdir);
        out.push_back(line);
    }
    EXPECT_LT(i, lines.size()) << "the block marked " << name << " has no closing fence";
    return out;
}

std::string setting(const std::vector<std::string>& block, const std::string& key) {
    for (const std::string& whole : block) {
        const std::string line = trimmed(whole);
        if (line.rfind(key, 0) != 0) continue;
        std::string rest = line.substr(key.size());
        if (!rest.empty() && rest[0] != ' ' && rest[0] != ':') continue;
        rest = trimmed(rest);
        if (!rest.empty() && rest[0] == ':') rest = trimmed(rest.substr(1));
        return rest;
    }
    ADD_FAILURE() << "no setting " << key << " in the guide's block";
    return "";
}

std::string percentcodes(const std::string& line, const std::map<char, std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        const char code = line[++i];
        if (code == '%') {
            out += '%';
        } else if (const auto v = values.find(code); v != values.end()) {
            out += v->second;
        } else {
            ADD_FAILURE() << "the guide's line uses %" << code
                          << ", whose value the test does not know: " << line;
            out += std::string{'%', code};
        }
    }
    return out;
}

std::string bracecodes(const std::string& arg, const std::map<std::string, std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < arg.size(); ++i) {
        const std::size_t close = arg[i] == '{' ? arg.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            out += arg[i];
            continue;
        }
        const std::string name = arg.substr(i + 1, close - i - 1);
        if (const auto v = values.find(name); v != values.end()) {
            out += v->second;
        } else {
            ADD_FAILURE() << "the guide's argument uses {" << name
                          << "}, whose value the test does not know: " << arg;
            out += arg.substr(i, close - i + 1);
        }
        i = close;
    }
    return out;
}

std::vector<std::string> hjsonlist(const std::vector<std::string>& block, const std::string& key) {
    std::string text;
    bool in = false;
    for (const std::string& line : block) {
        if (!in && trimmed(line).rfind(key + ":", 0) == 0) in = true;
        if (!in) continue;
        text += line + "\n";
        if (line.find(']') != std::string::npos) break;
    }
    const std::size_t open = text.find('['), close = text.find(']');
    if (open == std::string::npos || close == std::string::npos) {
        ADD_FAILURE() << "no list " << key << ": [ ... ] in the guide's block";
        return {};
    }
    std::vector<std::string> items;
    for (std::size_t at = text.find('"', open); at < close; at = text.find('"', at + 1)) {
        const std::size_t end = text.find('"', at + 1);
        if (end == std::string::npos || end > close) break;
        items.push_back(text.substr(at + 1, end - at - 1));
        at = end;
    }
    return items;
}

std::vector<std::string> synchronetargv(const std::string& line) {
    if (line.find_first_of("<>|;\"") != std::string::npos) return shellargv("/bin/sh", line);
    std::vector<std::string> argv{""};
    for (char c : line) {
        if (c == ' ')
            argv.emplace_back();
        else
            argv.back() += c;
    }
    return argv;
}

std::vector<std::string> shellargv(const std::string& shell, const std::string& line) {
    return {shell, "-c", line};
}

Door::~Door() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        childwait::waitexit(pid, std::chrono::seconds(10));
    }
    for (int fd : {caller, terminal, errors})
        if (fd >= 0) ::close(fd);
}

bool Door::waitfor(const std::string& text) {
    return screen.readuntil(caller, text, seen);
}

void Door::type(const std::string& keys) {
    ASSERT_EQ(::write(caller, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

std::vector<pid_t> descendants(pid_t pid) {
    // Every process's parent, from /proc/N/stat: "N (name) state ppid ...".
    std::vector<std::pair<pid_t, pid_t>> parents;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readfile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent) parents.emplace_back(std::stoi(name), parent);
    }
    std::vector<pid_t> out, level{pid};
    while (!level.empty()) {
        std::vector<pid_t> next;
        for (pid_t of : level)
            for (const auto& [child, parent] : parents)
                if (parent == of) next.push_back(child);
        out.insert(out.end(), next.begin(), next.end());
        level = std::move(next);
    }
    return out;
}

int Door::hangup(std::string& said) {
    const std::vector<pid_t> below = descendants(pid);
    for (int* fd : {&caller, &terminal}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    const int status = childwait::waitexit(pid, std::chrono::seconds(20));
    for (pid_t p : below)
        EXPECT_TRUE(childwait::waitgone(p, std::chrono::seconds(20))) << "process " << p;
    pid = -1;
    said = childwait::drain(errors, std::chrono::seconds(5));
    errors = -1;
    return status;
}

bool startonterminal(Door& door, const std::vector<std::string>& argv, const std::string& cwd) {
    PtyPair pty;
    int err[2];
    if (pty.master < 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
    door.pid = ::fork();
    if (door.pid < 0) return false;
    if (door.pid == 0) {
        pty.becomechildsterminal(false);
        ::dup2(err[1], 2);
        closeothers(-1);
        exec(argv, cwd);
    }
    ::close(err[1]);
    door.errors = err[0];
    door.caller = ::fcntl(pty.master, F_DUPFD_CLOEXEC, 3);
    return door.caller >= 0;
}

bool loopbackpair(int& door, int& caller) {
    int port = 0;
    const int listener = loopbacklistener(port);
    if (listener < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok =
        caller >= 0 && ::connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    door = ok ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    ::close(listener);
    return door >= 0;
}

bool startonsocket(Door& door, const std::vector<std::string>& argv, const std::string& cwd,
                   int doorend, int callerend) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return false;
    door.pid = ::fork();
    if (door.pid < 0) return false;
    if (door.pid == 0) {
        const int none = ::open("/dev/null", O_RDWR);
        ::dup2(none, 0);
        ::dup2(none, 1);
        ::dup2(err[1], 2);
        closeothers(doorend);
        ::fcntl(doorend, F_SETFD, 0);
        exec(argv, cwd);
    }
    ::close(err[1]);
    ::close(doorend);
    door.errors = err[0];
    door.caller = callerend;
    return true;
}

int loopbacklistener(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listener);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return listener;
}

int acceptwithin(int listener, std::chrono::milliseconds limit) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

Unit readunit(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    Unit unit;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            unit[section][line.substr(0, eq)].push_back(line.substr(eq + 1));
    }
    return unit;
}

std::string value(const Unit& unit, const std::string& section, const std::string& key) {
    const auto s = unit.find(section);
    if (s == unit.end()) return "";
    const auto k = s->second.find(key);
    return k == s->second.end() || k->second.empty() ? "" : k->second.back();
}

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::string synchronetdoor32(const DropCaller& c, int sockethandle) {
    std::vector<std::string> lines = door32lines(c, sockethandle >= 0 ? 2 : 0, sockethandle);
    lines[2] = "115200";
    lines[3] = "Synchronet BBS for Linux  Version 3.22a";
    return droptext(lines, "\n");
}

std::string mysticdoor32(const DropCaller& c) {
    std::vector<std::string> lines = door32lines(c, 2, 0);
    lines[3] = "Mystic 1.12 A48";
    return droptext(lines, "\n");
}

std::string enigmadoor32(const DropCaller& c) {
    std::vector<std::string> lines = door32lines(c, 2, -1);
    lines[2] = "115200";
    lines[3] = "Test Board";
    lines[8] = "546";
    return droptext(lines, "\r\n");
}

std::string wwivchain(const DropCaller& c) {
    std::vector<std::string> lines = chainlines(c);
    char number[32];
    std::snprintf(number, sizeof number, "%10.2f", 0.0);
    lines[6] = number; // gold
    std::snprintf(number, sizeof number, "%8ld.00", c.minutes * 60);
    lines[15] = number; // seconds left
    for (const char* more : {"N", "N", "N", "0", "0"})
        lines.emplace_back(more);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i == 19 ? "\r\n" : "\n"); // line 20, the baud line, by WriteLine
    return text;
}

} // namespace guide
