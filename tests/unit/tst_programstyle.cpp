/*
 * Checks the style that UseProgramStyle() installs against Qt's fusion style. The first test shows
 * a window with a toolbar and looks at the libraries loaded in the process to see that no image
 * format plugin came with it; Qt Test runs slots in the order of declaration, which this test
 * depends on. The second draws the toolbar extension pictures with both styles, for several layout
 * directions, and compares them pixel by pixel.
 */
#include <link.h>

#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolBar>
#include <cstring>
#include <memory>

#include "app/ProgramStyle.h"
#include "tests/support/TestMain.h"

Q_DECLARE_METATYPE(QStyle::StandardPixmap)

namespace {

// Walks the shared objects loaded at this moment and looks for one whose path has the directory in
// which Qt keeps its image format plugins.
bool ImagePluginLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *result) {
            if (info->dlpi_name && strstr(info->dlpi_name, "/imageformats/"))
                *static_cast<bool *>(result) = true;
            // Zero makes dl_iterate_phdr go on to the next object, so the walk runs to its end
            // even after a match.
            return 0;
        },
        &found);
    return found;
}

// QImage's comparison also looks at the pixel format, so both pictures are brought to the same one
// first.
QImage Picture(const QIcon &icon, const QSize &size) {
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class ProgramStyleTest : public QObject {
    Q_OBJECT

private slots:
    // First: no other test of this process has loaded an image plugin yet.
    void toolbarLoadsNoImagePlugin() {
        QVERIFY(!ImagePluginLoaded());
        UseProgramStyle();
        QMainWindow window;
        window.addToolBar(QStringLiteral("Bar"))->addAction(QStringLiteral("Go"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!ImagePluginLoaded());
        // The style it stands in for would have loaded them.
        std::unique_ptr<QStyle> qtStyle(QStyleFactory::create(QStringLiteral("fusion")));
        qtStyle->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        // Shows that the check can see a plugin at all; without this the two negative checks above
        // could pass for nothing.
        QVERIFY(ImagePluginLoaded());
    }

    void extensionPictureIsQtStyles_data() {
        QTest::addColumn<QStyle::StandardPixmap>("which");
        QTest::addColumn<Qt::LayoutDirection>("application");
        QTest::addColumn<int>("option");  // -1: none, else its direction
        QTest::addColumn<Qt::LayoutDirection>("widget");
        const auto h = QStyle::SP_ToolBarHorizontalExtensionButton;
        const auto v = QStyle::SP_ToolBarVerticalExtensionButton;
        QTest::newRow("horizontal") << h << Qt::LeftToRight << -1 << Qt::LeftToRight;
        QTest::newRow("horizontal, right to left") << h << Qt::RightToLeft << -1 << Qt::RightToLeft;
        // Here the option alone says right to left, and in the next row the widget alone, so each
        // source of the direction is tried separately.
        QTest::newRow("horizontal, option right to left")
            << h << Qt::LeftToRight << int(Qt::RightToLeft) << Qt::LeftToRight;
        QTest::newRow("horizontal, widget right to left")
            << h << Qt::LeftToRight << -1 << Qt::RightToLeft;
        QTest::newRow("vertical") << v << Qt::LeftToRight << -1 << Qt::LeftToRight;
        QTest::newRow("vertical, right to left") << v << Qt::RightToLeft << -1 << Qt::RightToLeft;
    }

    void extensionPictureIsQtStyles() {
        QFETCH(QStyle::StandardPixmap, which);
        QFETCH(Qt::LayoutDirection, application);
        QFETCH(int, option);
        QFETCH(Qt::LayoutDirection, widget);
        UseProgramStyle();
        QGuiApplication::setLayoutDirection(application);
        QWidget owner;
        owner.setLayoutDirection(widget);
        QStyleOption given;
        given.direction = Qt::LayoutDirection(option);
        // For -1 the direction above is no real one, and a null option is passed in its place.
        const QStyleOption *passed = option < 0 ? nullptr : &given;
        std::unique_ptr<QStyle> qtStyle(QStyleFactory::create(QStringLiteral("fusion")));
        const QIcon expected = qtStyle->standardIcon(which, passed, &owner);
        const QIcon actual = QApplication::style()->standardIcon(which, passed, &owner);
        // Restored before the checks, because a failing check returns at once and would leave the
        // application right to left.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        // With no sizes the loop below would compare nothing and the row would pass.
        QVERIFY(!expected.availableSizes().isEmpty());
        QCOMPARE(actual.availableSizes(), expected.availableSizes());
        for (const QSize &size : expected.availableSizes())
            QCOMPARE(Picture(actual, size), Picture(expected, size));
    }
};

WEBVANE_TEST_MAIN(ProgramStyleTest)
#include "tst_programstyle.moc"
