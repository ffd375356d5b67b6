#pragma once
// A continuous slider. The value is kept as a double within Min..Max and read
// and set as a float. The change handler runs after every real change: from
// the user through the event guard, from code as a plain call, so that an
// error reaches the code that set the value.

#include <QSlider>
#include <functional>

class TTrackBar : public QSlider {
    Q_OBJECT
    Q_PROPERTY(double Min READ min WRITE setMin)
    Q_PROPERTY(double Max READ max WRITE setMax)
    Q_PROPERTY(double Value READ value WRITE setInitialValue)

public:
    explicit TTrackBar(QWidget* parent = nullptr);

    float GetValue() const { return float(m_value); }
    // Clamps to Min..Max; runs the change handler only when the kept value changes.
    void SetValue(float value);

    void setOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }

    double min() const { return m_min; }
    double max() const { return m_max; }
    double value() const { return m_value; }
    void setMin(double value);
    void setMax(double value);
    // Used while the window loads: no handler runs.
    void setInitialValue(double value);

private:
    bool store(double value);
    void syncThumb();
    void userMoved(int position);

    double m_min = 0;
    double m_max = 100;
    double m_value = 0;
    bool m_syncing = false;
    std::function<void()> m_onChange;
};
