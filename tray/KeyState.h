#pragma once

#include <QObject>
#include <QSet>
#include <QtGlobal>
#include <functional>

class QWidget;
class QKeyEvent;

// Where IsHotKeyDown learns whether a key is down. The program's source
// records the key presses and releases of its own windows; tests may
// install a scripted one. A source tells of every press it learns through
// NotifyKeyPress, so that nothing needs to poll while no key goes down.
class KeyStateSource {
public:
    virtual ~KeyStateSource() = default;
    // True while the key with the Windows virtual-key code `virtualKey` is
    // down, as far as this program's own input tells.
    virtual bool IsKeyDown(qint32 virtualKey) const = 0;
};

// Told the virtual-key codes of each key press a source learns.
using KeyPressListener = std::function<void(const QList<qint32> &virtualKeys)>;
// Sets the one listener (an empty function: none).
void SetKeyPressListener(KeyPressListener listener);
// Called by a source on every key press it learns, after recording it.
void NotifyKeyPress(const QList<qint32> &virtualKeys);

// The key-state source of the program: an application-wide event filter
// that records key presses and releases of the program's own windows,
// mapped to virtual-key codes. Keys count only while one of the program's
// windows has the focus, and the record starts afresh whenever the focus
// moves: a release may then have gone elsewhere.
class RecordedKeyState : public QObject, public KeyStateSource {
    Q_OBJECT
public:
    bool IsKeyDown(qint32 virtualKey) const override;
    void Clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Record(const QKeyEvent *event, bool down);

    // The virtual keys each physical key (X key code) went down as, so a
    // release finds them even when the modifiers changed in between.
    QHash<quint32, QList<qint32>> byScanCode_;
    // Keys of events that carry no key code (synthesised ones).
    QSet<qint32> withoutScanCode_;
};

// The key recording of the run: the recorded source, the listener told of
// each press, and whether recording has started. The composition root owns
// it.
struct KeyRecording {
    RecordedKeyState source;
    KeyPressListener listener;
    bool started = false;
    // Whether the hot key's poll watches the record (StartHotKeyPolling).
    bool hotKeyPolling = false;
};

// The Windows virtual-key codes a key event stands for: the key's own code,
// and for Shift, Control and Alt also the left or right one when the event
// tells which. Empty when the key has no virtual-key code.
QList<qint32> VirtualKeysOf(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeVirtualKey);

// The source in force: the recorded one unless a test installed its own.
KeyStateSource &KeyState();
// Installs `source` (not owned) in place of the current one; nullptr brings
// back the recorded source.
void SetKeyStateSource(KeyStateSource *source);
// Starts recording key events application-wide; further calls do nothing.
void StartKeyStateRecording();

// True while the key whose virtual-key code is HotKey is down.
bool IsHotKeyDown();

// Keeps `dialog` from acting on a press of the hot key while the hot key has
// an action (a dialog would take Escape as Cancel, Enter or Space would
// press its focused button): the browser windows' tick acts on it instead,
// also while the dialog has the focus.
void LeaveHotKeyToBrowserWindows(QWidget *dialog);
