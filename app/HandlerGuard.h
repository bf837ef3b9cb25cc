#pragma once

class QEvent;
class QObject;

// Counts the handlers of one window that are running, nested in each
// other's event loops (a dialog, a message box, the event pump). A deferred
// deletion of the window that arrives meanwhile is held back until the
// outermost handler has returned, so no handler goes on in a window that was
// deleted under it.
class HandlerGuard {
public:
    explicit HandlerGuard(QObject *window) : window_(window) {}
    HandlerGuard(const HandlerGuard &) = delete;
    HandlerGuard &operator=(const HandlerGuard &) = delete;

    // True when `event` is the window's deletion and is held back for now.
    bool HoldBack(const QEvent *event);
    // Whether the window's deletion is waiting for a handler to return.
    bool DeletePending() const { return deletePending_; }

    void Enter() { ++depth_; }
    void Leave();

private:
    QObject *window_;
    int depth_ = 0;
    bool deletePending_ = false;
};

// Marks a handler of a window as running for the life of this object.
class HandlerScope {
public:
    explicit HandlerScope(HandlerGuard &guard) : guard_(guard) { guard_.Enter(); }
    ~HandlerScope() { guard_.Leave(); }
    HandlerScope(const HandlerScope &) = delete;
    HandlerScope &operator=(const HandlerScope &) = delete;

private:
    HandlerGuard &guard_;
};
