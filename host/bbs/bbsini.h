// bbs.ini: the demo host's configuration, in the BBS directory.
//
//   [bbs]
//   dateorder = 1          ; 1 day first, 0 month first
//   idletimeout = 300      ; seconds without a key before the caller is cut off
//   nodes = 4              ; callers orvbbs serve takes at once (1 to 250)
//   newcallers = 3         ; new callers serve makes per caller's address an hour; 0: none
//   [newcaller]
//   level = 10             ; security level of a new caller's record
//   dateformat = 2         ; 2 day first, 0 month first
//   [files]
//   mode = 0600            ; callers' data files 0600 (directories 0700), or 0640 (0750)
//   [areas]
//   1 = msgbase/area1      ; message area number = JAM base path (no extension)
//   [host]
//   kind = orvbbs          ; the BBS that runs the door: orvbbs (the demo BBS),
//                          ; wwiv, enigma, synchronet or mystic
//   root = /opt/wwiv       ; that BBS's top directory (not for orvbbs)
//   [wwiv]                 ; keys of that BBS's own, in the section named
//   ...                    ; like its kind (see docs/install-under-a-bbs.md)
//
// Relative area paths and the root are relative to the BBS directory.
#pragma once

#include "fileio.h"

#include <cstdint>
#include <map>
#include <string>

namespace host {

struct BbsIni {
    static constexpr unsigned defaultnodes = 4;
    static constexpr unsigned maxnodes = 250;

    int dateorder = 1;
    unsigned idletimeout = 300;
    // A bbs.ini from before the key was written gets the default.
    unsigned nodes = defaultnodes;
    // New records serve makes for callers from one address in an hour.
    unsigned newcallers = 3;
    std::uint16_t newlevel = 10;
    std::uint8_t newdateformat = 2;
    fileio::Modes modes; // of the files and directories holding callers' data
    // Area number -> JAM base path, made absolute.
    std::map<int, std::string> areas;
    // The BBS that runs the door ([host]): its kind, one of hostkinds, and
    // its top directory, made absolute ("" when not given).
    std::string hostkind = "orvbbs";
    std::string hostroot;
    // Every other key of [host] and of the sections named like a kind
    // ([wwiv], [enigma], [synchronet], [mystic]), by section, as written.
    std::map<std::string, std::map<std::string, std::string>> hostsections;

    // Reads dir/bbs.ini over the defaults above. False (with the reason in
    // *error) when the file is missing or has a line that cannot be parsed
    // or a value out of range; the defaults then stay for what was not read.
    bool load(const std::string& dir, std::string* error = nullptr);
    // The JAM base path of area, or "" when the area is not configured.
    std::string areapath(int area) const;
    // A key of the running BBS's own section ([wwiv] for kind = wwiv), else
    // of [host], else dflt.
    std::string hostkey(const std::string& key, const std::string& dflt = "") const;
    // A host key's whole number, in lo to hi, into out (dflt when the key
    // is not given). False when its text is anything else: a sign but '-',
    // blanks or other characters around the digits, or a value out of range.
    bool hostnumber(const std::string& key, long dflt, long lo, long hi, long& out) const;
    // A BBS other than the demo BBS runs the door.
    bool underhost() const { return hostkind != "orvbbs"; }
    // The text of a new bbs.ini with the defaults and area 1 at msgbase/area1.
    static std::string defaulttext();
};

// The kinds [host] kind may name.
inline constexpr const char* hostkinds[] = {"orvbbs", "wwiv", "enigma", "synchronet", "mystic"};

// dir joined with name by exactly one '/'; name as it stands when absolute.
std::string joinpath(const std::string& dir, const std::string& name);

} // namespace host
