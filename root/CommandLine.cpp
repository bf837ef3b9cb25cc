/*
 * Splits the command line in one pass: addresses are resolved against the working directory,
 * screened for scripts and returned, while options stay in argv.
 */
#include "root/CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cstring>

namespace {

QString CommandLineAddress(const QString &argument, const QString &workingDir) {
    // An address with a scheme ("https:", "file:") is used as it is.
    if (QUrl(argument).scheme().size() > 1) return argument;
    const QFileInfo file(QDir(workingDir), argument);
    if (!argument.isEmpty() && file.exists())
        return QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
    return argument;
}

}  // namespace

bool RunsScript(const QString &address) {
    // Trimming and the caseless compare make " JavaScript:x" count as a script too.
    return QUrl::fromUserInput(address.trimmed())
               .scheme()
               .compare(QLatin1String("javascript"), Qt::CaseInsensitive) == 0;
}

QStringList TakeAddresses(int &argc, char **argv, const QString &workingDir) {
    QStringList addresses;
    int kept = 1;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (!optionsEnded && std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || argument[0] != '-') {
            const QString address =
                CommandLineAddress(QString::fromLocal8Bit(argument), workingDir);
            if (!RunsScript(address)) addresses << address;
            continue;
        }
        // Options slide down over the slots of taken arguments: "webvane --a page -- -b" leaves
        // "webvane --a" with argc 2, and returns page and -b.
        argv[kept++] = argv[i];
    }
    for (int i = kept; i < argc; ++i) argv[i] = nullptr;
    argc = kept;
    return addresses;
}
