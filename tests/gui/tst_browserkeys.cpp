#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QWebEngineView>

#include "app/AppState.h"
#include "browser/WebBrowser.h"
#include "browser/frmMain.h"
#include "root/ProgramState.h"
#include "tests/support/LocalServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/RootPixels.h"
#include "tests/support/TestMain.h"
#include "tests/support/Windows.h"
#include "tests/support/XTools.h"

namespace {

QString Fixture(const QString &name) {
    return QUrl::fromLocalFile(QStringLiteral(WEBVANE_FIXTURES "/web/") + name)
        .toString(QUrl::FullyEncoded);
}

QString XId(QWidget *widget) { return QString::number(widget->winId()); }

// Real key presses through the X server, the window's events running.
bool Keys(const QString &keys) {
    return XDoToolWithEvents({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool Type(const QString &text) {
    return XDoToolWithEvents(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
}

// Moves the pointer to `point` of `widget` and presses mouse button `button`
// there.
bool Click(QWidget *widget, QPoint point, int button) {
    const QPoint at = widget->mapToGlobal(point) * widget->devicePixelRatioF();
    return XDoToolWithEvents(
               {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}) &&
           XDoToolWithEvents({QStringLiteral("click"), QString::number(button)});
}

bool CaptionIs(frmMain *window, const QString &title) {
    return QTest::qWaitFor(
        [&] { return window->windowTitle() == title + QStringLiteral(" - Webvane"); }, 15000);
}

// The width, in device pixels on the screen, of the red box of box.html.
int RedBoxWidth(frmMain *window) {
    QWidget *view = window->wbBrowser()->view();
    const qreal ratio = view->devicePixelRatioF();
    const QImage pixels =
        RootPixels(QRect(view->mapToGlobal(QPoint(0, 0)) * ratio, view->size() * ratio));
    if (pixels.isNull()) return -1;
    int width = 0;
    for (int x = 0; x < pixels.width(); ++x) {
        const QRgb pixel = pixels.pixel(x, 10);
        if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60) ++width;
    }
    return width;
}

}  // namespace

// The keys and mouse buttons people bring from other browsers, pressed on the
// real display.
class BrowserKeysTest : public QObject {
    Q_OBJECT

    LocalServer server_;
    QTemporaryDir dir_;
    frmMain *window_ = nullptr;

    // The main window, shown and holding the keyboard.
    bool Open() {
        window_ = OpenMainWindow();
        return window_ && ActivateWindow(XId(window_));
    }

    bool Go(const QString &address, const QString &title) {
        window_->cAddress()->setEditText(address);
        QTest::keyClick(window_->cAddress(), Qt::Key_Return);
        return CaptionIs(window_, title);
    }

    // A click into the page gives it the keyboard.
    bool FocusPage() {
        QWidget *view = window_->wbBrowser()->view();
        return Click(view, QPoint(view->width() / 2, view->height() / 2), 1) &&
               QTest::qWaitFor([&] { return view->isAncestorOf(QApplication::focusWidget()); });
    }

    QLineEdit *AddressEdit() const { return window_->cAddress()->lineEdit(); }

    bool AddressSelectedWithFocus() const {
        QLineEdit *edit = AddressEdit();
        return window_->cAddress()->hasFocus() && !edit->text().isEmpty() &&
               edit->selectedText() == edit->text();
    }

private slots:
    void initTestCase() { QVERIFY(server_.listen(QHostAddress::LocalHost)); }

    void init() {
        ProgramState::Reset();
        App().AppPath = dir_.path() + QLatin1Char('/');
        App().NewWindow = 2;
    }

    void cleanup() {
        delete window_;
        window_ = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // At start the address box holds the keyboard with "about:blank"
    // selected, also once that first page has completed: typing replaces it.
    void typingAtStartReplacesTheFirstAddress() {
        QVERIFY(Open());
        QTRY_COMPARE(window_->wbBrowser()->LocationURL(), QStringLiteral("about:blank"));
        QVERIFY(AddressSelectedWithFocus());
        QVERIFY(Type(Fixture("page1.html")));
        QVERIFY(Keys(QStringLiteral("Return")));
        QVERIFY(CaptionIs(window_, QStringLiteral("Page One")));
        QCOMPARE(window_->cAddress()->currentText(), Fixture("page1.html"));
    }

    // Each of the address keys, pressed while the page has the keyboard,
    // puts it in the address box with the address selected; a click there
    // places the caret instead.
    void addressKeysSelectTheAddress_data() {
        QTest::addColumn<QString>("keys");
        for (const char *keys : {"ctrl+l", "alt+d", "F6"}) QTest::newRow(keys) << keys;
    }
    void addressKeysSelectTheAddress() {
        QFETCH(QString, keys);
        QVERIFY(Open());
        QVERIFY(Go(Fixture("page1.html"), QStringLiteral("Page One")));
        QVERIFY(FocusPage());
        QVERIFY(!AddressSelectedWithFocus());
        QVERIFY(Keys(keys));
        QTRY_VERIFY(AddressSelectedWithFocus());
        QVERIFY(Type(Fixture("page2.html")));
        QVERIFY(Keys(QStringLiteral("Return")));
        QVERIFY(CaptionIs(window_, QStringLiteral("Page Two")));

        QVERIFY(FocusPage());
        QVERIFY(Click(AddressEdit(), QPoint(20, AddressEdit()->height() / 2), 1));
        QTRY_VERIFY(window_->cAddress()->hasFocus());
        QVERIFY(!AddressEdit()->hasSelectedText());
    }

    void reloadKeys_data() {
        QTest::addColumn<QString>("keys");
        for (const char *keys : {"F5", "ctrl+r"}) QTest::newRow(keys) << keys;
    }
    void reloadKeys() {
        QFETCH(QString, keys);
        QVERIFY(Open());
        QVERIFY(Go(Fixture("page1.html"), QStringLiteral("Page One")));
        QWebEnginePage *page = window_->wbBrowser()->view()->page();
        RunScript(page, QStringLiteral("window.notReloaded = true"));
        QVERIFY(FocusPage());
        QVERIFY(Keys(keys));
        QTRY_VERIFY_WITH_TIMEOUT(
            RunScript(page, QStringLiteral("window.notReloaded === undefined")).toBool(), 15000);
        QCOMPARE(window_->cAddress()->currentText(), Fixture("page1.html"));
    }

    // Alt+Left and Alt+Right, and the mouse's back and forward buttons, each
    // go one page.
    void backAndForward() {
        QVERIFY(Open());
        QVERIFY(Go(Fixture("page1.html"), QStringLiteral("Page One")));
        QVERIFY(Go(Fixture("page2.html"), QStringLiteral("Page Two")));
        QVERIFY(Go(Fixture("box.html"), QStringLiteral("Box")));
        QVERIFY(FocusPage());
        QVERIFY(Keys(QStringLiteral("alt+Left")));
        QVERIFY(CaptionIs(window_, QStringLiteral("Page Two")));
        QVERIFY(Keys(QStringLiteral("alt+Right")));
        QVERIFY(CaptionIs(window_, QStringLiteral("Box")));

        QWidget *view = window_->wbBrowser()->view();
        QVERIFY(Click(view, QPoint(300, 200), 8));
        QVERIFY(CaptionIs(window_, QStringLiteral("Page Two")));
        QVERIFY(Click(view, QPoint(300, 200), 9));
        QVERIFY(CaptionIs(window_, QStringLiteral("Box")));
        // Over the toolbar too.
        QVERIFY(Click(window_->tToolbar(), QPoint(window_->tToolbar()->width() - 20, 10), 8));
        QVERIFY(CaptionIs(window_, QStringLiteral("Page Two")));
        QTest::qWait(300);
        QCOMPARE(window_->windowTitle(), QStringLiteral("Page Two - Webvane"));
    }

    // The zoom keys and Ctrl+wheel change the page's pixels; the zoom holds
    // for the site, not for another one, until Ctrl+0 restores it.
    void zoomPerSite() {
        QVERIFY(Open());
        QVERIFY(Go(Fixture("box.html"), QStringLiteral("Box")));
        QTRY_COMPARE(RedBoxWidth(window_), 200);
        QVERIFY(FocusPage());
        QVERIFY(Keys(QStringLiteral("ctrl+plus")));
        QTRY_COMPARE(RedBoxWidth(window_), 220);
        QVERIFY(Keys(QStringLiteral("ctrl+equal")));
        QTRY_COMPARE(RedBoxWidth(window_), 250);
        QVERIFY(Keys(QStringLiteral("ctrl+minus")));
        QTRY_COMPARE(RedBoxWidth(window_), 220);
        QWidget *view = window_->wbBrowser()->view();
        QVERIFY(XDoToolWithEvents({"keydown", "ctrl"}));
        QVERIFY(Click(view, QPoint(300, 200), 4));
        QVERIFY(XDoToolWithEvents({"keyup", "ctrl"}));
        QTRY_COMPARE(RedBoxWidth(window_), 250);

        QVERIFY(Go("http://" + server_.Address() + "/web/box.html", QStringLiteral("Box")));
        QTRY_COMPARE(RedBoxWidth(window_), 200);
        QVERIFY(Keys(QStringLiteral("alt+Left")));
        QTRY_COMPARE(window_->cAddress()->currentText(), Fixture("box.html"));
        QTRY_COMPARE(RedBoxWidth(window_), 250);
        QVERIFY(FocusPage());
        QVERIFY(Keys(QStringLiteral("ctrl+0")));
        QTRY_COMPARE(RedBoxWidth(window_), 200);
        QCOMPARE(window_->wbBrowser()->ZoomFactor(), 1.0);
    }
};

WEBVANE_TEST_MAIN(BrowserKeysTest)
#include "tst_browserkeys.moc"
