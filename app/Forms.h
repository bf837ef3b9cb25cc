#pragma once

#include <QFont>
#include <Qt>

class QPushButton;
class QWidget;

// What the program's windows share in their look.

// Tahoma 8.25 point, or the nearest font where Tahoma is missing.
QFont DesignFont();

// A fixed dialog's title bar: a close button, no minimize or maximize.
inline constexpr Qt::WindowFlags FixedDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                                    Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                    Qt::WindowCloseButtonHint;

// A push button named `name`, which Enter in a text box does not press.
QPushButton *MakeButton(const char *name, const char *caption, QWidget *parent);
// Sets a window's title to `title` as it stands: Qt would otherwise read a
// "[*]" in it (a page's name, say) as its mark for unsaved changes.
void SetLiteralWindowTitle(QWidget *window, QString title);
