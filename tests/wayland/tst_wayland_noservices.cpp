#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/AppState.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "capture/CaptureCommands.h"
#include "capture/ShotImage.h"
#include "capture/frmArea.h"
#include "capture/modShot.h"
#include "root/ProgramState.h"
#include "root/modMain.h"
#include "tests/gui/PatternWindow.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"
#include "tests/wayland/WaylandTools.h"
#include "tray/TrayIcon.h"
#include "tray/modHotKey.h"

// A Wayland session whose bus has neither a desktop portal nor a
// notification area: a capture of the screen fails instead of giving a
// black picture, and hiding minimizes.
class WaylandNoServicesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<ScriptedUiServices> ui_;

    QString PathOf(const QString &name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QString("wayland")); }
    void init() {
        ProgramState::Reset();
        App().AppPath = dir_.path() + '/';
        ui_ = std::make_unique<ScriptedUiServices>();
    }
    void cleanup() { ui_.reset(); }

    void screenCaptureFailsAndSavesNothing() {
        QVERIFY(CaptureScreen().isNull());
        QVERIFY(CaptureWindow(nullptr, false, 10, 10, 50, 40).isNull());
        ui_->fileAnswers.enqueue(PathOf("screen.bmp"));
        CaptureScreenAndSave();
        QVERIFY(!QFile::exists(PathOf("screen.bmp")));
    }

    void areaWindowHoldsNoPicture() {
        ShowAreaShot();
        QPointer<frmArea> area = AreaShotWindow();
        QVERIFY(area);
        QVERIFY(area->ShotPicture->Picture().isNull());
        area->close();
        QTRY_VERIFY(!area);
    }

    // A window of the program draws itself: no portal needed.
    void windowCaptureStillWorks() {
        PatternWindow window(QRect(0, 0, 200, 160));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = CaptureWindow(&window, true, 0, 0, 200, 160).pixels();
        QCOMPARE(shot.size(), QSize(200, 160));
        QCOMPARE(PixelColour(shot, 5, 5), PatternWindow::TopLeft);
        QCOMPARE(PixelColour(shot, 195, 155), PatternWindow::BottomRight);
    }

    // No icon is made (Qt's X11 tray would only warn), and the tray menu's
    // Hide minimizes instead of hiding the window for good.
    void withoutNotificationAreaHideMinimizes() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("systemTrayWindowChanged")));
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QPointer<frmMain> main = Registry().MainWindow = NewBrowserWindow();
        main->Load();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        AddTrayIcon(main->pbSysTray(), QStringLiteral("Webvane"));
        QVERIFY(qApp->findChildren<QSystemTrayIcon *>().isEmpty());
        QVERIFY(!CanHideWindows());
        main->Action("mnuSysTrayHide")->trigger();
        QVERIFY(main->isVisible());
        QVERIFY(main->windowState() & Qt::WindowMinimized);
        main->Unload();
    }
};

WEBVANE_TEST_MAIN(WaylandNoServicesTest)
#include "tst_wayland_noservices.moc"
