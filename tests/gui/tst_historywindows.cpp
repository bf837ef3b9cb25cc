/*
 * Drives the browser windows and the history editor against files in a temporary directory, and
 * compares the address list, the files and the boxes shown with what is expected. Before each test
 * the program state is reset and a settings file and a five-entry history file are written; after
 * it, browser windows still open are deleted. A test first puts a ScriptedUiServices on its stack,
 * which answers boxes and prompts from queues and records them, so answers have to be queued
 * before the click or unload that asks for them. Nearly all tests then start the main window, act
 * on widgets or unload windows, and compare the result with lists derived from the same five
 * entries.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/TextFile.h"
#include "app/Twips.h"
#include "browser/ExtraWindows.h"
#include "browser/Navigation.h"
#include "browser/ShortTextDelegate.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "history/frmHistory.h"
#include "history/modHistory.h"
#include "root/ProgramState.h"
#include "root/modMain.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"

// The history as the browser windows hold it: read at startup into the main
// window's address list, written back at every unload, and edited in the
// history editor.

namespace {

// FileTitle goes with P1 and O1, SaveTitle with S1, and EditorTitle with W1 and the input prompts.
// The title thus tells which step raised a box.
const QString FileTitle = QStringLiteral("Webvane: History File");
const QString SaveTitle = QStringLiteral("Webvane: Saving History...");
const QString EditorTitle = QStringLiteral("Webvane: History Editor");
const QString AddPrompt = QStringLiteral("Add web page address to history file!");
// Expected when the history file to be written exists but has other content, both at an unload and
// at Apply. Answering Yes still leaves the file as it is.
const QString P1 = QStringLiteral(
    "Indicated history file already exists, but it is not Webvane history file! Please specify "
    "another history file name!");
// Expected at Apply when the name typed in the editor has no file. It comes before S1, and after
// No there is no S1.
const QString O1 =
    QStringLiteral("Indicated history file does not exist! Do you want to create it?");
// Expected when a save finds no file under the history name, whether the save comes from an unload
// or from Apply.
const QString S1 = QStringLiteral("Webvane history file does not exist! Do you want to create it?");
// Expected when the user clears the check box, but not when it is ticked or when the editor loads
// its value.
const QString W1 = QStringLiteral(
    "Warning! If you will turn this event off, Webvane will not update history file!");

// Builds the whole file: the header line, then each entry in UTF-8 with its own CRLF. An empty
// list gives the header alone and an empty entry gives a bare CRLF, so {"a", ""} becomes "[Webvane
// History]\r\na\r\n\r\n".
QByteArray HistoryBytes(const QStringList &entries) {
    QByteArray bytes = "[Webvane History]\r\n";
    for (const QString &entry : entries) bytes += entry.toUtf8() + "\r\n";
    return bytes;
}

// Takes the stored text in row order, so an entry that is drawn shortened still comes back whole.
QStringList ListEntries(const QListWidget *list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
    return entries;
}

// Keeps the texts in the order the boxes appeared, so one comparison checks their number, order
// and wording. Titles and buttons have to be checked through ui.msgCalls.
QStringList Texts(const ScriptedUiServices &ui) {
    QStringList texts;
    for (const auto &call : ui.msgCalls) texts << call.text;
    return texts;
}

}  // namespace

// One directory serves all tests, and init rewrites only two files in it, so other files stay for
// later tests. Some tests rely on a name being free, such as "new-history.txt", and
// textBeyondLatin1SurvivesTheRoundTrip expects just two files that match "hist*".
class HistoryWindowsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Tests pick entries by row, so changing the number or order changes what they expect. No
    // entry holds a comma, because startup splits an entry there and the list would no longer
    // equal the file.
    const QStringList fileEntries_{"http://one.example/", "http://two.example/",
                                   "http://three.example/", "http://four.example/",
                                   "http://five.example/"};

    QString PathOf(const QString &name) const { return dir_.filePath(name); }

    // By default a failed check in a helper returns from the helper only: the test is marked as
    // failed but goes on with its next statement.
    void WriteFile(const QString &name, const QByteArray &bytes) {
        QVERIFY(PlaceFile(PathOf(name), bytes));
    }

    QByteArray Content(const QString &name) const { return FileContent(PathOf(name)); }

    // The start of the program as far as the history goes: the main window,
    // the settings, the history.
    frmMain *StartMainWindow() {
        // The window is registered before anything is loaded, because the history goes into the
        // address list of the registered main window.
        WindowRegistry &registry = Registry();
        registry.MainWindow = NewBrowserWindow();
        registry.MainWindow->Load();
        // The settings have to be read before the history, since their HistoryFile entry names the
        // file that LoadHistory opens.
        LoadSettings();
        LoadHistory();
        registry.MainWindow->show();
        return registry.MainWindow;
    }

    // Closing a window saves the settings and the history, and the window is deleted later from
    // the event loop. The QPointer turns null at that moment, and QTRY_VERIFY keeps events running
    // until then. A raw pointer to the window must not be used after this call.
    static void Unload(QWidget *window) {
        QPointer<QWidget> guard = window;
        window->close();
        QTRY_VERIFY(!guard);
    }

    // Goes through the registry and needs a live main window. A test that unloads it has to take
    // the list beforehand.
    static QStringList MainList() { return AddressListEntries(Registry().MainWindow->cAddress()); }

    // Loads and shows the editor as Edit > History does, but without
    // waiting in its modal loop.
    static std::unique_ptr<frmHistory> OpenEditor() {
        // The caller owns the editor. Closing it only hides it, so isVisible() and result() can
        // still be read until the pointer is reset.
        auto editor = std::make_unique<frmHistory>();
        editor->Load();
        editor->show();
        (void)QTest::qWaitForWindowExposed(editor.get());
        return editor;
    }

    // visualItemRect is relative to the viewport, so the row is scrolled into view first;
    // otherwise the click could land outside the visible area. The last check makes sure that
    // exactly this row is selected.
    static void Select(frmHistory *editor, int row) {
        QListWidgetItem *item = editor->EntryList->item(row);
        editor->EntryList->scrollToItem(item);
        QTest::mouseClick(editor->EntryList->viewport(), Qt::LeftButton, {},
                          editor->EntryList->visualItemRect(item).center());
        QCOMPARE(editor->EntryList->selectedItems(), QList<QListWidgetItem *>{item});
    }

private slots:
    void init() {
        ProgramState::Reset();
        // Set again after each reset, and with a trailing slash, because file names are appended
        // to it directly, as in AppPath + "h.tx".
        App().AppPath = dir_.path() + QLatin1Char('/');
        QFile::remove(SettingsFilePath());
        // UpdateHistory is True so that, after startup, one click on the editor's check box clears
        // it. The tests for Apply and for leaving without it count on this.
        WriteFile(QStringLiteral("webvane2.ini"),
                  "HistoryFile = history.txt\r\nUpdateHistory = True\r\nHotKey = 27\r\n"
                  "HotKeyStatus = 2\r\nNewWindow = 1\r\n");
        WriteFile(QStringLiteral("history.txt"), HistoryBytes(fileEntries_));
    }

    void cleanup() {
        // Whatever a test left open goes without saving anything.
        QList<QPointer<frmMain>> windows;
        // The windows are collected first and held in QPointers, so one that disappears together
        // with another is null by its turn, and deleting null does nothing.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *browser = qobject_cast<frmMain *>(window)) windows << browser;
        for (const QPointer<frmMain> &window : windows) delete window.data();
    }

    // --- the main window's address list -----------------------------------

    void startupFillsTheAddressList() {
        // Created before the window, so that a box raised during startup is recorded too; the
        // count of zero at the end then covers the whole start.
        ScriptedUiServices ui;
        frmMain *window = StartMainWindow();
        QCOMPARE(MainList(), fileEntries_);
        // Qt makes the first item added to an empty combo box the current one, so filling the list
        // must not let that change the address shown.
        QCOMPARE(window->cAddress()->currentText(), QStringLiteral("about:blank"));
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    void startupWithMoreEntriesThanTheListHolds() {
        // One entry more than fits: the indexes run from 0 to MaxAddressListEntries, and the entry
        // with the highest index is the one left out of the list.
        QStringList many;
        for (int i = 0; i < MaxAddressListEntries + 1; ++i)
            many << QStringLiteral("http://site%1.example/").arg(i);
        WriteFile(QStringLiteral("history.txt"), HistoryBytes(many));
        ScriptedUiServices ui;
        StartMainWindow();
        QCOMPARE(Registry().MainWindow->cAddress()->count(), MaxAddressListEntries);
        QCOMPARE(MainList().last(), many[MaxAddressListEntries - 1]);
        QCOMPARE(Texts(ui), QStringList{"Error #6 occured during Webvane history file access!"});
        // Unloading writes the list back without cutting off the rest.
        Unload(Registry().MainWindow);
        QCOMPARE(Content(QStringLiteral("history.txt")), HistoryBytes(many));
    }

    // A history entry of 50 MB on one line: the address list and the
    // editor's list open at once, showing it shortened; the file keeps it
    // whole.
    void aHugeEntryIsShownShortened() {
        // 50 << 20 is 52,428,800, so the entry is that many letters long plus its prefix.
        const QString huge = "http://huge.example/?" + QString(50 << 20, QLatin1Char('x'));
        const QStringList entries{"http://a.example/", huge, "http://b.example/"};
        WriteFile(QStringLiteral("history.txt"), HistoryBytes(entries));
        ScriptedUiServices ui;
        frmMain *window = StartMainWindow();
        QComboBox *list = window->cAddress();
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        const QFontMetrics metrics(list->view()->font());
        // The 100 pixels allow for margins around the shortened text. The width of the whole entry
        // would be far beyond this limit, so the size hints show which text was measured.
        const int shortWidth = metrics.horizontalAdvance(ShortTextDelegate::Shortened(huge)) + 100;
        QVERIFY(list->view()->sizeHintForColumn(0) < shortWidth);
        list->hidePopup();
        // The shortening belongs to the display only: the combo box still holds the full text,
        // which is what the unload writes.
        QCOMPARE(MainList(), entries);
        const auto editor = OpenEditor();
        QVERIFY(editor->EntryList->sizeHintForColumn(0) < shortWidth);
        QCOMPARE(editor->EntryList->item(1)->text(), huge);
        editor->close();
        Unload(window);
        QCOMPARE(Content(QStringLiteral("history.txt")), HistoryBytes(entries));
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    void startupWithAForeignFileThenUnloadKeepsIt() {
        const QByteArray foreign = "[Webvane2 Settings]\r\nHotKey = 27\r\n";
        WriteFile(QStringLiteral("history.txt"), foreign);
        ScriptedUiServices ui;
        ui.msgAnswers << MsgAnswer::Yes;  // to P1: the answer changes nothing
        frmMain *window = StartMainWindow();
        QCOMPARE(MainList(), QStringList());
        // Gives the main list something to save, so that an unchanged file shows the save was
        // refused and not merely empty.
        window->cAddress()->addItem(QStringLiteral("http://visited.example/"));
        Unload(window);
        // The first box comes from reading at startup, the second from the attempt to save at
        // unload.
        QCOMPARE(Texts(ui).size(), 2);
        QVERIFY(Texts(ui)[0].startsWith("File indicated in Webvane settings file exists"));
        QCOMPARE(Texts(ui)[1], P1);
        QCOMPARE(Content(QStringLiteral("history.txt")), foreign);
    }

    void unloadSavesTheSettingsFirst() {
        ScriptedUiServices ui;
        frmMain *window = StartMainWindow();
        // With the file gone, whichever save runs first creates it, and the second one meets a
        // file of the other kind. Settings first gives P1 from the history save; history first
        // would have found no file and asked S1.
        QFile::remove(SettingsFilePath());
        // A history file named like the settings file: written first, the
        // settings file is then found to be of another kind.
        App().HistoryFile = QStringLiteral("webvane2.ini");
        Unload(window);
        QCOMPARE(Texts(ui), QStringList{P1});
        QVERIFY(Content(QStringLiteral("webvane2.ini")).startsWith("[Webvane2 Settings]"));
    }

    void theSavedHistoryIsTheNextStartsList() {
        ScriptedUiServices ui;
        frmMain *window = StartMainWindow();
        window->cAddress()->addItem(QStringLiteral("http://visited.example/a,b"));
        // An empty entry is a line of its own in the file and has to come back as an empty entry.
        window->cAddress()->addItem(QString());
        Unload(window);
        QCOMPARE(Content(QStringLiteral("history.txt")),
                 HistoryBytes(fileEntries_ + QStringList{"http://visited.example/a,b", ""}));

        // Imitates a second run of the program: the state is cleared while the files stay, since
        // init does not run in between. The same ui goes on recording, so the final count covers
        // both runs.
        ProgramState::Reset();
        App().AppPath = dir_.path() + QLatin1Char('/');
        StartMainWindow();
        // The entry with a comma comes back as two.
        QCOMPARE(MainList(), (fileEntries_ + QStringList{"http://visited.example/a", "b", ""}));
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    void anAdditionalWindowSavesTheMainList() {
        ScriptedUiServices ui;
        frmMain *main = StartMainWindow();
        OpenExtraWindow(main->cAddress(), 0);
        // The first additional window is found at index 1 and the next at index 2.
        QPointer<frmMain> extra = Registry().ExtraWindows[1].window;
        QVERIFY(extra);
        extra->cAddress()->addItem(QStringLiteral("http://extra-only.example/"));
        main->cAddress()->addItem(QStringLiteral("http://main.example/"));
        Unload(extra);
        // The entry added to the extra window's own list is missing from the file while the main
        // window's is there, so the source of a save is the main list, whichever window is
        // unloaded.
        QCOMPARE(Content(QStringLiteral("history.txt")),
                 HistoryBytes(fileEntries_ + QStringList{"http://main.example/"}));
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    void afterTheMainWindowIsGoneTheLastListIsSaved() {
        ScriptedUiServices ui;
        frmMain *main = StartMainWindow();
        OpenExtraWindow(main->cAddress(), 0);
        OpenExtraWindow(main->cAddress(), 0);
        QPointer<frmMain> first = Registry().ExtraWindows[1].window;
        QPointer<frmMain> second = Registry().ExtraWindows[2].window;
        main->cAddress()->addItem(QStringLiteral("http://last.example/"));
        // Copied now because MainList needs the main window, which the next line removes.
        const QStringList last = MainList();
        Unload(main);
        QVERIFY(!Registry().MainWindow);
        const QByteArray saved = HistoryBytes(last);
        QCOMPARE(Content(QStringLiteral("history.txt")), saved);

        // An unload now neither empties the file nor makes a main window.
        Unload(first);
        // The saved list outlives the main window: this unload has no address list of a main
        // window to read, yet the file keeps its entries.
        QCOMPARE(Content(QStringLiteral("history.txt")), saved);
        QVERIFY(!Registry().MainWindow);
        QCOMPARE(ui.msgCalls.size(), 0);

        // A new name gets the same list, as it would with the main window open.
        App().HistoryFile = QStringLiteral("renamed.txt");
        // No file has the new name yet, so the save asks S1 once, and Yes lets it write the
        // remembered list.
        ui.msgAnswers << MsgAnswer::Yes;
        Unload(second);
        QCOMPARE(Texts(ui), QStringList{S1});
        QCOMPARE(Content(QStringLiteral("renamed.txt")), saved);
    }

    // --- the history editor -------------------------------------------------

    void editorWindow() {
        ScriptedUiServices ui;
        // Neither LoadSettings nor Load() runs here, so the controls show what the constructor and
        // the reset state give them.
        frmHistory editor;
        QCOMPARE(editor.windowTitle(), QStringLiteral("History Editor"));
        QVERIFY(!(editor.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(editor.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(editor.parentWidget(), nullptr);
        const QList<QPair<QPushButton *, QString>> buttons = {
            {editor.AddButton, "Add"},
            {editor.EditButton, "Edit"},
            {editor.RemoveButton, "Remove"},
            {editor.ClearAllButton, "Clear All"},
            {editor.PropertiesButton, "Properties"},
            {editor.ApplyButton, "Apply"},
            {editor.CancelButton, "Cancel"}};
        for (const auto &[button, caption] : buttons) QCOMPARE(button->text(), caption);
        QCOMPARE(editor.ContentsLabel->text(), QStringLiteral("History contents:"));
        QCOMPARE(editor.SettingsFrame->title(), QStringLiteral("History Settings"));
        QCOMPARE(editor.lblHist->text(),
                 QStringLiteral("Indicate file, where all visited site addresses will be saved:"));
        QCOMPARE(editor.tbHist->text(), QStringLiteral("history.txt"));
        QCOMPARE(editor.UpdateHistory->text(), QStringLiteral("automatically update history"));
        // Clear although the settings file on disk says True, because that file has not been read
        // in this test.
        QVERIFY(!editor.UpdateHistory->isChecked());
        QCOMPARE(editor.EntryList->selectionMode(), QAbstractItemView::SingleSelection);
        // Sorting would break the rule that entries stand in file order and that Add and Edit put
        // theirs at the end.
        QVERIFY(!editor.EntryList->isSortingEnabled());

        // Shown: the outer size, centred; every control whole and inside
        // the window, the list box taking the room that is left.
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The sizes are outer sizes in twips with a tolerance of one pixel. At 15 twips per pixel,
        // 5775 by 4425 is 385 by 295 pixels.
        const double tx = TwipsPerPixelX(&editor), ty = TwipsPerPixelY(&editor);
        QTRY_VERIFY(qAbs(OuterWidthTwips(&editor) - 5775) <= tx);
        QTRY_VERIFY(qAbs(OuterHeightTwips(&editor) - 4425) <= ty);
        const QPoint centre = editor.screen()->availableGeometry().center();
        // Retried because the window system may place and frame the window some time after it is
        // exposed. Two pixels allow for rounding when odd sizes are halved.
        QTRY_VERIFY((editor.frameGeometry().center() - centre).manhattanLength() <= 2);
        for (QWidget *control : std::initializer_list<QWidget *>{
                 editor.ContentsLabel, editor.AddButton, editor.EditButton, editor.RemoveButton,
                 editor.ClearAllButton, editor.PropertiesButton, editor.lblHist, editor.tbHist,
                 editor.UpdateHistory, editor.ApplyButton, editor.CancelButton}) {
            QVERIFY2(control->height() >= control->sizeHint().height(),
                     qPrintable(control->objectName()));
            QVERIFY2(control->width() >= control->minimumSizeHint().width(),
                     qPrintable(control->objectName()));
            // A control may sit inside a frame, so its corner is mapped to editor coordinates
            // before it is compared with the editor's rectangle.
            const QRect place(control->mapTo(&editor, QPoint()), control->size());
            QVERIFY2(editor.rect().contains(place), qPrintable(control->objectName()));
        }
        QVERIFY(editor.EntryList->height() >= 3 * editor.EntryList->fontMetrics().height());
    }

    void editorLoadsTheFileNotTheList() {
        ScriptedUiServices ui;
        StartMainWindow();
        // Present in the address list but not in the file, so it would show up in the editor if
        // the editor copied the list.
        Registry().MainWindow->cAddress()->addItem(QStringLiteral("http://unsaved.example/"));
        App().UpdateHistory = true;
        auto editor = OpenEditor();
        QVERIFY(editor);
        QVERIFY(editor->UpdateHistory->isChecked());
        QCOMPARE(editor->tbHist->text(), QStringLiteral("history.txt"));
        QCOMPARE(ListEntries(editor->EntryList), fileEntries_);
        QCOMPARE(ui.msgCalls.size(), 0);  // no W1 while loading

        // A short name is read like any other. A missing file: R2, and Yes
        // creates it.
        editor.reset();
        App().UpdateHistory = false;
        App().HistoryFile = QStringLiteral("h.tx");
        QVERIFY(PlaceFile(App().AppPath + "h.tx", "[Webvane History]\r\nshort\r\n"));
        editor = OpenEditor();
        QVERIFY(!editor->UpdateHistory->isChecked());
        QCOMPARE(ListEntries(editor->EntryList), QStringList{"short"});
        QCOMPARE(ui.msgCalls.size(), 0);
        // The old editor is destroyed first; a plain assignment would build and show the new one
        // while the old one still existed.
        editor.reset();
        App().HistoryFile = QStringLiteral("new-history.txt");
        // Queued before the editor opens, because the question is asked while it loads.
        ui.msgAnswers << MsgAnswer::Yes;
        editor = OpenEditor();
        QCOMPARE(Texts(ui), QStringList{"The history file specified in Webvane settings file is "
                                        "not found! Do you want to create it?"});
        // The file is created by opening the editor alone, without Apply, and holds just the
        // header.
        QCOMPARE(Content(QStringLiteral("new-history.txt")), HistoryBytes({}));
        QCOMPARE(editor->EntryList->count(), 0);
    }

    void addAndEdit() {
        ScriptedUiServices ui;
        StartMainWindow();
        auto editor = OpenEditor();
        // Add: the answer, an empty answer, a cancelled box.
        ui.inputAnswers << QString("http://added.example/") << QString("") << std::nullopt;
        for (int i = 0; i < 3; ++i) QTest::mouseClick(editor->AddButton, Qt::LeftButton);
        QCOMPARE(ListEntries(editor->EntryList),
                 (fileEntries_ + QStringList{"http://added.example/", ""}));
        QCOMPARE(ui.inputCalls.size(), 3);
        for (const auto &call : ui.inputCalls) {
            QCOMPARE(call.prompt, AddPrompt);
            QCOMPARE(call.title, EditorTitle);
            QCOMPARE(call.defaultText, QString());
        }

        // Edit the third of the first five: it moves to the end with its new text.
        ui.inputCalls.clear();
        // Row 2 is the third entry. Its text has to appear as the prompt's default.
        Select(editor.get(), 2);
        ui.inputAnswers << QString("http://edited.example/");
        QTest::mouseClick(editor->EditButton, Qt::LeftButton);
        QCOMPARE(ui.inputCalls.size(), 1);
        QCOMPARE(ui.inputCalls[0].defaultText, fileEntries_[2]);
        QCOMPARE(ui.inputCalls[0].prompt, AddPrompt);
        QCOMPARE(ui.inputCalls[0].title, EditorTitle);
        // An edit removes the row and appends the answer, so the count stays at seven: four old
        // entries, the two added ones and the edited one last.
        QStringList expected = fileEntries_;
        expected.removeAt(2);
        expected << "http://added.example/"
                 << ""
                 << "http://edited.example/";
        QCOMPARE(ListEntries(editor->EntryList), expected);

        // A cancelled edit changes nothing; a confirmed empty answer replaces.
        Select(editor.get(), 0);
        ui.inputAnswers << std::nullopt;
        QTest::mouseClick(editor->EditButton, Qt::LeftButton);
        QCOMPARE(ListEntries(editor->EntryList), expected);
        // The cancelled edit left row 0 selected, so this click edits the same entry without
        // selecting it again.
        ui.inputAnswers << QString("");
        QTest::mouseClick(editor->EditButton, Qt::LeftButton);
        expected.removeAt(0);
        expected << "";
        QCOMPARE(ListEntries(editor->EntryList), expected);

        // Nothing selected: Edit appends the answer, with no default text.
        QVERIFY(editor->EntryList->selectedItems().isEmpty());
        ui.inputCalls.clear();
        ui.inputAnswers << QString("http://appended.example/");
        QTest::mouseClick(editor->EditButton, Qt::LeftButton);
        QCOMPARE(ui.inputCalls[0].defaultText, QString());
        QCOMPARE(ListEntries(editor->EntryList),
                 expected + QStringList{"http://appended.example/"});
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    // A history file name with letters beyond Latin-1, written into the
    // settings file by hand, and an entry typed in the editor: both saved in
    // UTF-8, and back at the next start.
    void textBeyondLatin1SurvivesTheRoundTrip() {
        // The text mixes a letter within Latin-1 with two beyond it, so a save in a one-byte
        // encoding could not keep it.
        const QString typed = QStringLiteral("na\u00efve \u4f8b\u3048");
        const QString name = QStringLiteral("hist\u00f6.txt");
        WriteFile(QStringLiteral("webvane2.ini"), "HistoryFile = hist\xc3\xb6.txt\r\n");
        // The name is put together from raw UTF-8 bytes, so the test finds the file by its bytes
        // on disk and not through the program's own reading of the name.
        const QByteArray onDisk = QFile::encodeName(dir_.path()) + "/hist\xc3\xb6.txt";
        QVERIFY(PlaceFile(QFile::decodeName(onDisk),
                          "[Webvane History]\r\nhttp://\xe4\xbe\x8b\xe3\x81\x88.jp/\xc3\xbc\r\n"));
        ScriptedUiServices ui;
        frmMain *window = StartMainWindow();
        QCOMPARE(MainList(), QStringList{"http://\u4f8b\u3048.jp/\u00fc"});
        auto editor = OpenEditor();
        QCOMPARE(editor->tbHist->text(), name);
        ui.inputAnswers << typed;
        QTest::mouseClick(editor->AddButton, Qt::LeftButton);
        QTest::mouseClick(editor->ApplyButton, Qt::LeftButton);
        const QByteArray saved =
            "[Webvane History]\r\nhttp://\xe4\xbe\x8b\xe3\x81\x88.jp/\xc3\xbc\r\n"
            "na\xc3\xafve \xe4\xbe\x8b\xe3\x81\x88\r\n";
        // Apply alone has written the history, before any window is unloaded.
        QCOMPARE(FileContent(QFile::decodeName(onDisk)), saved);
        editor.reset();
        Unload(window);
        // The settings file is checked after the unload because that is when it is written; Apply
        // leaves it alone.
        QVERIFY(Content(QStringLiteral("webvane2.ini"))
                    .contains("\r\nHistoryFile = hist\xc3\xb6.txt\r\n"));

        ProgramState::Reset();
        App().AppPath = dir_.path() + QLatin1Char('/');
        StartMainWindow();
        QCOMPARE(App().HistoryFile, name);
        QCOMPARE(MainList(), (QStringList{"http://\u4f8b\u3048.jp/\u00fc", typed}));
        QCOMPARE(ui.msgCalls.size(), 0);
        QCOMPARE(FileContent(QFile::decodeName(onDisk)), saved);
        // Of the two names, init wrote history.txt. A file name decoded wrongly at any step would
        // have left a third file here.
        QCOMPARE(QDir(dir_.path()).entryList({"hist*"}, QDir::Files),
                 (QStringList{"history.txt", name}));
    }

    // In a list longer than the box, the entry that Add or Edit puts at the
    // end is scrolled into view.
    void entryPutAtTheEndIsShown() {
        QStringList entries;
        for (int i = 0; i < 40; ++i) entries << QString("http://%1.example/").arg(i);
        WriteFile(QStringLiteral("history.txt"), HistoryBytes(entries));
        ScriptedUiServices ui;
        StartMainWindow();
        auto editor = OpenEditor();
        // Requires the whole rectangle of the last row to lie inside the viewport, so a row that
        // is partly cut off does not count.
        const auto lastShown = [&] {
            QListWidget *list = editor->EntryList;
            const QRect last = list->visualItemRect(list->item(list->count() - 1));
            return list->viewport()->rect().contains(last);
        };
        // Confirms that 40 entries are too many for the box; otherwise the checks below would pass
        // without any scrolling.
        QVERIFY(!lastShown());
        ui.inputAnswers << QString("http://added.example/");
        QTest::mouseClick(editor->AddButton, Qt::LeftButton);
        QVERIFY(lastShown());
        // Moves the end of the list out of view again, so that the edit has to scroll by itself.
        editor->EntryList->scrollToTop();
        Select(editor.get(), 0);
        ui.inputAnswers << QString("http://edited.example/");
        QTest::mouseClick(editor->EditButton, Qt::LeftButton);
        QCOMPARE(ListEntries(editor->EntryList).last(), QString("http://edited.example/"));
        QVERIFY(lastShown());
    }

    void removeAndTheIdleButtons() {
        ScriptedUiServices ui;
        StartMainWindow();
        auto editor = OpenEditor();
        // Nothing selected: nothing happens.
        QTest::mouseClick(editor->RemoveButton, Qt::LeftButton);
        QCOMPARE(ListEntries(editor->EntryList), fileEntries_);
        Select(editor.get(), 1);
        QTest::mouseClick(editor->RemoveButton, Qt::LeftButton);
        QStringList expected = fileEntries_;
        expected.removeAt(1);
        QCOMPARE(ListEntries(editor->EntryList), expected);
        // The removed entry leaves no selection behind.
        QTest::mouseClick(editor->RemoveButton, Qt::LeftButton);
        // Had the selection moved to a neighbour, this second click would have removed another
        // entry.
        QCOMPARE(ListEntries(editor->EntryList), expected);

        // An entry is selected so that the two buttons have something they could act on; the list,
        // the window, the boxes and the prompts must all stay unchanged.
        Select(editor.get(), 0);
        QTest::mouseClick(editor->ClearAllButton, Qt::LeftButton);
        QTest::mouseClick(editor->PropertiesButton, Qt::LeftButton);
        QCOMPARE(ListEntries(editor->EntryList), expected);
        QVERIFY(editor->isVisible());
        QCOMPARE(ui.msgCalls.size(), 0);
        QCOMPARE(ui.inputCalls.size(), 0);
    }

    void clearingUpdateHistoryWarns() {
        ScriptedUiServices ui;
        StartMainWindow();
        App().UpdateHistory = true;
        auto editor = OpenEditor();
        QCOMPARE(ui.msgCalls.size(), 0);
        // A point near the left edge, on the box itself. A click in the middle of a wide check box
        // can fall beyond its caption, where it does not toggle.
        const QPoint box = QPoint(6, editor->UpdateHistory->height() / 2);
        QTest::mouseClick(editor->UpdateHistory, Qt::LeftButton, {}, box);
        QVERIFY(!editor->UpdateHistory->isChecked());
        QCOMPARE(ui.msgCalls.size(), 1);
        QCOMPARE(ui.msgCalls[0].text, W1);
        QCOMPARE(ui.msgCalls[0].title, EditorTitle);
        QCOMPARE(ui.msgCalls[0].buttons, MsgButtons::Ok);
        QCOMPARE(ui.msgCalls[0].icon, MsgIcon::None);
        // Ticking shows nothing.
        QTest::mouseClick(editor->UpdateHistory, Qt::LeftButton, {}, box);
        QVERIFY(editor->UpdateHistory->isChecked());
        QCOMPARE(ui.msgCalls.size(), 1);
        QTest::mouseClick(editor->UpdateHistory, Qt::LeftButton, {}, box);
        // Of three clicks, the first and the third clear the box, which makes two warnings.
        QCOMPARE(ui.msgCalls.size(), 2);

        // Cancel: the setting, the list and the file stay as they were.
        const QStringList list = MainList();
        QTest::mouseClick(editor->CancelButton, Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        QCOMPARE(editor->result(), int(QDialog::Rejected));
        // The check box is clear at this point, but the setting still has its old value, since
        // only Apply carries it over.
        QVERIFY(App().UpdateHistory);
        QCOMPARE(App().HistoryFile, QStringLiteral("history.txt"));
        QCOMPARE(MainList(), list);
        QCOMPARE(Content(QStringLiteral("history.txt")), HistoryBytes(fileEntries_));
    }

    // Closing the editor by its title bar is Cancel: none of the edits to
    // the entries or the settings reaches the list, the file or the settings.
    void leavingWithoutApplyKeepsEverything_data() {
        QTest::addColumn<bool>("titleBar");
        QTest::newRow("Cancel") << false;
        QTest::newRow("title bar close") << true;
    }

    void leavingWithoutApplyKeepsEverything() {
        QFETCH(bool, titleBar);
        ScriptedUiServices ui;
        StartMainWindow();
        Registry().MainWindow->cAddress()->addItem(QStringLiteral("http://unsaved.example/"));
        const QStringList list = MainList();
        // The bytes are kept as they are, so the comparison at the end notices any rewrite that
        // changes them.
        const QByteArray settings = Content(QStringLiteral("webvane2.ini"));
        auto editor = OpenEditor();
        Select(editor.get(), 0);
        QTest::mouseClick(editor->RemoveButton, Qt::LeftButton);
        ui.inputAnswers << QString("http://added.example/");
        QTest::mouseClick(editor->AddButton, Qt::LeftButton);
        editor->tbHist->setText(QStringLiteral("Other History.txt"));
        // This click raises W1, the only box expected in the whole test; leaving the editor adds
        // no question about unsaved edits.
        QTest::mouseClick(editor->UpdateHistory, Qt::LeftButton, {},
                          QPoint(6, editor->UpdateHistory->height() / 2));
        QVERIFY(!editor->UpdateHistory->isChecked());

        if (titleBar)
            editor->close();
        else
            QTest::mouseClick(editor->CancelButton, Qt::LeftButton);

        QVERIFY(!editor->isVisible());
        QCOMPARE(editor->result(), int(QDialog::Rejected));
        QCOMPARE(Texts(ui), QStringList{W1});
        QCOMPARE(App().HistoryFile, QStringLiteral("history.txt"));
        QVERIFY(App().UpdateHistory);
        QCOMPARE(MainList(), list);
        QCOMPARE(Content(QStringLiteral("history.txt")), HistoryBytes(fileEntries_));
        // The typed name must not create a file either.
        QVERIFY(!QFile::exists(PathOf(QStringLiteral("Other History.txt"))));
        QCOMPARE(Content(QStringLiteral("webvane2.ini")), settings);
    }

    void apply_data() {
        // Each row gives the state of the newly named file, the answers queued and the boxes
        // expected in order, then whether the main list takes the editor's entries, whether the
        // file is written and whether the editor closes. NoFile means there is no file under that
        // name.
        QTest::addColumn<QByteArray>("file");  // what the new name names
        QTest::addColumn<QList<MsgAnswer>>("answers");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("listReplaced");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("closed");

        using Answers = QList<MsgAnswer>;
        QTest::newRow("history file")
            << HistoryBytes({"old"}) << Answers{} << QStringList{} << true << true << true;
        QTest::newRow("empty file")
            << QByteArray() << Answers{} << QStringList{} << true << true << true;
        QTest::newRow("foreign file: P1, the window stays open")
            << QByteArray("<html></html>\r\n") << Answers{MsgAnswer::Yes} << QStringList{P1}
            << false << false << false;
        // Two questions for one missing file: O1 comes from checking the typed name, S1 from the
        // save that follows.
        QTest::newRow("missing, O1 Yes, S1 Yes")
            << NoFile << Answers{MsgAnswer::Yes, MsgAnswer::Yes} << QStringList{O1, S1} << true
            << true << true;
        // The list is replaced before the save asks S1, so No at that point keeps the new list but
        // creates no file.
        QTest::newRow("missing, O1 Yes, S1 No") << NoFile << Answers{MsgAnswer::Yes, MsgAnswer::No}
                                                << QStringList{O1, S1} << true << false << true;
        // No to O1 skips both the list and the file, yet the editor still closes, unlike with a
        // file of another kind.
        QTest::newRow("missing, O1 No")
            << NoFile << Answers{MsgAnswer::No} << QStringList{O1} << false << false << true;
    }

    void apply() {
        QFETCH(QByteArray, file);
        QFETCH(QList<MsgAnswer>, answers);
        QFETCH(QStringList, boxes);
        QFETCH(bool, listReplaced);
        QFETCH(bool, written);
        QFETCH(bool, closed);
        ScriptedUiServices ui;
        StartMainWindow();
        // Visited in this run and not yet saved: Apply drops it.
        Registry().MainWindow->cAddress()->addItem(QStringLiteral("http://unsaved.example/"));
        // The text in the edit field is not one of the entries. It has to survive when the list
        // below it is emptied and refilled.
        Registry().MainWindow->cAddress()->setEditText(QStringLiteral("http://shown.example/"));
        const QStringList before = MainList();
        auto editor = OpenEditor();
        Select(editor.get(), 0);
        QTest::mouseClick(editor->RemoveButton, Qt::LeftButton);
        // The file's entries without the first one, which is what the editor holds after the
        // removal. The unsaved address never was in the editor.
        const QStringList edited = fileEntries_.mid(1);
        WriteFile(QStringLiteral("Other History.txt"), file);
        editor->tbHist->setText(QStringLiteral("Other History.txt"));
        QTest::mouseClick(editor->UpdateHistory, Qt::LeftButton, {},
                          QPoint(6, editor->UpdateHistory->height() / 2));
        // Drops the W1 that clearing the check box has just raised, so that only the boxes of
        // Apply are compared.
        ui.msgCalls.clear();
        ui.msgAnswers << answers;

        QTest::mouseClick(editor->ApplyButton, Qt::LeftButton);

        QCOMPARE(Texts(ui), boxes);
        for (const auto &call : ui.msgCalls) {
            // S1 comes from the save and has its own title; P1 and O1 share the other.
            QCOMPARE(call.title, call.text == S1 ? SaveTitle : FileTitle);
            QCOMPARE(call.buttons, MsgButtons::YesNo);
        }
        // The settings are applied in every case; the settings file is not written.
        QCOMPARE(App().HistoryFile, QStringLiteral("Other History.txt"));
        QVERIFY(!App().UpdateHistory);
        QVERIFY(Content(QStringLiteral("webvane2.ini")).contains("HistoryFile = history.txt"));
        QCOMPARE(MainList(), listReplaced ? edited : before);
        QCOMPARE(Registry().MainWindow->cAddress()->currentText(),
                 QStringLiteral("http://shown.example/"));
        // Where nothing is written, the file has to read back just as it was placed; for NoFile
        // that means it is still missing.
        QCOMPARE(Content(QStringLiteral("Other History.txt")),
                 written ? HistoryBytes(edited) : file);
        QCOMPARE(Content(QStringLiteral("history.txt")), HistoryBytes(fileEntries_));
        QCOMPARE(editor->isVisible(), !closed);
        if (closed) QCOMPARE(editor->result(), int(QDialog::Accepted));
    }

    void openedFromAnAdditionalWindow() {
        ScriptedUiServices ui;
        frmMain *main = StartMainWindow();
        OpenExtraWindow(main->cAddress(), 0);
        QPointer<frmMain> extra = Registry().ExtraWindows[1].window;
        const QStringList extraList = AddressListEntries(extra->cAddress());
        // Answers the prompt that the click on Add raises inside the timer callback below.
        ui.inputAnswers << QString("http://from-extra.example/");
        // Edit > History waits in the editor's own event loop: act on it there.
        bool sawEditor = false, windowModal = false;
        QStringList shown;
        // Triggering the menu action does not return until the editor closes, so the work is
        // scheduled beforehand and runs in the editor's event loop. The flags carry the results
        // out, because checks that depend on them come after the action.
        QTimer::singleShot(0, this, [&] {
            QWidget *active = QApplication::activeModalWidget();
            auto *editor = qobject_cast<frmHistory *>(active);
            if (!editor) {
                // Closes an unexpected modal window, as the action would otherwise wait forever;
                // sawEditor stays false and the test fails.
                if (active) active->close();
                return;
            }
            sawEditor = true;
            // It blocks the window it is shown over, not the others.
            windowModal = editor->windowModality() == Qt::WindowModal;
            shown = ListEntries(editor->EntryList);
            editor->AddButton->click();
            editor->ApplyButton->click();
            // If Apply left the editor open, this ends its loop so that the test can go on and
            // report the mismatch.
            if (editor->isVisible()) editor->reject();
        });
        extra->Action("mnuEditHistory")->trigger();
        QVERIFY(sawEditor);
        QVERIFY(windowModal);
        QCOMPARE(shown, fileEntries_);
        QVERIFY(!QApplication::activeModalWidget());
        const QStringList applied = fileEntries_ + QStringList{"http://from-extra.example/"};
        QCOMPARE(MainList(), applied);
        // Apply changes the main window's list only, even when the editor was opened from another
        // window.
        QCOMPARE(AddressListEntries(extra->cAddress()), extraList);
        QCOMPARE(Content(QStringLiteral("history.txt")), HistoryBytes(applied));
    }

    void applyAfterTheMainWindowIsGone() {
        ScriptedUiServices ui;
        frmMain *main = StartMainWindow();
        OpenExtraWindow(main->cAddress(), 0);
        QPointer<frmMain> extra = Registry().ExtraWindows[1].window;
        Unload(main);
        // The editor's entries go to the file, not an empty list, and the
        // next unload keeps them there.
        auto editor = OpenEditor();
        // Row 4 is the last of the five entries, so the first four are expected in the file.
        Select(editor.get(), 4);
        QTest::mouseClick(editor->RemoveButton, Qt::LeftButton);
        QTest::mouseClick(editor->ApplyButton, Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        const QByteArray applied = HistoryBytes(fileEntries_.mid(0, 4));
        QCOMPARE(Content(QStringLiteral("history.txt")), applied);
        Unload(extra);
        // The unload saves the remembered list, so Apply must have updated that too; otherwise the
        // fifth entry would return here.
        QCOMPARE(Content(QStringLiteral("history.txt")), applied);
        QVERIFY(!Registry().MainWindow);
        QCOMPARE(ui.msgCalls.size(), 0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after it
// for the test slots to be found.
WEBVANE_TEST_MAIN(HistoryWindowsTest)
#include "tst_historywindows.moc"
