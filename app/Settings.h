#pragma once

#include <QString>

// The settings file beside the executable.
inline constexpr char SettingsFileName[] = "webvane2.ini";
// A settings file that does not read as the program's own (another program's
// file under that name, a text, a link to either) keeps its bytes: before the
// first save it is moved to its name with this suffix (then "-2", "-3", ...).
inline constexpr char KeptSettingsSuffix[] = ".unknown";

QString SettingsFilePath();

// Reads the five settings into the shared state; on any failure the
// defaults apply (a line without "=" is reported first).
void LoadSettings();

// Rewrites the whole settings file from the shared state and the main
// window's two toolbar check marks; a failure is told (TellNotSaved).
void SaveSettings();

// What one settings item does to the state; exposed for tests.
struct SettingsItemResult {
    enum Kind { Skipped, Applied, Ignored, Malformed, ConversionError };
    Kind kind = Skipped;
};
SettingsItemResult ApplySettingsItem(const QString &item);
