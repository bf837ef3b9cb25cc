/*
 * Tells the person about failed saves without repeating itself. TellNotSaved logs the failure,
 * then stops if an Unattended scope is open, explains a directory that refuses new files, or shows
 * the reason in a plain box. The keys of what was told and the count of open scopes live in the
 * shared FailureNoticeState, so they hold across callers.
 */
#include "app/FailureNotices.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "app/AppState.h"
#include "app/FileLocation.h"
#include "app/Installed.h"
#include "app/Log.h"
#include "app/TextFile.h"
#include "app/UiServices.h"

FailureNoticeState &Notices() { return Installed<FailureNoticeState>::Get(); }

namespace {

QSet<QString> &Told() { return Notices().told; }

// Once a run for each key; false when it was told before.
bool FirstTime(const QString &key) {
    if (Told().contains(key)) return false;
    Told().insert(key);
    return true;
}

QString Sentence(const QString &reason) {
    if (reason.isEmpty() || reason.endsWith(QLatin1Char('.'))) return reason;
    return reason + QLatin1Char('.');
}

QString UserName(uid_t uid) {
    // A user without a passwd entry is named by number, which chown takes as well.
    if (const passwd *entry = ::getpwuid(uid)) return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
}

// The directory the person must mend when the settings or the history cannot
// be saved in `dir`: the configuration directory when the files stay beside
// the executable only because that could not be made.
QString DirectoryToMend(const QString &dir) {
    const QString config = ConfigurationDirectory();
    // Compared as QDir objects, so a trailing separator makes no difference.
    if (QDir(dir) == QDir(App().ProgramDir) && !QFileInfo(config).isDir()) return config;
    return dir;
}

void TellDirectoryRefuses(const QString &dir) {
    const QString me = UserName(::geteuid());
    const QFileInfo info(dir);
    QString text;
    if (info.isDir()) {
        const QString owner = UserName(info.ownerId());
        text = QStringLiteral("Webvane cannot save its settings and history in\n%1\n\n").arg(dir);
        // The effective user is the one file access is checked against, so it is also the one
        // chown must name.
        if (info.ownerId() != ::geteuid()) {
            // All three values go into one arg() call, so a %1 inside a path is not filled in
            // again.
            text += QStringLiteral(
                        "The directory belongs to %1, and you (%2) may not write in it: as after "
                        "Webvane was run once with sudo.\n\nTo fix it, make it yours again:\n"
                        "sudo chown -R %2: \"%3\"")
                        .arg(owner, me, QDir::cleanPath(dir));
        } else {
            text += QStringLiteral(
                        "The directory is yours, but you may not write in it.\n\nTo fix it, let "
                        "yourself write in it:\nchmod u+w \"%1\"")
                        .arg(QDir::cleanPath(dir));
        }
    } else {
        text = QStringLiteral(
                   "Webvane cannot create the directory for its settings and history:\n%1\n\n"
                   "You (%2) may not create it there.\n\nTo fix it, create it for yourself:\n"
                   "sudo mkdir -p \"%3\" && sudo chown %2: \"%3\"")
                   .arg(dir, me, QDir::cleanPath(dir));
    }
    Ui().MsgBox(text, QStringLiteral("Webvane: Configuration Directory"), MsgButtons::Ok,
                MsgIcon::Critical);
}

}  // namespace

// Counted rather than flagged, so the end of an inner scope leaves an outer one in force.
Unattended::Unattended() { ++Notices().unattended; }

Unattended::~Unattended() { --Notices().unattended; }

bool Unattended::Active() { return Notices().unattended > 0; }

bool MayAsk(const QString &question) {
    if (!Unattended::Active()) return true;
    qCWarning(WebvaneLog) << "not asked, nobody to answer:" << question;
    return false;
}

void TellNotSaved(NotSaved what, const QString &path, const WriteFailure &failure) {
    // In the order of NotSaved, whose value is the index.
    static const struct {
        const char *log, *title, *text;
    } texts[] = {
        {"picture", "Webvane: Picture Not Saved", "The picture was not saved to\n%1\n\n%2"},
        {"settings", "Webvane: Settings Not Saved", "The settings were not saved to\n%1\n\n%2"},
        {"history", "Webvane: History Not Saved", "The history was not saved to\n%1\n\n%2"},
        {"history file", "Webvane: History Not Saved",
         "The history file was not created:\n%1\n\n%2"},
    };
    const auto &words = texts[int(what)];
    qCWarning(WebvaneLog) << words.log << "not saved to" << path << ":" << failure.reason;
    // Returns before FirstTime notes a key, so the same failure is still told once somebody is
    // there.
    if (Unattended::Active()) {
        qCWarning(WebvaneLog) << "not told, nobody to see it";
        return;
    }
    // A picture that fails is told every time; the other kinds are held to once a run.
    if (what != NotSaved::PictureFile) {
        // A directory that takes no new file from this user: the fault is
        // the directory's, for every file in it.
        if (failure.noNewFile && (failure.systemError == EACCES || failure.systemError == EPERM)) {
            // Settings and history files in one directory lead to the same key here, so one box
            // serves both.
            const QString dir = DirectoryToMend(QFileInfo(path).absolutePath() + QLatin1Char('/'));
            if (FirstTime(QStringLiteral("directory|") + dir)) TellDirectoryRefuses(dir);
            return;
        }
        // The reason is part of the key: the same file failing for another reason is told again.
        if (!FirstTime(QString::number(int(what)) + QLatin1Char('|') + path + QLatin1Char('|') +
                       failure.reason))
            return;
    }
    Ui().MsgBox(QString::fromLatin1(words.text).arg(path, Sentence(failure.reason)),
                QString::fromLatin1(words.title), MsgButtons::Ok, MsgIcon::Critical);
}
