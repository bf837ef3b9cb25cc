#pragma once

#include <QSet>

#include "tray/KeyState.h"

// A key-state source whose keys are down while the test says so. While it
// exists (RAII), it replaces the program's recorded source.
class ScriptedKeyState : public KeyStateSource {
public:
    ScriptedKeyState() { SetKeyStateSource(this); }
    ~ScriptedKeyState() override { SetKeyStateSource(nullptr); }
    bool IsKeyDown(qint32 virtualKey) const override { return down.contains(virtualKey); }

    // The key goes down, and the source tells of the press as input would.
    void Press(qint32 virtualKey) {
        down.insert(virtualKey);
        NotifyKeyPress({virtualKey});
    }
    void Release(qint32 virtualKey) { down.remove(virtualKey); }

    QSet<qint32> down;
};
