/*
 * Reaches the shared settings through Installed, which ends the program when none are installed.
 */
#include "app/AppState.h"

#include "app/Installed.h"

AppState &App() { return Installed<AppState>::Get(); }
