#pragma once

#include <QString>
#include <optional>

// Value conversions of the settings and options texts.

// The number at the start of `text`: blanks anywhere inside it are passed
// over; an optional sign, digits, a fraction and an exponent (e or d) are
// read; "&h" and "&o" introduce hexadecimal and octal integers. Text that
// does not begin with a number gives 0. Nothing when the number overflows a
// double.
std::optional<double> LeadingNumber(const QString &text);

// `value` rounded to the nearest integer, a half to the even neighbour;
// nothing when the result lies outside the signed 32-bit range.
std::optional<qint32> RoundToInt32(double value);

// The leading number of `text` as a 32-bit integer (see above).
std::optional<qint32> LeadingInt32(const QString &text);

// A Boolean from text: "true" or "false" in any letter case, or a number
// that makes up the whole text (0 false, anything else true). Nothing for
// any other text, the empty text included.
std::optional<bool> TextToBool(const QString &text);
