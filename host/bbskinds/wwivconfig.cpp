/*
 * Loads from WWIV's config.json the two settings needed to find a user record: the data directory
 * and the record length. readconfig checks presence, type and range in turn and returns at the
 * first failure. out is filled only after the last check, so a failed call leaves it as it was.
 */
#include "wwivconfig.h"

#include "bbsini.h"
#include "fileio.h"
#include "wwivuserrec.h"

#include <nlohmann/json.hpp>

namespace host::wwiv {

namespace {

// config.json is a few kilobytes.
constexpr std::size_t configmax = 1u << 20;
constexpr std::size_t reclenmax = 1u << 16;

} // namespace

std::string Config::userlst() const {
    return joinpath(datadir, "user.lst");
}

bool readconfig(const std::string& root, Config& out, std::string* error) {
    const std::string path = joinpath(root, "config.json");
    std::string bytes;
    if (!fileio::readsmall(path, configmax, bytes, error)) return false;
    // With exceptions turned off, bad JSON gives a discarded value. A document that is no object
    // passes this test, but find then gives end(), which is caught next.
    const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (doc.is_discarded()) return fileio::seterror(error, path + " is no JSON");
    const auto config = doc.find("config");
    if (config == doc.end() || !config->is_object())
        return fileio::seterror(error, path + " has no \"config\" object");
    const auto datadir = config->find("datadir");
    const auto reclen = config->find("userreclen");
    if (datadir == config->end() || !datadir->is_string() || datadir->get<std::string>().empty())
        return fileio::seterror(error, path + " names no \"datadir\"");
    if (reclen == config->end() || !reclen->is_number_unsigned())
        return fileio::seterror(error, path + " gives no \"userreclen\"");
    const auto len = reclen->get<std::uint64_t>();
    // A shorter record would put later field accesses past its end: 632 is refused, 633 accepted.
    if (len < minreclen || len > reclenmax)
        return fileio::seterror(error, path + ": \"userreclen\" " + std::to_string(len) +
                                           " is no WWIV 5 user record length");
    out.datadir = joinpath(root, datadir->get<std::string>());
    out.userreclen = static_cast<std::size_t>(len);
    return true;
}

} // namespace host::wwiv
