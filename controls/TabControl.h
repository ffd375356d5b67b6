#pragma once
// A tab control whose headers are all TabHeight high, whatever the style
// would make of their font. Pages are framed or not as documentMode says.

#include <QTabWidget>

class TTabControl : public QTabWidget {
    Q_OBJECT
    Q_PROPERTY(int TabHeight READ tabHeight WRITE setTabHeight)

public:
    explicit TTabControl(QWidget* parent = nullptr);

    // The headers' height; 0 leaves it to the style.
    int tabHeight() const;
    void setTabHeight(int height);
};
