#pragma once
// A busy indicator: a spinner drawn in the label text colour, sized to its
// bounds. It turns while it is visible and enabled.

#include <QBasicTimer>
#include <QWidget>

class TAniIndicator : public QWidget {
    Q_OBJECT

public:
    explicit TAniIndicator(QWidget* parent = nullptr);

    bool isAnimating() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();

    QBasicTimer m_timer;
    int m_step = 0;
};
