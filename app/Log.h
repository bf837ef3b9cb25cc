#pragma once

#include <QLoggingCategory>

// Failures the program does not report to the person using it (a settings
// file it could not write, a bitmap it could not save, an address it could
// not read). Off by default; QT_LOGGING_RULES="webvane.warning=true" shows
// them on the standard error output.
Q_DECLARE_LOGGING_CATEGORY(WebvaneLog)
