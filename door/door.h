// The door's entry, called by the host for one caller.
#pragma once

namespace door {

// Runs the door once: argv[1]'s first character picks the run, N the
// interview, I the information screen. The host always gets 0.
int main(int argc, char** argv);

} // namespace door
