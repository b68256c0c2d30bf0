#include "ansiencoder.h"

#include "cp437.h"
#include "sgr.h"

#include <algorithm>
#include <string_view>

namespace host {

namespace {

// BBS clients take bright colours as bold and blink; a local terminal (the
// UTF-8 one) has colour numbers of their own for them.
text::SgrStyle sgrstyle(Charset charset) {
    return charset == Charset::utf8 ? text::SgrStyle::sixteen : text::SgrStyle::bbs;
}

std::string csi(std::string_view params, char final) {
    std::string s = "\x1b[";
    s += params;
    s += final;
    return s;
}

std::string counted(int n, char final) {
    return n == 1 ? csi("", final) : csi(std::to_string(n), final);
}

std::string absolute(int column, int row) {
    if (column == 1 && row == 1) return "\x1b[H";
    if (column == 1) return csi(std::to_string(row), 'H');
    return csi(std::to_string(row) + ";" + std::to_string(column), 'H');
}

// Moves along one row from fc to tc; CHA only where the terminal has it.
std::string horizontal(bool cha, int fc, int tc) {
    if (fc == tc) return "";
    std::string best = cha ? csi(std::to_string(tc), 'G') : std::string();
    auto consider = [&best](std::string s) {
        if (best.empty() || s.size() < best.size()) best = std::move(s);
    };
    if (tc == 1) consider("\r");
    if (tc > fc) consider(counted(tc - fc, 'C'));
    if (tc < fc) {
        consider(counted(fc - tc, 'D'));
        if (fc - tc <= 3) consider(std::string(static_cast<std::size_t>(fc - tc), '\b'));
        if (tc > 1) consider('\r' + counted(tc - 1, 'C'));
    }
    return best;
}

} // namespace

std::string sgr(Charset charset, bool fromknown, std::uint8_t from, std::uint8_t to) {
    return text::sgr(sgrstyle(charset), fromknown, from, to);
}

std::string cursormove(Charset charset, bool fromknown, int fc, int fr, int tc, int tr) {
    if (!fromknown) return absolute(tc, tr);
    if (fc == tc && fr == tr) return "";
    // Terminals for UTF-8 are modern ones; BBS clients know no CHA.
    const bool cha = charset == Charset::utf8;
    std::string best = absolute(tc, tr);
    auto consider = [&best](std::string s) {
        if (s.size() < best.size()) best = std::move(s);
    };
    if (fr == tr) {
        consider(horizontal(cha, fc, tc));
    } else {
        // A line feed keeps the column on a raw terminal; it is only used
        // right after a carriage return, and never at the bottom row.
        if (tr > fr && tc == 1 && tr - fr <= 2)
            consider('\r' + std::string(static_cast<std::size_t>(tr - fr), '\n'));
        const std::string vertical = tr > fr ? counted(tr - fr, 'B') : counted(fr - tr, 'A');
        consider(vertical + horizontal(cha, fc, tc));
    }
    return best;
}

std::string plainmove(int fc, int fr, int tc, int tr) {
    std::string s;
    if (tr > fr) {
        for (int r = fr; r < tr; ++r)
            s += "\r\n";
        fc = 1;
    }
    if (tc > fc) s.append(static_cast<std::size_t>(tc - fc), ' ');
    if (tc < fc) {
        if (tc == 1)
            s += '\r';
        else
            s.append(static_cast<std::size_t>(fc - tc), '\b');
    }
    return s;
}

AnsiEncoder::AnsiEncoder(Charset charset) : charset_(charset) {}

std::string AnsiEncoder::take() {
    if (modelling()) update();
    std::string s;
    s.swap(out_);
    return s;
}

void AnsiEncoder::setansi(bool on) {
    if (on == ansi_) return;
    // Plain text goes on from what the model sent; back in ANSI, the model
    // (and the door's screen kept for a repaint) waits for a clear.
    if (modelling()) leavemodel();
    trusted_ = false;
    mirrored_ = false;
    if (on) {
        // The plain text has scrolled the screen by an unknown amount, and
        // the colour is whatever it was before this run.
        term_.placeknown = term_.penknown = clean_ = false;
    } else {
        if (term_.penknown && term_.pen != 0x07) out_ += "\x1b[0m";
        term_.penknown = false;
    }
    ansi_ = on;
}

void AnsiEncoder::reset() {
    out_ += ansi_ ? "\x1b[0m\x1b[2J\x1b[H" : "\f\r";
    term_.column = term_.row = 1;
    term_.placeknown = true;
    term_.penknown = ansi_;
    term_.pen = 0x07;
    clean_ = true;
    // The door's screen is drawn again on the cleared terminal; one the
    // model did not hold was lost with the clear.
    if (!trusted_) wanted_.clear();
    mirrored_ = ansi_;
    startmodel(trusted_);
}

void AnsiEncoder::startmodel(bool keepwanted) {
    if (!modelled_ || !ansi_) return;
    if (!keepwanted) wanted_.clear();
    trusted_ = true;
    shown_.clear();
    scrolled_ = 0;
}

bool AnsiEncoder::repaint() {
    if (!ansi_ || !mirrored_) return false;
    if (modelling()) update();
    out_ += "\x1b[0m\x1b[2J\x1b[H";
    term_.column = term_.row = 1;
    term_.placeknown = term_.penknown = true;
    term_.pen = 0x07;
    shown_.clear();
    paint(charset_, shown_, term_, wanted_, 0, column_, row_, true, out_);
    scrolled_ = 0;
    placewanted_ = false;
    clean_ = false;
    lowest_ = std::max(lowest_, shown_.lowestdrawn());
    // The terminal shows the door's screen: the model (if on) holds.
    if (modelled_) trusted_ = true;
    return true;
}

void AnsiEncoder::place() {
    if (ansi_) {
        out_ += cursormove(charset_, term_.placeknown, term_.column, term_.row, column_, row_);
    } else if (term_.placeknown) {
        out_ += plainmove(term_.column, term_.row, column_, row_);
    }
    // (Plain text cannot place a cursor it has lost: it takes the terminal
    // to be where the model is.)
    term_.placeknown = true;
    term_.column = column_;
    term_.row = row_;
}

void AnsiEncoder::pen(std::uint8_t attribute) {
    if (!ansi_) return;
    text::appendsgr(out_, sgrstyle(charset_), term_.penknown, term_.pen, attribute);
    term_.penknown = true;
    term_.pen = attribute;
}

void AnsiEncoder::emit(unsigned char c) {
    clean_ = false;
    if (term_.row > lowest_) lowest_ = term_.row;
    appendshown(out_, charset_, shownbyte(charset_, c));
}

void AnsiEncoder::update() {
    paint(charset_, shown_, term_, wanted_, scrolled_, column_, row_, placewanted_, out_);
    scrolled_ = 0;
    placewanted_ = false;
}

void AnsiEncoder::modelscroll() {
    wanted_.scrollup(attribute_);
    if (scrolled_ < rows) ++scrolled_;
}

void AnsiEncoder::leavemodel() {
    update();
    lowest_ = std::max(lowest_, shown_.lowestdrawn());
    clean_ = false;
    trusted_ = false;
}

void AnsiEncoder::setmodelled(bool on) {
    if (!on && modelling()) leavemodel();
    modelled_ = on;
    if (!on) trusted_ = false;
}

void AnsiEncoder::scrollup() {
    clean_ = false;
    if (!ansi_) {
        // CR LF at the bottom row scrolls; the terminal is at column 1 of
        // the bottom row after it.
        if (term_.placeknown && term_.row < rows)
            out_ += plainmove(term_.column, term_.row, 1, rows);
        out_ += "\r\n";
        term_.column = 1;
        term_.row = rows;
        term_.placeknown = true;
        return;
    }
    // The new bottom line takes the current colour, as an erase does.
    wanted_.scrollup(attribute_);
    pen(attribute_);
    if (!term_.placeknown || term_.row != rows) {
        out_ += absolute(1, rows);
        term_.column = 1;
        term_.row = rows;
        term_.placeknown = true;
    }
    out_ += '\n';
}

void AnsiEncoder::put(unsigned char c) {
    // The door's screen, kept in ANSI with the model or without (for a
    // repaint). The bottom right cell goes up to row 24 with the scroll.
    if (ansi_) wanted_.at(column_, row_) = Cell{shownbyte(charset_, c), attribute_};
    if (modelling()) {
        if (column_ < columns) {
            ++column_;
            return;
        }
        column_ = 1;
        if (row_ < rows)
            ++row_;
        else
            modelscroll();
        return;
    }
    if (column_ < columns) {
        place();
        pen(attribute_);
        emit(c);
        ++column_;
        ++term_.column;
        return;
    }
    if (!ansi_) {
        // Plain text is for BBS clients, which go to the next line at once
        // (and a terminal that waits at column 80 goes there with the next
        // character); the bottom row scrolls.
        place();
        emit(c);
        column_ = term_.column = 1;
        if (row_ < rows) ++row_;
        term_.row = row_;
        return;
    }
    if (row_ < rows) {
        place();
        pen(attribute_);
        emit(c);
        // Some terminals are on the next line now, others still wait at
        // column 80: position afresh next time.
        term_.placeknown = false;
        column_ = 1;
        ++row_;
        return;
    }
    // The bottom right cell scrolls the screen. Scroll first, then write the
    // character at the end of what is now row 24, so that no terminal
    // scrolls twice or not at all.
    scrollup();
    column_ = columns;
    row_ = rows - 1;
    place();
    pen(attribute_);
    emit(c);
    term_.placeknown = false;
    column_ = 1;
    row_ = rows;
}

void AnsiEncoder::blank() {
    if (ansi_) wanted_.at(column_, row_) = Cell{' ', attribute_};
    if (modelling()) return;
    place();
    pen(attribute_);
    emit(' ');
    if (column_ < columns)
        ++term_.column;
    else if (ansi_)
        term_.placeknown = false;
    else {
        // Plain text: a BBS client is on the next line now.
        term_.column = 1;
        term_.row = row_ < rows ? row_ + 1 : rows;
    }
}

void AnsiEncoder::newline() {
    column_ = 1;
    if (row_ < rows) {
        ++row_;
        return;
    }
    if (modelling())
        modelscroll();
    else
        scrollup();
}

void AnsiEncoder::moveto(int column, int row) {
    column_ = column < 1 ? 1 : column > columns ? columns : column;
    row_ = row < 1 ? 1 : row > rows ? rows : row;
}

void AnsiEncoder::clearscreen() {
    wanted_.clear();
    mirrored_ = ansi_;
    if (modelling()) {
        scrolled_ = 0;
        column_ = row_ = 1;
        return;
    }
    if (!clean_) {
        if (ansi_) {
            pen(0x07);
            out_ += "\x1b[2J\x1b[H";
        } else {
            out_ += "\f\r";
        }
        term_.column = term_.row = 1;
        term_.placeknown = true;
        clean_ = true;
        lowest_ = 0;
    }
    column_ = row_ = 1;
    // The terminal is known to be clear: the model starts here.
    startmodel(false);
}

void AnsiEncoder::release() {
    if (modelling()) leavemodel();
    if (ansi_) {
        out_ += "\x1b[0m";
        const int below = lowest_ > row_ ? lowest_ : row_;
        if (term_.placeknown && term_.row == rows)
            out_ += "\r\n";
        else
            out_ +=
                cursormove(charset_, term_.placeknown, term_.column, term_.row, 1, below) + "\r\n";
    } else {
        place();
        out_ += "\r\n";
    }
    term_.placeknown = term_.penknown = clean_ = false;
    mirrored_ = false;
}

void AnsiEncoder::clearline() {
    if (!ansi_) return;
    for (int c = column_; c <= columns; ++c)
        wanted_.at(c, row_) = Cell{' ', attribute_};
    if (modelling()) return;
    place();
    pen(attribute_);
    out_ += "\x1b[K";
    clean_ = false;
    if (term_.row > lowest_) lowest_ = term_.row;
}

} // namespace host
