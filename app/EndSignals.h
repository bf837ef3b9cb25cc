#pragma once

#include <functional>

class QObject;

// Calls `end` on the event loop once the process is asked to end (SIGTERM,
// SIGHUP or SIGINT: the session or the machine shutting down, the terminal
// closing), so the program can end as a person closing it would. From then
// on these signals have their default action: a second one ends the process
// at once.
void CallOnEndSignals(QObject *context, std::function<void()> end);
