/*
 * Draws a spinner of twelve spokes that fade behind a leading spoke. A QBasicTimer moves the
 * leading spoke on every 80 ms. The timer runs only while the widget is enabled and not hidden,
 * and this is checked again on each enable change, show and hide.
 */
#include "AniIndicator.h"

#include <QPainter>
#include <QTimerEvent>
#include <QtMath>

namespace {
constexpr int kSpokes = 12;
constexpr int kIntervalMs = 80;
} // namespace

TAniIndicator::TAniIndicator(QWidget* parent) : QWidget(parent)
{
    // Clicks pass through to the widget below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TAniIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal outer = side / 2.0 * 0.9;
    const qreal inner = outer * 0.45;
    QColor colour = palette().color(QPalette::Active, QPalette::WindowText);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kSpokes; ++i) {
        // Example: at step 3, spoke 3 has age 0 and full opacity, while spoke 4 has age 11 and
        // opacity 1/12.
        const int age = (m_step - i + kSpokes) % kSpokes;
        colour.setAlphaF(1.0 - age / qreal(kSpokes));
        // Pens stay at least 2 px wide on small indicators.
        QPen pen(colour, qMax<qreal>(2.0, side / 24.0), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const qreal angle = 2 * M_PI * i / kSpokes;
        painter.drawLine(QPointF(qCos(angle) * inner, qSin(angle) * inner),
                         QPointF(qCos(angle) * outer, qSin(angle) * outer));
    }
}

void TAniIndicator::timerEvent(QTimerEvent* event)
{
    // Events of any other timer go to the base class.
    if (event->timerId() != m_timer.timerId())
        return QWidget::timerEvent(event);
    m_step = (m_step + 1) % kSpokes;
    update();
}

void TAniIndicator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        updateAnimation();
}

void TAniIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void TAniIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void TAniIndicator::updateAnimation()
{
    if (isEnabled() && !isHidden())
        m_timer.start(kIntervalMs, this);
    else
        m_timer.stop();
}
