// The terminal form of the PC (being written): until it is in, opening it says so and ends.
#include "machine.h"

#include <cstdio>
#include <cstdlib>

namespace pc {

std::unique_ptr<Machine> openterminal() {
    std::fputs("The terminal form of the PC stand-in is not built yet.\n", stderr);
    std::exit(1);
}

} // namespace pc
