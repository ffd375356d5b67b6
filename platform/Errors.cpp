#include "Errors.h"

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
    : Exception(QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(path, reason))
{
}
