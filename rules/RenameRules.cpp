/*
 * Naming helpers for a rename run, built on the path-splitting functions of FileNames.h.
 * NumberText pads the running number and RenameTarget joins it with the new name. NameStem,
 * InSameFolder and OrdinalSorted compare or order existing names.
 */
#include "RenameRules.h"

#include "FileNames.h"

#include <algorithm>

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
    // The joined part replaces the entry's own name and sits between the entry's folder and its
    // extension; only the placement decides which side of the "_" the number goes.
    const QString joined = placement == NumberPlacement::BeforeName
                               ? numberText + QLatin1Char('_') + newName
                               : newName + QLatin1Char('_') + numberText;
    return ExtractFilePath(entry) + joined + ExtractFileExt(entry);
}

QString NameStem(const QString& entry)
{
    QString stem = ChangeFileExt(ExtractFileName(entry), QString());
    // Every digit and underscore is removed, not only a leading or trailing run: "12_foto_3"
    // leaves "foto". Only ASCII 0..9 count as digits here.
    stem.removeIf([](QChar c) { return (c >= u'0' && c <= u'9') || c == u'_'; });
    return Trim(stem);
}

bool InSameFolder(const QString& path, const QString& other)
{
    return ExtractFilePath(path) == ExtractFilePath(other);
}

QStringList OrdinalSorted(QStringList texts)
{
    const auto less = [](const QString& a, const QString& b) {
        // std::lexicographical_compare on the raw code units compares them as unsigned numbers and
        // puts a prefix first; stable_sort leaves equal texts in their given order.
        return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
    };
    std::stable_sort(texts.begin(), texts.end(), less);
    return texts;
}
