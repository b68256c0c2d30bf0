/*
 * Counts wrong passwords and new callers by address and turns the counts into delays, refusals and
 * yes-or-no answers. Methods that add to the counts reach their record through entry, which makes
 * room in the map and expires old data first; the const queries leave the map alone and compare
 * times with now themselves. A record carries two separate measures: run, which sets the delay and
 * which success clears, and the list of failure times, which starts a refusal and which success
 * leaves. save and load carry the map through text, one line for each address.
 */
#include "logonguard.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace host {

namespace orvbbs {

namespace {

// Times kept for one address: no more than a limit needs.
void keep(std::vector<std::int64_t>& times, std::int64_t since, std::size_t most) {
    // A time exactly one window old is out: with now 1000 and a window of 600, 400 goes and 401
    // stays.
    std::erase_if(times, [&](std::int64_t t) { return t <= since; });
    // Times are appended as they happen, so the surplus at the front is the oldest.
    if (times.size() > most) times.erase(times.begin(), times.end() - static_cast<long>(most));
}

std::string timelist(const std::vector<std::int64_t>& times) {
    // An empty field would vanish when load splits the line at blanks, and the next field would
    // take its place.
    if (times.empty()) return "-";
    std::string out;
    for (std::int64_t t : times)
        out += (out.empty() ? "" : ",") + std::to_string(t);
    return out;
}

bool number(std::string_view text, std::int64_t& out) {
    // The whole text must be digits: from_chars stops quietly at the first other character, and it
    // accepts a minus sign, hence the test for a negative value.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

bool readlist(std::string_view text, std::vector<std::int64_t>& out) {
    if (text == "-") return true;
    while (!text.empty()) {
        const std::size_t comma = std::min(text.find(','), text.size());
        std::int64_t t = 0;
        if (!number(text.substr(0, comma), t)) return false;
        out.push_back(t);
        // The last number has no comma after it, and remove_prefix must not go past the end.
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return true;
}

} // namespace

// The age by which entry picks what to drop. A refusal counts by its end, so an address refused
// until 1600 outlasts one that last failed at 1500.
std::int64_t LogonGuard::Entry::last() const {
    std::int64_t t = std::max(lastfailure, refuseduntil);
    if (!newcallers.empty()) t = std::max(t, newcallers.back());
    return t;
}

void LogonGuard::expire(Entry& e, std::int64_t now) const {
    keep(e.failures, now - limits_.failurewindow, limits_.failures);
    keep(e.newcallers, now - limits_.newcallerwindow, std::max(limits_.newcallers, 1u));
    // A run of failures ends when they stop for a window.
    if (e.run > 0 && e.lastfailure <= now - limits_.failurewindow) e.run = 0;
    if (e.refuseduntil <= now) e.refuseduntil = 0;
}

bool LogonGuard::expired(const Entry& e, std::int64_t now) const {
    // Tried on a copy, so the rules of expire decide and the entry itself stays unchanged.
    Entry copy = e;
    expire(copy, now);
    return copy.run == 0 && copy.refuseduntil == 0 && copy.failures.empty() &&
           copy.newcallers.empty();
}

LogonGuard::Entry& LogonGuard::entry(const std::string& address, std::int64_t now) {
    auto it = entries_.find(address);
    if (it == entries_.end()) {
        // Room for one more: what has expired goes, then the least recent.
        if (entries_.size() >= limits_.addresses)
            std::erase_if(entries_, [&](const auto& kv) { return expired(kv.second, now); });
        // Only reached with work to do when expiry freed no room; the test for an empty map keeps
        // min_element's end() from being erased.
        while (!entries_.empty() && entries_.size() >= limits_.addresses)
            entries_.erase(std::min_element(entries_.begin(), entries_.end(), [](auto& a, auto& b) {
                return a.second.last() < b.second.last();
            }));
        it = entries_.emplace(address, Entry{}).first;
    }
    // Callers rely on this: failure takes a refuseduntil other than 0 to mean a refusal still
    // running.
    expire(it->second, now);
    return it->second;
}

std::int64_t LogonGuard::refused(const std::string& address, std::int64_t now) const {
    const auto it = entries_.find(address);
    if (it == entries_.end() || it->second.refuseduntil <= now) return 0;
    return it->second.refuseduntil - now;
}

std::int64_t LogonGuard::failure(const std::string& address, std::int64_t now, bool* refusing) {
    Entry& e = entry(address, now);
    e.failures.push_back(now);
    keep(e.failures, now - limits_.failurewindow, limits_.failures);
    e.lastfailure = now;
    ++e.run;
    // Failures during a refusal neither lengthen it nor report a new start. With the default
    // limits, a tenth failure at 1000 within the window refuses the address until 1600.
    const bool start = e.refuseduntil == 0 && e.failures.size() >= limits_.failures;
    if (start) e.refuseduntil = now + limits_.refusal;
    if (refusing) *refusing = start;
    // With the defaults, runs of 1 to 5 give 2, 4, 8, 16 and 30 seconds: the fifth reaches 32 and
    // is cut. The loop stops at the limit, so a long run does not keep doubling.
    std::int64_t delay = limits_.firstdelay;
    for (unsigned i = 1; i < e.run && delay < limits_.longestdelay; ++i)
        delay *= 2;
    return std::min(delay, limits_.longestdelay);
}

void LogonGuard::success(const std::string& address) {
    if (auto it = entries_.find(address); it != entries_.end()) it->second.run = 0;
}

bool LogonGuard::failing(const std::string& address) const {
    const auto it = entries_.find(address);
    return it != entries_.end() && it->second.run > 0;
}

bool LogonGuard::maynewcaller(const std::string& address, std::int64_t now) const {
    if (limits_.newcallers == 0) return false;
    const auto it = entries_.find(address);
    if (it == entries_.end()) return true;
    const auto& times = it->second.newcallers;
    // The entry may not have been expired since its last change, so old times are passed over
    // here.
    const auto counted = std::count_if(times.begin(), times.end(), [&](std::int64_t t) {
        return t > now - limits_.newcallerwindow;
    });
    return static_cast<unsigned>(counted) < limits_.newcallers;
}

bool LogonGuard::takenewcaller(const std::string& address, std::int64_t now) {
    // Asked first, so a refused attempt adds no entry and pushes no other address out.
    if (!maynewcaller(address, now)) return false;
    entry(address, now).newcallers.push_back(now);
    return true;
}

std::string LogonGuard::save(std::int64_t now) const {
    std::string out;
    for (const auto& [address, e] : entries_) {
        Entry copy = e;
        expire(copy, now);
        if (expired(copy, now)) continue;
        out += address + ' ' + std::to_string(copy.run) + ' ' + std::to_string(copy.lastfailure) +
               ' ' + std::to_string(copy.refuseduntil) + ' ' + timelist(copy.failures) + ' ' +
               timelist(copy.newcallers) + '\n';
    }
    return out;
}

void LogonGuard::load(std::string_view text) {
    entries_.clear();
    while (!text.empty()) {
        const std::size_t nl = std::min(text.find('\n'), text.size());
        std::istringstream line{std::string(text.substr(0, nl))};
        text.remove_prefix(std::min(nl + 1, text.size()));
        std::string address, run, lastfailure, until, failures, newcallers, more;
        // Exactly six fields make a line; a seventh word rejects it. Once the map is full, the
        // remaining lines are skipped.
        if (!(line >> address >> run >> lastfailure >> until >> failures >> newcallers) ||
            (line >> more) || entries_.size() >= limits_.addresses)
            continue;
        Entry e;
        std::int64_t r = 0;
        if (!number(run, r) || r > 1000 || !number(lastfailure, e.lastfailure) ||
            !number(until, e.refuseduntil) || !readlist(failures, e.failures) ||
            !readlist(newcallers, e.newcallers))
            continue;
        e.run = static_cast<unsigned>(r);
        // A damaged line cannot make the lists grow without end.
        if (e.failures.size() > limits_.failures || e.newcallers.size() > 1000) continue;
        entries_[address] = std::move(e);
    }
}

std::string sourceaddress(std::string_view peer) {
    if (!peer.empty() && peer.front() == '[') {
        const std::size_t close = peer.find(']');
        if (close != std::string_view::npos) return std::string(peer.substr(0, close + 1));
    }
    // Only a single colon is taken as the one before a port; a bare "::1" has more and is kept
    // whole.
    const std::size_t colon = peer.rfind(':');
    if (colon != std::string_view::npos && peer.find(':') == colon)
        return std::string(peer.substr(0, colon));
    return std::string(peer);
}

} // namespace orvbbs

} // namespace host
