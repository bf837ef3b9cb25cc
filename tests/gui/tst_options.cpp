#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/Twips.h"
#include "browser/ExtraWindows.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "dialogs/frmAbout.h"
#include "dialogs/frmOptions.h"
#include "root/ProgramState.h"
#include "root/modMain.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"
#include "tests/support/XTools.h"
#include "tray/KeyState.h"
#include "tray/modHotKey.h"

// The options window filling its controls from the settings, storing them
// back, checking the history file it is given; the About window; and the
// menu items that open both.

namespace {

// The expected title and texts are compared whole with what the dialog passes to the message box,
// so a changed comma or blank there has to be changed here too.
const QString FileTitle = QStringLiteral("Webvane: History File");
const QString P1 = QStringLiteral(
    "Indicated history file already exists, but it is not Webvane history file! Please specify "
    "another history file name!");
const QString O1 =
    QStringLiteral("Indicated history file does not exist! Do you want to create it?");

// The tests fill this by position, as in {true, 65, status, newWindow}. Three neighbouring fields
// have the same type, so a changed field order would still compile and quietly mix up the values.
struct Settings {
    bool updateHistory;
    qint32 hotKey;
    qint32 hotKeyStatus;
    qint32 newWindow;
};

// Writes straight into the shared state and not to disk, so it has to run before the window loads.
// The default file name is the history file that init puts in place, so Apply finds a valid one
// unless a test names another.
void SetState(const Settings &s, const QString &historyFile = QStringLiteral("history.txt")) {
    AppState &app = App();
    app.UpdateHistory = s.updateHistory;
    app.HotKey = s.hotKey;
    app.HotKeyStatus = s.hotKeyStatus;
    app.NewWindow = s.newWindow;
    app.HistoryFile = historyFile;
}

// The settings file as key and value pairs; empty when there is none.
QHash<QString, QString> SettingsFile() {
    // Each line is split at its first equals sign: "HotKey=27" followed by a carriage return gives
    // the key HotKey and the value 27, as trimmed() drops the line ending. Lines with no equals
    // sign, or with nothing before it, are skipped. If a key occurs twice, the later value wins.
    // Blanks around a value are lost, so this cannot show whether they were stored.
    QHash<QString, QString> values;
    QFile file(SettingsFilePath());
    if (!file.open(QIODevice::ReadOnly)) return values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromLatin1(line).trimmed();
        const int equals = text.indexOf(QLatin1Char('='));
        if (equals > 0) values.insert(text.left(equals).trimmed(), text.mid(equals + 1).trimmed());
    }
    return values;
}

// Keeps the order of the calls, so comparing with a list checks the number and sequence of the
// messages as well as their wording.
QStringList Texts(const ScriptedUiServices &ui) {
    QStringList texts;
    for (const auto &call : ui.msgCalls) texts << call.text;
    return texts;
}

// Gives the position of the first checked button, counted from 0, or -1 when none is checked. The
// callers pass the buttons in numbered order, so position 1 stands for the button whose name ends
// in 2.
int Checked(std::initializer_list<QRadioButton *> buttons) {
    int index = 0;
    for (QRadioButton *button : buttons) {
        if (button->isChecked()) return index;
        ++index;
    }
    return -1;
}

}  // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. One object serves the whole run, so the directory and its files outlast a
// single test.
class OptionsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Owned here: made in init and deleted in cleanup, so neither queued answers nor recorded
    // calls pass from one row to the next.
    ScriptedUiServices *ui_ = nullptr;

    QString PathOf(const QString &name) const { return dir_.filePath(name); }

    // QVERIFY leaves the function it stands in with a plain return, which is why this helper
    // returns void.
    void WriteFile(const QString &name, const QByteArray &bytes) {
        QVERIFY(PlaceFile(PathOf(name), bytes));
    }

    QByteArray Content(const QString &name) const { return FileContent(PathOf(name)); }

    // Loads and shows the window as the menus do, but without waiting in
    // its modal loop.
    static QPointer<frmOptions> OpenOptions() {
        // The window deletes itself when it closes, so the caller gets a QPointer, which turns
        // null at that moment. The tests use this to see that the window is gone, and cleanup
        // deletes a window that is still open.
        QPointer<frmOptions> options = new frmOptions;
        options->Load();
        options->show();
        (void)QTest::qWaitForWindowExposed(options);
        return options;
    }

    // Loads and shows the main window as startup does.
    static QPointer<frmMain> ShowMainWindow() {
        // The window is entered in the registry before Load runs, and the caller gets a QPointer
        // to the same window, not ownership of it.
        Registry().MainWindow = NewBrowserWindow();
        Registry().MainWindow->Load();
        Registry().MainWindow->show();
        (void)QTest::qWaitForWindowExposed(Registry().MainWindow);
        return Registry().MainWindow.data();
    }

    // Clicks a check box or option button on its indicator, as a person does.
    static void ClickButton(QAbstractButton *button) {
        // Qt accepts a click on a check box or option button only inside the area its style gives
        // to indicator and caption. The middle of a wide control can lie outside that area, while
        // a point 6 pixels from the left edge at half height falls on the indicator.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // The tab's rectangle is in the tab bar's own coordinates, so the click goes to the bar and
    // not to the window. Controls on another tab are hidden, so tests call this before they click
    // one of them.
    static void ClickTab(frmOptions *options, int index) {
        QTest::mouseClick(options->tsOptions, Qt::LeftButton, {},
                          options->tsOptions->tabRect(index).center());
    }

private slots:
    void init() {
        // The state is reset first, because the path set on the next line would otherwise be lost
        // again. The path ends in a slash.
        ProgramState::Reset();
        App().AppPath = dir_.path() + QLatin1Char('/');
        // Several tests prove that nothing was stored by finding no settings file at all, so one
        // left by an earlier row must not remain.
        QFile::remove(SettingsFilePath());
        WriteFile(QStringLiteral("history.txt"), "[Webvane History]\r\nhttp://one.example/\r\n");
        ui_ = new ScriptedUiServices;
    }

    void cleanup() {
        // Whatever a test left open goes without saving anything.
        QList<QPointer<QWidget>> windows;
        // The windows are collected before any is deleted, because deleting one can take others
        // with it. A QPointer to such a window turns null, and deleting null does nothing, so no
        // window is deleted twice.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<frmOptions *>(window) || qobject_cast<frmAbout *>(window) ||
                qobject_cast<frmMain *>(window))
                windows << window;
        for (const QPointer<QWidget> &window : windows) delete window.data();
        delete ui_;
        ProgramState::Reset();
    }

    // Before Load: the window caption, the tabs, the first tab with its
    // frame, the design selections, the hot-key box, and the outer size.
    void designState() {
        // The window lives on the stack although it is set to delete itself on close, so this test
        // must not close it. It simply goes out of scope at the end.
        frmOptions options;
        options.show();
        QVERIFY(QTest::qWaitForWindowExposed(&options));
        QCOMPARE(options.windowTitle(), QStringLiteral("Options"));
        QCOMPARE(options.parentWidget(), nullptr);
        QVERIFY(options.testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(options.tsOptions->count(), 3);
        const QStringList captions{"Browser", "Controls", "Advanced"};
        const QStringList keys{"browser", "controls", "advanced"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(options.tsOptions->tabText(i), captions[i]);
            QCOMPARE(options.tsOptions->tabData(i).toString(), keys[i]);
        }
        QCOMPARE(options.tsOptions->currentIndex(), 0);
        QVERIFY(options.fBrowser->isVisible());
        QVERIFY(!options.fHotKey->isVisible());
        // With no Load, these are the selections the window starts with. The load and apply tests
        // rely on them: the second browser button and the second hot-key button are what remains
        // when a setting is out of range.
        QVERIFY(options.oBrowser2->isChecked());
        QVERIFY(!options.UpdateHistory->isChecked());
        QVERIFY(options.cHotKey->isChecked());
        QVERIFY(options.oHotKey2->isChecked());
        QCOMPARE(options.tbHist->text(), QStringLiteral("history.txt"));
        QCOMPARE(options.tbHotKey->text(), QStringLiteral("27"));
        QCOMPARE(options.tbHotKey->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        // The frames share one place.
        const QRect browserPlace = options.fBrowser->geometry();
        ClickTab(&options, 1);
        QCOMPARE(options.fHotKey->geometry(), browserPlace);
        // Apply left of Cancel, both below the tab strip's page.
        QVERIFY(options.cbApply->x() < options.cbCancel->x());
        // Both points are mapped to the window, because the button and the frame can have
        // different parents. The second point is the lower edge of the frame.
        QVERIFY(options.cbApply->mapTo(&options, QPoint()).y() >
                options.fHotKey->mapTo(&options, QPoint(0, options.fHotKey->height())).y());
        // Sizes may differ by one pixel, as twips seldom convert evenly. At 96 dpi a pixel is 15
        // twips, so 5775 by 5490 twips is 385 by 366 pixels. The check is repeated for a while
        // because the window manager can add the frame after the window is first shown.
        const double tx = TwipsPerPixelX(&options), ty = TwipsPerPixelY(&options);
        QTRY_VERIFY(qAbs(OuterWidthTwips(&options) - 5775) <= tx);
        QTRY_VERIFY(qAbs(OuterHeightTwips(&options) - 5490) <= ty);
    }

    // The caption of every frame, label, check box, option button and
    // button, blanks included.
    void captions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // The first column is both the row's name and the object name by which captions() finds
        // the control, so a renamed control fails its row. The blank at the end of "enable Hot-Key
        // " is part of the expected text.
        const char *const rows[][2] = {
            {"fBrowser", "Browser"},
            {"lblBrowser1", "When browser is trying to open new window:"},
            {"oBrowser1", "automatically cancel this action"},
            {"oBrowser2", "prompt for action"},
            {"oBrowser3", "allow to open it"},
            {"lblHist", "Indicate file, where all visited site addresses will be saved:"},
            {"lblBrowser", "Specify application behavior:"},
            {"UpdateHistory", "automatically update history"},
            {"fHotKey", "Hot-Key"},
            {"cHotKey", "enable Hot-Key "},
            {"lblHotKey1", "Hot-Key keyboard code (ASCII):"},
            {"lblHotKey2", "Indicate action to perform, when Hot-Key is pressed:"},
            {"oHotKey1", "minimize all windows"},
            {"oHotKey2", "hide all windows"},
            {"oHotKey3", "unload application"},
            {"cbApply", "Apply"},
            {"cbCancel", "Cancel"},
        };
        for (const auto &row : rows)
            QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
    }

    void captions() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        frmOptions options;
        // The lookup goes by object name and needs neither Load nor a visible window. The kind of
        // control decides where the caption is read: text for labels and buttons, title for
        // frames. Any other kind fails the row.
        QWidget *control = options.findChild<QWidget *>(name);
        QVERIFY(control);
        if (auto *label = qobject_cast<QLabel *>(control))
            QCOMPARE(label->text(), caption);
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            QCOMPARE(button->text(), caption);
        else if (auto *frame = qobject_cast<QGroupBox *>(control))
            QCOMPARE(frame->title(), caption);
        else
            QFAIL("not a captioned control");
    }

    // Load: every setting value and the controls it gives. Values outside
    // the ranges leave the design selection.
    void load_data() {
        QTest::addColumn<qint32>("status");
        QTest::addColumn<qint32>("newWindow");
        QTest::addColumn<bool>("hotKeyTicked");
        QTest::addColumn<int>("hotKeyButton");
        QTest::addColumn<int>("browserButton");
        // The button columns count from 0. Status 1 to 3 selects hot-key button 0 to 2, so status
        // 3 gives 2, while policy 0 to 2 is the browser button itself. Status 0 only clears the
        // tick and leaves hot-key button 1. Status 4 or -1 still ticks the box, as any value but 0
        // does here, and also leaves button 1.
        QTest::newRow("status 0, policy 0") << 0 << 0 << false << 1 << 0;
        QTest::newRow("status 1, policy 1") << 1 << 1 << true << 0 << 1;
        QTest::newRow("status 2, policy 2") << 2 << 2 << true << 1 << 2;
        QTest::newRow("status 3") << 3 << 0 << true << 2 << 0;
        QTest::newRow("status 4, policy 3") << 4 << 3 << true << 1 << 1;
        QTest::newRow("status -1, policy -1") << -1 << -1 << true << 1 << 1;
    }

    void load() {
        QFETCH(qint32, status);
        QFETCH(qint32, newWindow);
        QFETCH(bool, hotKeyTicked);
        QFETCH(int, hotKeyButton);
        QFETCH(int, browserButton);
        // The file name has a blank at each end to show that the window displays it untrimmed.
        SetState({true, 65, status, newWindow}, QStringLiteral(" my history.txt "));
        QPointer<frmOptions> options = OpenOptions();
        QVERIFY(options->UpdateHistory->isChecked());
        QCOMPARE(options->tbHotKey->text(), QStringLiteral("65"));
        QCOMPARE(options->cHotKey->isChecked(), hotKeyTicked);
        QCOMPARE(Checked({options->oHotKey1, options->oHotKey2, options->oHotKey3}), hotKeyButton);
        QCOMPARE(Checked({options->oBrowser1, options->oBrowser2, options->oBrowser3}),
                 browserButton);
        QCOMPARE(options->tbHist->text(), QStringLiteral(" my history.txt "));
        // These controls follow the tick. The check box itself has to stay enabled even when it is
        // clear, or the hot key could not be switched on again.
        for (QWidget *widget : std::initializer_list<QWidget *>{
                 options->lblHotKey1, options->lblHotKey2, options->tbHotKey, options->oHotKey1,
                 options->oHotKey2, options->oHotKey3})
            QCOMPARE(widget->isEnabled(), hotKeyTicked);
        QVERIFY(options->cHotKey->isEnabled());
        QVERIFY(options->fHotKey->isEnabled());
    }

    // Apply of an unchanged window stores what Load showed: an out-of-range
    // value comes back as the design selection's value, and a hot key
    // longer than can be typed is shown and kept whole.
    void applyUnchanged_data() {
        QTest::addColumn<qint32>("hotKey");
        QTest::addColumn<qint32>("status");
        QTest::addColumn<qint32>("newWindow");
        QTest::addColumn<qint32>("storedStatus");
        QTest::addColumn<qint32>("storedNewWindow");
        // For status 9 the window shows a ticked box with the second action, so Apply stores 2.
        // For policy 7 it shows the second browser button and stores 1. Status 0 comes back as 0
        // although an action button is still selected, because the cleared box decides.
        QTest::newRow("in range") << 27 << 3 << 2 << 3 << 2;
        QTest::newRow("status 0") << 27 << 0 << 0 << 0 << 0;
        QTest::newRow("status 9") << 27 << 9 << 1 << 2 << 1;
        QTest::newRow("policy 7") << 27 << 1 << 7 << 1 << 1;
        QTest::newRow("hot key 1234") << 1234 << 2 << 1 << 2 << 1;
        QTest::newRow("hot key -100") << -100 << 2 << 1 << 2 << 1;
    }

    void applyUnchanged() {
        QFETCH(qint32, hotKey);
        QFETCH(qint32, status);
        QFETCH(qint32, newWindow);
        QFETCH(qint32, storedStatus);
        QFETCH(qint32, storedNewWindow);
        SetState({false, hotKey, status, newWindow});
        QPointer<frmOptions> options = OpenOptions();
        QCOMPARE(options->tbHotKey->text(), QString::number(hotKey));
        QTest::mouseClick(options->cbApply, Qt::LeftButton);
        QCOMPARE(App().HotKey, hotKey);
        QCOMPARE(App().HotKeyStatus, storedStatus);
        QCOMPARE(App().NewWindow, storedNewWindow);
        const auto file = SettingsFile();
        QCOMPARE(file.value("HotKey"), QString::number(hotKey));
        QCOMPARE(file.value("HotKeyStatus"), QString::number(storedStatus));
        QCOMPARE(file.value("NewWindow"), QString::number(storedNewWindow));
        QCOMPARE(file.value("UpdateHistory"), QStringLiteral("False"));
        // Deletion on close is deferred to the event loop, so the pointer is polled until it turns
        // null instead of being checked once.
        QTRY_VERIFY(!options);
        QVERIFY(ui_->msgCalls.isEmpty());
    }

    // Apply: each control state and the value stored, from whichever tab.
    void apply_data() {
        QTest::addColumn<QString>("hotKeyText");
        QTest::addColumn<bool>("hotKeyTicked");
        QTest::addColumn<int>("hotKeyButton");
        QTest::addColumn<int>("browserButton");
        QTest::addColumn<bool>("updateHistory");
        QTest::addColumn<int>("tab");
        QTest::addColumn<qint32>("hotKey");
        QTest::addColumn<qint32>("status");
        QTest::addColumn<qint32>("newWindow");
        // The stored status is the action button plus one, or 0 when the box is clear: button 2
        // gives 3 when ticked. The texts are typed like a user's input, so none is longer than the
        // three characters the box accepts.
        QTest::newRow("letter A, minimize") << "65" << true << 0 << 0 << true << 0 << 65 << 1 << 0;
        QTest::newRow("unload, allow") << "112" << true << 2 << 2 << false << 1 << 112 << 3 << 2;
        // With the box clear, apply() neither clicks an action button nor types the text, so the 2
        // and the "27" in this row are not entered. The 27 that is stored comes from the settings
        // loaded before.
        QTest::newRow("switched off") << "27" << false << 2 << 1 << true << 1 << 27 << 0 << 1;
        QTest::newRow("empty text") << "" << true << 1 << 1 << true << 1 << 0 << 2 << 1;
        QTest::newRow("no number") << "abc" << true << 1 << 1 << true << 1 << 0 << 2 << 1;
        QTest::newRow("leading number") << "9x" << true << 1 << 1 << true << 1 << 9 << 2 << 1;
        // A half is rounded to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4. Ordinary
        // rounding would turn 2.5 into 3, and cutting off the fraction would turn 3.5 into 3.
        QTest::newRow("2.5 to even") << "2.5" << true << 1 << 1 << true << 1 << 2 << 2 << 1;
        QTest::newRow("3.5 to even") << "3.5" << true << 1 << 1 << true << 1 << 4 << 2 << 1;
        QTest::newRow("negative") << "-5" << true << 1 << 1 << true << 1 << -5 << 2 << 1;
        QTest::newRow("hexadecimal") << "&hA" << true << 1 << 1 << true << 1 << 10 << 2 << 1;
        // 9e9 is 9000000000, more than the 2147483647 that a qint32 can hold. The key therefore
        // stays at 27, while the other settings are still stored.
        QTest::newRow("overflow keeps key") << "9e9" << true << 1 << 1 << true << 1 << 27 << 2 << 1;
        QTest::newRow("from Advanced") << "66" << true << 0 << 2 << false << 2 << 66 << 1 << 2;
    }

    void apply() {
        QFETCH(QString, hotKeyText);
        QFETCH(bool, hotKeyTicked);
        QFETCH(int, hotKeyButton);
        QFETCH(int, browserButton);
        QFETCH(bool, updateHistory);
        QFETCH(int, tab);
        QFETCH(qint32, hotKey);
        QFETCH(qint32, status);
        QFETCH(qint32, newWindow);
        // Update history starts as the opposite of the wanted value, so the single click further
        // down ends on the wanted one and proves that a change is stored. Status 2 and policy 1
        // start with a ticked box and the second button of each group.
        SetState({!updateHistory, 27, 2, 1});
        QPointer<frmOptions> options = OpenOptions();
        ClickTab(options, 1);
        if (options->cHotKey->isChecked() != hotKeyTicked) ClickButton(options->cHotKey);
        QRadioButton *hotKeyButtons[] = {options->oHotKey1, options->oHotKey2, options->oHotKey3};
        if (hotKeyTicked) ClickButton(hotKeyButtons[hotKeyButton]);
        // With the box clear no action button is clicked, so the second one, selected by the
        // starting status 2, must still be checked.
        QCOMPARE(Checked({options->oHotKey1, options->oHotKey2, options->oHotKey3}),
                 hotKeyTicked ? hotKeyButton : 1);
        if (hotKeyTicked) {
            // The old text is deleted with a key of its own, because typing an empty string sends
            // no key and would leave 27 in the "empty text" row.
            options->tbHotKey->selectAll();
            QTest::keyClick(options->tbHotKey, Qt::Key_Delete);
            QTest::keyClicks(options->tbHotKey, hotKeyText);
            QCOMPARE(options->tbHotKey->text(), hotKeyText);
        }
        ClickTab(options, 0);
        QRadioButton *browserButtons[] = {options->oBrowser1, options->oBrowser2,
                                          options->oBrowser3};
        ClickButton(browserButtons[browserButton]);
        ClickButton(options->UpdateHistory);
        // Apply is pressed from the tab the row names. From Advanced both frames are hidden, yet
        // their values must still be stored.
        ClickTab(options, tab);
        QTest::mouseClick(options->cbApply, Qt::LeftButton);

        QCOMPARE(App().HotKey, hotKey);
        QCOMPARE(App().HotKeyStatus, status);
        QCOMPARE(App().NewWindow, newWindow);
        QCOMPARE(App().UpdateHistory, updateHistory);
        const auto file = SettingsFile();
        QCOMPARE(file.value("HotKey"), QString::number(hotKey));
        QCOMPARE(file.value("HotKeyStatus"), QString::number(status));
        QCOMPARE(file.value("NewWindow"), QString::number(newWindow));
        QCOMPARE(file.value("UpdateHistory"),
                 updateHistory ? QStringLiteral("True") : QStringLiteral("False"));
        QTRY_VERIFY(!options);
    }

    // The tabs switch the frames by their keys; Advanced is an empty page.
    // The check box enables and disables the hot-key controls.
    void tabsAndEnablingRule() {
        SetState({false, 27, 2, 1});
        QPointer<frmOptions> options = OpenOptions();
        const struct {
            int tab;
            bool browser, hotKey;
        } steps[] = {{1, false, true},
                     {2, false, false},
                     {0, true, false},
                     {2, false, false},
                     {1, false, true}};
        // The steps enter Advanced once from each of the other tabs and leave it once to each, so
        // a frame that is not hidden or shown again on either way is noticed.
        for (const auto &step : steps) {
            ClickTab(options, step.tab);
            QCOMPARE(options->fBrowser->isVisible(), step.browser);
            QCOMPARE(options->fHotKey->isVisible(), step.hotKey);
        }
        QVERIFY(options->tbHotKey->isEnabled());
        // The window was loaded with status 2, so the box starts ticked: the first click disables
        // the controls and the second enables them again.
        ClickButton(options->cHotKey);
        QVERIFY(!options->tbHotKey->isEnabled());
        QVERIFY(!options->oHotKey1->isEnabled());
        QVERIFY(!options->lblHotKey2->isEnabled());
        ClickButton(options->cHotKey);
        QVERIFY(options->tbHotKey->isEnabled());
        QVERIFY(options->oHotKey3->isEnabled());
        // At most three characters can be typed. A longer value from the
        // settings can be shortened, not lengthened.
        options->tbHotKey->selectAll();
        QTest::keyClicks(options->tbHotKey, QStringLiteral("12345"));
        QCOMPARE(options->tbHotKey->text(), QStringLiteral("123"));
        // A plain QLineEdit with a maximum length of 3 would cut this text to 123 in setText. Here
        // it must stay whole, so the limit may act on typing alone. Then 6 is refused, two
        // Backspaces lead through 1234 to 123, and 7 is refused because three characters are
        // already there.
        options->tbHotKey->setText(QStringLiteral("12345"));
        QTest::keyClicks(options->tbHotKey, QStringLiteral("6"));
        QCOMPARE(options->tbHotKey->text(), QStringLiteral("12345"));
        QTest::keyClick(options->tbHotKey, Qt::Key_Backspace);
        QCOMPARE(options->tbHotKey->text(), QStringLiteral("1234"));
        QTest::keyClick(options->tbHotKey, Qt::Key_Backspace);
        QTest::keyClicks(options->tbHotKey, QStringLiteral("7"));
        QCOMPARE(options->tbHotKey->text(), QStringLiteral("123"));
    }

    // Cancel and the title bar's close button change nothing and write
    // nothing.
    void cancelChangesNothing_data() {
        QTest::addColumn<bool>("byTitleBar");
        QTest::newRow("Cancel") << false;
        QTest::newRow("title bar") << true;
    }

    void cancelChangesNothing() {
        QFETCH(bool, byTitleBar);
        SetState({true, 27, 2, 1});
        QPointer<frmOptions> options = OpenOptions();
        // Each value checked below is first changed in the window. If closing stored anything,
        // policy would be 2, update history false, status 0 and the file name other.txt.
        ClickButton(options->oBrowser3);
        ClickButton(options->UpdateHistory);
        options->tbHist->setText(QStringLiteral("other.txt"));
        ClickTab(options, 1);
        ClickButton(options->cHotKey);
        if (byTitleBar)
            options->close();
        else
            QTest::mouseClick(options->cbCancel, Qt::LeftButton);
        QTRY_VERIFY(!options);
        QCOMPARE(App().NewWindow, 1);
        QCOMPARE(App().UpdateHistory, true);
        QCOMPARE(App().HotKeyStatus, 2);
        QCOMPARE(App().HistoryFile, QStringLiteral("history.txt"));
        QVERIFY(!QFile::exists(SettingsFilePath()));
        QVERIFY(ui_->msgCalls.isEmpty());
    }

    // Apply against each kind of history file. The settings file is
    // written before the new name is taken, so it holds the old one.
    void applyHistoryFile_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QList<MsgAnswer>>("answers");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QByteArray>("after");
        const QByteArray history = "[Webvane History]\r\nhttp://two.example/\r\n";
        // A missing file is asked about and, on Yes, created with just the header line. On No it
        // stays missing, but the window closes and the new name is still taken. An empty file and
        // one that starts with the header pass without a question.
        QTest::newRow("missing, Yes")
            << NoFile << QList<MsgAnswer>{MsgAnswer::Yes} << QStringList{O1} << true
            << QByteArray("[Webvane History]\r\n");
        QTest::newRow("missing, No")
            << NoFile << QList<MsgAnswer>{MsgAnswer::No} << QStringList{O1} << true << NoFile;
        QTest::newRow("empty") << QByteArray() << QList<MsgAnswer>{} << QStringList{} << true
                               << QByteArray();
        QTest::newRow("history") << history << QList<MsgAnswer>{} << QStringList{} << true
                                 << history;
        // A file with other content is left unchanged and keeps the window open when the message
        // is answered with Yes.
        QTest::newRow("foreign, Yes")
            << QByteArray("some notes\r\n") << QList<MsgAnswer>{MsgAnswer::Yes} << QStringList{P1}
            << false << QByteArray("some notes\r\n");
    }

    void applyHistoryFile() {
        QFETCH(QByteArray, before);
        QFETCH(QList<MsgAnswer>, answers);
        QFETCH(QStringList, messages);
        QFETCH(bool, closes);
        QFETCH(QByteArray, after);
        const QString name = QStringLiteral("other.txt");
        WriteFile(name, before);
        SetState({false, 27, 2, 1});
        // The answers are queued before Apply, because the message box takes its answer while the
        // click is still being handled.
        for (MsgAnswer answer : answers) ui_->msgAnswers.enqueue(answer);
        QPointer<frmOptions> options = OpenOptions();
        ClickButton(options->oBrowser3);
        options->tbHist->setText(name);
        QTest::mouseClick(options->cbApply, Qt::LeftButton);

        QCOMPARE(Texts(*ui_), messages);
        for (const auto &call : ui_->msgCalls) {
            QCOMPARE(call.title, FileTitle);
            QCOMPARE(call.buttons, MsgButtons::YesNo);
            QCOMPARE(call.icon, MsgIcon::None);
        }
        // This holds in every row, even for the file that was turned down: App() already has the
        // new name and the new policy, while the settings file has the new policy beside the old
        // name.
        QCOMPARE(App().HistoryFile, name);
        QCOMPARE(App().NewWindow, 2);
        QCOMPARE(Content(name), after);
        const auto file = SettingsFile();
        QCOMPARE(file.value("HistoryFile"), QStringLiteral("history.txt"));
        QCOMPARE(file.value("NewWindow"), QStringLiteral("2"));
        QCOMPARE(Content(QStringLiteral("history.txt")),
                 QByteArray("[Webvane History]\r\nhttp://one.example/\r\n"));
        if (closes) {
            QTRY_VERIFY(!options);
            return;
        }
        // The window stays for another name; a second Apply writes the
        // name of the first into the settings file.
        QVERIFY(options->isVisible());
        // init made history.txt a proper history file, so the second Apply needs no further answer
        // from the queue and closes the window.
        options->tbHist->setText(QStringLiteral("history.txt"));
        QTest::mouseClick(options->cbApply, Qt::LeftButton);
        QTRY_VERIFY(!options);
        QCOMPARE(SettingsFile().value("HistoryFile"), name);
        QCOMPARE(App().HistoryFile, QStringLiteral("history.txt"));
    }

    // The About window's fixed content, and OK or the title bar unloading it.
    void aboutWindow_data() {
        QTest::addColumn<bool>("byTitleBar");
        QTest::newRow("OK") << false;
        QTest::newRow("title bar") << true;
    }

    void aboutWindow() {
        QFETCH(bool, byTitleBar);
        QPointer<frmAbout> about = new frmAbout;
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QCOMPARE(about->windowTitle(), QStringLiteral("About Webvane..."));
        QCOMPARE(about->parentWidget(), nullptr);
        QCOMPARE(about->App_Name->text(), QStringLiteral("Webvane 2.00"));
        for (QLabel *label : {about->App_Description, about->App_Comments1, about->App_Comments2,
                              about->App_Username})
            QVERIFY(label->text().isEmpty());
        QCOMPARE(about->cbOK->text(), QStringLiteral("OK"));
        QVERIFY(!about->pProductMark->pixmap().isNull());
        // A pixmap can be present and still fully transparent, so one pixel inside it is checked
        // for visible colour.
        QVERIFY(about->pProductMark->pixmap().toImage().pixelColor(32, 32).alpha() > 0);
        // The etched separator: shadow and highlight at one height, full
        // width, below the labels and above OK.
        QCOMPARE(about->Line1->height(), 2);
        // The two lines overlap. If Line1 starts at height 150 it covers rows 150 and 151, and
        // Line2 covers row 151, so a dark row lies directly above a light one.
        QCOMPARE(about->Line2->height(), 1);
        const QPoint line1 = about->Line1->mapTo(about, QPoint());
        const QPoint line2 = about->Line2->mapTo(about, QPoint());
        QCOMPARE(line2.y(), line1.y() + 1);
        QVERIFY(about->Line1->width() > about->width() * 3 / 4);
        QVERIFY(line1.y() > about->App_Username->mapTo(about, QPoint()).y());
        QVERIFY(line1.y() < about->cbOK->mapTo(about, QPoint()).y());
        QCOMPARE(about->Line1->palette().color(QPalette::Window),
                 about->palette().color(QPalette::Dark));
        QCOMPARE(about->Line2->palette().color(QPalette::Window),
                 about->palette().color(QPalette::Light));
        const double tx = TwipsPerPixelX(about), ty = TwipsPerPixelY(about);
        // At 96 dpi this is 337 by 217 pixels, again with one pixel of tolerance.
        QTRY_VERIFY(qAbs(OuterWidthTwips(about) - 5055) <= tx);
        QTRY_VERIFY(qAbs(OuterHeightTwips(about) - 3255) <= ty);
        // The notices: who owns the program, and the warning beside OK below
        // the separator, each shown whole.
        QVERIFY(about->Warning);
        QVERIFY(about->Warning->isVisible());
        QVERIFY(about->Warning->text().startsWith(QStringLiteral("Warning: ")));
        QVERIFY(about->Warning->text().contains(QStringLiteral("Copyright")));
        const QRect warning(about->Warning->mapTo(about, QPoint()), about->Warning->size());
        QVERIFY(about->rect().contains(warning));
        QVERIFY(warning.top() > line1.y());
        QVERIFY(warning.right() < about->cbOK->mapTo(about, QPoint()).x());
        // A label that wraps its text needs more height the narrower it is. Any height below the
        // one needed at its present width would cut off the last line.
        QVERIFY(about->Warning->height() >=
                about->Warning->heightForWidth(about->Warning->width()));
        if (byTitleBar)
            about->close();
        else
            QTest::mouseClick(about->cbOK, Qt::LeftButton);
        QTRY_VERIFY(!about);
    }

    // The four menu items open their window modally over the window they
    // come from and wait until it closes; the closed window is gone.
    void menuItemsOpenModally_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::newRow("Tools > Options") << "mnuOptions"
                                         << "Options";
        QTest::newRow("tray Options") << "mnuSysTrayOptions"
                                      << "Options";
        QTest::newRow("Help > About") << "mnuAbout"
                                      << "About Webvane...";
        QTest::newRow("tray About") << "mnuSysTrayAbout"
                                    << "About Webvane...";
    }

    void menuItemsOpenModally() {
        QFETCH(QString, item);
        QFETCH(QString, title);
        App().HotKeyStatus = 1;
        Registry().MainWindow = NewBrowserWindow();
        frmMain *main = Registry().MainWindow;
        main->Load();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        auto *action = main->findChild<QAction *>(item);
        QVERIFY(action);
        QPointer<QWidget> seen;
        bool windowModal = false, once = false, ready = false;
        // trigger() does not return while the modal window is open, so the checks are queued
        // beforehand and run inside that window's own event loop. Capturing the locals by
        // reference works because this function is still waiting in trigger() at that time. If no
        // modal window is found, ready stays false and the test fails after trigger() returns.
        QTimer::singleShot(0, [&] {
            seen = QApplication::activeModalWidget();
            if (!seen) return;
            // It blocks only the window it is shown over, and shows once:
            // the item again brings it to the front.
            windowModal = seen->windowModality() == Qt::WindowModal;
            // The second trigger has to return at once and leave the same window active. The
            // window is closed only afterwards, which lets the outer trigger() return.
            action->trigger();
            once = QApplication::activeModalWidget() == seen;
            ready = true;
            seen->close();
        });
        action->trigger();
        // trigger() returns only once the modal window closed.
        QVERIFY(ready);
        QVERIFY(windowModal);
        QVERIFY(once);
        QTRY_VERIFY(!seen);
        QVERIFY(!QFile::exists(SettingsFilePath()));
    }

    // A changed hot key and action reach a browser window loaded after
    // Apply; a window whose polling status 0 switched off stays deaf.
    void appliedHotKeyTakesEffect() {
        // Status 0 makes the main window load without polling for the hot key, and also makes the
        // options window open with a clear box. The box must therefore be ticked before the key
        // can be typed.
        SetState({false, 27, 0, 1});
        const QPointer<frmMain> main = ShowMainWindow();
        QTRY_VERIFY(!IsHotKeyPolling(main));

        QPointer<frmOptions> options = OpenOptions();
        ClickTab(options, 1);
        ClickButton(options->cHotKey);
        options->tbHotKey->selectAll();
        QTest::keyClicks(options->tbHotKey, QStringLiteral("65"));
        ClickButton(options->oHotKey1);
        QTest::mouseClick(options->cbApply, Qt::LeftButton);
        QTRY_VERIFY(!options);
        QCOMPARE(App().HotKey, 65);
        QCOMPARE(App().HotKeyStatus, 1);

        // This window loads after Apply and so picks up status 1 and key 65, the letter A. It is
        // expected under number 1 in the registry.
        OpenExtraWindow(main->cAddress(), 0);
        QPointer<frmMain> later = Registry().ExtraWindows[1].window;
        QVERIFY(later);
        QVERIFY(QTest::qWaitForWindowExposed(later));
        QVERIFY(IsHotKeyPolling(later));
        // The main window gets the focus, so the key goes to it and not to the later window. That
        // the later window still minimizes shows that it polls the keyboard and does not wait for
        // key events of its own.
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        // The key is held until the window reacts, since polling could miss a short press. Waiting
        // for the release afterwards keeps the key from still counting as down in the next test.
        QVERIFY(XDoToolWithEvents({QStringLiteral("keydown"), QStringLiteral("a")}));
        QTRY_VERIFY(later->isMinimized());
        QVERIFY(XDoToolWithEvents({QStringLiteral("keyup"), QStringLiteral("a")}));
        QTRY_VERIFY(!KeyState().IsKeyDown(65));
        QVERIFY(!main->isMinimized());
        QVERIFY(!IsHotKeyPolling(main));
    }

    // With the focus in a dialog the hot key still acts on the browser
    // windows, and the dialog stays: Escape is not its Cancel, and Enter or
    // Space do not press its focused button. With the hot key off, Escape
    // is the dialog's Cancel.
    void hotKeyActsWhileADialogHasTheFocus_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("hotKey");
        QTest::addColumn<QString>("focus");
        // Each row gives xdotool's name for the key, its code as stored in the settings, and the
        // button that gets the focus. An empty name leaves the focus where the window put it.
        QTest::newRow("Escape") << "Escape" << 27 << "";
        QTest::newRow("Space on Cancel") << "space" << 32 << "cbCancel";
        QTest::newRow("Enter on Apply") << "Return" << 13 << "cbApply";
    }

    void hotKeyActsWhileADialogHasTheFocus() {
        QFETCH(QString, key);
        QFETCH(int, hotKey);
        QFETCH(QString, focus);
        SetState({false, hotKey, 2, 1});
        const QPointer<frmMain> main = ShowMainWindow();
        QPointer<frmOptions> options = OpenOptions();
        options->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(options));
        if (!focus.isEmpty()) {
            auto *button = options->findChild<QPushButton *>(focus);
            QVERIFY(button);
            button->setFocus();
            QTRY_VERIFY(button->hasFocus());
        }
        // With the settings file gone before the key press, its absence afterwards shows that
        // Apply did not run.
        const QString settings = SettingsFilePath();
        QFile::remove(settings);
        QVERIFY(XDoToolWithEvents({QStringLiteral("keydown"), key}));
        QTRY_VERIFY(main->isHidden() || main->isMinimized());
        // The release is sent before the dialog is checked, because Qt buttons act on Space when
        // the key is released, not when it is pressed.
        QVERIFY(XDoToolWithEvents({QStringLiteral("keyup"), key}));
        QVERIFY(options && options->isVisible());
        // Apply was not pressed: it would have written the settings.
        QVERIFY(!QFile::exists(settings));
        // Only the Escape row goes on, as Escape is the key that cancels a dialog. The status is
        // cleared directly in App() while both windows are open, and the same key must now close
        // the dialog.
        if (hotKey != 27) return;

        App().HotKeyStatus = 0;
        QVERIFY(XDoToolWithEvents({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY(!options);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated moc code has to be included in this
// same file, after the class.
WEBVANE_TEST_MAIN(OptionsTest)
#include "tst_options.moc"
