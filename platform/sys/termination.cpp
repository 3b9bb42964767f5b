#include "termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int requests[2] = {-1, -1};
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "used inside a signal handler");

void onTerminationSignal(int signal) {
    // A closed terminal hangs up twice (the shell passes its hang-up on, then the kernel hangs
    // up the foreground): a hang-up is never an impatient second signal.
    if (signal == SIGHUP && received.load() > 0)
        return;
    if (received.fetch_add(1) > 0)
        ::_exit(128 + signal);
    // The interrupted code may be between a failing call and its look at errno.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(requests[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

void InstallTerminationSignals() {
    if (requests[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, requests) != 0) {
        requests[0] = requests[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGHUP);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A closed terminal ends it the same way, unless it was started to outlive one (nohup).
    struct sigaction hangUp {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &action, nullptr);
}

int TerminationRequests() {
    return requests[0];
}

void DrainTerminationRequests() {
    char bytes[16];
    while (requests[0] >= 0 && ::read(requests[0], bytes, sizeof bytes) > 0) {
    }
}

void IgnoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}
