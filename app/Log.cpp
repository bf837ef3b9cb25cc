/*
 * Defines the category with a critical threshold, so warnings stay silent by default.
 */
#include "app/Log.h"

Q_LOGGING_CATEGORY(WebvaneLog, "webvane", QtCriticalMsg)
