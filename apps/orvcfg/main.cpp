// orvcfg: edits "orvanel.lng" in the current directory, full screen.
#include "ORVCFG.h"

#include "ownership.h"
#include "pc.h"
#include "version.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char* const usage =
    "Usage: orvcfg [--help | --version]\n"
    "Full-screen editor of the language file of the ORVANEL interview door.\n"
    "Start it in the BBS directory: it edits orvanel.lng in the current directory\n"
    "and offers to create it from the defaults when it is missing.\n"
    "\n"
    "Keys: Up/Down and Enter pick a menu entry; Enter, Esc (and Tab, Up, Down on\n"
    "the options screen) end a field; ALT-Y stores a screen and returns to the\n"
    "menu, ALT-N stores it and edits it again. Where the terminal sends no Alt,\n"
    "type Esc followed at once by the letter (ESCDELAY=500 allows half a second).\n"
    "\"Save and Exit\" writes the file, and says where.\n"
    "\n"
    "It needs a terminal of 80 x 25; on one of 80 x 24 it offers to run with the\n"
    "page scrolled to the cursor's row (Enter takes it). A directory it cannot\n"
    "save in is named on the main screen at once.\n"
    "\n"
    "Exit status: 0 after Save and Exit; 1 when it cannot run (no terminal, one\n"
    "too small left with a key, an orvanel.lng that cannot be read, or a current\n"
    "directory that group or others may write or another user owns);\n"
    "2 on a wrong argument; 3 when the file was missing and the offer to create\n"
    "it was declined (nothing is created); 4 when Save and Exit could not write\n"
    "the file (the reason goes to stderr; the old file is left as it was). Only\n"
    "Save and Exit writes the file.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        // Asking for help or the version must leave an existing file
        // exactly as it is.
        lng.ok = False;
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            std::puts("orvcfg " ORV_VERSION);
            return 0;
        }
        // orvcfg edits orvanel.lng in the current directory: one given as
        // an argument is where the sysop means to be.
        std::fprintf(stderr,
                     "orvcfg: takes no arguments: %s\n"
                     "orvcfg edits orvanel.lng in the current directory",
                     argv[1]);
        std::error_code ec;
        if (std::filesystem::is_directory(argv[1], ec))
            std::fprintf(stderr, "; cd there first: cd %s && orvcfg\n", argv[1]);
        else
            std::fputs(" (try orvcfg --help)\n", stderr);
        return 2;
    }
    // orvanel.lng sets what the door does for every caller (the upgrade
    // level among it): a directory another user can change is not edited.
    {
        std::error_code ec;
        const std::string here = std::filesystem::current_path(ec).string();
        std::string error;
        if (ec || !fileio::trusteddirectory("the BBS directory", here, &error)) {
            lng.ok = False;
            std::fprintf(stderr, "orvcfg: %s\n",
                         ec ? ("cannot tell the current directory: " + ec.message()).c_str()
                            : error.c_str());
            return 1;
        }
    }
    // Before anything is shown: a file that is there but cannot be read.
    if (int status = orvcfg::refuseunreadable(); status != 0) return status;
    // The first use of the screen opens the terminal, and ends the program
    // when there is none. Nothing has been edited then, so the file must not
    // be written back on the way out.
    bool1 loaded = lng.ok;
    lng.ok = False;
    (void)pc::videomode();
    lng.ok = loaded;
    // A save that fails at the end is told, and ends with its own status.
    lng.onlost = orvcfg::savefailed;
    lng.onsaved = orvcfg::saved;
    return orvcfg::run();
}
