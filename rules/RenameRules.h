#pragma once
// The naming rules of a rename run: plain functions of their input. Paths use
// "/" only; every part keeps its letter case.

#include <QString>
#include <QStringList>

// Where the running number stands in the new file name.
enum class NumberPlacement { BeforeName, AfterName };

// The number padded with zeros to four places by its value: "000" below 10
// (so -3 gives "000-3"), "00" below 100, "0" below 1000, none from 1000 on.
QString NumberText(qint64 number);

// The entry's folder, then number text, "_" and new name in the placement's
// order, then the entry's extension. The new name goes in as it is.
QString RenameTarget(const QString& entry, const QString& newName, const QString& numberText,
                     NumberPlacement placement);

// The entry's file name without its extension, digits and "_", trimmed: what
// is left when a name came from an earlier run.
QString NameStem(const QString& entry);

// True when both paths name something in the same folder.
bool InSameFolder(const QString& path, const QString& other);

// The texts in ascending ordinal order: UTF-16 code units compared as
// unsigned numbers, a prefix before the longer text, equal texts as they
// came. The same list that exchanging out-of-order neighbours gives.
QStringList OrdinalSorted(QStringList texts);
