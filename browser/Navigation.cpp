/*
 * Works out, keeping no state between calls, the caption for a load's progress, whether an address
 * joins the list, and whether a new window is refused.
 */
#include "browser/Navigation.h"

#include <QComboBox>
#include <cmath>

#include "app/UiServices.h"

std::optional<QString> ProgressCaption(qint32 progress, qint32 progressMax,
                                       const QString &locationName) {
    if (progress <= 0) return std::nullopt;
    if (progress < progressMax) {
        // Here 0 < progress < progressMax, so the divisor is never zero; rounding down turns 199
        // of 200 (99.5) into 99, so 100% never shows.
        const double percent = std::floor(static_cast<double>(progress) / progressMax * 100.0);
        return QStringLiteral("Loading: ") + QString::number(static_cast<qint64>(percent)) +
               QStringLiteral("% Completed - Webvane");
    }
    return locationName + QStringLiteral(" - Webvane");
}

bool ShouldAddToAddressList(bool updateHistory, const QString &address, const QComboBox *list) {
    if (!updateHistory) return false;
    if (address == QLatin1String("about:blank")) return false;
    if (list->count() >= MaxAddressListEntries) return false;
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i) == address) return false;
    }
    return true;
}

bool RefuseNewWindow(qint32 newWindow, bool *refuseRest) {
    // True means refused: 0 refuses outright, 1 asks, and any other value lets the window open
    // unasked.
    if (newWindow == 0) return true;
    if (newWindow == 1) {
        const MsgAnswer answer =
            Ui().MsgBox(QStringLiteral("The web page is trying to open new window! Do you want "
                                       "to open it?"),
                        QStringLiteral("Webvane"),
                        refuseRest ? MsgButtons::YesNoRefuseRest : MsgButtons::YesNo);
        // Written only after the question; otherwise the caller's flag keeps its value.
        if (refuseRest) *refuseRest = answer == MsgAnswer::RefuseRest;
        return answer != MsgAnswer::Yes;
    }
    return false;
}
