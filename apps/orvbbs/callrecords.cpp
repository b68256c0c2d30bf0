#include "callsteps.h"

#include "caller.h"

namespace host {

namespace orvbbs {

std::string door32sys(const DropInfo& d) {
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\r\n"; };
    if (d.socket >= 0) {
        line("2"); // a socket, and the descriptor the door inherits it as
        line(std::to_string(d.socket));
    } else {
        line("0"); // local: the caller is on this process's stdin and stdout
        line("0");
    }
    line("38400");
    line("ORVBBS 1.0");
    line(std::to_string(std::uint64_t{d.usernumber} + 1));
    line(d.name);
    line(d.name);
    line(std::to_string(d.level));
    line(std::to_string(d.minutesleft));
    line(d.ansi ? "1" : "0");
    line(std::to_string(d.node));
    return out;
}

std::vector<std::string> doorcommand(const std::string& program, const std::string& dir,
                                     const std::string& dropfile, int nodelockfd,
                                     const std::vector<std::string>& args, DoorCharset charset) {
    std::vector<std::string> argv{program, "-d", dir, "-D", dropfile};
    if (nodelockfd >= 0) {
        argv.emplace_back("--node-lock-fd");
        argv.push_back(std::to_string(nodelockfd));
    }
    switch (charset) {
    case DoorCharset::cp437: argv.emplace_back("--cp437"); break;
    case DoorCharset::utf8: argv.emplace_back("--utf8"); break;
    case DoorCharset::probe:
        argv.emplace_back("--charset");
        argv.emplace_back("auto");
        break;
    }
    // The door's own arguments after "--", so none is taken for an option.
    argv.emplace_back("--");
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string normalname(std::string_view typed) {
    std::string out;
    bool blank = false;
    for (char c : typed) {
        // CP437 0xFF is a no-break space: it looks like a blank, so it is one.
        if (c == ' ' || c == '\xFF') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string badname(std::string_view name) {
    if (name.empty()) return "the name is empty";
    if (name.size() >= sizeof(User::name))
        return "the name is longer than " + std::to_string(sizeof(User::name) - 1) + " characters";
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "the name holds a control character";
    if (name.front() == ' ' || name.back() == ' ') return "the name starts or ends with a blank";
    // serve's logon makes a typed name normal before it looks for the
    // record: a record of another form could never be reached there.
    if (normalname(name) != name) return "the name holds two blanks in a row or a no-break space";
    return "";
}

std::int64_t logon(UserBase& users, std::string_view name, const BbsIni& ini, Date today, bool ansi,
                   std::string* error) {
    // A first call makes the same record orvanel makes for a caller the BBS
    // names first.
    return users.findorappend(name, newcaller(std::string(name), ini, today, ansi), nullptr, error);
}

} // namespace orvbbs

} // namespace host
