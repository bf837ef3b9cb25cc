#pragma once

class frmMain;

// Connects Edit > History of `window` to the history editor, and has the
// window's unload step save the history.
void ConnectHistoryCommands(frmMain *window);
