/*
 * Reads a named style from the resources; a missing entry throws instead of yielding empty text.
 */
#include "Panel.h"

#include "Errors.h"

#include <QFile>

QString TStyleBook::style(const QString& name) const
{
    QFile file(QStringLiteral(":/styles/%1.qss").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Stil %1 nicht gefunden").arg(name));
    return QString::fromUtf8(file.readAll());
}
