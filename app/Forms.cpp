/*
 * Gives the program's windows a common font, buttons and titles.
 */
#include "app/Forms.h"

#include <QPushButton>

QFont DesignFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

QPushButton *MakeButton(const char *name, const char *caption, QWidget *parent) {
    auto *button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // In a dialog, push buttons are auto-default unless told otherwise.
    button->setAutoDefault(false);
    return button;
}

void SetLiteralWindowTitle(QWidget *window, QString title) {
    // Qt shows a doubled [*][*] as one literal [*].
    window->setWindowTitle(title.replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
}
