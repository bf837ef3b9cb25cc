#pragma once

#include <QString>
#include <QtGlobal>

class QComboBox;

// Opens an additional browser window on the address of `source` with a copy
// of its address list, in the window state `windowState`; refused once
// three have been made in this run.
void OpenExtraWindow(const QComboBox *source, qint32 windowState);
// The same, on `address` instead of the address of `source`.
void OpenExtraWindow(const QComboBox *source, qint32 windowState, const QString &address);
