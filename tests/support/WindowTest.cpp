#include "WindowTest.h"

#include <QtTest>

bool WindowTest::startWindow()
{
    m_home = new TempHome;
    m_desktop = new FakeDesktop;
    m_form = new TForm1;
    m_form->show();
    return QTest::qWaitForWindowExposed(m_form);
}

void WindowTest::stopWindow()
{
    delete m_form;
    delete m_desktop;
    delete m_home;
    m_form = nullptr;
    m_desktop = nullptr;
    m_home = nullptr;
}
