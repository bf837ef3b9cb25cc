#pragma once

#include <QList>
#include <QPointer>

class QDialog;
class QObject;

// The boxes of the program open at the moment, and whether the program is
// ending, when every further box counts as cancelled at once. The
// composition root owns it.
struct BoxState {
    QList<QPointer<QObject>> open;  // a watcher each, a child of its box
    bool ending = false;
};

// Shows `box` and waits until it is answered, letting events run. The box
// belongs to a window: its parent, else the active window, which then
// becomes its parent. It blocks only that window (`blocking` false: none),
// so the program's other windows and its tray icon stay at the person's
// hand. It hides and shows again with its window, and its window's close or
// unload cancels it. Returns whether the box was answered; false when it was
// cancelled (its result is then QDialog::Rejected) or deleted meanwhile.
bool RunBox(QDialog *box, bool blocking = true);

// The boxes open, in the order they were asked: the last one's event loop
// runs innermost.
QList<QDialog *> OpenBoxes();

// Brings an open box of `kind` (or a kind made from it) to the front;
// whether one was open. A window that is one of a kind is shown once.
bool RaiseOpenBox(const QMetaObject &kind);

// The program ends: every open box is cancelled, and every box asked from
// now on is cancelled as it is asked.
void EndBoxes();

// Hides the open boxes that belong to no window, or shows them again: the
// actions on every window of the program take them along.
void HideLooseBoxes();
void ShowLooseBoxes();
