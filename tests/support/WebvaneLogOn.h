#pragma once

#include <QLoggingCategory>

// Switches the program's logging category on while it lives, so a test can
// expect its warnings with QTest::ignoreMessage; off again afterwards.
class WebvaneLogOn {
public:
    WebvaneLogOn() { QLoggingCategory::setFilterRules(QStringLiteral("webvane.warning=true")); }
    ~WebvaneLogOn() { QLoggingCategory::setFilterRules(QString()); }
    WebvaneLogOn(const WebvaneLogOn &) = delete;
    WebvaneLogOn &operator=(const WebvaneLogOn &) = delete;
};
