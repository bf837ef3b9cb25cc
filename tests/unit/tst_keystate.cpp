/*
 * These tests check how a Qt key is translated into virtual-key codes, and how the record of held
 * keys follows the events a window receives. initTestCase() starts the recording and gives target_
 * the focus; later tests send it made-up key events and ask KeyState() at once. The record is
 * shared by all tests, so each one that presses a key ends with it released or cleared by a change
 * of focus.
 */
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "tests/support/TestMain.h"
#include "tray/KeyState.h"

// Lets the type be stored in a QVariant and so used as a column in the data table. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// Qt reports one Key_Shift, Key_Control or Key_Alt for both sides of the keyboard; the native key
// symbol is what tells left from right.
constexpr quint32 ShiftLeftSym = 0xffe1;
constexpr quint32 ControlRightSym = 0xffe4;
constexpr quint32 AltLeftSym = 0xffe9;

// The scan code stands for the physical key, and the other native values stay 0. sendEvent()
// returns after the event has been handled, so the record can be checked right after the call.
void SendKey(QWidget *target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
             quint32 scanCode, bool autoRepeat = false) {
    QKeyEvent event(type, key, modifiers, scanCode, 0, 0, QString(), autoRepeat);
    QCoreApplication::sendEvent(target, &event);
}

}  // namespace

class KeyStateTest : public QObject {
    Q_OBJECT

    QWidget target_;

private slots:
    void initTestCase() {
        StartKeyStateRecording();
        target_.show();
        target_.activateWindow();
        // Without a focus window every key counts as up, so the tests must not begin until the
        // window is really active.
        QVERIFY(QTest::qWaitForWindowActive(&target_));
    }

    void virtualKeys_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<quint32>("keySym");
        QTest::addColumn<QList<qint32>>("expected");
        // A key symbol of 0 in the rows below means that none is given; the side of a modifier key
        // is then unknown.
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << 0u << QList<qint32>{27};
        QTest::newRow("A") << int(Qt::Key_A) << none << 0u << QList<qint32>{65};
        QTest::newRow("Z") << int(Qt::Key_Z) << none << 0u << QList<qint32>{90};
        QTest::newRow("0") << int(Qt::Key_0) << none << 0u << QList<qint32>{48};
        QTest::newRow("9") << int(Qt::Key_9) << none << 0u << QList<qint32>{57};
        // The code names the key, not the character: the exclamation mark is typed with the key 1,
        // so both give 49.
        QTest::newRow("shifted 1") << int(Qt::Key_Exclam) << none << 0u << QList<qint32>{49};
        QTest::newRow("shifted 0") << int(Qt::Key_ParenRight) << none << 0u << QList<qint32>{48};
        QTest::newRow("F1") << int(Qt::Key_F1) << none << 0u << QList<qint32>{112};
        QTest::newRow("F12") << int(Qt::Key_F12) << none << 0u << QList<qint32>{123};
        // The function keys are numbered on from F1: 112 + 23 = 135. The next one has no code, and
        // an empty list says so.
        QTest::newRow("F24") << int(Qt::Key_F24) << none << 0u << QList<qint32>{135};
        QTest::newRow("F25 has none") << int(Qt::Key_F25) << none << 0u << QList<qint32>{};
        QTest::newRow("Return") << int(Qt::Key_Return) << none << 0u << QList<qint32>{13};
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << 0u << QList<qint32>{13};
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << 0u << QList<qint32>{9};
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << none << 0u << QList<qint32>{9};
        QTest::newRow("Space") << int(Qt::Key_Space) << none << 0u << QList<qint32>{32};
        QTest::newRow("Left") << int(Qt::Key_Left) << none << 0u << QList<qint32>{37};
        QTest::newRow("Up") << int(Qt::Key_Up) << none << 0u << QList<qint32>{38};
        QTest::newRow("Right") << int(Qt::Key_Right) << none << 0u << QList<qint32>{39};
        QTest::newRow("Down") << int(Qt::Key_Down) << none << 0u << QList<qint32>{40};
        QTest::newRow("Insert") << int(Qt::Key_Insert) << none << 0u << QList<qint32>{45};
        QTest::newRow("Delete") << int(Qt::Key_Delete) << none << 0u << QList<qint32>{46};
        QTest::newRow("Home") << int(Qt::Key_Home) << none << 0u << QList<qint32>{36};
        QTest::newRow("End") << int(Qt::Key_End) << none << 0u << QList<qint32>{35};
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none << 0u << QList<qint32>{33};
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << 0u << QList<qint32>{34};
        // The keypad modifier moves the digits to a range of their own, 0x60 plus the digit, so 9
        // gives 0x69 here and 57 in the main block.
        QTest::newRow("keypad 0") << int(Qt::Key_0) << keypad << 0u << QList<qint32>{0x60};
        QTest::newRow("keypad 9") << int(Qt::Key_9) << keypad << 0u << QList<qint32>{0x69};
        QTest::newRow("keypad *") << int(Qt::Key_Asterisk) << keypad << 0u << QList<qint32>{0x6A};
        QTest::newRow("keypad +") << int(Qt::Key_Plus) << keypad << 0u << QList<qint32>{0x6B};
        QTest::newRow("keypad -") << int(Qt::Key_Minus) << keypad << 0u << QList<qint32>{0x6D};
        QTest::newRow("keypad .") << int(Qt::Key_Period) << keypad << 0u << QList<qint32>{0x6E};
        QTest::newRow("keypad /") << int(Qt::Key_Slash) << keypad << 0u << QList<qint32>{0x6F};
        // Without Num Lock the keypad key acts as Home and gets the same code as the separate Home
        // key; the modifier makes no difference here.
        QTest::newRow("keypad Home, Num Lock off")
            << int(Qt::Key_Home) << keypad << 0u << QList<qint32>{36};
        // The main asterisk is found on the key 8, whose code is 48 + 8 = 56. With the keypad
        // modifier the same Qt key gives 0x6A.
        QTest::newRow("main *") << int(Qt::Key_Asterisk) << none << 0u << QList<qint32>{56};
        QTest::newRow("main -") << int(Qt::Key_Minus) << none << 0u << QList<qint32>{0xBD};
        QTest::newRow("Shift") << int(Qt::Key_Shift) << none << 0u << QList<qint32>{16};
        // With the symbol known there are two codes, the general one first and then the one for
        // the side. A query for either finds the key.
        QTest::newRow("left Shift")
            << int(Qt::Key_Shift) << none << ShiftLeftSym << QList<qint32>{16, 0xA0};
        QTest::newRow("right Control")
            << int(Qt::Key_Control) << none << ControlRightSym << QList<qint32>{17, 0xA3};
        QTest::newRow("left Alt") << int(Qt::Key_Alt) << none << AltLeftSym
                                  << QList<qint32>{18, 0xA4};
    }

    void virtualKeys() {
        QFETCH(int, qtKey);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(quint32, keySym);
        QFETCH(QList<qint32>, expected);
        QCOMPARE(VirtualKeysOf(qtKey, modifiers, keySym), expected);
    }

    // A key goes up by its physical key, also when Shift changed the symbol
    // it types in between.
    void releaseFindsThePhysicalKey() {
        SendKey(&target_, QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, 10);
        QVERIFY(KeyState().IsKeyDown(49));
        // Qt names another key this time, but the scan code 10 is the one of the press.
        SendKey(&target_, QEvent::KeyRelease, Qt::Key_Exclam, Qt::ShiftModifier, 10);
        QVERIFY(!KeyState().IsKeyDown(49));
    }

    void autoRepeatKeepsTheKeyDown() {
        SendKey(&target_, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9);
        // While a key is held, its repeats may arrive as pairs of release and press. A release
        // marked as a repeat must therefore not clear the key; only the unmarked one below does.
        SendKey(&target_, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, 9, true);
        QVERIFY(KeyState().IsKeyDown(27));
        SendKey(&target_, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, 9);
        QVERIFY(!KeyState().IsKeyDown(27));
    }

    // A key that triggers a shortcut arrives only as a shortcut override.
    void shortcutOverrideCountsAsPress() {
        // No KeyPress follows here, so the override alone must mark F5 as down: 112 + 4 = 116.
        SendKey(&target_, QEvent::ShortcutOverride, Qt::Key_F5, Qt::ControlModifier, 71);
        QVERIFY(KeyState().IsKeyDown(116));
        SendKey(&target_, QEvent::KeyRelease, Qt::Key_F5, Qt::ControlModifier, 71);
        QVERIFY(!KeyState().IsKeyDown(116));
    }

    void synthesisedEventsWithoutKeyCode() {
        // These events carry no scan code, so press and release can be matched only by the Qt key.
        QTest::keyPress(&target_, Qt::Key_Q);
        QVERIFY(KeyState().IsKeyDown(81));
        QTest::keyRelease(&target_, Qt::Key_Q);
        QVERIFY(!KeyState().IsKeyDown(81));
    }

    // When the focus moves, the release of a held key may go elsewhere: the
    // record starts afresh, and without a focus window no key is down.
    void focusChangeReleasesEveryKey() {
        // One key is held with a scan code and one without, so that both ways of recording are
        // covered by the reset.
        SendKey(&target_, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9);
        QTest::keyPress(&target_, Qt::Key_W);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!KeyState().IsKeyDown(27));
        QVERIFY(!KeyState().IsKeyDown(87));
        // The reset does not stop the recording: a key pressed in the newly focused window counts
        // again.
        SendKey(&other, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9);
        QVERIFY(KeyState().IsKeyDown(27));
        // Going back clears the key pressed in the other window and leaves target_ active, with no
        // key recorded as down.
        target_.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&target_));
        QVERIFY(!KeyState().IsKeyDown(27));
    }
};

WEBVANE_TEST_MAIN(KeyStateTest)
#include "tst_keystate.moc"
