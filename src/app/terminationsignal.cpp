/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of the given exit sequence on the thread running
 * the Qt event loop. The handler only writes one byte into one end of a socket pair. A
 * QSocketNotifier on the other end then wakes the event loop, which reads the byte and runs the
 * sequence.
 */
#include "terminationsignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane {

namespace {

// Both ends stay -1 until exitOnTerminationSignal makes the pair. The handler writes to index 1
// and the notifier watches index 0.
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: wake the UI thread.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void exitOnTerminationSignal(std::function<void()> exitSequence) {
    // Close-on-exec, as every descriptor of the program: the game it starts gets none.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, exitSequence = std::move(exitSequence)] {
                         // Disabled first, so later signals, each writing another byte, do not run
                         // the exit sequence again.
                         notifier->setEnabled(false);
                         char byte;
                         [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
                         exitSequence();
                     });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace orvane
