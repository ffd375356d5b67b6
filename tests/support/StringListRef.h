#pragma once
// A TStrings over a plain QStringList, so that the sort runs without a list box.

#include "Strings.h"

#include <QStringList>

class TStringListRef : public TStrings {
public:
    explicit TStringListRef(QStringList& list) : m_list(list) {}
    int Count() const override { return int(m_list.size()); }
    QString Get(int index) const override { return m_list.at(index); }
    void Put(int index, const QString& text) override { m_list[index] = text; }

private:
    QStringList& m_list;
};
