#pragma once

#include <QSet>
#include <QString>

struct WriteFailure;

// What has been told this run, and how many Unattended scopes are open; the
// composition root owns the one instance.
struct FailureNoticeState {
    QSet<QString> told;
    int unattended = 0;
};
FailureNoticeState &Notices();

// While one lives, nobody is there to answer a box: the session is ending
// (an end signal) or the hot key is taking every window away. Saves go on
// without a question, and what would have been shown is logged instead.
class Unattended {
public:
    Unattended();
    ~Unattended();
    Unattended(const Unattended &) = delete;
    Unattended &operator=(const Unattended &) = delete;
    static bool Active();
};

// Whether a question may be put to the person now; when not, `question` is
// logged as skipped.
bool MayAsk(const QString &question);

// What a failed save did not keep.
enum class NotSaved { PictureFile, SettingsFile, HistoryFile, NewHistoryFile };

// Tells the person, in a box, that `what` was not saved at `path`, and the
// reason. The settings and the history are saved again and again (at every
// window's unload): each of their failures is told once a run, and a
// directory that refuses their files (one made by root) once for both, with
// where it is and how to fix it. Every failure is logged as well.
void TellNotSaved(NotSaved what, const QString &path, const WriteFailure &failure);
