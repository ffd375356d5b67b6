/*
 * Reads a 32-bit whole number from text. TryStrToInt strips leading blanks and one sign, then
 * hands the rest to the hexadecimal or the decimal reader by its prefix. StrToInt turns a failed
 * read into EConvertError. Decimal values are checked as signed numbers, hexadecimal ones as
 * unsigned 32-bit patterns.
 */
#include "NumberConversion.h"

#include "Errors.h"

namespace {

constexpr qint64 kMagnitudeLimit = qint64(1) << 31; // |INT32_MIN|

int hexPrefixLength(QStringView text)
{
    // A single letter counts as a prefix, so "x1F" reads 31.
    if (text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X'))
        return 1;
    if (text.startsWith(u"0x") || text.startsWith(u"0X"))
        return 2;
    return 0;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<qint32> decimal(QStringView digits, bool negative)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 magnitude = 0;
    for (QChar c : digits) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        // Stopping as soon as the magnitude passes 2^31 keeps qint64 from overflowing.
        // "2147483648" gets through here and is decided below by its sign.
        if (magnitude > kMagnitudeLimit)
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    // -2147483648 passes and 2147483648 fails, since only the negative side has room for 2^31.
    if (value >= kMagnitudeLimit)
        return std::nullopt;
    return qint32(value);
}

std::optional<qint32> hexadecimal(QStringView digits, bool negative)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        const int digit = hexValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint64(digit);
        if (value > 0xFFFFFFFFu) // a ninth significant digit
            return std::nullopt;
    }
    // Two's complement on purpose: $FFFFFFFF is -1, and "-" negates that.
    const quint32 bits = negative ? 0u - quint32(value) : quint32(value);
    return qint32(bits);
}

} // namespace

std::optional<qint32> TryStrToInt(const QString& text)
{
    QStringView rest(text);
    while (rest.startsWith(u' ')) // blanks only: a tab already spoils the number
        rest = rest.mid(1);
    bool negative = false;
    // Only one sign is taken: "--5" leaves "-5", which the decimal reader refuses at "-".
    if (rest.startsWith(u'+') || rest.startsWith(u'-')) {
        negative = rest.startsWith(u'-');
        rest = rest.mid(1);
    }
    const int prefix = hexPrefixLength(rest);
    // The sign precedes the prefix: "-$10" gives -16, "-$FFFFFFFF" gives 1, and "$-10" fails in
    // the digits.
    return prefix > 0 ? hexadecimal(rest.mid(prefix), negative) : decimal(rest, negative);
}

qint32 StrToInt(const QString& text)
{
    if (const auto value = TryStrToInt(text))
        return *value;
    // The message quotes the text as given, leading blanks included.
    throw EConvertError(QStringLiteral("'%1' ist kein gültiger ganzzahliger Wert").arg(text));
}
