#pragma once

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

// The result of a script run in `page`, once the engine has answered (within
// 30 seconds; a warning says when it did not).
inline QVariant RunScript(QWebEnginePage *page, const QString &code) {
    QVariant result;
    bool done = false;
    page->runJavaScript(code, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&]() { return done; }, 30000))
        qWarning("script did not answer: %s", qPrintable(code));
    return result;
}
