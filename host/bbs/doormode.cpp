/*
 * Maps the door's argument list to a DoorMode, checking the count before the letter.
 */
#include "doormode.h"

#include "fileio.h"

namespace host {

bool doormode(const std::vector<std::string>& args, DoorMode& mode, std::string* error) {
    // Must come first: args[0] below needs an element.
    if (args.empty())
        return fileio::seterror(error, "the door's argument is missing: N (the interview) or I "
                                       "(the caller's answers)");
    if (args.size() > 1)
        return fileio::seterror(error, "the door takes one argument, N or I, not " +
                                           std::to_string(args.size()));
    // Case matters: "n" matches neither letter and reaches the last refusal, with mode left as the
    // caller had it.
    if (args[0] == "N") {
        mode = DoorMode::Interview;
        return true;
    }
    if (args[0] == "I") {
        mode = DoorMode::Info;
        return true;
    }
    return fileio::seterror(error, "bad door argument " + args[0] +
                                       " (N: the interview, I: the caller's answers)");
}

} // namespace host
