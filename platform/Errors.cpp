#include "Errors.h"

namespace {
// The system's reason follows a sentence of ours, so it starts one itself;
// the system words it to stand on its own, often from a small letter.
QString asSentence(const QString& reason)
{
    if (reason.isEmpty())
        return reason;
    const bool pair = reason.size() > 1 && reason.at(0).isHighSurrogate() && reason.at(1).isLowSurrogate();
    const char32_t first = pair ? QChar::surrogateToUcs4(reason.at(0), reason.at(1)) : reason.at(0).unicode();
    const char32_t capital = QChar::toTitleCase(first);
    if (capital == first)
        return reason;
    return QString::fromUcs4(&capital, 1) + reason.mid(pair ? 2 : 1);
}
} // namespace

EInOutError::EInOutError(int errorCode) : Exception(textFor(errorCode)), m_code(errorCode) {}

QString EInOutError::textFor(int errorCode)
{
    switch (errorCode) {
    case 2: return QStringLiteral("Datei nicht gefunden");
    case 3: return QStringLiteral("Ungültiger Dateiname");
    case 4: return QStringLiteral("Zu viele geöffnete Dateien");
    case 5: return QStringLiteral("Dateizugriff verweigert");
    case 100: return QStringLiteral("Versuch hinter dem Dateiende zu lesen");
    case 101: return QStringLiteral("Zu wenig Speicherplatz");
    case 106: return QStringLiteral("Ungültige numerische Eingabe");
    default: return QStringLiteral("E/A-Fehler %1").arg(errorCode);
    }
}

EFOpenError::EFOpenError(const QString& path, const QString& reason)
    : Exception(QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(path, asSentence(reason)))
{
}
