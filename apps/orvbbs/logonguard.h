// What serve remembers of the places callers come from: wrong passwords
// (the delay before each answer, and a refusal at connect when there were
// too many in a while) and the new callers made from each address. Pure:
// the time is handed in (seconds), so the rules are tested on any clock;
// logonstate.h keeps it in a file that serve's processes share.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host {

namespace orvbbs {

struct LogonLimits {
    std::int64_t firstdelay = 2;         // seconds before a wrong password is answered
    std::int64_t longestdelay = 30;      // the delay doubles with each failure up to this
    unsigned failures = 10;              // this many wrong passwords from one address...
    std::int64_t failurewindow = 600;    // ...within this many seconds...
    std::int64_t refusal = 600;          // ...refuse it at connect for this long
    unsigned newcallers = 3;             // new callers an address may make...
    std::int64_t newcallerwindow = 3600; // ...within this many seconds; 0: none at all
    std::size_t addresses = 1000;        // addresses remembered; the least recent go first
};

class LogonGuard {
  public:
    explicit LogonGuard(const LogonLimits& limits = {}) : limits_(limits) {}

    // Seconds address is still refused at connect; 0 when it is not.
    std::int64_t refused(const std::string& address, std::int64_t now) const;
    // Counts a wrong password from address: the seconds to wait before
    // answering it. *refusing is set when this failure starts a refusal.
    std::int64_t failure(const std::string& address, std::int64_t now, bool* refusing = nullptr);
    // A right password from address: the next failure waits the first delay
    // again. The failures counted for the refusal stay.
    void success(const std::string& address);
    // Whether address has wrong passwords that a right one would forgive.
    bool failing(const std::string& address) const;
    // Whether address may make another new caller now.
    bool maynewcaller(const std::string& address, std::int64_t now) const;
    // Counts a new caller made from address; false (nothing counted) when
    // the address has made its share.
    bool takenewcaller(const std::string& address, std::int64_t now);

    // The state as text, one line per address, without what has expired by
    // now; load reads it back, skipping any line it cannot read.
    std::string save(std::int64_t now) const;
    void load(std::string_view text);

    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        unsigned run = 0; // wrong passwords since the last right one
        std::int64_t lastfailure = 0;
        std::int64_t refuseduntil = 0;
        std::vector<std::int64_t> failures;   // times within the window
        std::vector<std::int64_t> newcallers; // times within the window
        std::int64_t last() const;
    };
    LogonLimits limits_;
    std::map<std::string, Entry, std::less<>> entries_;

    void expire(Entry& e, std::int64_t now) const;
    bool expired(const Entry& e, std::int64_t now) const;
    Entry& entry(const std::string& address, std::int64_t now);
};

// The source address of a peer "1.2.3.4:5678" or "[::1]:23": the part
// before the port, "1.2.3.4" or "[::1]"; anything else as it stands.
std::string sourceaddress(std::string_view peer);

} // namespace orvbbs

} // namespace host
