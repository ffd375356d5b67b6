// The controls that stand in for the window's components, each built on its
// own: the radio button, the slider, the list box, the picture area's drop
// the busy indicator and the tab control.

#include "AniIndicator.h"
#include "Errors.h"
#include "FakeDesktop.h"
#include "Files.h"
#include "Fixtures.h"
#include "ImageControl.h"
#include "ListBox.h"
#include "RadioButton.h"
#include "TabControl.h"
#include "TrackBar.h"

#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Each test builds one control on its own; the desktop double exists only between init() and
// cleanup().
class TestControls : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void radioClickOnCheckedKeepsIt();
    void sliderRules();
    void sliderDragRaisesChangeAtEveryMove();
    void sliderErrorFromCodeReachesCaller();
    void listBoxSelectionAndClick();
    void dropRule_data();
    void dropRule();
    void dropShowsFirstFileAfterHandler();
    void indicatorAnimatesWhenShownAndEnabled();
    void tabHeightAppliesToShownTabs();

private:
    // Error boxes of the guarded handlers land here.
    std::unique_ptr<FakeDesktop> m_desktop;
};

void TestControls::init()
{
    // A new double for each test, so its errors list holds only that test's boxes.
    m_desktop = std::make_unique<FakeDesktop>();
}

void TestControls::cleanup()
{
    m_desktop.reset();
}

// A click on an already checked radio button keeps it checked and still emits clicked; Space on
// the checked button emits nothing more; Space on an unchecked one checks it and counts as a
// click.
void TestControls::radioClickOnCheckedKeepsIt()
{
    TRadioButton radio;
    radio.setChecked(true);
    int clicks = 0;
    connect(&radio, &QAbstractButton::clicked, this, [&] { ++clicks; });
    radio.click();
    QVERIFY(radio.isChecked());
    QCOMPARE(clicks, 1);
    QTest::keyClick(&radio, Qt::Key_Space);
    QVERIFY(radio.isChecked());
    QCOMPARE(clicks, 1);
    radio.setChecked(false);
    QTest::keyClick(&radio, Qt::Key_Space);
    QVERIFY(radio.isChecked());
    QCOMPARE(clicks, 2);
}

// Range 400 to 1500: setting the initial value raises no change. Out-of-range values are clamped:
// 1600 gives 1500 (one change), then 450 and 380 give 450 and 400 (three changes).
void TestControls::sliderRules()
{
    TTrackBar slider;
    slider.setMin(400);
    slider.setMax(1500);
    slider.setInitialValue(1024);
    int changes = 0;
    slider.setOnChange([&] { ++changes; });
    QCOMPARE(changes, 0);

    slider.SetValue(1024); // the same value: nothing
    QCOMPARE(changes, 0);
    slider.SetValue(1600);
    QCOMPARE(slider.GetValue(), 1500.0f);
    QCOMPARE(changes, 1);
    slider.SetValue(450);
    slider.SetValue(380);
    QCOMPARE(slider.GetValue(), 400.0f);
    QCOMPARE(changes, 3);
    slider.SetValue(380); // clamps to the value it holds
    QCOMPARE(changes, 3);
    // A fractional value is kept as it is, not rounded to a whole number.
    slider.SetValue(1023.7f);
    QCOMPARE(slider.GetValue(), 1023.7f);
}

// In this test a position is a thousand times the value: 1050000 reads as 1050.0. With the thumb
// held down, each move raises onChange, not only the release.
void TestControls::sliderDragRaisesChangeAtEveryMove()
{
    TTrackBar slider;
    slider.setMin(400);
    slider.setMax(1500);
    slider.setInitialValue(1024);
    QList<float> seen;
    slider.setOnChange([&] { seen << slider.GetValue(); });
    slider.setSliderDown(true);
    for (int pos : {1050000, 1075000, 1100000})
        slider.setSliderPosition(pos); // the thumb moving under the mouse
    slider.setSliderDown(false);
    QCOMPARE(seen, (QList<float>{1050.0f, 1075.0f, 1100.0f}));
}

// An exception from the handler reaches a SetValue caller after the value has already changed to
// 800; a position change goes through the guard, which shows the message with a full stop added.
void TestControls::sliderErrorFromCodeReachesCaller()
{
    TTrackBar slider;
    slider.setMin(400);
    slider.setMax(1500);
    slider.setInitialValue(1024);
    slider.setOnChange([] { throw Exception(QStringLiteral("kaputt")); });
    QVERIFY_THROWS_EXCEPTION(Exception, slider.SetValue(800));
    QCOMPARE(slider.GetValue(), 800.0f);
    // A user move goes through the guard: the box shows, nothing escapes.
    slider.setSliderPosition(900000);
    QCOMPARE(m_desktop->errors, QStringList{QStringLiteral("kaputt.")});
}

// Only a left mouse click raises onClick. Selecting by code or by keyboard raises none, a right
// click neither selects nor clicks, and deleting or clearing leaves no selection (-1).
void TestControls::listBoxSelectionAndClick()
{
    TListBox list;
    list.resize(200, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    int clicks = 0;
    list.setOnClick([&] { ++clicks; });
    for (const char* text : {"a", "b", "c"})
        list.Add(QString::fromLatin1(text));
    QCOMPARE(list.ItemIndex(), -1);
    list.SetItemIndex(1); // by code: no click
    QCOMPARE(list.ItemIndex(), 1);
    // Moves the selection from 1 to 2.
    QTest::keyClick(&list, Qt::Key_Down); // by keyboard: no click
    QCOMPARE(list.ItemIndex(), 2);
    QCOMPARE(clicks, 0);
    const QPoint first = list.visualItemRect(list.item(0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first);
    QCOMPARE(list.ItemIndex(), 0);
    QCOMPARE(clicks, 1);
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, list.visualItemRect(list.item(2)).center());
    QCOMPARE(list.ItemIndex(), 0); // a secondary click keeps the selection
    QCOMPARE(clicks, 1);
    // Ctrl is held on the already selected entry, yet it stays selected and the click is counted.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, first);
    QCOMPARE(list.ItemIndex(), 0); // with Ctrl too, a click on an entry selects it
    QCOMPARE(clicks, 2);
    // Deleting entry 1 while entry 0 is selected still leaves the index at -1.
    list.Delete(1);
    QCOMPARE(list.Count(), 2);
    QCOMPARE(list.ItemIndex(), -1);
    list.SetItemIndex(0);
    list.Clear();
    QCOMPARE(list.ItemIndex(), -1);
}

// Only the first path decides: it must be an existing file, reached through a link if need be,
// with a picture extension in either letter case; directories and unknown extensions are refused,
// and so is an empty list.
void TestControls::dropRule_data()
{
    QTest::addColumn<QStringList>("items"); // names inside a temporary folder
    QTest::addColumn<bool>("accepted");
    QTest::newRow("picture") << QStringList{"Foto.JPG"} << true;
    QTest::newRow("gif first") << QStringList{"Bild.gif"} << true;
    // Once the first path is accepted, the folder and the missing file after it are ignored.
    QTest::newRow("later items not looked at") << QStringList{"Foto.JPG", "ordner", "fehlt.png"} << true;
    QTest::newRow("folder first") << QStringList{"ordner", "Foto.JPG"} << false;
    // The folder with this name is created in dropRule, so the extension alone is not enough.
    QTest::newRow("folder named like a picture") << QStringList{"Urlaub.jpg"} << false;
    QTest::newRow("unknown extension") << QStringList{"notiz.txt"} << false;
    QTest::newRow("missing file") << QStringList{"fehlt.png"} << false;
    QTest::newRow("dangling link") << QStringList{"kaputt.png"} << false;
    QTest::newRow("link to picture") << QStringList{"verweis.png"} << true;
    QTest::newRow("nothing") << QStringList{} << false;
}

void TestControls::dropRule()
{
    QFETCH(QStringList, items);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    writePicture(dir.filePath("Foto.JPG"), 4, 4);
    for (const char* name : {"Bild.gif", "notiz.txt"}) // the rule never looks inside
        writeFile(dir.filePath(QString::fromLatin1(name)), QByteArray());
    QDir(dir.path()).mkdir("ordner");
    QDir(dir.path()).mkdir("Urlaub.jpg");
    // QFile::link takes the target first: kaputt.png points at the absent nirgends.png, and
    // verweis.png points at Foto.JPG.
    QFile::link(dir.filePath("nirgends.png"), dir.filePath("kaputt.png"));
    QFile::link(dir.filePath("Foto.JPG"), dir.filePath("verweis.png"));
    QStringList paths;
    for (const QString& item : items)
        paths << dir.filePath(item);
    // acceptsDrop is static, so no control is built for this test.
    QCOMPARE(TImageControl::acceptsDrop(paths), accepted);
}

// The handler gets every dropped path; the area loads the first one only after the handler
// returns. A first file that can't be decoded shows an error box and keeps the old picture, and a
// refused drop never reaches the handler.
void TestControls::dropShowsFirstFileAfterHandler()
{
    QTemporaryDir dir;
    const QString picture = writePicture(dir.filePath("a.png"), 6, 2);
    const QString junk = dir.filePath("kaputt.jpg");
    // A .jpg whose content can't be decoded, so the name passes the drop rule but loading fails.
    writeFile(junk, "\xff\xd8 truncated");

    TImageControl area;
    QStringList handled;
    QSize shownDuringHandler;
    area.setOnDragDrop([&](const QStringList& files) {
        handled = files;
        shownDuringHandler = area.Bitmap().size();
    });
    area.drop({picture, junk});
    QCOMPARE(handled, (QStringList{picture, junk}));
    QCOMPARE(shownDuringHandler, QSize(0, 0)); // the area loads only after the handler
    QCOMPARE(area.Bitmap().size(), QSize(6, 2));

    area.drop({junk, picture}); // undecodable first file: the box, the picture stays
    QCOMPARE(handled.first(), junk);
    QCOMPARE(m_desktop->errors, QStringList{QStringLiteral("Laden des Bitmaps fehlgeschlagen (%1).").arg(junk)});
    QCOMPARE(area.Bitmap().size(), QSize(6, 2));

    handled.clear();
    // A folder as the first path makes acceptsDrop refuse the drop, so the handler keeps the list
    // cleared above.
    area.drop({dir.path(), picture}); // refused as a whole
    QVERIFY(handled.isEmpty());
}

// The indicator animates only while it is both visible and enabled; disabling it or hiding it
// stops the animation.
void TestControls::indicatorAnimatesWhenShownAndEnabled()
{
    TAniIndicator indicator;
    QVERIFY(indicator.isAnimating() == false || !indicator.isHidden());
    indicator.setVisible(true);
    QVERIFY(indicator.isAnimating());
    indicator.setEnabled(false);
    QVERIFY(!indicator.isAnimating());
    indicator.setEnabled(true);
    indicator.setVisible(false);
    QVERIFY(!indicator.isAnimating());
}

// A tab height of 0 leaves the style's height in place. A height set after layout applies to every
// tab, and the page then starts right below the tabs and fills the rest.
void TestControls::tabHeightAppliesToShownTabs()
{
    TTabControl tabs;
    tabs.setDocumentMode(true);
    tabs.resize(300, 200);
    auto* page = new QWidget;
    tabs.addTab(page, QStringLiteral("Bilder verkleinern"));
    tabs.addTab(new QWidget, QStringLiteral("Bilder umbenennen"));
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QCOMPARE(tabs.tabHeight(), 0);
    const int styleHeight = tabs.tabBar()->tabRect(0).height();

    tabs.setTabHeight(styleHeight + 7); // after the tabs were laid out
    // Lets pending events run so the new tab height is laid out before it is measured.
    QTest::qWait(0);
    QCOMPARE(tabs.tabBar()->tabRect(0).height(), styleHeight + 7);
    QCOMPARE(tabs.tabBar()->tabRect(1).height(), styleHeight + 7);
    // With a style height of 30, for example, the page sits at y 37 and is 300 × 163.
    QCOMPARE(QRect(page->mapTo(&tabs, QPoint(0, 0)), page->size()), QRect(0, styleHeight + 7, 300, 200 - styleHeight - 7));
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
