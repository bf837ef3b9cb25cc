#pragma once

class frmMain;

// The keys people bring from other browsers, in `window`: F5 and Ctrl+R
// reload, Alt+Left and Alt+Right go back and forward, Ctrl+L, Alt+D and F6
// put the keyboard in the address box with its text selected, Ctrl+Plus,
// Ctrl+=, Ctrl+Minus and Ctrl+0 zoom the page. The mouse's back and forward
// buttons anywhere over the window and Ctrl+wheel over its page do the same.
void ConnectBrowserKeys(frmMain *window);

// Gives the keyboard to the address box of `window` with its text selected,
// so typing replaces it. Nothing while the address bar is hidden.
void FocusAddress(frmMain *window);
