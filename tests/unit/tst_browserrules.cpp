/*
 * Checks the browser's free-standing rules for captions, addresses, file names, local pages, zoom,
 * layout and new windows, and the dialogs of QtUiServices. Most checks are tables: a slot ending
 * in _data fills rows, and Qt Test runs the slot of the same name once per row, with QFETCH
 * reading the columns. The window policy test answers its questions from a script instead of a
 * dialog. The dialog tests open modal boxes, which block the caller, so a timer armed before the
 * call has to read and close the box from inside its event loop.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/QtUiServices.h"
#include "app/UiServices.h"
#include "browser/BrowserLayout.h"
#include "browser/Downloads.h"
#include "browser/LocalPages.h"
#include "browser/Navigation.h"
#include "browser/PageZoom.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"

class BrowserRulesTest : public QObject {
    Q_OBJECT
private slots:
    // The caption shows the share in whole percent, rounded down: 199 of 200 is 99.5 and gives 99.
    // The bare title comes back once the amount reaches the total, or when the total is not above
    // 0.
    void progressCaption_data() {
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("caption");  // "-" for no change
        QTest::newRow("quarter") << 25 << 100 << "Loading: 25% Completed - Webvane";
        QTest::newRow("50 of 200") << 50 << 200 << "Loading: 25% Completed - Webvane";
        QTest::newRow("rounded down") << 199 << 200 << "Loading: 99% Completed - Webvane";
        QTest::newRow("one of many") << 1 << 1000000 << "Loading: 0% Completed - Webvane";
        QTest::newRow("complete") << 200 << 200 << "Page - Webvane";
        QTest::newRow("beyond total") << 300 << 200 << "Page - Webvane";
        QTest::newRow("total 0") << 5 << 0 << "Page - Webvane";
        QTest::newRow("negative total") << 5 << -1 << "Page - Webvane";
        QTest::newRow("zero amount") << 0 << 100 << "-";
        // With a total of -1 the bare title would be due, so this row holds the order of the
        // checks: an amount not above 0 means no change, whatever the total.
        QTest::newRow("negative amount") << -1 << -1 << "-";
        // The amount times 100 does not fit a 32-bit int, so the percentage needs a wider type.
        // The share is just below 100 and must not be rounded up to it.
        QTest::newRow("large values")
            << 2147483646 << 2147483647 << "Loading: 99% Completed - Webvane";
    }
    void progressCaption() {
        QFETCH(int, progress);
        QFETCH(int, total);
        QFETCH(QString, caption);
        const std::optional<QString> result = ProgressCaption(progress, total, "Page");
        // An empty optional means that the caption stays as it is; value_or turns it into the "-"
        // of the table.
        QCOMPARE(result.value_or("-"), caption);
        // An empty page title still gives a caption, not an empty optional, on which value() would
        // throw.
        QCOMPARE(ProgressCaption(5, 5, QString()).value(), QStringLiteral(" - Webvane"));
    }

    void addressListRule() {
        QComboBox list;
        list.addItems({"http://a/", "http://b/"});
        // This call and the next differ in the flag alone, so the flag by itself can keep a new
        // address out.
        QVERIFY(ShouldAddToAddressList(true, "http://c/", &list));
        QVERIFY(!ShouldAddToAddressList(false, "http://c/", &list));
        // A match at index 0 has to count as found; a test for an index above 0 would add the
        // first entry again.
        QVERIFY(!ShouldAddToAddressList(true, "http://a/", &list));  // entry 0
        QVERIFY(!ShouldAddToAddressList(true, "http://b/", &list));
        QVERIFY(ShouldAddToAddressList(true, "HTTP://a/", &list));  // compared with case
        QVERIFY(!ShouldAddToAddressList(true, "about:blank", &list));
        // The blank page is matched as a whole address, so one with a fragment is added like
        // others.
        QVERIFY(ShouldAddToAddressList(true, "about:blank#x", &list));
        QVERIFY(ShouldAddToAddressList(true, QString(), &list));
    }

    // What a local page may load, by the kind of request, its address, the
    // document that made it and the page its window shows.
    // A name a server gives becomes one the file system takes, of no
    // other folder, never hidden, at most 255 bytes with its extension.
    void safeFileName_data() {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "report.pdf"
                               << "report.pdf";
        // The literal is split because a hex escape takes in every hex digit after it: "\x01b"
        // would be the one character 0x1b. Each control character, 0x7f included, becomes one
        // underscore.
        QTest::newRow("control characters") << QString(
                                                   "a\x01"
                                                   "b\x07"
                                                   "c\x7f.txt")
                                            << "a_b_c_.txt";
        QTest::newRow("path") << "../../evil.txt"
                              << "evil.txt";
        // A backslash separates folders here too, although it is an ordinary character in a Unix
        // file name.
        QTest::newRow("backslashes") << "..\\..\\evil.txt"
                                     << "evil.txt";
        QTest::newRow("hidden") << ".bashrc"
                                << "bashrc";
        // Once the leading dots are dropped nothing remains, so the fallback name is used, as for
        // an empty name.
        QTest::newRow("only dots") << ".."
                                   << "download";
        QTest::newRow("empty") << ""
                               << "download";
        QTest::newRow("blanks around") << "  notes.txt "
                                       << "notes.txt";
        // The stem gives way and the extension stays: 251 + 4 = 255 bytes.
        QTest::newRow("long") << QString(300, 'n') + ".tar" << QString(251, 'n') + ".tar";
        // Cut between characters, never inside one: 2 bytes each.
        QTest::newRow("long, two-byte")
            << QString(200, QChar(0xe9)) + ".txt" << QString(125, QChar(0xe9)) + ".txt";
        // Here cutting the stem cannot help, so the extension is cut: 2 + 253 = 255.
        QTest::newRow("long extension") << "a." + QString(300, 'x') << "a." + QString(253, 'x');
    }
    void safeFileName() {
        QFETCH(QString, sent);
        QFETCH(QString, safe);
        QCOMPARE(SafeFileName(sent), safe);
        // The limit counts UTF-8 bytes, not characters. In the two-byte row 125 letters and ".txt"
        // take 254 bytes; one more letter would make 256.
        QVERIFY(SafeFileName(sent).toUtf8().size() <= 255);
    }

    // A free name: the name itself, else "stem (N).ext", past files that
    // exist and names taken by downloads still coming in.
    void freeFilePath() {
        QTemporaryDir dir;
        const QString folder = dir.path();
        QCOMPARE(FreeFilePath(folder, "a.txt"), folder + "/a.txt");
        // The temporary QFile creates an empty file and closes it at the end of the statement; the
        // name only has to exist.
        QFile(folder + "/a.txt").open(QIODevice::WriteOnly);
        QCOMPARE(FreeFilePath(folder, "a.txt"), folder + "/a (1).txt");
        // "a (1).txt" is not on the disk yet. The list of taken paths alone makes the search go on
        // to 2, so two downloads cannot be given the same path.
        QCOMPARE(FreeFilePath(folder, "a.txt", {folder + "/a (1).txt"}), folder + "/a (2).txt");
        QCOMPARE(FreeFilePath(folder, "README"), folder + "/README");
        QFile(folder + "/README").open(QIODevice::WriteOnly);
        // Without an extension the number goes at the very end.
        QCOMPARE(FreeFilePath(folder, "README"), folder + "/README (1)");
        // At 251 + 4 = 255 bytes this name has no room for a number. Adding " (1)" means taking 4
        // bytes off the stem: 247 + 8 = 255.
        const QString longName = QString(255 - 4, 'n') + ".txt";
        QFile(folder + "/" + longName).open(QIODevice::WriteOnly);
        const QString free = QFileInfo(FreeFilePath(folder, longName)).fileName();
        QVERIFY(free.endsWith(" (1).txt"));
        QCOMPARE(free.toUtf8().size(), 255);
    }

    void localPageMayLoad_data() {
        using R = QWebEngineUrlRequestInfo;
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("initiator");
        QTest::addColumn<QString>("firstParty");
        QTest::addColumn<bool>("allowed");
        const QString page = "file:///home/u/saved/page.html";
        // The initiator of a local page's request names no folder, so the folder to compare with
        // has to come from the first party.
        const QString local = "file:///";
        // Taking the enum keeps the rows type-checked; the cast to int matches the column, and the
        // test casts it back.
        const auto row = [](const char *name, R::ResourceType type, const QString &url,
                            const QString &initiator, const QString &firstParty, bool allowed) {
            QTest::newRow(name) << int(type) << url << initiator << firstParty << allowed;
        };
        row("picture beside it", R::ResourceTypeImage, "file:///home/u/saved/page_files/a.png",
            local, page, true);
        row("style sheet", R::ResourceTypeStylesheet, "file:///home/u/saved/a.css", local, page,
            true);
        row("script", R::ResourceTypeScript, "file:///home/u/saved/x/y/a.js", local, page, true);
        row("font", R::ResourceTypeFontResource, "file:///home/u/saved/a.woff", local, page, true);
        // The extension that marks a page is compared without regard to case.
        row("frame of a page beside it", R::ResourceTypeSubFrame, "file:///home/u/saved/frame.HTM",
            local, page, true);
        row("link to a page beside it", R::ResourceTypeMainFrame, "file:///home/u/saved/b.html",
            local, page, true);
        row("picture in the folder above", R::ResourceTypeImage, "file:///home/u/a.png", local,
            page, false);
        // As plain text this path starts with "/home/u/saved" too. The comparison has to end at a
        // folder boundary, or a neighbouring folder would pass.
        row("folder with the same start", R::ResourceTypeImage, "file:///home/u/saved2/a.png",
            local, page, false);
        // The path must be resolved before it is compared: it starts with the page's folder but
        // means /home/u/a.png.
        row("climbing out", R::ResourceTypeImage, "file:///home/u/saved/../a.png", local, page,
            false);
        // The place is allowed, the kind of request is not: a fetch would hand the file's content
        // to the page's script.
        row("fetch beside it", R::ResourceTypeXhr, "file:///home/u/saved/a.txt", local, page,
            false);
        // Frames and links take pages only, so the folder alone is not enough for them.
        row("text file in a frame", R::ResourceTypeSubFrame, "file:///home/u/saved/a.txt", local,
            page, false);
        row("text file by a link", R::ResourceTypeMainFrame, "file:///home/u/saved/a.txt", local,
            page, false);
        row("object", R::ResourceTypeObject, "file:///home/u/saved/a.html", local, page, false);
        row("worker", R::ResourceTypeWorker, "file:///home/u/saved/a.js", local, page, false);
        // The path matches the page's folder, but the host makes it another machine's file.
        row("file on a server", R::ResourceTypeImage, "file://host/home/u/saved/a.png", local, page,
            false);
        row("WebSocket", R::ResourceTypeWebSocket, "ws://127.0.0.1:1/", page, page, false);
        row("picture from the web", R::ResourceTypeImage, "http://127.0.0.1/a.png", local, page,
            false);
        row("web page by a link", R::ResourceTypeMainFrame, "https://example.org/", local, page,
            false);
        // An empty initiator is no pass in itself: with a local page as first party this request
        // is still refused.
        row("document without an origin", R::ResourceTypeXhr, "http://127.0.0.1/", "", page, false);
        // The window shows about:blank, which gives no folder to measure against, so even a file
        // beside the opener is refused.
        row("its popup's request", R::ResourceTypeImage, "file:///home/u/saved/a.png", local,
            "about:blank", false);
        // A main frame without an initiator was not asked for by a page, so neither the folder nor
        // the extension matters. With a local initiator the text file above is refused.
        row("a page the person opens", R::ResourceTypeMainFrame, "file:///etc/hostname", "", page,
            true);
        // With a web page as first party the limits of local pages do not apply, even to kinds
        // refused to those.
        row("web page's WebSocket", R::ResourceTypeWebSocket, "wss://example.org/",
            "https://example.org", "https://example.org/", true);
        row("web page's fetch", R::ResourceTypeXhr, "https://example.org/a", "https://example.org",
            "https://example.org/", true);
    }
    void localPageMayLoad() {
        QFETCH(int, type);
        QFETCH(QString, url);
        QFETCH(QString, initiator);
        QFETCH(QString, firstParty);
        QFETCH(bool, allowed);
        QCOMPARE(LocalPageMayLoad(QWebEngineUrlRequestInfo::ResourceType(type), QUrl(url),
                                  QUrl(initiator), QUrl(firstParty)),
                 allowed);
    }

    // The rule for new windows follows the one for links: a local page reaches pages in its own
    // folder, not other files or folders.
    void pageMayOpenWindowOn() {
        const QUrl page("file:///home/u/saved/page.html");
        QVERIFY(PageMayOpenWindowOn(page, QUrl("file:///home/u/saved/other.html")));
        QVERIFY(!PageMayOpenWindowOn(page, QUrl("file:///home/u/saved/secret.txt")));
        QVERIFY(!PageMayOpenWindowOn(page, QUrl("file:///home/u/other.html")));
        // An address can carry data in its query, so a local page may not open one on the web.
        QVERIFY(!PageMayOpenWindowOn(page, QUrl("http://127.0.0.1/?d=secret")));
        // The reverse direction is closed as well: a web page gets no window on a local file.
        QVERIFY(!PageMayOpenWindowOn(QUrl("http://127.0.0.1/"), QUrl("file:///etc/hostname")));
        QVERIFY(PageMayOpenWindowOn(QUrl("http://127.0.0.1/"), QUrl("http://127.0.0.1/b")));
    }

    // The zoom keys step through the browsers' steps; a factor between two
    // steps goes to the next one in the chosen direction; the ends hold.
    void zoomSteps_data() {
        // The sign of the steps gives the direction, plus for larger; the size says how many steps
        // to take.
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("expected");
        QTest::newRow("in") << 1.0 << 1 << 1.1;
        QTest::newRow("out") << 1.0 << -1 << 0.9;
        // Passes 1.25 on the way to 1.5.
        QTest::newRow("two in") << 1.1 << 2 << 1.5;
        QTest::newRow("between, in") << 1.2 << 1 << 1.25;
        QTest::newRow("between, out") << 1.2 << -1 << 1.1;
        QTest::newRow("top") << 5.0 << 1 << 5.0;
        // Steps beyond the end are dropped, so three steps down from the lowest factor leave it
        // unchanged.
        QTest::newRow("bottom") << 0.25 << -3 << 0.25;
        // A factor above the table counts as lying past the last step, so one step out lands on
        // 5.0 itself.
        QTest::newRow("beyond the top") << 7.0 << -1 << 5.0;
    }
    void zoomSteps() {
        QFETCH(double, factor);
        QFETCH(int, steps);
        QFETCH(double, expected);
        // QCOMPARE compares doubles with a small relative tolerance, so the steps need not match
        // to the last bit.
        QCOMPARE(SteppedZoom(factor, steps), expected);
    }

    void zoomSites() {
        // The key is the host in lower case, without scheme, port or path, so these two addresses
        // share one zoom.
        QCOMPARE(ZoomSite(QUrl("https://Example.com:8443/a?b")), QStringLiteral("example.com"));
        QCOMPARE(ZoomSite(QUrl("http://example.com/other")), QStringLiteral("example.com"));
        // An address without a host is keyed by its scheme and a colon.
        QCOMPARE(ZoomSite(QUrl("file:///tmp/a.html")), QStringLiteral("file:"));
        QCOMPARE(ZoomSite(QUrl("about:blank")), QStringLiteral("about:"));
        SetSiteZoom(QStringLiteral("example.com"), 1.5);
        QCOMPARE(SiteZoom(QStringLiteral("example.com")), 1.5);
        // A site with no zoom of its own reads as 1.0.
        QCOMPARE(SiteZoom(QStringLiteral("other.example")), 1.0);
        // The zoom outlives the call that sets it, so the test ends with the site back at 1.0.
        SetSiteZoom(QStringLiteral("example.com"), 1.0);
        QCOMPARE(SiteZoom(QStringLiteral("example.com")), 1.0);
    }

    void barsHeight_data() {
        QTest::addColumn<bool>("toolbar");
        QTest::addColumn<bool>("addressBar");
        QTest::addColumn<double>("toolbarHeight");
        QTest::addColumn<double>("addressHeight");
        QTest::addColumn<int>("height");
        // One pixel is added to the bars that are shown: 49 + 21 + 1 = 71. It remains when neither
        // is shown.
        QTest::newRow("both") << true << true << 49.0 << 21.0 << 71;
        QTest::newRow("toolbar") << true << false << 49.0 << 21.0 << 50;
        QTest::newRow("address bar") << false << true << 49.0 << 21.0 << 22;
        QTest::newRow("neither") << false << false << 49.0 << 21.0 << 1;
        // Rounded to even the heights give 48 + 22 + 1 = 71; rounding each half up would give 49 +
        // 22 + 1 = 72.
        QTest::newRow("halves to even") << true << true << 48.5 << 21.5 << 71;
    }
    void barsHeight() {
        QFETCH(bool, toolbar);
        QFETCH(bool, addressBar);
        QFETCH(double, toolbarHeight);
        QFETCH(double, addressHeight);
        QFETCH(int, height);
        QCOMPARE(BarsHeightFor(toolbar, toolbarHeight, addressBar, addressHeight), height);
    }

    void newWindowPolicy() {
        // It is not passed to RefuseNewWindow, yet it records the boxes shown and supplies their
        // answers, so it has to be created before the first call.
        ScriptedUiServices ui;
        // 0 refuses and 1 asks. The other values tried here, a negative one among them, let the
        // window open.
        QVERIFY(RefuseNewWindow(0));
        QVERIFY(!RefuseNewWindow(2));
        QVERIFY(!RefuseNewWindow(7));
        QVERIFY(!RefuseNewWindow(-1));
        // The four calls above were decided without a question.
        QCOMPARE(ui.msgCalls.size(), 0);
        // Answers are used up in order, one per box: Yes lets the first window open, No refuses
        // the second.
        ui.msgAnswers << MsgAnswer::Yes << MsgAnswer::No;
        QVERIFY(!RefuseNewWindow(1));
        QVERIFY(RefuseNewWindow(1));
        QCOMPARE(ui.msgCalls.size(), 2);
        QCOMPARE(
            ui.msgCalls[0].text,
            QStringLiteral("The web page is trying to open new window! Do you want to open it?"));
        QCOMPARE(ui.msgCalls[0].title, QStringLiteral("Webvane"));
        QCOMPARE(ui.msgCalls[0].buttons, MsgButtons::YesNo);
        QCOMPARE(ui.msgCalls[0].icon, MsgIcon::None);
        // From a page's second request on the box also offers to refuse
        // the rest of them.
        ui.msgAnswers << MsgAnswer::No << MsgAnswer::RefuseRest;
        // Starts as true so that the plain No below has to write false; a flag left untouched
        // would fail the check.
        bool refuseRest = true;
        QVERIFY(RefuseNewWindow(1, &refuseRest));
        QVERIFY(!refuseRest);
        // Both answers refuse this window; only the flag tells the caller to refuse the later ones
        // without asking.
        QVERIFY(RefuseNewWindow(1, &refuseRest));
        QVERIFY(refuseRest);
        // Index 3 is the fourth box of the test, after two without the flag and one with it.
        QCOMPARE(ui.msgCalls[3].buttons, MsgButtons::YesNoRefuseRest);
        QCOMPARE(ui.msgCalls[3].text, ui.msgCalls[0].text);
    }

    // The dialogs' filter texts in Qt's form; "*.*" must also offer files
    // without a dot in their names.
    void fileDialogFilters_data() {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QString>("filters");
        // The description keeps its own brackets, and the patterns follow in a second pair, parted
        // by blanks instead of semicolons.
        QTest::newRow("open") << "Web Page (*.htm; *.html)|*.htm;*.html|All Files (*.*)|*.*"
                              << "Web Page (*.htm; *.html) (*.htm *.html);;All Files (*.*) (*)";
        QTest::newRow("save") << "Bitmap Image (*.bmp)|*.bmp"
                              << "Bitmap Image (*.bmp) (*.bmp)";
        // Blanks around a pattern and the empty one after the last semicolon are dropped, and so
        // is a description without patterns.
        QTest::newRow("blanks and a lone description") << "Pages| *.htm ; *.*;|Odd"
                                                       << "Pages (*.htm *)";
    }
    void fileDialogFilters() {
        QFETCH(QString, pairs);
        QFETCH(QString, filters);
        QCOMPARE(QtFilterFromPairs(pairs), filters);
    }

    // The message box and the input box are wide enough for their whole title.
    void boxesShowTheirWholeTitle() {
        const QString title = QStringLiteral("Webvane: Image Properties");
        const int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(title);
        QList<int> widths;
        // Two boxes open one after the other, so the timer repeats, and each tick deals with
        // whichever box is modal at that moment.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                widths << box->width();
                // Rejecting ends the box's event loop and lets the blocked call return; for the
                // input box it counts as a cancel, hence std::nullopt below.
                box->reject();
            }
        });
        closer.start(10);
        QtUiServices services;
        services.MsgBox(QStringLiteral("1 x 1"), title, MsgButtons::Ok, MsgIcon::None);
        QCOMPARE(services.InputBox(QStringLiteral("Address:"), title, QString()), std::nullopt);
        // Each box must have been measured exactly once. Without this check an empty list would
        // pass the loop below.
        QCOMPARE(widths.size(), 2);
        // Room for the frame's buttons beside the title.
        for (const int width : widths)
            QVERIFY2(width >= titleWidth + 128, qPrintable(QString::number(width)));
    }

    // Every line end of a message, in either order of CR and LF, shows as
    // one line break.
    void messageLinesBreakOnce_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("LF CR") << "a\n\rb\n\rc"
                               << "a\nb\nc";
        QTest::newRow("CR LF") << "a\r\nb"
                               << "a\nb";
        // A CR or LF without its partner is a line end of its own.
        QTest::newRow("lone LF and CR") << "a\nb\rc"
                                        << "a\nb\nc";
        // Read from the left these are two LF CR pairs, so two breaks. Pairing the CR LF in the
        // middle would leave three.
        QTest::newRow("empty line") << "a\n\r\n\rb"
                                    << "a\n\nb";
        // Two equal characters never form a pair, so the empty line stays.
        QTest::newRow("LF LF") << "a\n\nb"
                               << "a\n\nb";
    }

    void messageLinesBreakOnce() {
        QFETCH(QString, text);
        QString label;
        // A zero timer fires once the box runs its event loop, when it is already the active modal
        // widget.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            // Qt gives the text label of a QMessageBox this object name; reading it yields the
            // text after the line ends were converted.
            label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
            box->accept();
        });
        QtUiServices().MsgBox(text, QStringLiteral("Webvane"), MsgButtons::Ok, MsgIcon::None);
        QTEST(label, "shown");
    }

    // A message that quotes a long line of a broken file still fits the
    // screen with its button: the middle of the text is left out, its start
    // and end are shown.
    void longMessageFitsTheScreen_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("one long line of words")
            << "|" + QString("word ").repeated(60000) + "| Program will use default settings!";
        // One word without a blank offers no place to wrap; the bars mark the start and the end
        // that must survive.
        QTest::newRow("one long word") << "|" + QString(300000, 'x') + "| end";
        // 5000 short lines strain the height rather than the width.
        QTest::newRow("many lines") << "|" + QString("line\r\n").repeated(5000) + "| end";
    }
    void longMessageFitsTheScreen() {
        QFETCH(QString, text);
        QRect box;
        QString label;
        QRect screen;
        QTimer::singleShot(0, this, [&] {
            auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(shown);
            // Size, screen and text are copied out here because the box is closed before MsgBox
            // returns.
            box = shown->geometry();
            screen = shown->screen()->availableGeometry();
            label = shown->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
            shown->accept();
        });
        QtUiServices().MsgBox(text, QStringLiteral("Webvane: Error"), MsgButtons::Ok,
                              MsgIcon::Critical);
        QVERIFY2(box.height() <= screen.height(), qPrintable(QString::number(box.height())));
        QVERIFY(label.size() < 4000);
        // The label holds plain LF, so the expected text is brought to the same form before its
        // ends are compared.
        const QString lines = text.replace("\r\n", "\n");
        QVERIFY(label.startsWith(lines.left(20)));
        QVERIFY(label.endsWith(lines.right(20)));
    }
};

// Q_OBJECT stands in a .cpp here, so the generated moc file has to be included after the class, or
// its meta-object would be undefined when linking.
WEBVANE_TEST_MAIN(BrowserRulesTest)
#include "tst_browserrules.moc"
