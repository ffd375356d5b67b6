#include "WindowTest.h"

#include <QtTest>

QStringList entryTexts(const TListBox& list)
{
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i)
        texts << list.Text(i);
    return texts;
}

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
