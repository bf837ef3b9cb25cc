#pragma once

class frmMain;

// Connects Tools > Options, Help > About and their tray menu twins of
// `window`: each shows its window modally and does nothing else.
void ConnectDialogCommands(frmMain *window);
