// The door's entry: binds the language record to the BBS directory, checks
// the command line and runs the flows of the chosen run in their order.
#include "door.h"

#include "field.h"
#include "flows.h"
#include "host.h"
#include "screen.h"
#include "workstate.h"

namespace door {

namespace {

// The door sets this host setting at the start of both runs.
constexpr std::uint32_t doorflag = userflag_door;

// After the standard and/or extra questions: store, say goodbye, offer to
// switch back and leave.
void finish() {
    storeanswers();
    noterun(runnote_interviewed);
    goodbye();
    switchback();
    earlyexit();
}

void interviewrun() {
    curuser->flags |= doorflag;
    modecheck();
    birthdaycheck();
    missinginfo();
    const bool extramissing = need_extra == missing;
    if (record_complete == 0 && extramissing) {
        // A caller who has never been interviewed.
        standquest();
        extraquest();
        levelupgrade();
        storeanswers();
        noterun(runnote_interviewed);
        newuserreport();
        goodbye();
        switchback();
        earlyexit();
    }
    if (record_complete == 0) {
        standquest();
        showtext("\f");
        finish();
    }
    if (extramissing) {
        extraquest();
        showtext("\f");
        finish();
    }
    setcolour(1);
    movecursor(2, 11);
    show(text::fieldtext(lng.zin36));
    noterun(runnote_nothingmissing);
    switchback();
    waitms(1500);
}

void inforun() {
    curuser->flags |= doorflag;
    modecheck();
    infoscreen();
    noterun(runnote_infoscreen);
    switchback();
}

} // namespace

int main(int argc, char** argv) {
    // The host may keep the door loaded between runs: every run starts from
    // the start values.
    resetworkstate();
    try {
        if (lng.init(bbsdir) == False) {
            noterun(runnote_nolanguage);
            showtext("File ORVANEL.LNG not found in ProBoard directory! Press ENTER. \t");
            return 0;
        }
        if (argc < 2) {
            showtext("You have to use N or I on the commandline!\n\n");
            showtext("\x03Press \x06"
                     "ENTER\x03 to return to BBS.\t");
            earlyexit();
        }
        if (argc == 2 && argv != nullptr && argv[1] != nullptr) {
            if (argv[1][0] == 'N')
                interviewrun();
            else if (argv[1][0] == 'I')
                inforun();
        }
    } catch (const EarlyExit&) {
    }
    return 0;
}

} // namespace door
