/*
 * Drives the browser's main window as a user would, through its address box, menus and toolbar,
 * and compares captions, geometry, address lists, popups and saved settings with fixed
 * expectations. Before each case the program state is reset and then filled in through App(); the
 * case opens a main window, and most go on to load fixture pages and wait for the caption to
 * change. Further windows are reached through the slots of Registry(), and the program's end is
 * observed through WindowLifetime. Closed windows can linger until deferred deletes have run, so
 * cases flush those before they check that a window is gone. Cases that expect a message or a
 * scripted dialog answer create a ScriptedUiServices first.
 */
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/Twips.h"
#include "app/WindowLifetime.h"
#include "app/WindowState.h"
#include "browser/ExtraWindows.h"
#include "browser/ImageList.h"
#include "browser/WebBrowser.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "root/ProgramState.h"
#include "root/modMain.h"
#include "tests/support/Files.h"
#include "tests/support/LocalServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"
#include "tests/support/Windows.h"
#include "tray/modHotKey.h"

namespace {

// The fully encoded form matters: cases compare this string as it stands with the address box, its
// list and LocationURL(), so a different spelling of the same URL would fail.
QString Fixture(const QString &name) {
    return QUrl::fromLocalFile(QStringLiteral(WEBVANE_FIXTURES "/web/") + name)
        .toString(QUrl::FullyEncoded);
}

// Keeps order, duplicates and empty entries, so comparing two results also checks that nothing was
// added twice or moved.
QStringList Items(const QComboBox *box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// A window that is closed but still waiting for its deferred delete is still found here, so call
// FlushDeletes() before counting what is left.
QList<frmMain *> BrowserWindows() {
    QList<frmMain *> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *f = qobject_cast<frmMain *>(w)) windows << f;
    }
    return windows;
}

// Plain popup views the engine opened for pages, outside the program's windows.
int VisiblePopupViews() {
    // The view inside a browser window is a child widget and so is not among the top-level
    // widgets; what the cast lets through is a view standing as a window of its own. Hidden popups
    // are left out.
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QWebEngineView *>(w) && w->isVisible()) ++count;
    }
    return count;
}

// deleteLater() only posts an event. Sending the posted events of this one type, for every
// receiver, carries out the pending deletions at once without letting timers or input run, so a
// case can check straight away that a pointer has become null.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

// Qt Test calls initTestCase() once, and init() and cleanup() around each case and each data row;
// a slot ending in _data supplies the rows for the slot of the same name. A failed QVERIFY or
// QCOMPARE returns from the case at once, so cases do not delete their windows themselves:
// cleanup() finds whatever is left.
class BrowserWindowTest : public QObject {
    Q_OBJECT

    LocalServer server_;

    // One directory serves the whole run. init() points AppPath at it again for each case but does
    // not empty it, so a file one case leaves there is still present for the next.
    QTemporaryDir dir_;

    frmMain *OpenMain() { return OpenMainWindow(); }

    // Types `address` into the address bar and presses Enter, then waits for
    // the page name in the caption.
    static bool Go(frmMain *window, const QString &address, const QString &title) {
        window->cAddress()->setEditText(address);
        QTest::keyClick(window->cAddress(), Qt::Key_Return);
        // The condition is tested before the first wait, so the title must differ from the one
        // already showing: going from one page to another of the same name would return true
        // before the load had begun. After 15 seconds without a match the result is false.
        return QTest::qWaitFor(
            [&] { return window->windowTitle() == title + QStringLiteral(" - Webvane"); }, 15000);
    }

private slots:
    void initTestCase() { QVERIFY(server_.listen(QHostAddress::LocalHost)); }

    void init() {
        // The reset goes first so that it cannot undo the values set below, and both come before a
        // window is opened, since a window may read them while it loads.
        ProgramState::Reset();
        // QTemporaryDir::path() ends without a slash, while AppPath is given one here. fileOpen()
        // sets ProgramDir in the same form and expects the dialog's start directory without the
        // slash.
        App().AppPath = dir_.path() + QLatin1Char('/');
        App().UpdateHistory = true;
        // Lets pages open popups without a question. The rows of newWindowPolicy() show the three
        // settings: 0 refuses, 1 asks and 2 allows.
        App().NewWindow = 2;
        // With this pair of values startsAsDesigned() expects the new window to be polling for the
        // hot key.
        App().HotKey = 27;
        App().HotKeyStatus = 2;
    }

    void cleanup() {
        // BrowserWindows() returns a finished list, so deleting its members does not disturb the
        // loop. A window still waiting for a deferred delete may be deleted here as well, because
        // Qt drops the events posted to an object when that object is destroyed.
        for (frmMain *w : BrowserWindows()) delete w;
        // Popup views do not belong to the list above and may outlive the window whose page opened
        // them, so they are looked for separately. Left open, one would be counted by
        // VisiblePopupViews() in the next case.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QWebEngineView *>(w)) delete w;
        }
        FlushDeletes();
    }

    void startsAsDesigned() {
        frmMain *w = OpenMain();
        QVERIFY(w);
        // Checked before the first page has completed: the caption is still the bare program name,
        // and becomes "about:blank - Webvane" afterwards.
        QCOMPARE(w->windowTitle(), QStringLiteral("Webvane"));
        QCOMPARE(w->cAddress()->currentText(), QStringLiteral("about:blank"));
        // The start address is edit text only; it is not an entry of the drop-down list.
        QCOMPARE(w->cAddress()->count(), 0);
        QCOMPARE(w->tToolbar()->height(), 49);
        QCOMPARE(w->cAddress()->height(), 21);
        QVERIFY(w->pbSysTray()->isHidden());
        QCOMPARE(w->tTimer()->interval(), 10);
        // Polling, with its timer asleep until the hot key goes down.
        QVERIFY(IsHotKeyPolling(w));
        QVERIFY(!w->tTimer()->isActive());
        // The design size is the outer size, once the window is framed; at a
        // scale where it is larger than the screen (run so on two monitors),
        // the window fits the screen, its title bar on it.
        const QRect screen = w->screen()->availableGeometry();
        // The frame is added by the window manager some time after the window is shown, hence the
        // retry. boundedTo() takes the smaller value for each side: a 1920 by 1080 area leaves 632
        // by 453, while a 600 by 400 area would give 600 by 400.
        QTRY_COMPARE(w->frameGeometry().size(), QSize(632, 453).boundedTo(screen.size()));
        QTRY_VERIFY(screen.contains(w->frameGeometry()));
        // One pixel of tolerance covers whole-number rounding. A height of 453 in 1080 leaves 627,
        // which cannot be halved: 313 on one side and 314 on the other.
        QTRY_VERIFY(qAbs(w->frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(w->frameGeometry().center().y() - screen.center().y()) <= 1);
        QStringList keys;
        for (QAction *a : w->tToolbar()->actions()) keys << a->text() + "/" + a->data().toString();
        // Each button has a picture in each of the three lists.
        for (const char *name : {"ilToolbar0", "ilToolbar1", "ilToolbar2"}) {
            const auto *list = w->findChild<ImageList *>(name);
            QVERIFY(list);
            // Eight pictures for the eight buttons named in the comparison below; a new button
            // needs a picture in each list and a change to this count.
            QCOMPARE(list->Count(), 8);
            QVERIFY(!list->Picture("home").isNull());
        }
        // The order is checked too, and other code here leans on it:
        // navigationCaptionAddressAndList() picks Forward as index 1 and Search, History and Print
        // as 5, 6 and 7. A separator on the toolbar would add a "/" entry and shift those indexes.
        QCOMPARE(keys,
                 (QStringList{"Back/back", "Forward/forward", "Stop/stop", "Refresh/refresh",
                              "Home/home", "Search/search", "History/history", "Print/print"}));
    }

    void layout_data() {
        QTest::addColumn<bool>("toolbar");
        QTest::addColumn<bool>("addressBar");
        QTest::addColumn<int>("addressTop");
        QTest::addColumn<int>("pageTop");
        // The numbers follow from a toolbar 49 high and an address box 21 high, with one pixel
        // before the page: 49 + 21 + 1 = 71. Without the address box it is 49 + 1 = 50, without
        // the toolbar 21 + 1 = 22, and with neither just 1. A hidden address box still keeps its
        // place, so its top depends on the toolbar alone.
        QTest::newRow("both") << true << true << 49 << 71;
        QTest::newRow("toolbar only") << true << false << 49 << 50;
        QTest::newRow("address bar only") << false << true << 0 << 22;
        QTest::newRow("neither") << false << false << 0 << 1;
    }
    void layout() {
        QFETCH(bool, toolbar);
        QFETCH(bool, addressBar);
        QFETCH(int, addressTop);
        QFETCH(int, pageTop);
        frmMain *w = OpenMain();
        QVERIFY(w);
        // Both bars start out visible and each action toggles, so an action is triggered only
        // where the row wants its bar hidden.
        if (!toolbar) w->Action("mnuStandardButtons")->trigger();
        if (!addressBar) w->Action("mnuAddressBar")->trigger();
        QCOMPARE(w->Action("mnuStandardButtons")->isChecked(), toolbar);
        QCOMPARE(w->Action("mnuAddressBar")->isChecked(), addressBar);
        QCOMPARE(w->tToolbar()->isHidden(), !toolbar);
        QCOMPARE(w->cAddress()->isHidden(), !addressBar);
        const QWidget *inner = w->innerArea();
        // A failing QCOMPARE in here returns from the lambda, not from layout(): the case is
        // recorded as failed but carries on to the resize.
        auto check = [&] {
            QCOMPARE(w->cAddress()->y(), addressTop);
            QCOMPARE(w->cAddress()->width(), inner->width());
            QCOMPARE(w->wbBrowser()->geometry(),
                     QRect(0, pageTop, inner->width(), inner->height() - pageTop));
        };
        check();
        // A later resize keeps the page area right below the visible bars.
        w->resize(w->width() + 120, w->height() + 80);
        // Waits until the page has followed the new width, because check() compares just once and
        // does not retry.
        QTRY_COMPARE(w->wbBrowser()->width(), inner->width());
        check();
    }

    void toggledTwiceReturnsToFirstLayout() {
        frmMain *w = OpenMain();
        QVERIFY(w);
        const QRect address = w->cAddress()->geometry();
        const QRect page = w->wbBrowser()->geometry();
        w->Action("mnuStandardButtons")->trigger();
        // Makes sure the first toggle really moved the page. Without this, an action that did
        // nothing would pass the comparisons that follow.
        QVERIFY(w->wbBrowser()->geometry() != page);
        w->Action("mnuStandardButtons")->trigger();
        QCOMPARE(w->cAddress()->geometry(), address);
        QCOMPARE(w->wbBrowser()->geometry(), page);
        QVERIFY(w->Action("mnuStandardButtons")->isChecked());
    }

    void minimumSizeSpringsBack() {
        frmMain *w = OpenMain();
        QVERIFY(w);
        // Well below the minimum: at 96 dots per inch a pixel is 1440 / 96 = 15 twips, so 200 by
        // 150 pixels is 3000 by 2250 twips, against a minimum of 7200 by 5400.
        w->resize(200, 150);
        QTRY_VERIFY(OuterWidthTwips(w) >= 7200 && OuterHeightTwips(w) >= 5400);
        QTRY_COMPARE(w->wbBrowser()->width(), w->innerArea()->width());
        QCOMPARE(w->wbBrowser()->y() + w->wbBrowser()->height(), w->innerArea()->height());
        // The window should grow back to the minimum and not to some larger size; 15 twips leave
        // room for one pixel of rounding at 96 dots per inch.
        QVERIFY(OuterWidthTwips(w) <= 7200 + 15 && OuterHeightTwips(w) <= 5400 + 15);
    }

    // A window resized while minimized is laid out again once restored.
    void restoredAfterResizeWhileMinimized() {
        frmMain *w = OpenMain();
        QVERIFY(w);
        // The window must be framed by the window manager before it is minimized, otherwise the
        // minimize could overlap with the first showing.
        QTRY_VERIFY(HasFrame(w));
        w->showMinimized();
        QTRY_VERIFY(w->isMinimized());
        const int width = w->width() + 100;
        w->resize(width, w->height() + 60);
        // The new width has to reach the inner area before the restore. If it arrived later, an
        // ordinary resize of a normal window would do the layout and the case would no longer test
        // the restore.
        QTRY_COMPARE(w->innerArea()->width(), width);
        w->showNormal();
        QTRY_VERIFY(!w->isMinimized());
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QWidget *inner = w->innerArea();
        QTRY_COMPARE(w->wbBrowser()->geometry(),
                     QRect(0, 71, inner->width(), inner->height() - 71));
        QCOMPARE(w->cAddress()->width(), inner->width());
    }

    // A window that starts maximized or minimized gets the design size as
    // its outer size once restored, laid out as any other.
    void newWindowRestoredToDesignSize_data() {
        // The numbers are window states as WindowStateOf() reports them: 2 is maximized and 1 is
        // minimized.
        QTest::addColumn<int>("state");
        QTest::newRow("maximized") << 2;
        QTest::newRow("minimized") << 1;
    }
    void newWindowRestoredToDesignSize() {
        QFETCH(int, state);
        ScriptedUiServices ui;
        frmMain *main = OpenMain();
        QVERIFY(main);
        OpenExtraWindow(main->cAddress(), state);
        // Slots are counted from 1, so the first additional window after a reset sits at index 1.
        frmMain *w = Registry().ExtraWindows[1].window;
        QVERIFY(w);
        QCOMPARE(WindowStateOf(w), state);
        // The window manager has taken the state over before the restore.
        if (state == StateMaximized)
            QTRY_VERIFY(HasFrame(w) && w->frameGeometry().width() > 632);
        else
            QTRY_VERIFY(HasFrame(w));
        w->showNormal();
        QTRY_VERIFY(!w->isMaximized() && !w->isMinimized());
        // The size is that of the frame, title bar and borders included, not of the area inside
        // it.
        QTRY_COMPARE(w->frameGeometry().size(), QSize(632, 453));
        const QWidget *inner = w->innerArea();
        QTRY_COMPARE(w->wbBrowser()->geometry(),
                     QRect(0, 71, inner->width(), inner->height() - 71));
    }

    void menuTree() {
        frmMain *w = OpenMain();
        QVERIFY(w);
        QStringList top;
        for (QAction *a : w->menuBar()->actions()) top << a->objectName();
        QCOMPARE(top, (QStringList{"mnuFile", "mnuEdit", "mnuView", "mnuTools", "mnuWindow2",
                                   "mnuHelp"}));
        QVERIFY(!w->Menu("mnuSysTray")->menuAction()->isVisible());
        // Assistive technology reads the bar as it is drawn, without the
        // tray menu.
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(w->menuBar());
        QVERIFY(bar);
        QStringList read;
        for (int i = 0; i < bar->childCount(); ++i) read << bar->child(i)->text(QAccessible::Name);
        QCOMPARE(read, (QStringList{"File", "Edit", "View", "Tools", "Window", "Help"}));

        // name, caption, shortcut, enabled, checked ("-" not checkable)
        struct Row {
            const char *name, *caption, *shortcut;
            bool enabled;
            const char *checked;
        };
        // Rows stand in menu order. A submenu appears twice under one name: as a row in its
        // parent, where its own action is checked, and as a list of its own, as with mnuNew under
        // mnuFile. The enabled and checked values are those of a freshly opened window.
        const QList<QPair<QMenu *, QList<Row>>> menus = {
            {w->Menu("mnuFile"),
             {{"mnuNew", "New   ", "", true, "-"},
              {"mnuOpen", "Open    ", "Ctrl+O", true, "-"},
              {"mnuSave", "Save   ", "Ctrl+S", false, "-"},
              {"mnuSaveAs", "Save As...   ", "", false, "-"},
              {"mnuSeperator10", "", "", true, "-"},
              {"mnuPrint", "Print...   ", "Ctrl+P", false, "-"},
              {"mnuSeperator20", "", "", true, "-"},
              {"mnuClose", "Close   ", "Ctrl+Q", true, "-"}}},
            {w->Menu("mnuNew"), {{"mnuWindow", "Window   ", "Ctrl+N", true, "-"}}},
            {w->Menu("mnuEdit"),
             {{"mnuCut", "Cut   ", "Ctrl+X", false, "-"},
              {"mnuCopy", "Copy   ", "Ctrl+C", false, "-"},
              {"mnuPaste", "Paste   ", "Ctrl+V", false, "-"},
              {"mnuDelete", "Delete   ", "Del", false, "-"},
              {"mnuSelectAll", "Select All   ", "Ctrl+A", false, "-"},
              {"mnuSeperator30", "", "", true, "-"},
              {"mnuFind", "Find...   ", "Ctrl+F", false, "-"},
              {"mnuFindNext", "Find Next   ", "F3", false, "-"},
              {"mnuSeperator31", "", "", true, "-"},
              {"mnuEditHistory", "History   ", "", true, "-"}}},
            {w->Menu("mnuView"),
             {{"mnuToolbar", "Toolbars   ", "", true, "-"},
              {"mnuExplorerBar", "Explorer Bar   ", "", true, "-"},
              {"mnuSeperator60", "", "", true, "-"},
              {"mnuGoTo", "Go   ", "", true, "-"},
              {"mnuStop", "Stop   ", "", true, "-"},
              {"mnuRefresh", "Refresh   ", "", true, "-"}}},
            {w->Menu("mnuToolbar"),
             {{"mnuStandardButtons", "Standard Buttons   ", "", true, "yes"},
              {"mnuAddressBar", "Address Bar   ", "", true, "yes"},
              {"mnuSeperator50", "", "", true, "-"},
              {"mnuCustomize", "Customize   ", "", false, "-"}}},
            {w->Menu("mnuExplorerBar"),
             {{"mnuSearch", "Search   ", "", false, "-"},
              {"mnuHistory", "History   ", "", false, "-"}}},
            {w->Menu("mnuGoTo"),
             {{"mnuBack", "Back   ", "", true, "-"},
              {"mnuForward", "Forward   ", "", true, "-"},
              {"mnuSeperator70", "", "", true, "-"},
              {"mnuHome", "Home   ", "", true, "-"}}},
            {w->Menu("mnuTools"), {{"mnuOptions", "Options   ", "", true, "-"}}},
            {w->Menu("mnuWindow2"),
             {{"mnuHide", "Hide   ", "Ctrl+F1", true, "-"},
              {"mnuShow", "Show   ", "Ctrl+F2", true, "-"},
              {"mnuSeperator80", "", "", true, "-"},
              {"mnuMinimize", "Minimize   ", "Ctrl+F3", true, "-"},
              {"mnuUnload", "Unload   ", "Ctrl+F4", true, "-"},
              {"mnuSeperator81", "", "", true, "-"},
              {"mnuScreenshot", "Screenshot   ", "", true, "-"}}},
            {w->Menu("mnuScreenshot"),
             {{"mnuPicture", "Area   ", "Ctrl+F5", true, "-"},
              {"mnuBrowser", "Browser   ", "Ctrl+F6", false, "-"},
              {"mnuActiveWindow", "Form   ", "Ctrl+F7", true, "-"},
              {"mnuDesktop", "Screen   ", "Ctrl+F8", true, "-"},
              {"mnuSeperator90", "", "", true, "-"},
              {"mnuCamera", "Camera   ", "", false, "-"}}},
            {w->Menu("mnuHelp"),
             {{"mnuContentsIndex", "Contents and Index   ", "", false, "-"},
              {"mnuSeperator100", "", "", true, "-"},
              {"mnuAbout", "About Webvane...   ", "", true, "-"}}},
            {w->Menu("mnuSysTray"),
             {{"mnuSysTrayHide", "Hide   ", "", true, "-"},
              {"mnuSysTrayShow", "Show   ", "", true, "-"},
              {"mnuSysTrayS1", "", "", true, "-"},
              {"mnuSysTrayOptions", "Options   ", "", true, "-"},
              {"mnuSysTrayS2", "", "", true, "-"},
              {"mnuSysTrayAbout", "About...   ", "", true, "-"},
              {"mnuSysTrayS3", "", "", true, "-"},
              {"mnuSysTrayClose", "Close   ", "", true, "-"}}},
        };
        for (const auto &[menu, rows] : menus) {
            const QList<QAction *> actions = menu->actions();
            // Must come before the loop, which uses one index for both lists; with fewer actions
            // than rows, actions[i] would run past the end.
            QCOMPARE(actions.size(), rows.size());
            for (int i = 0; i < rows.size(); ++i) {
                const Row &row = rows[i];
                QAction *a = actions[i];
                QCOMPARE(a->objectName(), QString::fromLatin1(row.name));
                // An empty caption in the table marks a separator, so the text is compared for the
                // other rows only.
                QCOMPARE(a->isSeparator(), QByteArray(row.caption).isEmpty());
                if (!a->isSeparator()) QCOMPARE(a->text(), QString::fromLatin1(row.caption));
                QCOMPARE(a->shortcut().toString(), QString::fromLatin1(row.shortcut));
                QCOMPARE(a->isEnabled(), row.enabled);
                // Both sides are const char *, which QCOMPARE compares by content and not by
                // address.
                QCOMPARE(a->isCheckable() ? (a->isChecked() ? "yes" : "no") : "-", row.checked);
            }
        }
    }

    void navigationCaptionAddressAndList() {
        frmMain *w = OpenMain();
        QVERIFY(w);
        // The spy has to exist before the navigation starts, since it records only signals emitted
        // after its creation.
        QSignalSpy progress(w->wbBrowser(), &WebBrowser::ProgressChange);
        QVERIFY(Go(w, Fixture("page1.html"), "Page One"));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(w->cAddress()->currentText(), Fixture("page1.html"));
        QVERIFY(Go(w, Fixture("page2.html"), "Page Two"));
        QVERIFY(Go(w, Fixture("page1.html"), "Page One"));
        // Visited twice, added once; about:blank never.
        QCOMPARE(Items(w->cAddress()), (QStringList{Fixture("page1.html"), Fixture("page2.html")}));

        // The visits so far are page1, page2, page1. Back therefore leads to page2, and Forward
        // returns to the second visit of page1.
        w->Action("mnuBack")->trigger();
        QTRY_COMPARE(w->cAddress()->currentText(), Fixture("page2.html"));
        w->tToolbar()->actions()[1]->trigger();  // Forward
        QTRY_COMPARE(w->cAddress()->currentText(), Fixture("page1.html"));
        QTRY_COMPARE(w->windowTitle(), QStringLiteral("Page One - Webvane"));

        // Search, History and Print do nothing.
        for (int i : {5, 6, 7}) w->tToolbar()->actions()[i]->trigger();
        QCOMPARE(w->cAddress()->currentText(), Fixture("page1.html"));

        // With the setting off, the page still loads and its address is shown, but the list keeps
        // its two entries, page1 and page2.
        App().UpdateHistory = false;
        QVERIFY(Go(w, Fixture("late_title.html"), "Late"));
        QCOMPARE(w->cAddress()->currentText(), Fixture("late_title.html"));
        QCOMPARE(w->cAddress()->count(), 2);
    }

    // The title bar shows the page's name as it stands, also a name that
    // holds the toolkit's placeholder for a modified window.
    void captionShowsAnOddPageNameAsItIs() {
        frmMain *w = OpenMain();
        QVERIFY(w);
        w->cAddress()->setEditText(Fixture("odd_title.html"));
        QTest::keyClick(w->cAddress(), Qt::Key_Return);
        // Reads the native window's title because windowTitle() returns the text as it was set. Qt
        // removes a single "[*]" from what it passes to the native window when the window is not
        // modified, so a lost placeholder would show up only here. Go() compares windowTitle() and
        // would miss it.
        QTRY_COMPARE_WITH_TIMEOUT(w->windowHandle()->title(),
                                  QStringLiteral("Array[*] and [*][*] docs - Webvane"), 15000);
    }

    // An address longer than a text box takes by default is entered,
    // shown and listed whole.
    void longAddressStaysWhole() {
        frmMain *w = OpenMain();
        QVERIFY(w);
        // A QLineEdit takes 32767 characters by default; the 40000 letters alone exceed that, so a
        // limit left in place would cut the address.
        const QString address = Fixture("page2.html") + "?q=" + QString(40000, 'a');
        QVERIFY(Go(w, address, "Page Two"));
        QCOMPARE(w->wbBrowser()->LocationURL(), address);
        QCOMPARE(w->cAddress()->currentText(), address);
        QCOMPARE(Items(w->cAddress()), QStringList{address});
    }

    // What is typed stays as typed: the list does not complete it.
    void typedAddressIsNotCompleted() {
        frmMain *w = OpenMain();
        QVERIFY(w);
        w->cAddress()->addItem(QStringLiteral("http://example.com/page"));
        // Adding the first entry to an empty box can make it current and fill the edit field, so
        // the field is emptied before typing.
        w->cAddress()->clearEditText();
        // The typed text differs from the entry in case and stops inside it. A completer that
        // ignores case, as an editable QComboBox has by default, would match it and alter the
        // field.
        QTest::keyClicks(w->cAddress()->lineEdit(), QStringLiteral("http://EXAMPLE.c"));
        QCOMPARE(w->cAddress()->currentText(), QStringLiteral("http://EXAMPLE.c"));
    }

    // The caption shows the progress while a picture of the page still
    // loads, and the page's name once the load has ended.
    void captionDuringALoad() {
        frmMain *w = OpenMain();
        QVERIFY(w);
        const QString address = "http://" + server_.Address() + "/web/stalled_image.html";
        w->cAddress()->setEditText(address);
        // Go() does not fit here: it waits for the page's name, which reaches the caption only
        // after the load has been stopped.
        QTest::keyClick(w->cAddress(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(),
                                  QStringLiteral("Loading: 99% Completed - Webvane"), 15000);
        // The address is already listed while the load is still running, so the entry does not
        // wait for the page to finish.
        QCOMPARE(Items(w->cAddress()), QStringList{address});
        w->Action("mnuStop")->trigger();
        QTRY_COMPARE(w->windowTitle(), QStringLiteral("Stalled Image - Webvane"));
    }

    void framesetAddsOneEntry() {
        frmMain *w = OpenMain();
        QVERIFY(w);
        // The first page's own completion is reported first, so that none
        // of it is counted below.
        QTRY_VERIFY(w->windowTitle() == QStringLiteral("about:blank - Webvane") &&
                    !w->wbBrowser()->view()->page()->isLoading());
        // The caption and the loading flag can settle before the last completion signal is
        // delivered; the short wait lets that signal pass before the spy is created.
        QTest::qWait(50);
        QCOMPARE(w->wbBrowser()->LocationURL(), QStringLiteral("about:blank"));
        QSignalSpy completions(w->wbBrowser(), &WebBrowser::NavigateComplete2);
        QVERIFY(Go(w, Fixture("frameset.html"), "Frameset"));
        // This single navigation reports four completions. Waiting for all of them gives each one
        // its chance to add an entry before the list is compared.
        QTRY_COMPARE(completions.size(), 4);
        QCOMPARE(Items(w->cAddress()), QStringList{Fixture("frameset.html")});
        QCOMPARE(w->cAddress()->currentText(), Fixture("frameset.html"));
    }

    void newWindowPolicy_data() {
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("answer");  // -1 no question
        QTest::addColumn<bool>("opened");
        QTest::newRow("cancel") << 0 << -1 << false;
        QTest::newRow("ask, Yes") << 1 << int(MsgAnswer::Yes) << true;
        QTest::newRow("ask, No") << 1 << int(MsgAnswer::No) << false;
        QTest::newRow("allow") << 2 << -1 << true;
    }
    void newWindowPolicy() {
        QFETCH(int, policy);
        QFETCH(int, answer);
        QFETCH(bool, opened);
        App().NewWindow = policy;
        ScriptedUiServices ui;
        // Answers are queued before the question can come up; rows with -1 queue nothing, because
        // no question is expected.
        if (answer >= 0) ui.msgAnswers << MsgAnswer(answer);
        frmMain *w = OpenMain();
        QVERIFY(w);
        QVERIFY(Go(w, Fixture("opener.html"), "Opener"));
        QSignalSpy asked(w->wbBrowser(), &WebBrowser::NewWindow2);
        QWebEnginePage *page = w->wbBrowser()->view()->page();
        page->runJavaScript(QStringLiteral("openPopup()"));
        // wait() succeeds only for a signal that arrives while it waits. That holds here because
        // runJavaScript() hands the script to the page and returns, and the request comes back
        // through the event loop.
        QVERIFY(asked.wait(10000));
        QCOMPARE(ui.msgCalls.size(), answer >= 0 ? 1 : 0);
        if (opened) {
            QTRY_COMPARE(VisiblePopupViews(), 1);
        } else {
            // The page sees a refused window closed.
            QTRY_VERIFY(RunScript(page, QStringLiteral("opened.closed")).toBool());
            // Counted only after the page has seen its window closed. Counted right after the
            // request, zero would prove nothing, as a popup might still be on its way.
            QCOMPARE(VisiblePopupViews(), 0);
        }
        // Even an allowed popup is a bare view, so it neither counts as a browser window nor takes
        // a slot in the registry.
        QCOMPARE(BrowserWindows().size(), 1);
        QCOMPARE(Registry().ExtraWindowCount, 0);
    }

    // A page's popup view is no browser window, yet the program lives on
    // while it is open: closing the last browser window leaves it shown,
    // and the program ends only once the popup closes too.
    void popupOutlivesTheLastBrowserWindow() {
        ScriptedUiServices ui;
        frmMain *main = OpenMain();
        QVERIFY(main);
        QVERIFY(Go(main, Fixture("opener.html"), "Opener"));
        main->wbBrowser()->view()->page()->runJavaScript(QStringLiteral("openPopup()"));
        QTRY_COMPARE(VisiblePopupViews(), 1);
        // Becomes null when the view is deleted, which is how the end of the case tells a deleted
        // popup from one that is merely hidden.
        QPointer<QWidget> popup;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QWebEngineView *>(w) && w->isVisible()) popup = w;
        QCOMPARE(WindowLifetime::instance().LoadedCount(), 1);
        QCOMPARE(Registry().ExtraWindowCount, 0);
        // The tray's Hide and Show take the popups along.
        main->Action("mnuSysTrayHide")->trigger();
        QVERIFY(popup->isHidden());
        main->Action("mnuSysTrayShow")->trigger();
        QVERIFY(popup->isVisible());

        QSignalSpy last(&WindowLifetime::instance(), &WindowLifetime::lastWindowUnloaded);
        main->close();
        FlushDeletes();
        QVERIFY(BrowserWindows().isEmpty());
        QCOMPARE(WindowLifetime::instance().LoadedCount(), 0);
        // The count of loaded windows has reached zero, yet the signal is held back while the
        // popup is visible. It comes once, after the popup has been closed and deleted.
        QCOMPARE(last.size(), 0);
        QVERIFY(popup && popup->isVisible());
        popup->close();
        FlushDeletes();
        QVERIFY(!popup);
        QCOMPARE(last.size(), 1);
    }

    void additionalWindows() {
        ScriptedUiServices ui;
        frmMain *main = OpenMain();
        QVERIFY(main);
        // The duplicate and the empty entry are deliberate input: the new window must copy the
        // list entry for entry. The three copied entries and its own visit to page1 make the four
        // expected below.
        main->cAddress()->addItems({"http://one.invalid/", "http://one.invalid/", ""});
        main->cAddress()->setEditText(Fixture("page1.html"));
        main->Action("mnuWindow")->trigger();
        QCOMPARE(Registry().ExtraWindowCount, 1);
        frmMain *first = Registry().ExtraWindows[1].window;
        QVERIFY(first && first->isVisible());
        QCOMPARE(Items(first->cAddress()), Items(main->cAddress()));
        QTRY_COMPARE(first->windowTitle(), QStringLiteral("Page One - Webvane"));
        QCOMPARE(Items(first->cAddress()).size(), 4);  // its own visit joins its own list only
        QCOMPARE(main->cAddress()->count(), 3);
        main->cAddress()->addItem(QStringLiteral("http://two.invalid/"));
        QCOMPARE(Items(first->cAddress()).size(), 4);

        // A window opened from an additional window copies that window.
        first->cAddress()->setEditText(Fixture("page2.html"));
        first->showMaximized();
        QTRY_VERIFY(first->isMaximized());
        first->Action("mnuWindow")->trigger();
        frmMain *second = Registry().ExtraWindows[2].window;
        QVERIFY(second);
        // Compared before the new window's page has loaded, because its visit to page2 will then
        // add an entry to its own list.
        QCOMPARE(Items(second->cAddress()), Items(first->cAddress()));
        QTRY_COMPARE(second->windowTitle(), QStringLiteral("Page Two - Webvane"));
        QVERIFY(second->isMaximized());

        main->Action("mnuWindow")->trigger();
        QCOMPARE(Registry().ExtraWindowCount, 3);
        QCOMPARE(ui.msgCalls.size(), 0);

        // A closed window keeps its slot: the next request is refused.
        second->Action("mnuClose")->trigger();
        FlushDeletes();
        QVERIFY(!Registry().ExtraWindows[2].window);
        QVERIFY(Registry().ExtraWindows[2].filled);
        ui.msgCalls.clear();
        main->Action("mnuWindow")->trigger();
        QCOMPARE(Registry().ExtraWindowCount, 3);
        QCOMPARE(ui.msgCalls.size(), 1);
        QCOMPARE(ui.msgCalls[0].text, QStringLiteral("No free resources! Restart Webvane!"));
        QCOMPARE(ui.msgCalls[0].title, QStringLiteral("Webvane: Error"));
        QCOMPARE(ui.msgCalls[0].buttons, MsgButtons::Ok);
        QCOMPARE(ui.msgCalls[0].icon, MsgIcon::None);
        // The main window and the windows of slots 1 and 3 remain; the closed one was in slot 2.
        QCOMPARE(BrowserWindows().size(), 3);
    }

    // A new window unloaded while File > New > Window lets events run (the
    // hot key or the tray can do it) is not shown after its unload.
    void newWindowUnloadedWhileOpening() {
        ScriptedUiServices ui;
        frmMain *main = OpenMain();
        QVERIFY(main);
        // The main window's first page has loaded, so its progress handler
        // lets no events run while the new window opens.
        QTRY_VERIFY_WITH_TIMEOUT(main->windowTitle() != QStringLiteral("Webvane") &&
                                     !main->windowTitle().startsWith(QStringLiteral("Loading: ")),
                                 15000);
        // Queued now, but it runs only when something processes events. That happens in the middle
        // of the menu command, after the new window has entered slot 1 and before the command
        // shows it.
        QTimer::singleShot(0, [] {
            if (frmMain *w = Registry().ExtraWindows[1].window) w->Unload();
        });
        const int before = ui.doEventsCalls;
        main->Action("mnuWindow")->trigger();
        // Shows that the command let events run exactly once, so the unload really fell inside it.
        QCOMPARE(ui.doEventsCalls - before, 1);
        const QPointer<frmMain> extra = Registry().ExtraWindows[1].window.data();
        QVERIFY(!extra || (extra->IsUnloaded() && !extra->isVisible()));
        FlushDeletes();
        QVERIFY(!extra);
        // The count does not go down when an additional window goes away; its slot stays used up.
        QCOMPARE(Registry().ExtraWindowCount, 1);
        QCOMPARE(BrowserWindows(), QList<frmMain *>{main});
    }

    void fileOpen() {
        ScriptedUiServices ui;
        frmMain *w = OpenMain();
        QVERIFY(w);
        QTRY_COMPARE(w->wbBrowser()->LocationURL(), QStringLiteral("about:blank"));
        // The settings may live elsewhere; the dialog starts beside the program.
        QTemporaryDir files;
        // The two directories differ on purpose, so that the start directory of the dialog shows
        // which of them was used.
        App().ProgramDir = dir_.path() + QLatin1Char('/');
        App().AppPath = files.path() + QLatin1Char('/');
        w->Action("mnuOpen")->trigger();  // cancelled
        QCOMPARE(ui.fileCalls.size(), 1);
        // This refers to an element of the list of recorded calls, so it should not be used after
        // the next dialog request, which may make the list grow and move its elements.
        const FileDialogRequest &request = ui.fileCalls[0];
        QCOMPARE(request.kind, FileDialogRequest::Kind::Open);
        QCOMPARE(request.title, QStringLiteral("Open..."));
        QCOMPARE(request.filter,
                 QStringLiteral("Web Page (*.htm; *.html)|*.htm;*.html|All Files (*.*)|*.*"));
        QCOMPARE(request.flags, 4);
        QCOMPARE(request.initialDir, dir_.path());
        QCOMPARE(w->cAddress()->currentText(), QStringLiteral("about:blank"));

        // The dialog answers with a plain file path; the window is expected to show and list it as
        // the encoded file URL.
        ui.fileAnswers << QStringLiteral(WEBVANE_FIXTURES "/web/page2.html");
        w->Action("mnuOpen")->trigger();
        QTRY_COMPARE(w->windowTitle(), QStringLiteral("Page Two - Webvane"));
        QCOMPARE(w->cAddress()->currentText(), Fixture("page2.html"));
        QCOMPARE(Items(w->cAddress()), QStringList{Fixture("page2.html")});
    }

    // A window unloaded while one of its file dialogs is open (the hot key
    // and the tray can do it) closes the dialog and is deleted once the
    // command has returned, not under it.
    void unloadedWhileItsDialogIsOpen_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("File > Open") << "mnuOpen";
        QTest::newRow("Screenshot > Screen") << "mnuDesktop";
    }
    void unloadedWhileItsDialogIsOpen() {
        QFETCH(QString, command);
        QVERIFY(PlaceFile(dir_.filePath("history.txt"), "[Webvane History]\r\n"));
        App().HistoryFile = QStringLiteral("history.txt");
        frmMain *w = OpenMain();
        QVERIFY(w);
        w->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), w);
        const QPointer<frmMain> window = w;
        bool unloadedWithDialog = false;
        // trigger() does not return while the dialog is open, so the unload has to come from a
        // timer that fires inside the dialog's own event loop. No ScriptedUiServices is created in
        // this case, because it needs a real QFileDialog.
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) return;
            // Stopped before Unload(), so that no further tick can act on the same dialog.
            poll.stop();
            unloadedWithDialog = dialog->parent() == window;
            window->Unload();
            // Deletions due now run inside the dialog's loop.
            FlushDeletes();
            // The window must have survived the flush: deleting it here would destroy it while its
            // own command is still on the call stack.
            unloadedWithDialog = unloadedWithDialog && window;
            // Never leave the test waiting on a dialog that stayed open.
            if (dialog->isVisible()) {
                unloadedWithDialog = false;
                dialog->reject();
            }
        });
        poll.start(50);
        w->findChild<QAction *>(command)->trigger();
        // Stays false when no file dialog ever came up, so a command that opened nothing fails
        // here.
        QVERIFY(unloadedWithDialog);
        QVERIFY(window && window->IsUnloaded());
        QTRY_VERIFY(!window);
        // A dialog closed by the unload counts as cancelled, so the screenshot command must not
        // have written a picture.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files).filter(".bmp"), QStringList());
    }

    // A window whose unload has run counts as closed before its deletion:
    // the tray's Show loads a fresh window into its slot.
    void anUnloadedWindowCountsAsClosed() {
        ScriptedUiServices ui;
        frmMain *main = OpenMain();
        QVERIFY(main);
        main->Action("mnuWindow")->trigger();
        QPointer<frmMain> extra = Registry().ExtraWindows[1].window.data();
        QVERIFY(extra);
        extra->Unload();
        QVERIFY(extra->IsUnloaded());
        QVERIFY(!extra->tTimer()->isActive());
        main->Action("mnuSysTrayShow")->trigger();
        frmMain *fresh = Registry().ExtraWindows[1].window;
        // The old window is not yet deleted at this point, so its address cannot have been reused
        // and comparing the pointers is meaningful.
        QVERIFY(fresh && fresh != extra);
        QVERIFY(fresh->isVisible());
        FlushDeletes();
        QVERIFY(!extra);
    }

    void unloadSavesMainWindowStateAndLifetime() {
        ScriptedUiServices ui;
        frmMain *main = OpenMain();
        QVERIFY(main);
        main->Action("mnuWindow")->trigger();
        frmMain *extra = Registry().ExtraWindows[1].window;
        QVERIFY(extra);
        main->Action("mnuStandardButtons")->trigger();
        // Hides the other bar in the additional window. Had its marks been saved, the file would
        // say "AddressBar = False" instead of the main window's "Toolbar = False" and "AddressBar
        // = True".
        extra->Action("mnuAddressBar")->trigger();  // its own bars are not saved
        QSignalSpy last(&WindowLifetime::instance(), &WindowLifetime::lastWindowUnloaded);

        extra->Action("mnuClose")->trigger();
        FlushDeletes();
        QFile settings(SettingsFilePath());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray text = settings.readAll();
        QVERIFY(text.contains("Toolbar = False\r\nAddressBar = True\r\n"));
        QCOMPARE(last.size(), 0);

        // The main window closes by its close box; once it is gone, another
        // unload still writes its last check marks.
        main->close();
        FlushDeletes();
        QVERIFY(!Registry().MainWindow);
        QCOMPARE(last.size(), 1);
        // With the old file removed, what is read next can come only from the SaveSettings() call
        // below, made when there is no main window left to ask.
        QVERIFY(QFile::remove(SettingsFilePath()));
        SaveSettings();
        // The object is still open on the removed file and has to be closed before it can open the
        // new one under the same name.
        settings.close();
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("Toolbar = False\r\nAddressBar = True\r\n"));
        QCOMPARE(BrowserWindows().size(), 0);
    }
};

// The include after this line is needed because the Q_OBJECT class is defined in a source file:
// the generated code has to be compiled where the full class is visible.
WEBVANE_TEST_MAIN(BrowserWindowTest)
#include "tst_browserwindow.moc"
