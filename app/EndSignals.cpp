/*
 * Turns end signals into one call on the event loop: the handler writes to one end of a socket
 * pair and a notifier watches the other.
 */
#include "app/EndSignals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The handler only writes a byte; the event loop reads it.
int wakeFds[2] = {-1, -1};

void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFds[0], &byte, 1);
}

}  // namespace

void CallOnEndSignals(QObject *context, std::function<void()> end) {
    if (wakeFds[0] >= 0) return;
    // Non-blocking at both ends: the handler cannot hang on a full socket, and the read loop stops
    // once the socket is empty.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0) return;
    auto *notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [notifier, end = std::move(end)] {
                         char bytes[16];
                         while (read(wakeFds[1], bytes, sizeof bytes) > 0) {
                         }
                         notifier->setEnabled(false);
                         // Done before end(), so a second signal works even while end() is still
                         // busy.
                         for (const int sig : EndSignals) signal(sig, SIG_DFL);
                         end();
                     });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, when the sockets and the notifier are ready.
    for (const int sig : EndSignals) sigaction(sig, &action, nullptr);
}
