#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "root/ProgramState.h"

// What the fuzz targets share: a directory of their own for the file under
// test, an application object for the widgets some readers fill, and a
// check that stops the run with a finding.

// A broken promise of the code under test: libFuzzer keeps the input that
// led here.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

// The directory the targets write their files into; it lives as long as the
// process and is removed when the run ends.
inline const QString &FuzzDirectory() {
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

inline QByteArray FuzzBytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Puts `bytes` into the file at `path`, or reads it back.
inline void WriteFuzzFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}
inline QByteArray ReadFuzzFile(const QString &path) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Sets up the process once: no display is needed, and the application object
// and the program's state outlive every input. It gets no arguments: those are the fuzzer's.
inline void StartFuzzApplication(char *program) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char *argv[] = {program, nullptr};
    static QApplication app(argc, argv);
    static ProgramState state;
    FUZZ_CHECK(!FuzzDirectory().isEmpty());
}
