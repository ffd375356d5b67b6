#pragma once
// A tab control whose headers are all TabHeight high and, where TabWidths
// gives one, that wide, whatever the style would make of their font. Pages
// are framed or not as documentMode says.

#include <QString>
#include <QTabWidget>

class TTabControl : public QTabWidget {
    Q_OBJECT
    Q_PROPERTY(int TabHeight READ tabHeight WRITE setTabHeight)
    Q_PROPERTY(QString TabWidths READ tabWidths WRITE setTabWidths)

public:
    explicit TTabControl(QWidget* parent = nullptr);

    // The headers' height; 0 leaves it to the style.
    int tabHeight() const;
    void setTabHeight(int height);

    // The headers' widths in tab order, separated by commas ("112,124"); a
    // header without one, or with 0, is as wide as the style makes it.
    QString tabWidths() const;
    void setTabWidths(const QString& widths);
};
