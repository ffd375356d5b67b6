#pragma once
// A bar that lets the user drag the width of the left-aligned sibling that
// lies directly to its left, never below MinSize.

#include <QWidget>

class TSplitter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int MinSize READ minSize WRITE setMinSize)

public:
    explicit TSplitter(QWidget* parent = nullptr);

    int minSize() const { return m_minSize; }
    void setMinSize(int size) { m_minSize = size; }

    // The sibling whose width the bar changes, or nullptr.
    QWidget* resizedSibling() const;
    // Sets that sibling's width as a drag would.
    void dragTo(int width);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int m_minSize = 20;
    int m_pressOffset = 0;
};
