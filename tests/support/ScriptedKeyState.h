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

    QSet<qint32> down;
};
