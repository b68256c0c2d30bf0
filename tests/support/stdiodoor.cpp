#include "stdiodoor.h"

#include "argv.h"
#include "childwait.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

StdioDoor::~StdioDoor() {
    if (pid_ > 0) finish();
}

bool StdioDoor::start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    if (argv.empty() || pid_ > 0) return false;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    Argv args(argv);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(sv[1], 0);
        ::dup2(sv[1], 1);
        const int none = ::open("/dev/null", O_WRONLY);
        if (none >= 0) ::dup2(none, 2);
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        ::execv(argv[0].c_str(), args.argv());
        ::_exit(127);
    }
    ::close(sv[1]);
    if (pid_ < 0) {
        ::close(sv[0]);
        return false;
    }
    fd_ = sv[0];
    seen_.clear();
    return true;
}

bool StdioDoor::waitfor(const std::string& text) {
    return fd_ >= 0 && screen.readuntil(fd_, text, seen_);
}

bool StdioDoor::send(const std::string& keys) {
    return fd_ >= 0 &&
           ::send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(keys.size());
}

int StdioDoor::finish() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    const int status = pid_ > 0 ? childwait::waitexit(pid_) : -1;
    pid_ = -1;
    return status;
}
