/*
 * Keeps a double within Min..Max, mirrored on the integer slider in thousandths. store clamps and
 * resyncs the thumb with signals blocked; userMoved feeds thumb positions back through store, so
 * the handler runs only on real changes.
 */
#include "TrackBar.h"

#include "EventGuard.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace {
// The thumb moves in thousandths, so a drag gives fractional values too.
constexpr double kSteps = 1000.0;
} // namespace

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTracking(true);
    connect(this, &QSlider::valueChanged, this, &TTrackBar::userMoved);
    syncThumb();
}

void TTrackBar::SetValue(float value)
{
    if (store(double(value)) && m_onChange)
        m_onChange();
}

void TTrackBar::setMin(double value)
{
    m_min = value;
    store(m_value);
    syncThumb();
}

void TTrackBar::setMax(double value)
{
    m_max = value;
    store(m_value);
    syncThumb();
}

void TTrackBar::setInitialValue(double value)
{
    store(value);
}

bool TTrackBar::store(double value)
{
    // When Max is below Min, the upper bound becomes Min, so every value clamps to Min.
    const double clamped = std::clamp(value, m_min, std::max(m_min, m_max));
    if (clamped == m_value)
        return false;
    m_value = clamped;
    syncThumb();
    return true;
}

void TTrackBar::syncThumb()
{
    m_syncing = true;
    const QSignalBlocker blocker(this);
    // Min 0 and Max 1.5 give positions 0..1500, and one single step moves the value by 1.
    setRange(int(std::lround(m_min * kSteps)), int(std::lround(m_max * kSteps)));
    setSingleStep(int(kSteps));
    setPageStep(int(kSteps * 10));
    QSlider::setValue(int(std::lround(m_value * kSteps)));
    m_syncing = false;
}

void TTrackBar::userMoved(int position)
{
    if (m_syncing)
        return;
    if (store(position / kSteps) && m_onChange)
        guardedCall(m_onChange);
}
