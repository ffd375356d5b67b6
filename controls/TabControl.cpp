#include "TabControl.h"

#include <QEvent>
#include <QTabBar>

namespace {

class FixedHeightTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

    int tabHeight() const { return m_height; }

    void setTabHeight(int height)
    {
        m_height = height;
        // Measures the tabs again, as a new font would.
        QEvent change(QEvent::FontChange);
        changeEvent(&change);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        if (m_height > 0)
            size.setHeight(m_height);
        return size;
    }

private:
    int m_height = 0;
};

} // namespace

TTabControl::TTabControl(QWidget* parent) : QTabWidget(parent)
{
    setTabBar(new FixedHeightTabBar(this));
}

int TTabControl::tabHeight() const
{
    return static_cast<const FixedHeightTabBar*>(tabBar())->tabHeight();
}

void TTabControl::setTabHeight(int height)
{
    static_cast<FixedHeightTabBar*>(tabBar())->setTabHeight(height);
}
