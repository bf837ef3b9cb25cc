#include "app/AppState.h"

namespace {
AppState state;
}

AppState &App() { return state; }

void ResetAppState() { state = AppState(); }
