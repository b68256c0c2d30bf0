// CPU used and wakeups taken by the terminal session while the door waits
// for a key on a socket (goal: under 1 % of one core and no periodic wakeup),
// for pickkey and for askline. Each wait lasts the given number of seconds
// (10 unless told); the status is 1 when a goal is missed.
#include "fdlink.h"
#include "nullstore.h"
#include "terminalsession.h"

#include "idlecpu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace host;

namespace {

template <class Wait>
bool measure(const char* what, int caller, double seconds, const char* key, Wait wait) {
    return idlecpu::measure(
               what, seconds,
               [caller, key] {
                   if (::send(caller, key, std::strlen(key), MSG_NOSIGNAL) < 0) std::abort();
               },
               wait, idlecpu::Goal::cpuandwakeups)
        .met;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;
    // Drains what the session sends.
    std::thread reader([fd = sv[1]] {
        char buf[4096];
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
    });
    FdLink link(sv[0], sv[0], true);
    NullStore store;
    TerminalOptions o;
    o.telnet = true;
    TerminalSession s(link, store, o);
    bool met = measure("pickkey", sv[1], seconds, "y", [&] { s.pickkey("Y"); });
    met = measure("askline", sv[1], seconds, "ok\r",
                  [&] {
                      char buf[21];
                      s.askline(buf, 20, askmode_plain);
                  }) &&
          met;
    ::shutdown(sv[0], SHUT_RDWR);
    reader.join();
    ::close(sv[0]);
    ::close(sv[1]);
    return met ? 0 : 1;
}
