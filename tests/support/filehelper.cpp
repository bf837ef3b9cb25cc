// Runs one file routine of the program in a process of its own, so that a
// test can run it with another user's rights. Exits with 0 when the routine
// succeeded.
//   write-lines PATH LINE...        WriteTextLines
//   replace-file PATH TEXT          ReplaceFileContents
//   files-directory DIR             prints FilesDirectory(DIR)
//   prepare-file DIR FILESDIR NAME  PrepareFile
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "app/FileLocation.h"
#include "app/TextFile.h"
#include "capture/modShot.h"
#include "root/ProgramState.h"

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    ProgramState state;
    const QStringList args = application.arguments().mid(1);
    const QString command = args.value(0);
    if (command == QLatin1String("write-lines") && args.size() >= 2)
        return WriteTextLines(args[1], args.mid(2)) == FileError::None ? 0 : 1;
    if (command == QLatin1String("replace-file") && args.size() == 3)
        return ReplaceFileContents(args[1], {args[2].toUtf8()}) ? 0 : 1;
    if (command == QLatin1String("files-directory") && args.size() == 2) {
        std::fputs(qPrintable(FilesDirectory(args[1])), stdout);
        return 0;
    }
    if (command == QLatin1String("prepare-file") && args.size() == 4) {
        PrepareFile(args[1], args[2], args[3]);
        return 0;
    }
    std::fprintf(stderr, "filehelper: unknown command\n");
    return 2;
}
