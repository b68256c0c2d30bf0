/*
 * Carries a LogonGuard between processes by way of logon.state. read builds a separate guard from
 * the file, so altering that copy changes nothing on disk; change loads, alters and saves within
 * one fileio::rewritelocked call.
 */
#include "logonstate.h"

#include "bbsini.h"
#include "fileio.h"

#include <ctime>

namespace host {

namespace orvbbs {

namespace {

// A file of 1000 addresses, each with its failures, stays well below this.
constexpr std::size_t largest = 1 << 20;

} // namespace

LogonState::LogonState(std::string dir, const LogonLimits& limits, Clock clock)
    : dir_(std::move(dir)), limits_(limits), clock_(std::move(clock)) {}

std::int64_t LogonState::now() const {
    return clock_ ? clock_() : static_cast<std::int64_t>(std::time(nullptr));
}

LogonGuard LogonState::read() const {
    LogonGuard g(limits_);
    std::string text;
    if (fileio::readsmall(joinpath(dir_, "logon.state"), largest, text)) g.load(text);
    return g;
}

bool LogonState::change(const std::function<void(LogonGuard&, std::int64_t)>& change,
                        std::string* error) {
    return fileio::rewritelocked(
        joinpath(dir_, "logon.state"),
        [&](std::string_view old) {
            LogonGuard g(limits_);
            g.load(old);
            // Read once, inside the callback, so the alteration and the expiry in save go by the
            // same moment.
            const std::int64_t t = now();
            change(g, t);
            return g.save(t);
        },
        error);
}

} // namespace orvbbs

} // namespace host
