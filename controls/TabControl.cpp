/*
 * Lets a tab widget fix its header height and each tab's width through properties, with the widths
 * written as comma-separated text. The widget installs its own tab bar, whose size hints apply
 * these values. Changing either value makes the bar measure its tabs again. Once widths are set, a
 * proxy style narrows the padding around captions.
 */
#include "TabControl.h"

#include <QEvent>
#include <QProxyStyle>
#include <QStringList>
#include <QTabBar>

#include <vector>

namespace {

// A caption takes all but a few pixels of its header's width.
class NarrowTabPadding : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return 6;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

class FixedSizeTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

    int tabHeight() const { return m_height; }
    const std::vector<int>& tabWidths() const { return m_widths; }

    void setTabHeight(int height)
    {
        m_height = height;
        measureAgain();
    }

    void setTabWidths(std::vector<int> widths)
    {
        m_widths = std::move(widths);
        if (!m_narrow) {
            // Created only once and parented to the bar, so the bar deletes it; later calls only
            // replace the widths.
            m_narrow = new NarrowTabPadding;
            m_narrow->setParent(this);
            setStyle(m_narrow);
        }
        measureAgain();
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        if (m_height > 0)
            size.setHeight(m_height);
        // A zero or missing entry keeps the style's width: widths 80,0 fix the first tab at 80 and
        // leave every further tab measured. A height of 0 likewise keeps the measured height.
        if (index >= 0 && index < int(m_widths.size()) && m_widths[index] > 0)
            size.setWidth(m_widths[index]);
        return size;
    }

    // A fixed width is the caption's whole room: never shortened with "…".
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

private:
    // Measures the tabs again, as a new font would.
    void measureAgain()
    {
        QEvent change(QEvent::FontChange);
        changeEvent(&change);
    }

    int m_height = 0;
    std::vector<int> m_widths;
    NarrowTabPadding* m_narrow = nullptr;
};

FixedSizeTabBar* barOf(const QTabWidget& tabs)
{
    // The cast holds because the constructor installs a FixedSizeTabBar before any caller can
    // reach tabBar().
    return static_cast<FixedSizeTabBar*>(tabs.tabBar());
}

} // namespace

TTabControl::TTabControl(QWidget* parent) : QTabWidget(parent)
{
    setTabBar(new FixedSizeTabBar(this));
    setElideMode(Qt::ElideNone);
}

int TTabControl::tabHeight() const
{
    return barOf(*this)->tabHeight();
}

void TTabControl::setTabHeight(int height)
{
    barOf(*this)->setTabHeight(height);
}

QString TTabControl::tabWidths() const
{
    QStringList texts;
    for (const int width : barOf(*this)->tabWidths())
        texts << QString::number(width);
    return texts.join(QLatin1Char(','));
}

void TTabControl::setTabWidths(const QString& widths)
{
    std::vector<int> numbers;
    // Empty parts are dropped and the others trimmed; text that isn't a number becomes 0, meaning
    // measured width. Example: "80,x,,120" gives 80, 0, 120, and the getter then returns
    // "80,0,120".
    const QStringList texts = widths.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& text : texts)
        numbers.push_back(text.trimmed().toInt());
    barOf(*this)->setTabWidths(std::move(numbers));
}
