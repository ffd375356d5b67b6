#pragma once
// A list of texts that can be read and rewritten in place, position by
// position, as the list boxes offer their entries.

#include <QString>

class TStrings {
public:
    virtual ~TStrings() = default;
    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Put(int index, const QString& text) = 0;
};
