/*
 * Turns settings text into numbers and Booleans. ReadNumber does the parsing for both:
 * LeadingNumber drops its end position and digit flag, so trailing text is ignored, while
 * TextToBool uses them to insist that a number fills the whole text. LeadingInt32 passes the
 * number on to RoundToInt32, and a failure at either step gives nothing.
 */
#include "app/Conversions.h"

#include <cmath>
#include <limits>

namespace {

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

// Reads a number from `text`, starting at `pos`, blanks ignored; `pos` ends
// after the last character used. `digitsSeen` tells whether any digit was read.
std::optional<double> ReadNumber(const QString &text, qsizetype &pos, bool &digitsSeen) {
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (pos < n && IsBlank(text[pos])) ++pos;
    };
    // Moves pos past blanks as well as looking, so "1 2" reads as 12; a null character marks the
    // end.
    auto peek = [&]() -> QChar {
        skipBlanks();
        return pos < n ? text[pos].toLower() : QChar();
    };
    digitsSeen = false;

    if (peek() == QLatin1Char('&') && pos + 1 < n) {
        // The letter must follow the & directly; otherwise the decimal part below meets the & and
        // gives 0.
        const QChar kind = text[pos + 1].toLower();
        const int base = kind == QLatin1Char('h') ? 16 : kind == QLatin1Char('o') ? 8 : 0;
        if (base != 0) {
            pos += 2;
            quint64 value = 0;
            for (QChar c = peek(); !c.isNull(); c = peek()) {
                const int digit = c.isDigit() ? c.digitValue()
                                  : (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                                      ? c.unicode() - 'a' + 10
                                      : 99;
                if (digit >= base) break;
                digitsSeen = true;
                value = value * base + digit;
                // Checked at each digit, before value can outgrow 64 bits: &hFFFFFFFF passes and
                // becomes -1, &h100000000 gives nothing.
                if (value > 0xFFFFFFFFull) return std::nullopt;
                ++pos;
            }
            // Hexadecimal and octal literals are 32-bit two's complement.
            return static_cast<double>(static_cast<qint32>(static_cast<quint32>(value)));
        }
    }

    QString literal;
    const QChar sign = peek();
    if (sign == QLatin1Char('-') || sign == QLatin1Char('+')) {
        literal += sign;
        ++pos;
    }
    bool fraction = false;
    for (QChar c = peek(); !c.isNull(); c = peek()) {
        if (c.isDigit() && c.unicode() < 128) {
            digitsSeen = true;
        } else if (c == QLatin1Char('.') && !fraction) {
            fraction = true;
        } else {
            // A second point ends the number: "1.2.3" gives 1.2.
            break;
        }
        literal += c;
        ++pos;
    }
    if (digitsSeen && (peek() == QLatin1Char('e') || peek() == QLatin1Char('d'))) {
        // Kept to step back when no digits follow the letter: "2 euro" gives 2 and pos stays at
        // the e.
        const qsizetype mark = pos;
        QString exponent = QStringLiteral("e");
        ++pos;
        const QChar expSign = peek();
        if (expSign == QLatin1Char('-') || expSign == QLatin1Char('+')) {
            exponent += expSign;
            ++pos;
        }
        bool expDigits = false;
        for (QChar c = peek(); !c.isNull() && c.isDigit() && c.unicode() < 128; c = peek()) {
            expDigits = true;
            exponent += c;
            ++pos;
        }
        if (expDigits)
            literal += exponent;
        else
            pos = mark;
    }
    if (!digitsSeen) return 0.0;
    bool ok = false;
    const double value = literal.toDouble(&ok);
    // Too small for a double: nearer to 0 than to any other value.
    if (!ok && literal.contains(QLatin1String("e-"))) return 0.0;
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> LeadingNumber(const QString &text) {
    qsizetype pos = 0;
    bool digits = false;
    return ReadNumber(text, pos, digits);
}

std::optional<qint32> RoundToInt32(double value) {
    // NaN would slip through both range comparisons below, so it is turned away first.
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::nearbyint(value);  // the default mode rounds a half to even
    // Tested after rounding and before the cast, which is undefined outside the range:
    // 2147483647.4 fits, while 2147483647.5 rounds to 2147483648 and gives nothing.
    if (rounded < std::numeric_limits<qint32>::min() ||
        rounded > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

std::optional<qint32> LeadingInt32(const QString &text) {
    const std::optional<double> number = LeadingNumber(text);
    if (!number) return std::nullopt;
    return RoundToInt32(*number);
}

std::optional<bool> TextToBool(const QString &text) {
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("true")) return true;
    if (word == QLatin1String("false")) return false;
    qsizetype pos = 0;
    bool digits = false;
    const std::optional<double> number = ReadNumber(text, pos, digits);
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    // Without digits ReadNumber gives 0, so the digits flag keeps "abc" from counting as false;
    // the test of pos turns away "1x".
    if (!number || !digits || pos != text.size()) return std::nullopt;
    // Not rounded, so "0.4" is true.
    return *number != 0.0;
}
