#include "RenameRules.h"

#include "FileNames.h"

QString NumberText(qint64 number)
{
    const QString digits = QString::number(number);
    if (number < 10)
        return QStringLiteral("000") + digits;
    if (number < 100)
        return QStringLiteral("00") + digits;
    if (number < 1000)
        return QStringLiteral("0") + digits;
    return digits;
}

QString RenameTarget(const QString& entry, const QString& newName, const QString& numberText,
                     NumberPlacement placement)
{
    const QString joined = placement == NumberPlacement::BeforeName
                               ? numberText + QLatin1Char('_') + newName
                               : newName + QLatin1Char('_') + numberText;
    return ExtractFilePath(entry) + joined + ExtractFileExt(entry);
}

QString NameStem(const QString& entry)
{
    QString stem = ChangeFileExt(ExtractFileName(entry), QString());
    stem.removeIf([](QChar c) { return (c >= u'0' && c <= u'9') || c == u'_'; });
    return Trim(stem);
}

bool InSameFolder(const QString& path, const QString& other)
{
    return ExtractFilePath(path) == ExtractFilePath(other);
}
