#pragma once

#include <QIcon>

// The program's icon, one instance for every window, so the pictures drawn
// from it once are kept for all of them.
const QIcon &ProgramIcon();

// Draws the icon's pictures that a window's title bar and task bar take
// (the sizes Qt gives the window manager for a scalable icon). Drawing them
// starts the raster engine's helper threads; the program does it before the
// GL driver loads on a worker, as a thread started meanwhile waits for the
// driver (the program loader's lock) and the window's first showing with it.
void DrawWindowIcons();
