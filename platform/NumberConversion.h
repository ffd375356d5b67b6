#pragma once
// Reading a whole number typed by the user, by the runtime's rules: blanks
// before it, an optional sign, then decimal digits or a hexadecimal prefix
// ("$", "x", "X", "0x", "0X") with at most eight significant digits taken as
// a 32-bit two's complement value. Nothing may follow.

#include <QString>
#include <optional>

// The value, or nothing when the text is not such a number.
std::optional<qint32> TryStrToInt(const QString& text);

// The value; throws EConvertError when the text is not such a number.
qint32 StrToInt(const QString& text);
