// Runs one file routine of the program in a process of its own, so that a
// test can run it with another user's rights. Exits with 0 when the routine
// succeeded.
//   write-lines PATH LINE...        WriteTextLines
//   replace-file PATH TEXT          WriteFileKeepingOld
//   files-directory DIR             prints FilesDirectory(DIR)
//   prepare-file DIR FILESDIR NAME  PrepareFile
//   save-settings DIR               SaveSettings twice with the files in DIR,
//                                   printing each box's title and text
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

#include "app/AppState.h"
#include "app/FileLocation.h"
#include "app/Settings.h"
#include "app/TextFile.h"
#include "app/UiServices.h"
#include "root/ProgramState.h"

namespace {

// Prints every message box, title line first, and answers OK or No.
class PrintedBoxes : public UiServices {
public:
    MsgAnswer MsgBox(const QString &text, const QString &title, MsgButtons buttons,
                     MsgIcon) override {
        std::printf("%s\n%s\n", qPrintable(title), qPrintable(text));
        return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::No;
    }
    std::optional<QString> InputBox(const QString &, const QString &, const QString &) override {
        return std::nullopt;
    }
    QString ShowFileDialog(const FileDialogRequest &, QWidget *) override { return QString(); }
    PageDialogAnswer PageDialog(const PageDialogRequest &, QWidget *) override {
        return PageDialogAnswer();
    }
    void DoEvents() override {}
    bool StartProgram(const QString &, const QStringList &) override { return false; }
    void StartWatchedProgram(const QString &, const QStringList &,
                             std::function<void(const ProgramEnd &)> ended) override {
        ProgramEnd end;
        end.started = false;
        ended(end);
    }
    QString Environ(const QString &) override { return QString(); }
    QWidget *ActiveWindow() override { return nullptr; }
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    ProgramState state;
    const QStringList args = application.arguments().mid(1);
    const QString command = args.value(0);
    if (command == QLatin1String("write-lines") && args.size() >= 2)
        return WriteTextLines(args[1], args.mid(2)) == FileError::None ? 0 : 1;
    if (command == QLatin1String("replace-file") && args.size() == 3)
        return WriteFileKeepingOld(args[1], {args[2].toUtf8()}) == FileError::None ? 0 : 1;
    if (command == QLatin1String("files-directory") && args.size() == 2) {
        std::fputs(qPrintable(FilesDirectory(args[1])), stdout);
        return 0;
    }
    if (command == QLatin1String("prepare-file") && args.size() == 4) {
        PrepareFile(args[1], args[2], args[3]);
        return 0;
    }
    if (command == QLatin1String("save-settings") && args.size() == 2) {
        PrintedBoxes boxes;
        SetUiServices(&boxes);
        App().AppPath = args[1];
        App().ProgramDir = args[1] + QStringLiteral("program/");
        SaveSettings();
        SaveSettings();
        SetUiServices(nullptr);
        return QFile::exists(SettingsFilePath()) ? 0 : 1;
    }
    std::fprintf(stderr, "filehelper: unknown command\n");
    return 2;
}
