#pragma once

#include <QPointer>
#include <QtGlobal>

#include "app/Installed.h"

class frmArea;

// What the capture commands keep for the run; the composition root owns it.
struct CaptureState {
    // Browser windows made and not yet destroyed: when the last one goes, a
    // hidden area window would keep the program running with nothing shown.
    qint32 LoadedBrowserWindows = 0;
    // The area shot window; there is one at a time.
    QPointer<frmArea> AreaWindow;
};

inline CaptureState &Capture() { return Installed<CaptureState>::Get(); }
