#include "bbsini.h"

#include "fileio.h"

#include <charconv>
#include <cstring>
#include <ini.h>
#include <string_view>

namespace host {

namespace {

struct Reader {
    BbsIni* ini;
    std::string dir;
    std::string firstbad; // what the first bad value was
};

bool number(const char* text, long lo, long hi, long& out) {
    std::string_view s(text);
    long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// [host], or the section of a BBS that kind may name ([wwiv] ...); the
// demo BBS has no section of its own.
bool hostsection(const char* section) {
    if (is(section, "host")) return true;
    for (const char* k : hostkinds)
        if (!is(k, "orvbbs") && is(section, k)) return true;
    return false;
}

int handler(void* user, const char* section, const char* name, const char* value) {
    auto& r = *static_cast<Reader*>(user);
    long v = 0;
    auto bad = [&](const char* what) {
        if (r.firstbad.empty())
            r.firstbad = std::string("bad ") + what + " \"" + value + "\" in [" + section + "]";
        return 0;
    };
    if (is(section, "bbs")) {
        if (is(name, "dateorder")) {
            if (!number(value, 0, 1, v)) return bad("dateorder");
            r.ini->dateorder = static_cast<int>(v);
        } else if (is(name, "idletimeout")) {
            if (!number(value, 1, 86400, v)) return bad("idletimeout");
            r.ini->idletimeout = static_cast<unsigned>(v);
        } else if (is(name, "nodes")) {
            if (!number(value, 1, BbsIni::maxnodes, v)) return bad("nodes");
            r.ini->nodes = static_cast<unsigned>(v);
        } else if (is(name, "newcallers")) {
            if (!number(value, 0, 1000, v)) return bad("newcallers");
            r.ini->newcallers = static_cast<unsigned>(v);
        }
    } else if (is(section, "newcaller")) {
        if (is(name, "level")) {
            if (!number(value, 0, 65535, v)) return bad("level");
            r.ini->newlevel = static_cast<std::uint16_t>(v);
        } else if (is(name, "dateformat")) {
            if (!number(value, 0, 2, v) || v == 1) return bad("dateformat");
            r.ini->newdateformat = static_cast<std::uint8_t>(v);
        }
    } else if (is(section, "files")) {
        if (is(name, "mode") && !fileio::parsemodes(value, r.ini->modes)) return bad("mode");
    } else if (is(section, "host") && is(name, "kind")) {
        bool known = false;
        for (const char* k : hostkinds)
            known = known || is(value, k);
        if (!known) return bad("kind");
        r.ini->hostkind = value;
    } else if (is(section, "host") && is(name, "root")) {
        if (value[0] == 0) return bad("root");
        r.ini->hostroot = joinpath(r.dir, value);
    } else if (hostsection(section)) {
        r.ini->hostsections[section][name] = value;
    } else if (is(section, "areas")) {
        if (!number(name, 1, 65535, v)) return bad("area number");
        if (value[0] == 0) return bad("area path");
        r.ini->areas[static_cast<int>(v)] = joinpath(r.dir, value);
    }
    return 1;
}

} // namespace

std::string BbsIni::hostkey(const std::string& key, const std::string& dflt) const {
    for (const std::string& section : {hostkind, std::string("host")}) {
        const auto s = hostsections.find(section);
        if (s == hostsections.end()) continue;
        const auto k = s->second.find(key);
        if (k != s->second.end()) return k->second;
    }
    return dflt;
}

std::string joinpath(const std::string& dir, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool BbsIni::load(const std::string& dir, std::string* error) {
    Reader r{this, dir, {}};
    std::string path = joinpath(dir, "bbs.ini");
    int rc = ::ini_parse(path.c_str(), handler, &r);
    if (rc == 0) return true;
    // -1: the file could not be opened, errno says why.
    if (rc == -1) return fileio::setsyserror(error, "cannot read " + path);
    if (rc < 0) return fileio::seterror(error, "cannot read " + path);
    return fileio::seterror(
        error, path + " line " + std::to_string(rc) + ": " +
                   (r.firstbad.empty() ? std::string("cannot be parsed") : r.firstbad));
}

std::string BbsIni::areapath(int area) const {
    auto it = areas.find(area);
    return it == areas.end() ? std::string() : it->second;
}

std::string BbsIni::defaulttext() {
    return "; The demo BBS's configuration.\n"
           "[bbs]\n"
           "; 1: dates are day first, 0: month first\n"
           "dateorder = 1\n"
           "; seconds without a key before the caller is cut off\n"
           "idletimeout = 300\n"
           "; callers orvbbs serve takes at once, each on a node of its own (1 to 250)\n"
           "nodes = 4\n"
           "; new callers orvbbs serve lets one address make in an hour (0: none)\n"
           "newcallers = 3\n"
           "\n"
           "[newcaller]\n"
           "; security level and date format of a new caller's record\n"
           "level = 10\n"
           "dateformat = 2\n"
           "\n"
           "[files]\n"
           "; files holding callers' data: 0600 for the BBS's own user only, 0640\n"
           "; (directories 0750) for a sysop who reads them through the group\n"
           "mode = 0600\n"
           "\n"
           "[areas]\n"
           "; message area number = JAM base (path without extension, relative\n"
           "; to this directory)\n"
           "1 = msgbase/area1\n";
}

bool BbsIni::hostnumber(const std::string& key, long dflt, long lo, long hi, long& out) const {
    const std::string text = hostkey(key, std::to_string(dflt));
    return number(text.c_str(), lo, hi, out);
}

} // namespace host
