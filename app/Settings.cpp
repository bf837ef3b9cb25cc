#include "app/Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>

#include "app/AppState.h"
#include "app/Conversions.h"
#include "app/FailureNotices.h"
#include "app/Log.h"
#include "app/TextFile.h"
#include "app/UiServices.h"

namespace {

QString BoolWord(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

void ApplyDefaults() {
    AppState &app = App();
    app.UpdateHistory = false;
    app.HotKey = 27;
    app.HotKeyStatus = 2;
    app.NewWindow = 1;
}

// Blanks are spaces only: a tab inside a value belongs to it.
QString TrimBlanks(const QString &text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == QLatin1Char(' ')) ++start;
    while (end > start && text[end - 1] == QLatin1Char(' ')) --end;
    return text.mid(start, end - start);
}

bool IsCommentStart(QChar c) {
    static const QString marks = QStringLiteral("*(\\'[{:;/ ");
    return marks.contains(c);
}

}  // namespace

QString SettingsFilePath() { return App().AppPath + QLatin1String(SettingsFileName); }

namespace {

// What `item` is, and with `state` what it sets there.
SettingsItemResult InterpretSettingsItem(const QString &item, AppState *state) {
    const QString lowered = item.toLower();
    if (lowered.isEmpty() || IsCommentStart(lowered[0])) return {SettingsItemResult::Skipped};
    const qsizetype equals = lowered.indexOf(QLatin1Char('='));
    if (equals < 0) return {SettingsItemResult::Malformed};
    const QString key = TrimBlanks(lowered.left(equals));
    const QString value = TrimBlanks(lowered.mid(equals + 1));
    if (key == QLatin1String("historyfile")) {
        // The file name keeps its letter case: on a case-sensitive file
        // system another case names another file.
        if (state) state->HistoryFile = TrimBlanks(item.mid(equals + 1));
        return {SettingsItemResult::Applied};
    }
    if (key == QLatin1String("updatehistory")) {
        const std::optional<bool> flag = TextToBool(value);
        if (!flag) return {SettingsItemResult::ConversionError};
        if (state) state->UpdateHistory = *flag;
        return {SettingsItemResult::Applied};
    }
    const bool numeric = key == QLatin1String("hotkey") || key == QLatin1String("hotkeystatus") ||
                         key == QLatin1String("newwindow");
    if (!numeric) return {SettingsItemResult::Ignored};
    const std::optional<qint32> converted = LeadingInt32(value);
    if (!converted) return {SettingsItemResult::ConversionError};
    if (state) {
        qint32 &number = key == QLatin1String("hotkey")         ? state->HotKey
                         : key == QLatin1String("hotkeystatus") ? state->HotKeyStatus
                                                                : state->NewWindow;
        number = *converted;
    }
    return {SettingsItemResult::Applied};
}

// Whether the file at `path` reads as settings of this program: a regular
// file whose every item the reader takes without a failure.
bool ReadsAsOwnSettings(const QString &path) {
    TextFileReader reader;
    if (reader.Open(path) != FileError::None) return false;
    while (!reader.AtEnd()) {
        QString item;
        if (reader.ReadField(item) != FileError::None) return false;
        const SettingsItemResult::Kind kind = InterpretSettingsItem(item, nullptr).kind;
        if (kind == SettingsItemResult::Malformed || kind == SettingsItemResult::ConversionError)
            return false;
    }
    return true;
}

QByteArray FileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Moves the entry at `path` (a file, or a link as it is) to the first free
// name of KeptSettingsSuffix, never over another file; that name, or empty
// with the reason in `failure`.
QString KeepBeside(const QString &path, WriteFailure &failure) {
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n <= 100; ++n) {
        const QString kept = path + QLatin1String(KeptSettingsSuffix) +
                             (n > 1 ? QLatin1Char('-') + QString::number(n) : QString());
        const QByteArray to = QFile::encodeName(kept);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
            0)
            return kept;
        // A file system without that kind of rename: a second name, then
        // the first one goes.
        if (errno == EINVAL && ::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return kept;
        }
        if (errno != EEXIST) break;
    }
    const int error = errno;
    failure = WriteFailure{error,
                           QStringLiteral("The file there is not Webvane's settings, and it "
                                          "could not be kept aside: ") +
                               SystemReason(error),
                           false};
    return QString();
}

// Saves `bytes` as the settings file at `path`. A file there that reads as
// the program's settings is replaced (through a link too); one that does not
// (another kind of file, or a link to one) is first kept beside it, so that
// none of its bytes is lost.
int WriteSettingsFile(const QString &path, const QByteArray &bytes, WriteFailure &failure) {
    const QFileInfo info(path);
    const bool present = info.exists() || info.isSymLink();
    if (!present || ReadsAsOwnSettings(path)) {
        // Nothing is written when the file holds these settings already.
        if (present && FileBytes(path) == bytes) return FileError::None;
        return WriteFileAtomically(path, bytes, &failure);
    }
    // A FIFO, a device, a directory or a read-only file is refused as it is.
    if (!info.isSymLink() && (!info.isFile() || IsReadOnlyFile(info)))
        return WriteFileAtomically(path, bytes, &failure);
    const QString kept = KeepBeside(path, failure);
    if (kept.isEmpty()) return FileError::PermissionDenied;
    const int error = WriteFileAtomically(path, bytes, &failure, Links::Replace);
    if (error != FileError::None) {
        // The file goes back to its name, as it was.
        ::renameat2(AT_FDCWD, QFile::encodeName(kept).constData(), AT_FDCWD,
                    QFile::encodeName(path).constData(), RENAME_NOREPLACE);
        return error;
    }
    qCWarning(WebvaneLog) << "settings file of another kind kept as" << kept;
    return FileError::None;
}

}  // namespace

SettingsItemResult ApplySettingsItem(const QString &item) {
    return InterpretSettingsItem(item, &App());
}

void LoadSettings() {
    TextFileReader reader;
    if (reader.Open(SettingsFilePath()) != FileError::None) {
        ApplyDefaults();
        return;
    }
    while (!reader.AtEnd()) {
        QString item;
        if (reader.ReadField(item) != FileError::None) {
            ApplyDefaults();
            return;
        }
        const SettingsItemResult result = ApplySettingsItem(item);
        if (result.kind == SettingsItemResult::Malformed) {
            Ui().MsgBox(QStringLiteral("|") + item.toLower() +
                            QStringLiteral("| The settings in configuration file is saved to "
                                           "unknown format! Program will use default settings!"),
                        QStringLiteral("Webvane: Error"), MsgButtons::Ok, MsgIcon::Critical);
        }
        if (result.kind == SettingsItemResult::Malformed ||
            result.kind == SettingsItemResult::ConversionError) {
            ApplyDefaults();
            return;
        }
    }
}

void SaveSettings() {
    const AppState &app = App();
    const QStringList lines = {
        QStringLiteral("[Webvane2 Settings]"),
        QStringLiteral(" "),
        QStringLiteral("Toolbar = ") + BoolWord(app.LastToolbarChecked),
        QStringLiteral("AddressBar = ") + BoolWord(app.LastAddressBarChecked),
        QStringLiteral("HistoryFile = ") + app.HistoryFile,
        QStringLiteral("UpdateHistory = ") + BoolWord(app.UpdateHistory),
        QStringLiteral("HotKey = ") + QString::number(app.HotKey),
        QStringLiteral("HotKeyStatus = ") + QString::number(app.HotKeyStatus),
        QStringLiteral("NewWindow = ") + QString::number(app.NewWindow),
    };
    const QString path = SettingsFilePath();
    if (WriteFailure failure;
        WriteSettingsFile(path, TextLinesBytes(lines), failure) != FileError::None)
        TellNotSaved(NotSaved::SettingsFile, path, failure);
}
