#include "app/Settings.h"

#include <QStringList>

#include "app/AppState.h"
#include "app/Conversions.h"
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

SettingsItemResult ApplySettingsItem(const QString &item) {
    const QString lowered = item.toLower();
    if (lowered.isEmpty() || IsCommentStart(lowered[0])) return {SettingsItemResult::Skipped};
    const qsizetype equals = lowered.indexOf(QLatin1Char('='));
    if (equals < 0) return {SettingsItemResult::Malformed};
    const QString key = TrimBlanks(lowered.left(equals));
    const QString value = TrimBlanks(lowered.mid(equals + 1));
    AppState &app = App();
    if (key == QLatin1String("historyfile")) {
        // The file name keeps its letter case: on a case-sensitive file
        // system another case names another file.
        app.HistoryFile = TrimBlanks(item.mid(equals + 1));
        return {SettingsItemResult::Applied};
    }
    if (key == QLatin1String("updatehistory")) {
        const std::optional<bool> flag = TextToBool(value);
        if (!flag) return {SettingsItemResult::ConversionError};
        app.UpdateHistory = *flag;
        return {SettingsItemResult::Applied};
    }
    qint32 *number = key == QLatin1String("hotkey")         ? &app.HotKey
                     : key == QLatin1String("hotkeystatus") ? &app.HotKeyStatus
                     : key == QLatin1String("newwindow")    ? &app.NewWindow
                                                            : nullptr;
    if (!number) return {SettingsItemResult::Ignored};
    const std::optional<qint32> converted = LeadingInt32(value);
    if (!converted) return {SettingsItemResult::ConversionError};
    *number = *converted;
    return {SettingsItemResult::Applied};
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
    if (const int error = WriteTextLines(path, lines); error != FileError::None)
        qCWarning(WebvaneLog) << "settings not saved to" << path << "error" << error;
}
