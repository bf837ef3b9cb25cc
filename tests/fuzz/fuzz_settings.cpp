// Fuzzes the settings reader with arbitrary settings files, and checks that
// what it read survives a save and a second reading.

#include "app/AppState.h"
#include "app/Settings.h"
#include "root/ProgramState.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/SettingsValues.h"

namespace {

// A settings line is one unquoted field: a name with a comma or a line end
// (read from a quoted field) cannot be written so that it reads back.
bool LineCanHold(const QString &name) {
    return !name.contains(QLatin1Char(',')) && !name.contains(QLatin1Char('\r')) &&
           !name.contains(QLatin1Char('\n'));
}

void StartReading() {
    ProgramState::Reset();
    App().AppPath = FuzzDirectory() + QLatin1Char('/');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv) {
    StartFuzzApplication((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    StartReading();
    WriteFuzzFile(SettingsFilePath(), FuzzBytes(data, size));
    ScriptedUiServices ui;
    LoadSettings();
    // At most the one message about a line without "=", and then the defaults.
    FUZZ_CHECK(ui.msgCalls.size() <= 1);
    const SettingsValues read = CurrentSettings();
    if (!ui.msgCalls.isEmpty()) {
        FUZZ_CHECK(ui.msgCalls[0].title == QLatin1String("Webvane: Error"));
        FUZZ_CHECK(ui.msgCalls[0].text.startsWith(QLatin1Char('|')));
        FUZZ_CHECK(read == DefaultSettings(read.historyFile));
    }
    if (!LineCanHold(read.historyFile)) return 0;

    // What the program writes it reads back silently.
    const qsizetype boxes = ui.msgCalls.size();
    SaveSettings();
    // A file that does not read as the settings keeps its bytes beside them.
    const QString kept = SettingsFilePath() + QLatin1String(KeptSettingsSuffix);
    if (QFile::exists(kept)) {
        FUZZ_CHECK(ReadFuzzFile(kept) == FuzzBytes(data, size));
        QFile::remove(kept);
    }
    StartReading();
    LoadSettings();
    FUZZ_CHECK(ui.msgCalls.size() == boxes);
    FUZZ_CHECK(CurrentSettings() == read);
    return 0;
}
