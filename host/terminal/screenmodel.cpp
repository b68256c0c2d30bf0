#include "screenmodel.h"

#include "ansiencoder.h"
#include "cp437.h"

#include <algorithm>
#include <string_view>

namespace host {

bool looksalike(Cell a, Cell b) {
    if (a.ch != b.ch) return false;
    return a.ch == ' ' ? (a.attr & 0xF0) == (b.attr & 0xF0) : a.attr == b.attr;
}

void ScreenGrid::clear() {
    cells_.fill(Cell{});
}

void ScreenGrid::scrollup(std::uint8_t attribute) {
    std::copy(cells_.begin() + columns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - columns, cells_.end(), Cell{' ', attribute});
}

int ScreenGrid::lowestdrawn() const {
    for (int r = rows; r >= 1; --r)
        for (int c = 1; c <= columns; ++c)
            if (!looksalike(at(c, r), Cell{})) return r;
    return 0;
}

unsigned char shownbyte(Charset charset, unsigned char c) {
    if (c == 0x00) return ' ';
    // A BBS client shows most control bytes as their glyphs, but not those
    // it would act on.
    return charset == Charset::cp437 && text::clientacts(c) ? '?' : c;
}

void appendshown(std::string& out, Charset charset, unsigned char c) {
    if (charset == Charset::utf8)
        text::appendglyph(out, c);
    else
        out += static_cast<char>(c);
}

namespace {

constexpr int columns = ScreenGrid::columns, rows = ScreenGrid::rows;
constexpr std::string_view eraseline = "\x1b[K";
constexpr std::string_view clearhome = "\x1b[2J\x1b[H";

// Whether a terminal's pen shows want as wanted: a blank needs only the
// pen's background.
bool fits(bool penknown, std::uint8_t pen, Cell want) {
    return penknown && (want.ch == ' ' ? (pen & 0xF0) == (want.attr & 0xF0) : pen == want.attr);
}

// One way of bringing the terminal to the wanted grid, tried alongside
// others: the bytes so far and what the terminal then shows.
class Painter {
  public:
    Painter(Charset charset, const ScreenGrid& shown, const TerminalState& state)
        : charset_(charset), shown_(shown), state_(state) {}

    Charset charset_;
    ScreenGrid shown_;
    TerminalState state_;
    std::string out_;

    void pen(std::uint8_t attribute) {
        out_ += sgr(charset_, state_.penknown, state_.pen, attribute);
        state_.penknown = true;
        state_.pen = attribute;
    }
    bool penfits(Cell want) const { return fits(state_.penknown, state_.pen, want); }
    void moveto(int column, int row) {
        movedto(cursormove(charset_, state_.placeknown, state_.column, state_.row, column, row),
                column, row);
    }
    void movedto(const std::string& move, int column, int row) {
        out_ += move;
        state_.placeknown = true;
        state_.column = column;
        state_.row = row;
    }
    // The cursor to (column, row); along a row, the cells on the way are
    // printed over where that is shorter than the move (they look as wanted
    // already, so printing them changes nothing the caller sees).
    void reach(const ScreenGrid& want, int column, int row) {
        if (state_.placeknown && state_.row == row && state_.column < column) {
            const std::string move = cursormove(charset_, true, state_.column, row, column, row);
            std::string over;
            bool penknown = state_.penknown;
            std::uint8_t pen = state_.pen;
            for (int c = state_.column; c < column && over.size() < move.size(); ++c) {
                const Cell w = want.at(c, row);
                if (!fits(penknown, pen, w)) {
                    over += sgr(charset_, penknown, pen, w.attr);
                    penknown = true;
                    pen = w.attr;
                }
                appendshown(over, charset_, w.ch);
            }
            if (over.size() < move.size()) {
                out_ += over;
                for (int c = state_.column; c < column; ++c)
                    shown_.at(c, row) = want.at(c, row);
                state_.penknown = penknown;
                state_.pen = pen;
                state_.column = column;
                return;
            }
            movedto(move, column, row);
            return;
        }
        moveto(column, row);
    }
    // The wanted cell at the cursor, which is at (column, row).
    void print(const ScreenGrid& want, int column, int row) {
        const Cell w = want.at(column, row);
        if (!penfits(w)) pen(w.attr);
        appendshown(out_, charset_, w.ch);
        shown_.at(column, row) = Cell{w.ch, state_.pen};
        // After column 80 some terminals are on the next line, others wait:
        // the next move places the cursor afresh.
        if (column < columns)
            state_.column = column + 1;
        else
            state_.placeknown = false;
    }
    // Blanks from (column, row) to the end of the line, in the wanted
    // cell's background.
    void erase(const ScreenGrid& want, int column, int row) {
        reach(want, column, row);
        const Cell blank{' ', want.at(column, row).attr};
        if (!penfits(blank)) pen(blank.attr);
        out_ += eraseline;
        for (int c = column; c <= columns; ++c)
            shown_.at(c, row) = Cell{' ', state_.pen};
    }
    // The differing cells of the row before column upto.
    void cells(const ScreenGrid& want, int row, int upto) {
        for (int c = 1; c < upto; ++c) {
            if (looksalike(shown_.at(c, row), want.at(c, row))) continue;
            if (c == columns && row == rows) {
                // Written, the bottom right cell would scroll the screen.
                if (want.at(c, row).ch == ' ') erase(want, c, row);
                continue;
            }
            reach(want, c, row);
            print(want, c, row);
        }
    }
    void adopt(Painter&& other) {
        out_ += other.out_;
        shown_ = other.shown_;
        state_ = other.state_;
    }
    void row(const ScreenGrid& want, int row) {
        int first = 0;
        for (int c = 1; c <= columns && first == 0; ++c)
            if (!looksalike(shown_.at(c, row), want.at(c, row))) first = c;
        if (first == 0) return;
        // From column tail on, the wanted row is blank in one background.
        int tail = columns + 1;
        if (const Cell last = want.at(columns, row); last.ch == ' ') {
            tail = columns;
            while (tail > 1 && looksalike(want.at(tail - 1, row), last))
                --tail;
        }
        int from = 0; // where an erase to the end of the line would start
        for (int c = std::max(tail, first); c <= columns && from == 0; ++c)
            if (!looksalike(shown_.at(c, row), want.at(c, row))) from = c;
        if (from == 0) {
            cells(want, row, columns + 1);
            return;
        }
        Painter printed(charset_, shown_, state_), erased(charset_, shown_, state_);
        printed.cells(want, row, columns + 1);
        erased.cells(want, row, from);
        erased.erase(want, from, row);
        adopt(erased.out_.size() < printed.out_.size() ? std::move(erased) : std::move(printed));
    }
    void draw(const ScreenGrid& want, int column, int row, bool place) {
        for (int r = 1; r <= rows; ++r)
            this->row(want, r);
        if (place) reach(want, column, row);
    }
};

} // namespace

void paint(Charset charset, ScreenGrid& shown, TerminalState& state, const ScreenGrid& wanted,
           int scrolled, int column, int row, bool place, std::string& out) {
    // The difference as the terminal stands.
    Painter best(charset, shown, state);
    best.draw(wanted, column, row, place);
    // The terminal scrolled as the door's screen did, then the difference.
    if (scrolled > 0 && scrolled < rows) {
        Painter scroll(charset, shown, state);
        scroll.moveto(1, rows);
        if (!scroll.state_.penknown) scroll.pen(0x07);
        for (int i = 0; i < scrolled; ++i) {
            scroll.out_ += '\n';
            scroll.shown_.scrollup(scroll.state_.pen);
        }
        scroll.draw(wanted, column, row, place);
        if (scroll.out_.size() < best.out_.size()) best = std::move(scroll);
    }
    // A clear, then everything drawn afresh (not tried when the update is
    // no longer than the clear alone: a key's echo, a moved cursor).
    if (best.out_.size() > clearhome.size()) {
        Painter fresh(charset, shown, state);
        fresh.pen(0x07);
        fresh.out_ += clearhome;
        fresh.shown_.clear();
        fresh.state_.placeknown = true;
        fresh.state_.column = fresh.state_.row = 1;
        fresh.draw(wanted, column, row, place);
        if (fresh.out_.size() < best.out_.size()) best = std::move(fresh);
    }

    out += best.out_;
    shown = best.shown_;
    state = best.state_;
}

} // namespace host
