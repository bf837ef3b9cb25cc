#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;

// The caption for a progress report: the loading percentage while the
// amount is below the total, then the page name; nothing for an amount of 0
// or less (the caption keeps its text).
std::optional<QString> ProgressCaption(qint32 progress, qint32 progressMax,
                                       const QString &locationName);

// An address list holds at most this many entries.
inline constexpr int MaxAddressListEntries = 32767;

// Whether a completed address joins the address list of `list`.
bool ShouldAddToAddressList(bool updateHistory, const QString &address, const QComboBox *list);

// The answer to a page's request for a new window under the policy
// `newWindow`: true refuses it. Asks the user under policy 1; given
// `refuseRest`, the question also offers to refuse the rest of the page's
// requests, and sets it when that is the answer.
bool RefuseNewWindow(qint32 newWindow, bool *refuseRest = nullptr);
