#pragma once
// A list of texts that can be read and rewritten in place, position by
// position, as the list boxes offer their entries.

#include <QString>
#include <QStringList>

class TStrings {
public:
    virtual ~TStrings() = default;
    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Put(int index, const QString& text) = 0;
};

// A TStrings over a plain QStringList.
class TStringListRef : public TStrings {
public:
    explicit TStringListRef(QStringList& list) : m_list(list) {}
    int Count() const override { return int(m_list.size()); }
    QString Get(int index) const override { return m_list.at(index); }
    void Put(int index, const QString& text) override { m_list[index] = text; }

private:
    QStringList& m_list;
};
