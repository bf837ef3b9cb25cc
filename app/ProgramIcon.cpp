#include "app/ProgramIcon.h"

const QIcon &ProgramIcon() {
    // Never destroyed: its picture engine comes from a plugin, which may be
    // gone by the time static objects are destroyed.
    static const QIcon *icon = new QIcon(QStringLiteral(":/webvane/icons/webvane.svg"));
    return *icon;
}

void DrawWindowIcons() {
    for (const int side : {16, 32, 64, 128}) ProgramIcon().pixmap(side, side);
}
