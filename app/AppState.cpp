#include "app/AppState.h"

#include "app/TextFile.h"

namespace {
AppState state;
}

AppState &App() { return state; }

void ResetAppState() {
    state = AppState();
    ForgetLatin1Texts();
}
