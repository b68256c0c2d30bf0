// The steps that frame a run: the terminal-mode check and the offer to
// switch back, the level upgrade and the goodbye screen.
#include "field.h"
#include "flows.h"
#include "host.h"
#include "screen.h"
#include "workstate.h"

namespace door {

void modecheck() {
    if (curuser->flags & userflags_ansiscreen) return;
    const std::string_view offer = text::fieldtext(lng.zin28);
    showtext(
        "\f\n\nORVANEL: The Orvanel, is only available in ANSI mode.\nYou are using ASCII.%.*s",
        static_cast<int>(offer.size()), offer.data());
    if (!askyesno(1)) {
        noterun(runnote_declinedansi);
        earlyexit();
    }
    curuser->flags |= userflag_ansi;
    mode_untouched = 0;
}

void switchback() {
    if (mode_untouched == 1) return;
    movecursor(3, 15);
    clearline();
    movecursor(3, 15);
    setcolour(3);
    show(text::fieldtext(lng.zin29));
    if (askyesno(1)) curuser->flags &= ~userflag_ansi;
    mode_untouched = 1;
}

void levelupgrade() {
    const int wanted = text::fieldnumber(lng.upgradelevel);
    // Only a level a 16-bit level can hold counts: a negative number from a
    // damaged file would otherwise wrap round to the highest level.
    if (wanted <= 0 || wanted > 0xffff) return;
    if (static_cast<std::uint16_t>(wanted) > curuser->level)
        curuser->level = static_cast<std::uint16_t>(wanted);
}

void goodbye() {
    showtext("\f");
    setcolour(3);
    drawbox(1, 19, 80, 21, 4, nofill);
    movecursor(2, 20);
    setcolour(3);
    show(text::fieldtext(lng.zin39));
    waitms(1200);
}

} // namespace door
