#include "app/ProgramStyle.h"

#include <QApplication>
#include <QImageReader>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

class ProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option,
                       const QWidget *widget) const override {
        const bool horizontal = which == SP_ToolBarHorizontalExtensionButton;
        if (!horizontal && which != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(which, option, widget);
        const bool rightToLeft =
            option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        const QString name = horizontal ? (rightToLeft ? QStringLiteral("toolbar-ext-h-rtl-%1.png")
                                                       : QStringLiteral("toolbar-ext-h-%1.png"))
                                        : QStringLiteral("toolbar-ext-v-%1.png");
        QIcon icon;
        for (const int size : horizontal ? QList<int>{8, 16, 32} : QList<int>{5, 10, 20}) {
            // Qt's own pictures, known to be PNG: read by the built-in
            // reader alone.
            QImageReader reader(
                QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + name.arg(size),
                "png");
            reader.setAutoDetectImageFormat(false);
            const QImage picture = reader.read();
            if (picture.isNull()) return QProxyStyle::standardIcon(which, option, widget);
            icon.addPixmap(QPixmap::fromImage(picture));
        }
        return icon;
    }
};

}  // namespace

void UseProgramStyle() {
    // The style Qt chose: the desktop's, or one asked for on the command line
    // or in QT_STYLE_OVERRIDE. Only Qt's own styles show those pictures; a
    // desktop's style that draws its own is left as it is.
    const QString chosen = QApplication::style()->name();
    if (chosen.compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0 &&
        chosen.compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0)
        return;
    QApplication::setStyle(new ProgramStyle(chosen));
}
