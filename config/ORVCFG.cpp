// ORVCFG's globals, its start-up and the main menu.
#include "ORVCFG.h"
#include "answer.h"
#include "keycodes.h"
#include "startchecks.h"

#include "pc.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Built in this order before main and destroyed in the reverse order at
// exit: lng writes the file back before win1 releases its saved area.
tui::Twindow win1;
Language lng("");
int x = 0;
char ch = 0;

namespace orvcfg {

Leave leave = [](int status) { std::exit(status); };

int refuseunreadable() {
    if (lng.ok != False || lng.langPath == nullptr) return 0;
    const std::string why = unreadable(lng.langPath);
    if (why.empty()) return 0;
    std::fprintf(stderr,
                 "orvcfg: orvanel.lng is in %s but cannot be read: %s\n"
                 "It is left as it is (not replaced by the defaults); let orvcfg read it and "
                 "start again.\n",
                 savedir(lng.langPath).c_str(), why.c_str());
    return cannotread;
}

void saved(const Language& record) {
    std::printf("orvcfg: saved %s\n", savetarget(record.langPath).c_str());
    std::fflush(stdout);
}

void savefailed(const Language& record) {
    std::fflush(stdout);
    std::fprintf(stderr, "orvcfg: cannot save orvanel.lng: %s\n", record.failure.c_str());
    std::fflush(stderr);
    // Called while exit() destroys the globals: the status can only be
    // given by ending here, and nothing left to destroy holds data.
    std::_Exit(notsaved);
}

namespace {

using tui::keys::key_space;

constexpr int full_block = 219;
constexpr int entries = 7;

const char* const notfound = "File ORVANEL.LNG not found in ProBoard directory!\r\n"
                             "ORVANEL.LNG should be created in ProBoard directory.\r\n"
                             "\r\n"
                             "Press \"SPACEBAR\" to create, any other key to exit: ";

const char* const menutexts[entries] = {
    "Standard Questions ", "BBS Information    ", "Date-of-Birth Check", "User Information   ",
    "ORVANEL Internal   ", "Configuration      ", "Save and Exit      ",
};

// Runs one screen until it has been left with ALT-Y, then gets the screen
// loop ready for the next choice.
void runscreen(void (*screen)()) {
    tui::cursoron();
    while (x != 1)
        screen();
    x = 0;
}

// The two banner windows of the main screen, opened with their sideways
// zoom: the program's name above, the footer frame below.
void drawbanners(tui::Twindow& headerwin, tui::Twindow& footerwin) {
    headerwin.init(2, 2, 79, 7, 14, 1, 1, 8);
    headerwin.zoom();
    headerwin.divider(0, 0, 2);
    headerwin.wprintc(1, 14, 1, "ORVANEL: The Orvanel for ProBoard.");
    headerwin.wprintc(4, 14, 1, "Language-support and Configuration Program.");
    footerwin.init(2, 21, 79, 24, 14, 1, 1, 8);
    footerwin.zoom();
}

} // namespace

namespace {

// The footer's lines when a save cannot be written: the first says so, the
// second that "Save and Exit" stayed.
constexpr int footerwidth = 76;
constexpr int notsavedcolour = 12;

const char* const stillreadonly = "Not saved: mend that and choose Save and Exit again.";

} // namespace

int run() {
    // An unreadable file that is there is never offered for replacement.
    if (!lng && lng.langPath != nullptr && !unreadable(lng.langPath).empty()) return cannotread;
    if (!lng) {
        pc::clrscr();
        pc::cputs(notfound);
        if (readkey() != key_space) return declined;
        lng.setToDefaults();
    }
    pc::clrscr();
    tui::cursoroff();

    const std::string path = lng.langPath != nullptr ? lng.langPath : "orvanel.lng";
    Unwritable readonly = unwritable(path);
    bool refused = false;
    for (;;) {
        tui::cursoroff();
        tui::clear(full_block, 15, 1);

        tui::Twindow headerwin;
        tui::Twindow footerwin;
        drawbanners(headerwin, footerwin);
        if (!readonly.why.empty()) {
            const std::string line = readonlyline(readonly, footerwidth);
            footerwin.wprintc(1, notsavedcolour, 1, line.c_str());
            if (refused) footerwin.wprintc(2, 14, 1, stillreadonly);
        }

        // Entry 0 is never used: the menu counts its entries from 1.
        char items[entries + 1][80] = {};
        for (int i = 0; i < entries; ++i)
            for (int c = 0; menutexts[i][c] != 0 && c < 79; ++c)
                items[i + 1][c] = menutexts[i][c];
        tui::Tmenu hoofdmenu;
        hoofdmenu.init(entries, items, 20, 10, 22, 15, 1, 14, 5, 1, 8);
        hoofdmenu.title("Main Menu");

        int choice = hoofdmenu.show();
        switch (choice) {
        case 1: runscreen(standquest); break;
        case 2: runscreen(bbsinfo); break;
        case 3: runscreen(dobchk); break;
        case 4: runscreen(userinfo); break;
        case 5: runscreen(orvintern); break;
        case 6: runscreen(configureren); break;
        case 7:
            if (!readonly.why.empty()) {
                // The directory may have been mended meanwhile; if not,
                // leaving would lose every edit.
                readonly = unwritable(path);
                refused = !readonly.why.empty();
                if (refused) break;
            }
            headerwin.elim();
            footerwin.elim();
            tui::settext(7, 0);
            tui::cursoron();
            pc::clrscr();
            leave(0);
            return 0;
        default: break; // Esc: the main screen is simply drawn again
        }
    }
}

} // namespace orvcfg
