#pragma once

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "browser/WebBrowser.h"
#include "root/ProgramState.h"

// Runs a Qt Test class with HOME and the XDG directories pointed into a
// fresh temporary directory, so no test sees a user's profile or files and
// tests can run in parallel.
inline int RunWebvaneTest(int argc, char **argv, QObject *(*makeTest)()) {
    QTemporaryDir home;
    const QString root = home.path();
    for (const char *sub : {"config", "data", "cache", "runtime"}) QDir(root).mkpath(sub);
    QFile::setPermissions(root + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    PrepareWebEngine();
    QApplication app(argc, argv);
    ProgramState state;
    QObject *test = makeTest();
    const int result = QTest::qExec(test, argc, argv);
    delete test;
    return result;
}

#define WEBVANE_TEST_MAIN(TestClass)                                                    \
    int main(int argc, char **argv) {                                                   \
        return RunWebvaneTest(argc, argv, []() -> QObject * { return new TestClass; }); \
    }
