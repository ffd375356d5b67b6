#pragma once
// A rectangular container. With a style name it is drawn in that style of the
// window's style book; without one it takes the default panel look.

#include <QFrame>

class TPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString StyleLookup READ styleLookup WRITE setStyleLookup)

public:
    explicit TPanel(QWidget* parent = nullptr) : QFrame(parent) {}

    QString styleLookup() const { return m_styleLookup; }
    void setStyleLookup(const QString& name) { m_styleLookup = name; }

private:
    QString m_styleLookup;
};

// A collection of named styles: style-sheet bodies kept as resources
// ":/styles/<name>.qss".
class TStyleBook : public QWidget {
    Q_OBJECT

public:
    explicit TStyleBook(QWidget* parent = nullptr) : QWidget(parent) { hide(); }

    // The style's declarations; throws Exception when the book lacks it.
    QString style(const QString& name) const;
};
