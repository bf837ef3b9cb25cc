#include "tray/KeyState.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "app/AppState.h"
#include "app/Installed.h"

namespace {

struct KeyCode {
    int qtKey;
    qint32 virtualKey;
};

// Keys of the numeric keypad with Num Lock on. With Num Lock off the keypad
// sends the navigation keys, which the main table maps.
constexpr KeyCode KeypadKeys[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},  {Qt::Key_Minus, 0x6D}, {Qt::Key_Period, 0x6E},
    {Qt::Key_Comma, 0x6E},    {Qt::Key_Slash, 0x6F}, {Qt::Key_Enter, 0x0D},
};

// Every other key with a virtual-key code. Letters, digits and F1 to F24 are
// ranges (see VirtualKeysOf). Shifted symbols count as the key that types
// them on the US layout, as Windows reports them.
constexpr KeyCode Keys[] = {
    {Qt::Key_Backspace, 0x08},
    {Qt::Key_Tab, 0x09},
    {Qt::Key_Backtab, 0x09},
    {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},
    {Qt::Key_Shift, 0x10},
    {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},
    {Qt::Key_AltGr, 0x12},
    {Qt::Key_Pause, 0x13},
    {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},
    {Qt::Key_Select, 0x29},
    {Qt::Key_Printer, 0x2A},
    {Qt::Key_Execute, 0x2B},
    {Qt::Key_Print, 0x2C},
    {Qt::Key_SysReq, 0x2C},
    {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},
    {Qt::Key_Help, 0x2F},
    {Qt::Key_ParenRight, 0x30},
    {Qt::Key_Exclam, 0x31},
    {Qt::Key_At, 0x32},
    {Qt::Key_NumberSign, 0x33},
    {Qt::Key_Dollar, 0x34},
    {Qt::Key_Percent, 0x35},
    {Qt::Key_AsciiCircum, 0x36},
    {Qt::Key_Ampersand, 0x37},
    {Qt::Key_Asterisk, 0x38},
    {Qt::Key_ParenLeft, 0x39},
    {Qt::Key_Meta, 0x5B},
    {Qt::Key_Super_L, 0x5B},
    {Qt::Key_Super_R, 0x5C},
    {Qt::Key_Menu, 0x5D},
    {Qt::Key_Sleep, 0x5F},
    {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91},
    {Qt::Key_Back, 0xA6},
    {Qt::Key_Forward, 0xA7},
    {Qt::Key_Refresh, 0xA8},
    {Qt::Key_Stop, 0xA9},
    {Qt::Key_Search, 0xAA},
    {Qt::Key_Favorites, 0xAB},
    {Qt::Key_HomePage, 0xAC},
    {Qt::Key_VolumeMute, 0xAD},
    {Qt::Key_VolumeDown, 0xAE},
    {Qt::Key_VolumeUp, 0xAF},
    {Qt::Key_MediaNext, 0xB0},
    {Qt::Key_MediaPrevious, 0xB1},
    {Qt::Key_MediaStop, 0xB2},
    {Qt::Key_MediaPlay, 0xB3},
    {Qt::Key_MediaTogglePlayPause, 0xB3},
    {Qt::Key_LaunchMail, 0xB4},
    {Qt::Key_LaunchMedia, 0xB5},
    {Qt::Key_Launch0, 0xB6},
    {Qt::Key_Launch1, 0xB7},
    {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Colon, 0xBA},
    {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},
    {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},
    {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},
    {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},
    {Qt::Key_AsciiTilde, 0xC0},
    {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},
    {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},
};

// X key symbols of the left and right modifier keys, and their own codes.
constexpr std::pair<quint32, qint32> SidedModifiers[] = {
    {0xffe1, 0xA0},  // Shift_L
    {0xffe2, 0xA1},  // Shift_R
    {0xffe3, 0xA2},  // Control_L
    {0xffe4, 0xA3},  // Control_R
    {0xffe9, 0xA4},  // Alt_L
    {0xffea, 0xA5},  // Alt_R
    {0xfe03, 0xA5},  // ISO_Level3_Shift (AltGr)
};

template <std::size_t N>
qint32 Find(const KeyCode (&table)[N], int qtKey) {
    for (const KeyCode &entry : table)
        if (entry.qtKey == qtKey) return entry.virtualKey;
    return 0;
}

qint32 BaseVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (keypad && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 0x60 + (qtKey - Qt::Key_0);
    if (keypad) {
        if (const qint32 code = Find(KeypadKeys, qtKey)) return code;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 0x41 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 0x30 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
    return Find(Keys, qtKey);
}

KeyRecording &Recording() { return Installed<KeyRecording>::Get(); }

RecordedKeyState &RecordedSource() { return Recording().source; }

// The source a test installed in place of the recorded one.
KeyStateSource *current = nullptr;

KeyPressListener &Listener() { return Recording().listener; }

}  // namespace

QList<qint32> VirtualKeysOf(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeVirtualKey) {
    QList<qint32> codes;
    const qint32 base = BaseVirtualKey(qtKey, modifiers);
    if (base) codes << base;
    if (base >= 0x10 && base <= 0x12) {
        for (const auto &[keySym, code] : SidedModifiers)
            if (keySym == nativeVirtualKey) codes << code;
    }
    return codes;
}

void RecordedKeyState::Clear() {
    byScanCode_.clear();
    withoutScanCode_.clear();
}

bool RecordedKeyState::IsKeyDown(qint32 virtualKey) const {
    if (!QGuiApplication::focusWindow()) return false;
    if (withoutScanCode_.contains(virtualKey)) return true;
    for (const QList<qint32> &codes : byScanCode_)
        if (codes.contains(virtualKey)) return true;
    return false;
}

bool RecordedKeyState::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        // A key that triggers a shortcut reaches the program only as a
        // shortcut override.
        case QEvent::ShortcutOverride:
            Record(static_cast<QKeyEvent *>(event), true);
            break;
        case QEvent::Hide:
            // A key held while the focused window goes away is released in
            // another program; the record starts afresh.
            if (watched->isWindowType() && watched == QGuiApplication::focusWindow()) Clear();
            break;
        case QEvent::KeyRelease:
            // Auto-repeat sends a release before each repeated press; the key
            // stays down throughout.
            if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
                Record(static_cast<QKeyEvent *>(event), false);
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void RecordedKeyState::Record(const QKeyEvent *event, bool down) {
    const quint32 scanCode = event->nativeScanCode();
    const QList<qint32> codes =
        VirtualKeysOf(event->key(), event->modifiers(), event->nativeVirtualKey());
    if (down) {
        if (scanCode == 0)
            withoutScanCode_.unite(QSet<qint32>(codes.begin(), codes.end()));
        else if (!byScanCode_.contains(scanCode))
            byScanCode_.insert(scanCode, codes);
        if (!codes.isEmpty()) NotifyKeyPress(codes);
        return;
    }
    // Qt's own shortcut override of a press may come without the key code,
    // so a release clears both records of its key.
    for (const qint32 code : byScanCode_.take(scanCode) + codes) withoutScanCode_.remove(code);
}

KeyStateSource &KeyState() { return current ? *current : RecordedSource(); }

void SetKeyPressListener(KeyPressListener listener) { Listener() = std::move(listener); }

void NotifyKeyPress(const QList<qint32> &virtualKeys) {
    if (Listener()) Listener()(virtualKeys);
}

void SetKeyStateSource(KeyStateSource *source) { current = source; }

void StartKeyStateRecording() {
    bool &started = Recording().started;
    if (started || !QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(&RecordedSource());
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(application, &QGuiApplication::focusWindowChanged, &RecordedSource(),
                         &RecordedKeyState::Clear);
    started = true;
}

bool IsHotKeyDown() { return KeyState().IsKeyDown(App().HotKey); }

namespace {

// While the hot key has an action, a press of it in a dialog is the hot
// key's alone: not Escape's Cancel or Enter's default button, and no press
// or toggle of the focused button. Text fields still take it. The filter
// goes onto every child as it is added, since the focused one gets the key
// first.
class HotKeyPassThrough : public QObject {
public:
    explicit HotKeyPassThrough(QWidget *dialog) : QObject(dialog), dialog_(dialog) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::ChildAdded) {
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
            return false;
        }
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || App().HotKeyStatus == 0)
            return false;
        if (watched != dialog_ && !qobject_cast<QAbstractButton *>(watched)) return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        return VirtualKeysOf(key->key(), key->modifiers(), key->nativeVirtualKey())
            .contains(App().HotKey);
    }

private:
    QWidget *dialog_;
};

}  // namespace

void LeaveHotKeyToBrowserWindows(QWidget *dialog) {
    auto *filter = new HotKeyPassThrough(dialog);
    dialog->installEventFilter(filter);
    for (QObject *child : dialog->findChildren<QObject *>()) child->installEventFilter(filter);
}
