#pragma once

#include <QIcon>

// The program's icon, one instance for every window, so the pictures drawn
// from it once are kept for all of them.
const QIcon &ProgramIcon();

// Draws the icon's pictures that a window's title bar and task bar take
// (the sizes Qt gives the window manager for a scalable icon). Drawing them
// starts the raster engine's helper threads; the program does it as the GL
// worker starts, before the driver's loading holds the program loader's lock
// for long: drawn as the window first shows, a thread started then waited for
// that lock, and the showing with it.
void DrawWindowIcons();
