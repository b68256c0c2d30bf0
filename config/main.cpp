// orvcfg: edits "orvanel.lng" in the current directory, full screen.
#include "ORVCFG.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const usage =
    "Usage: orvcfg\n"
    "Full-screen editor of the language file of the ORVANEL interview door.\n"
    "Start it in the BBS directory: it edits orvanel.lng in the current directory\n"
    "and offers to create it from the defaults when it is missing.\n"
    "\n"
    "Keys: Up/Down and Enter pick a menu entry; Enter, Esc (and Tab, Up, Down on\n"
    "the options screen) end a field; ALT-Y stores a screen and returns to the\n"
    "menu, ALT-N stores it and edits it again. Where the terminal sends no Alt,\n"
    "type Esc followed at once by the letter. \"Save and Exit\" writes the file.\n"
    "\n"
    "Exit status: 0 after Save and Exit; 1 when the file was missing and the\n"
    "offer to create it was declined (nothing is created); 2 on a wrong argument.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        // Asking for help must leave an existing file exactly as it is.
        lng.ok = False;
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        std::fprintf(stderr, "orvcfg: takes no arguments: %s\n(try orvcfg --help)\n", argv[1]);
        return 2;
    }
    return orvcfg::run();
}
