// A private message to the sysop through WWIV's own tool:
//
//   wwivutil email add --title=SUBJECT --from_usernum=N --to=1 FILE
//
// run in the BBS directory (wwivutil finds config.json there). The sender
// is the caller's user number (wwivutil takes the name from names.lst);
// user 1 is WWIV's sysop. wwivutil reads FILE whole, splits it at LF and
// joins the lines with CR LF; the text is kept as its bytes (CP437).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::wwiv {

// WWIV's user number of its sysop.
inline constexpr long sysopuser = 1;
// A mail title holds 71 characters (mailrec's title[72]).
inline constexpr std::size_t titlemax = 71;

// The argument vector, tool first.
std::vector<std::string> emailadd(const std::string& tool, const std::string& title, long from,
                                  const std::string& file);
// The subject as a title: control bytes blanked, cut to titlemax.
std::string emailtitle(std::string_view subject);
// The body as wwivutil takes it: CR LF and lone CR become LF; a Ctrl-Z
// (which would end the text for WWIV's reader) and other control bytes but
// tab are left out.
std::string emailtext(std::string_view body);

} // namespace host::wwiv
