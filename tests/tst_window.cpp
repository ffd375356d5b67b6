// The main window as the description builds it, and what its controls do in
// it that the workflows rely on.

#include "Application.h"
#include "Errors.h"
#include "EventGuard.h"
#include "Files.h"
#include "Watchdog.h"
#include "WindowTest.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QMimeData>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Mime data as a drag from another program arrives: the URL list's bytes
// exactly as that program sent them.
class SentMimeData : public QMimeData {
public:
    // Takes the URL list by value and keeps its bytes unchanged, so the widget under test parses
    // exactly what the sending program wrote, including bytes that are not UTF-8.
    explicit SentMimeData(QByteArray uriList) : m_uriList(std::move(uriList)) {}
    // Only text/uri-list is claimed, so a receiver that asks for plain text, HTML or image data
    // finds none and has to use the URL list.
    bool hasFormat(const QString& type) const override { return type == QLatin1String("text/uri-list"); }
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }

protected:
    // The requested type is ignored: the same stored bytes come back for the URL-list format,
    // whatever type the caller asks for, and an empty variant comes back for every other format.
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        return hasFormat(type) ? QVariant(m_uriList) : QVariant();
    }

private:
    QByteArray m_uriList;
};

// Delivers a drag of mime onto the widget as the desktop does: enter, then
// drop. Returns whether the widget took the drag on entering.
bool dragAndDrop(QWidget* target, const QMimeData& mime)
{
    // One point, the centre of the target's own rectangle, is used for both events, so the drop
    // lands where the enter event was offered.
    const QPoint point = target->rect().center();
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The enter event goes out first so the widget can decide on the drag before any drop arrives,
    // as it does during a real drag.
    QCoreApplication::sendEvent(target, &enter);
    // The drop is sent even when the enter was refused, so the tests also check that a refused
    // drag changes nothing.
    QDropEvent drop(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // Only the enter event's acceptance is reported; whether the drop itself was accepted is not
    // returned.
    return enter.isAccepted();
}

// Asks the file system about a path given as raw bytes, so a name that is not UTF-8 is looked up
// as it is and is never turned into the QString form of a different file's name.
bool existsRaw(const QByteArray& path)
{
    // Zero-initialised only so the call has somewhere to write; nothing but the return value is
    // used.
    struct stat status {};
    return ::stat(path.constData(), &status) == 0;
}
} // namespace

// Each slot is a Qt Test function. A slot ending in _data supplies rows to the slot of the same
// name, which then runs once per row. init runs before each run and cleanup after it, so every row
// starts from a freshly started window.
class TestWindow : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startState();
    void texts_data();
    void texts();
    void bounds_data();
    void bounds();
    void tabHeaders();
    void buttonFonts_data();
    void buttonFonts();
    void resizeKeepsBarsAndStrips();
    void splitterKeepsMinSize();
    void menus();
    void separatorsArePlainLines();
    void captionsFitTheirBounds();
    void labelsPassClicksThrough_data();
    void labelsPassClicksThrough();
    void placeholderIsCopied();

    void radioGroup();
    void clickBelowEntriesKeepsSelection_data();
    void clickBelowEntriesKeepsSelection();
    void pictureAreaClickOpensDialog();
    void dropOfNameThatIsNoText_data();
    void dropOfNameThatIsNoText();

    void formCreateFolder_data();
    void formCreateFolder();
    void formCreateUnreadableSettings();
    void formCreateSettingsNotAFile_data();
    void formCreateSettingsNotAFile();

    void errorBoxText_data();
    void errorBoxText();
    void guardShowsErrorOnce();
    void closeInsidePumpStopsHandler();
    void closeMenuEndsProgram();
};

namespace {

// Where a label, radio button or push button draws its caption, in its
// parent's coordinates, measured with the font the widget actually has.
QRect captionRect(QWidget* widget)
{
    QStyle* style = widget->style();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QRect r = style->itemTextRect(label->fontMetrics(), label->contentsRect(), int(label->alignment()),
                                            true, label->text());
        return r.translated(label->pos());
    }
    auto* button = qobject_cast<QAbstractButton*>(widget);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<QRadioButton*>(button);
    const QRect area = style->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents,
                                             &option, button);
    const int alignment = (radio ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter) | Qt::TextShowMnemonic;
    return style->itemTextRect(button->fontMetrics(), area, alignment, true, button->text()).translated(button->pos());
}

// The circle of a radio button, in its parent's coordinates.
QRect radioIndicatorRect(QRadioButton* radio)
{
    QStyleOptionButton option;
    option.initFrom(radio);
    return radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio).translated(radio->pos());
}

// What a sibling shows that a caption must not run into: only the caption of
// a label, the circle and caption of a radio button, all of anything else.
QRect occupiedRect(QWidget* widget)
{
    if (qobject_cast<QLabel*>(widget))
        return captionRect(widget);
    if (auto* radio = qobject_cast<QRadioButton*>(widget))
        return radioIndicatorRect(radio) | captionRect(radio);
    return widget->geometry();
}

// A point in a widget's own coordinates, in its window's.
QPoint inWindow(QWidget* widget, QPoint local)
{
    return widget->mapTo(widget->window(), local);
}

} // namespace

void TestWindow::init()
{
    // If the window cannot be started, the check fails inside init and the test function for that
    // row is skipped.
    QVERIFY(startWindow());
}

void TestWindow::cleanup()
{
    // Stops the window after every function and row, so state such as checked radios or listed
    // entries never carries over.
    stopWindow();
}

void TestWindow::startState()
{
    TForm1& f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Sag nein zu Rassismus  -Di no al racismo - Diga não ao racismo - Non au racisme"));
    // The length is pinned as well as the text because the settings tests check only that the
    // title still has its 79 characters.
    QCOMPARE(f.windowTitle().size(), 79);
    QCOMPARE(f.TabControl1->currentIndex(), 0);
    // The track bar's value and Label1's caption are checked together; both start at 1024.
    QCOMPARE(f.TrackBar1->GetValue(), 1024.0f);
    QCOMPARE(f.Label1->text(), QStringLiteral("1024 Pixel"));
    const QList<TRadioButton*> radios{f.RadioButton1, f.RadioButton2, f.RadioButton3, f.RadioButton4, f.RadioButton5,
                                      f.RadioButton6, f.RadioButton7, f.RadioButton8, f.RadioButton9};
    // Of the nine radio buttons across both tabs, exactly RadioButton1 starts checked.
    for (TRadioButton* radio : radios)
        QCOMPARE(radio->isChecked(), radio == f.RadioButton1);
    QCOMPARE(f.Edit1->text(), QString());
    QCOMPARE(f.Edit2->text(), QStringLiteral("0"));
    QCOMPARE(f.ListBox1->Count(), 0);
    QCOMPARE(f.ListBox1->ItemIndex(), -1);
    QCOMPARE(f.ListBox2->Count(), 0);
    QCOMPARE(f.ListBox2->ItemIndex(), -1);
    QVERIFY(f.AniIndicator1->isHidden());
    QVERIFY(f.AniIndicator2->isHidden());
    // Both indicators start hidden, but they differ in being enabled: AniIndicator2 is enabled and
    // AniIndicator1 is not.
    QVERIFY(f.AniIndicator2->isEnabled());
    QVERIFY(!f.AniIndicator1->isEnabled());
    for (QWidget* hidden : {static_cast<QWidget*>(f.dest), static_cast<QWidget*>(f.source),
                            static_cast<QWidget*>(f.Image1), static_cast<QWidget*>(f.ImageControl3)})
        QVERIFY(hidden->isHidden());
    QVERIFY(f.source->Bitmap().isNull());
    QVERIFY(f.dest->Bitmap().isNull());
    // Image1 holds a 5×5 picture whose centre pixel is fully transparent.
    QCOMPARE(f.Image1->Bitmap().size(), QSize(5, 5));
    QCOMPARE(qAlpha(f.Image1->Bitmap().pixel(2, 2)), 0);
    // Both lists share the one popup menu PopupMenu1.
    QCOMPARE(f.ListBox1->popupMenu(), f.PopupMenu1);
    QCOMPARE(f.ListBox2->popupMenu(), f.PopupMenu1);
    // Panels 1 and 2 carry a style sheet and Panel3 carries none.
    QVERIFY(!f.Panel1->styleSheet().isEmpty());
    QVERIFY(!f.Panel2->styleSheet().isEmpty());
    QVERIFY(f.Panel3->styleSheet().isEmpty());
}

void TestWindow::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label1") << "Label1" << "1024 Pixel";
    QTest::newRow("Button1") << "Button1" << "Bilder verkleinern";
    QTest::newRow("RadioButton3") << "RadioButton3" << "480";
    QTest::newRow("RadioButton4") << "RadioButton4" << "640";
    QTest::newRow("RadioButton5") << "RadioButton5" << "800";
    QTest::newRow("RadioButton6") << "RadioButton6" << "1024";
    QTest::newRow("RadioButton7") << "RadioButton7" << "1280";
    QTest::newRow("RadioButton8") << "RadioButton8" << "max 256kb";
    QTest::newRow("RadioButton9") << "RadioButton9" << "max 128 kb";
    QTest::newRow("Label4") << "Label4" << "Maximale Größe der längsten Seite eines Bildes";
    QTest::newRow("Label5") << "Label5" << "Bildgröße in Kb";
    QTest::newRow("Label2") << "Label2" << "Neuer Name";
    QTest::newRow("RadioButton1") << "RadioButton1" << "Nummer vor dem Dateinamen";
    QTest::newRow("RadioButton2") << "RadioButton2" << "Nummer hinter dem Dateinamen";
    QTest::newRow("Button2") << "Button2" << "Bilder umbenennen";
    QTest::newRow("Button5") << "Button5" << "Bilderliste leeren";
    QTest::newRow("Label3") << "Label3" << "Startnummer";
    QTest::newRow("Button4") << "Button4" << "Down";
    QTest::newRow("Button3") << "Button3" << "Up";
    QTest::newRow("MenuItem1") << "MenuItem1" << "Up";
    QTest::newRow("MenuItem2") << "MenuItem2" << "Down";
    QTest::newRow("MenuItem3") << "MenuItem3" << "Sort";
    QTest::newRow("MenuItem5") << "MenuItem5" << "Löschen";
    QTest::newRow("MenuItem7") << "MenuItem7" << "Ausgabedatei festlegen";
    QTest::newRow("MenuItem9") << "MenuItem9" << "Schließen";
    QTest::newRow("MenuItem11") << "MenuItem11" << "Sponsoring";
}

void TestWindow::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    // Searches for any QObject, not only widgets, so menu actions such as MenuItem5 are found by
    // the same rows as labels and buttons.
    QObject* object = m_form->findChild<QObject*>(name);
    QVERIFY2(object, qPrintable(name));
    // The text property is read generically; an object without one yields an invalid variant,
    // whose empty string then fails the comparison.
    QCOMPARE(object->property("text").toString(), text);
}

void TestWindow::bounds_data()
{
    // The rectangle in the client area of the component "in".
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QRect>("rect");
    // Rectangles are given in the client area of the named ancestor. For example, Panel1 sits at
    // (0, 0) on TabItem1, and TabItem1 sits 20 pixels down below the tab headers, so in Form1 the
    // panel is at (0, 20).
    QTest::newRow("TabControl1") << "TabControl1" << "Form1" << QRect(0, 0, 851, 553);
    QTest::newRow("TabItem1") << "TabItem1" << "Form1" << QRect(0, 20, 851, 533);
    QTest::newRow("TabItem2") << "TabItem2" << "Form1" << QRect(0, 20, 851, 533);
    QTest::newRow("Panel1") << "Panel1" << "Form1" << QRect(0, 20, 851, 73);
    QTest::newRow("Panel2") << "Panel2" << "Form1" << QRect(0, 20, 851, 57);
    QTest::newRow("TrackBar1") << "TrackBar1" << "Panel1" << QRect(16, 37, 100, 19);
    QTest::newRow("Button1") << "Button1" << "Panel1" << QRect(488, 14, 345, 35);
    QTest::newRow("RadioButton9") << "RadioButton9" << "Panel1" << QRect(384, 30, 97, 19);
    QTest::newRow("Edit2") << "Edit2" << "Panel2" << QRect(360, 28, 73, 22);
    QTest::newRow("Button2") << "Button2" << "Panel2" << QRect(656, 16, 185, 30);
    QTest::newRow("AniIndicator2") << "AniIndicator2" << "TabItem1" << QRect(256, 195, 256, 286);
    QTest::newRow("AniIndicator1") << "AniIndicator1" << "TabItem2" << QRect(302, 104, 339, 233);
}

void TestWindow::bounds()
{
    QFETCH(QString, name);
    QFETCH(QString, in);
    QFETCH(QRect, rect);
    QWidget* widget = m_form->findChild<QWidget*>(name);
    QWidget* origin = m_form->findChild<QWidget*>(in);
    QVERIFY2(widget && origin, qPrintable(name + QLatin1Char(' ') + in));
    // A page gets its place when it is first shown.
    for (QWidget* page = widget; page; page = page->parentWidget()) {
        if (m_form->TabControl1->indexOf(page) >= 0)
            m_form->TabControl1->setCurrentWidget(page);
    }
    // A zero wait processes pending events, so the page switch and the layout it triggers have
    // taken effect before geometry is read.
    QTest::qWait(0);
    // Maps the widget's top-left corner into the origin widget. The origin must be an ancestor of
    // the widget, as every row's "in" column is.
    QCOMPARE(QRect(widget->mapTo(origin, QPoint(0, 0)), widget->size()), rect);
}

void TestWindow::tabHeaders()
{
    QTabBar* bar = m_form->TabControl1->tabBar();
    QCOMPARE(bar->count(), 2);
    QCOMPARE(bar->tabText(0), QStringLiteral("Bilder verkleinern"));
    QCOMPARE(bar->tabText(1), QStringLiteral("Bilder umbenennen"));
    // The caption of a tab that isn't shown is drawn that much lower.
    const int shift = bar->style()->pixelMetric(QStyle::PM_TabBarTabShiftVertical, nullptr, bar);
    // Fixed header widths for tab 0 and tab 1, in tab order.
    const int widths[] = {112, 124};
    for (int i = 0; i < bar->count(); ++i) {
        const QRect header = bar->tabRect(i);
        QCOMPARE(header.top(), 0);
        QCOMPARE(header.height(), 20);
        QCOMPARE(header.width(), widths[i]);
        // The line height plus the shift must fit the 20-pixel header, so no caption of an
        // unselected tab is clipped at its bottom.
        QVERIFY(bar->fontMetrics().height() + shift <= header.height());
        // PM_TabBarTabHSpace is the style's horizontal padding for a tab; the text width plus this
        // padding must fit the fixed width.
        const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        QVERIFY(bar->fontMetrics().horizontalAdvance(bar->tabText(i)) + padding <= header.width());
    }
}

void TestWindow::buttonFonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::newRow("Button1") << "Button1" << "Segoe UI";
    QTest::newRow("Button2") << "Button2" << "Segoe UI Semibold";
}

void TestWindow::buttonFonts()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    auto* button = m_form->findChild<QPushButton*>(name);
    QVERIFY2(button, qPrintable(name));
    const QFont font = button->font();
    QCOMPARE(font.family(), family);
    // pixelSize() gives -1 for a font set in points, so this comparison also proves that the size
    // was set in pixels.
    QCOMPARE(font.pixelSize(), 14); // in the units of the window's positions, not points
    QVERIFY(font.bold());
}

void TestWindow::resizeKeepsBarsAndStrips()
{
    TForm1& f = *m_form;
    // On the first tab, a 73-pixel panel spans the top, a 140-pixel list and a 5-pixel splitter
    // fill the left strip, and the image area takes the rest from x 145. On the second tab, Panel3
    // is a 185-pixel strip under a 57-pixel panel, with 22-pixel buttons at its top and bottom.
    // For a Panel3 height of 476, ListBox2 is 432 high at y 22 and Button4 sits at y 454.
    auto check = [&] {
        const int tabWidth = f.TabItem1->width();
        QCOMPARE(f.Panel1->geometry(), QRect(0, 0, tabWidth, 73));
        QCOMPARE(f.ListBox1->geometry(), QRect(0, 73, 140, f.TabItem1->height() - 73));
        QCOMPARE(f.Splitter1->geometry(), QRect(140, 73, 5, f.TabItem1->height() - 73));
        QCOMPARE(f.ImageControl1->geometry(), QRect(145, 73, tabWidth - 145, f.TabItem1->height() - 73));
        QCOMPARE(f.Panel2->geometry(), QRect(0, 0, f.TabItem2->width(), 57));
        QCOMPARE(f.Panel3->geometry(), QRect(0, 57, 185, f.TabItem2->height() - 57));
        QCOMPARE(f.Button3->geometry(), QRect(0, 0, 185, 22));
        QCOMPARE(f.Button4->geometry(), QRect(0, f.Panel3->height() - 22, 185, 22));
        QCOMPARE(f.ListBox2->geometry(), QRect(0, 22, 185, f.Panel3->height() - 44));
        QCOMPARE(f.ImageControl2->x(), 190);
    };
    // The second tab is shown first so its page has been laid out before the check reads both
    // pages.
    f.TabControl1->setCurrentIndex(1);
    QTest::qWait(0);
    check();
    const int before = f.ImageControl1->width();
    // Only the image area has no fixed width, so growing the window by 200 must widen
    // ImageControl1 by exactly 200.
    f.resize(f.width() + 200, f.height() + 100);
    QTest::qWait(0);
    f.TabControl1->setCurrentIndex(0);
    QTest::qWait(0);
    check();
    QCOMPARE(f.ImageControl1->width(), before + 200);
}

void TestWindow::splitterKeepsMinSize()
{
    TForm1& f = *m_form;
    // Splitter1 resizes ListBox1, the widget to its left.
    QCOMPARE(f.Splitter1->resizedSibling(), f.ListBox1);
    // Dragging to 300 gives the list a width of 300, moves the 5-pixel splitter to x 300 and moves
    // the image area to x 305.
    f.Splitter1->dragTo(300);
    QCOMPARE(f.ListBox1->width(), 300);
    QCOMPARE(f.Splitter1->x(), 300);
    QCOMPARE(f.ImageControl1->x(), 305);
    // Dragging to x 3 stops at a minimum list width of 20.
    f.Splitter1->dragTo(3);
    QCOMPARE(f.ListBox1->width(), 20);
    QCOMPARE(f.Splitter2->resizedSibling(), f.Panel3);
}

void TestWindow::menus()
{
    TForm1& f = *m_form;
    // MainMenu1 is the form's menu bar, with exactly two top entries: Datei (MenuItem6) and Info
    // (MenuItem10).
    QCOMPARE(f.menuBar(), f.MainMenu1);
    const auto top = f.MainMenu1->actions();
    QCOMPARE(top.size(), 2);
    QCOMPARE(top.at(0)->menu(), f.MenuItem6);
    QCOMPARE(f.MenuItem6->title(), QStringLiteral("Datei"));
    QCOMPARE(f.MenuItem10->title(), QStringLiteral("Info"));
    QCOMPARE(f.MenuItem6->actions(), (QList<QAction*>{f.MenuItem7, f.MenuItem8, f.MenuItem9}));
    QCOMPARE(f.MenuItem10->actions(), QList<QAction*>{f.MenuItem11});
    QCOMPARE(f.PopupMenu1->actions(), (QList<QAction*>{f.MenuItem1, f.MenuItem2, f.MenuItem3, f.MenuItem4, f.MenuItem5}));
    // MenuItem4 and MenuItem8 are separators in the popup menu and the file menu; MenuItem9, the
    // close entry, is not.
    QVERIFY(f.MenuItem4->isSeparator());
    QVERIFY(f.MenuItem8->isSeparator());
    QVERIFY(!f.MenuItem9->isSeparator());
}

void TestWindow::separatorsArePlainLines()
{
    TForm1& f = *m_form;
    for (QMenu* menu : {f.MenuItem6, f.PopupMenu1}) {
        // Builds a reference menu with the same font and the same entry texts, but with its
        // separators made by addSeparator, for a pixel comparison.
        QMenu plain; // the same entries, with separators made the ordinary way
        plain.setFont(menu->font());
        int separators = 0;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                // A separator must have no text; otherwise it could be drawn with a caption beside
                // its line.
                QVERIFY2(action->text().isEmpty(), qPrintable(action->objectName()));
                plain.addSeparator();
                ++separators;
            } else {
                plain.addAction(action->text());
            }
        }
        // Each of the two menus has exactly one separator.
        QCOMPARE(separators, 1);
        // Both menus are sized to their size hints before the comparison, so a difference in size
        // comes only from their entries.
        menu->adjustSize();
        plain.adjustSize();
        QCOMPARE(menu->size(), plain.size());
        // Identical pixels show that each separator draws exactly as a standard separator does.
        QCOMPARE(menu->grab().toImage(), plain.grab().toImage()); // a line with nothing beside it
    }
}

void TestWindow::captionsFitTheirBounds()
{
    TForm1& f = *m_form;
    QList<QWidget*> captioned;
    // Every label is checked, hidden or not; buttons are checked only when they have text and are
    // not hidden.
    for (QLabel* label : f.findChildren<QLabel*>())
        captioned << label;
    for (QAbstractButton* button : f.findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty() && !button->isHidden())
            captioned << button;
    }
    // The total is pinned, so adding, removing or hiding a captioned widget fails here before the
    // fit checks run.
    QCOMPARE(captioned.size(), 5 + 9 + 5);
    QStringList faults;
    for (QWidget* widget : captioned) {
        const QString name = widget->objectName();
        const QRect caption = captionRect(widget);
        // Both rectangles are in the parent's coordinates, so the caption must lie wholly inside
        // the widget's geometry.
        if (!widget->geometry().contains(caption)) {
            // Reports the width needed from the widget's left edge to the caption's right edge.
            // For example, with x at 100 and a caption ending at 199, it needs 100. QFontInfo
            // gives the family that was actually resolved, which may differ from the one
            // requested.
            faults << QStringLiteral("%1 needs %2 of %3 in %4")
                          .arg(name)
                          .arg(caption.right() + 1 - widget->x())
                          .arg(widget->width())
                          .arg(QFontInfo(widget->font()).family());
        }
        auto* radio = qobject_cast<QRadioButton*>(widget);
        if (radio && !widget->geometry().contains(radioIndicatorRect(radio)))
            faults << name + QStringLiteral(" cuts its circle");
        // Only direct, visible siblings count. A sibling label counts only with its caption, so a
        // label's empty area may overlap other widgets.
        for (QWidget* sibling : widget->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (sibling != widget && !sibling->isHidden() && caption.intersects(occupiedRect(sibling)))
                faults << QStringLiteral("%1 runs into %2").arg(name, sibling->objectName());
        }
    }
    // All faults are collected before the single check, so one run lists every caption that does
    // not fit.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestWindow::labelsPassClicksThrough_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("target");
    QTest::newRow("Startnummer over the circle of RadioButton1") << 1 << "Label3" << "RadioButton1";
    QTest::newRow("Bildgröße in Kb over the corner of Button1") << 0 << "Label5" << "Button1";
}

void TestWindow::labelsPassClicksThrough()
{
    QFETCH(int, tab);
    QFETCH(QString, label);
    QFETCH(QString, target);
    TForm1& f = *m_form;
    f.TabControl1->setCurrentIndex(tab);
    QTest::qWait(0);
    auto* above = f.findChild<QLabel*>(label);
    auto* button = f.findChild<QAbstractButton*>(target);
    QVERIFY(above && button);

    QPoint point;
    if (auto* radio = qobject_cast<QRadioButton*>(button)) {
        // Aims at the centre of RadioButton1's circle, in window coordinates, because the press
        // below goes to the window and not to a widget.
        point = inWindow(radio->parentWidget(), radioIndicatorRect(radio).center());
        // RadioButton2 is checked first so that a click reaching RadioButton1 has a visible
        // effect: it moves the check.
        f.RadioButton2->setChecked(true);
    } else {
        // Two pixels inside Button1's top-left corner, where Label5 lies over the button.
        point = inWindow(button, QPoint(2, 2));
    }
    // The label must really cover the point; otherwise the test would not show that clicks pass
    // through it.
    QVERIFY(above->rect().contains(above->mapFrom(&f, point))); // the label does lie over that point

    QSignalSpy pressed(button, &QAbstractButton::pressed);
    // The press is delivered at window level, so Qt chooses the widget under the point. A single
    // pressed signal means the label did not take the press.
    QTest::mousePress(f.windowHandle(), Qt::LeftButton, {}, point);
    QCOMPARE(pressed.size(), 1);
    if (button == f.RadioButton1) {
        QTest::mouseRelease(f.windowHandle(), Qt::LeftButton, {}, point);
        QVERIFY(f.RadioButton1->isChecked());
        QVERIFY(!f.RadioButton2->isChecked());
    } else {
        QVERIFY(button->isDown());
        // Let go away from the button so that no shrink run starts.
        QTest::mouseRelease(f.windowHandle(), Qt::LeftButton, {}, QPoint(2, f.height() - 2));
        QVERIFY(!button->isDown());
    }
}

void TestWindow::placeholderIsCopied()
{
    TForm1& f = *m_form;
    const QImage placeholder = f.ImageControl3->Bitmap();
    QCOMPARE(placeholder.size(), QSize(500, 500));
    // Both image areas start with a picture equal to ImageControl3's 500×500 placeholder.
    QCOMPARE(f.ImageControl1->Bitmap(), placeholder);
    QCOMPARE(f.ImageControl2->Bitmap(), placeholder);
    QTemporaryDir dir;
    // After a new picture is loaded into one area, the other two must still equal the placeholder,
    // so changing one area leaves the others as they were.
    f.ImageControl1->LoadFromFile(writePicture(dir.filePath("x.png"), 7, 5));
    QCOMPARE(f.ImageControl1->Bitmap().size(), QSize(7, 5));
    QCOMPARE(f.ImageControl2->Bitmap(), placeholder);
    QCOMPARE(f.ImageControl3->Bitmap(), placeholder);
}

void TestWindow::radioGroup()
{
    TForm1& f = *m_form;
    // All nine radios act as one group across both tabs: checking a size limit on the first tab
    // unchecks the placement choice on the second.
    f.RadioButton8->setChecked(true); // "max 256kb" clears the placement on the other tab
    QVERIFY(!f.RadioButton1->isChecked());
    QVERIFY(!f.RadioButton2->isChecked());
    f.RadioButton9->setChecked(true);
    QVERIFY(!f.RadioButton8->isChecked());
    f.RadioButton5->setChecked(true); // a preset after a limit clears the limit
    QVERIFY(!f.RadioButton9->isChecked());
    // Unchecking the only checked radio does not check any other, so the group can end with none
    // checked.
    f.RadioButton5->setChecked(false); // unchecking touches no other: none checked
    const auto all = f.findChildren<TRadioButton*>();
    QCOMPARE(all.size(), 9);
    for (TRadioButton* radio : all)
        QVERIFY(!radio->isChecked());
}

void TestWindow::clickBelowEntriesKeepsSelection_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("list");
    QTest::newRow("shrink list") << 0 << "ListBox1";
    QTest::newRow("rename list") << 1 << "ListBox2";
}

void TestWindow::clickBelowEntriesKeepsSelection()
{
    QFETCH(int, tab);
    QFETCH(QString, list);
    TForm1& f = *m_form;
    f.TabControl1->setCurrentIndex(tab);
    QTest::qWait(0);
    TListBox& box = *f.findChild<TListBox*>(list);
    QTemporaryDir dir;
    QStringList paths;
    for (const char* name : {"a.png", "b.png", "c.png"})
        paths << writePicture(dir.filePath(QLatin1String(name)), 8, 6);
    for (const QString& path : paths)
        box.Add(path);
    QWidget* viewport = box.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, box.visualItemRect(box.item(1)).center());
    QCOMPARE(box.ItemIndex(), 1);

    TImageControl* area = tab == 0 ? f.ImageControl1 : f.ImageControl2;
    const QImage placeholder = f.ImageControl3->Bitmap();
    // The area is reset to the placeholder first, so any change afterwards shows that the click
    // below the entries still ran the list's click handling.
    area->SetBitmap(placeholder);
    // A point 20 pixels below the last entry and still inside the viewport, which the next line
    // checks, so the click hits empty list space.
    const QPoint below(viewport->width() / 2, box.visualItemRect(box.item(2)).bottom() + 20);
    QVERIFY(viewport->rect().contains(below));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, below);
    // The click on empty space keeps the selection at entry 1 instead of clearing it to -1.
    QCOMPARE(box.ItemIndex(), 1);
    QVERIFY(area->Bitmap() != placeholder); // the click still raised the list's click event

    if (&box != f.ListBox2)
        return; // the commands act on the rename list
    // Down swaps the selected entry with the one below it, and the selection follows: index 2 now
    // holds b.png, the second path.
    f.Button4->click(); // Down
    QCOMPARE(box.ItemIndex(), 2);
    QCOMPARE(box.Text(2), paths.at(1));
    f.Button3->click(); // Up
    QCOMPARE(box.ItemIndex(), 1);
    // Löschen removes the selected entry, leaving two entries and no selection.
    f.MenuItem5->trigger(); // Löschen
    QCOMPARE(box.Count(), 2);
    QCOMPARE(box.ItemIndex(), -1);
}

void TestWindow::pictureAreaClickOpensDialog()
{
    TForm1& f = *m_form;
    QTemporaryDir dir;
    const QString picture = writePicture(dir.filePath("bild.png"), 9, 3);
    // Each click on the area takes one queued answer from the file dialog; an empty optional is
    // taken as a cancelled dialog.
    m_desktop->fileAnswers.enqueue(std::nullopt);
    QTest::mouseClick(f.ImageControl1, Qt::LeftButton);
    QCOMPARE(m_desktop->fileRequests.size(), 1);
    // After a cancel, the area still shows the placeholder.
    QCOMPARE(f.ImageControl1->Bitmap(), f.ImageControl3->Bitmap());
    m_desktop->fileAnswers.enqueue(picture);
    QTest::mouseClick(f.ImageControl1, Qt::LeftButton);
    QCOMPARE(f.ImageControl1->Bitmap().size(), QSize(9, 3));
    // A picture chosen through the dialog is shown but is not added to the list.
    QCOMPARE(f.ListBox1->Count(), 0);
    // An undecodable choice: the error box, and the area keeps its picture.
    const QString junk = dir.filePath("junk.png");
    writeFile(junk, "no picture");
    m_desktop->fileAnswers.enqueue(junk);
    QTest::mouseClick(f.ImageControl1, Qt::LeftButton);
    // A file that cannot be decoded raises one error box naming its path, and the area keeps the
    // 9×3 picture it had.
    QCOMPARE(m_desktop->errors, QStringList{QStringLiteral("Laden des Bitmaps fehlgeschlagen (%1).").arg(junk)});
    QCOMPARE(f.ImageControl1->Bitmap().size(), QSize(9, 3));
}

void TestWindow::dropOfNameThatIsNoText_data()
{
    QTest::addColumn<bool>("shrinkTab");
    QTest::addColumn<bool>("escaped");  // percent-encoded, as file managers send names
    QTest::addColumn<QStringList>("names"); // "<FF>" is n, the byte FF, .jpg
    QTest::addColumn<QStringList>("listed");
    // Rows where the undecodable name comes first expect nothing to be listed and the drag to be
    // refused. Rows where it comes later expect the two readable names, in drop order.
    const QStringList first{"<FF>", "gut.png"};
    const QStringList later{"gut.png", "<FF>", "ä b.png"};
    // Two tabs times two URL forms times two orders gives eight rows.
    for (const bool shrinkTab : {true, false}) {
        for (const bool escaped : {true, false}) {
            const char* tab = shrinkTab ? "shrink" : "rename";
            const char* form = escaped ? "escaped" : "raw";
            QTest::addRow("%s, %s, first", tab, form) << shrinkTab << escaped << first << QStringList();
            QTest::addRow("%s, %s, later", tab, form) << shrinkTab << escaped << later << QStringList{"gut.png", "ä b.png"};
        }
    }
}

// A name that isn't UTF-8 would come out as the name of the file beside it,
// which must never be listed, shown, shrunk or renamed in its place.
void TestWindow::dropOfNameThatIsNoText()
{
    QFETCH(bool, shrinkTab);
    QFETCH(bool, escaped);
    QFETCH(QStringList, names);
    QFETCH(QStringList, listed);
    TForm1& f = *m_form;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // The bad name as raw bytes; it cannot be written as a QString without changing it.
    const QByteArray notText = folder + "/n\xFF.jpg";
    // The neighbouring file, whose name has the Unicode replacement character where the bad byte
    // stands; the next line confirms that its byte name differs from notText.
    const QString other = dir.filePath(QStringLiteral("n\uFFFD.jpg"));
    QCOMPARE(QFile::encodeName(other), folder + "/n\xEF\xBF\xBD.jpg");
    // The neighbour is a 7×5 picture, while the readable drop files are 6×2, so the size of what
    // is shown tells which file was used.
    writePicture(other, 7, 5);
    writePicture(dir.filePath("gut.png"), 6, 2);
    writePicture(dir.filePath("ä b.png"), 6, 2);
    const QByteArray picture = fileBytes(other);
    QVERIFY(!QImage::fromData(picture).isNull());
    // The bad name is created through POSIX calls on the raw bytes; O_EXCL makes the call fail if
    // something already stands there. The file gets the neighbour's picture bytes, so both files
    // decode.
    const int fd = ::open(notText.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, picture.constData(), size_t(picture.size())), ssize_t(picture.size()));
    ::close(fd);

    QByteArray uriList;
    for (const QString& name : names) {
        const QByteArray path = name == QLatin1String("<FF>") ? notText : QFile::encodeName(dir.filePath(name));
        uriList += "file://" + (escaped ? path.toPercentEncoding("/") : path) + "\r\n";
    }
    const SentMimeData mime(uriList);
    TImageControl* area = shrinkTab ? f.ImageControl1 : f.ImageControl2;
    TListBox* list = shrinkTab ? f.ListBox1 : f.ListBox2;

    // The drag must be accepted exactly when some entry is expected in the list.
    QCOMPARE(dragAndDrop(area, mime), !listed.isEmpty());

    QStringList expected;
    for (const QString& name : listed)
        expected << dir.filePath(name);
    QCOMPARE(entryTexts(*list), expected);
    if (listed.isEmpty())
        QCOMPARE(area->Bitmap(), f.ImageControl3->Bitmap());
    else
        QCOMPARE(area->Bitmap().size(), QSize(6, 2));

    // The run uses what is listed and nothing else.
    QTemporaryDir out;
    // The output folder is set with a trailing slash, so names can be appended to it directly.
    ausgabeverzeichnis = out.path() + QLatin1Char('/');
    f.Edit1->setText(QStringLiteral("Neu"));
    (shrinkTab ? f.Button1 : f.Button2)->click();
    QCOMPARE(m_desktop->errors, QStringList());
    if (shrinkTab) {
        // Shrinking writes into the minibilder subfolder; the names written must be exactly the
        // listed ones, compared after sorting both lists.
        QStringList written = QDir(out.path() + "/minibilder").entryList(QDir::Files);
        written.sort();
        listed.sort();
        QCOMPARE(written, listed);
    }
    // Both odd-named files must still exist and the neighbour must still be 7×5, so neither was
    // renamed, overwritten or shrunk.
    QVERIFY(existsRaw(notText));
    QVERIFY(existsRaw(QFile::encodeName(other)));
    QCOMPARE(QImage(other).size(), QSize(7, 5));
}

void TestWindow::formCreateFolder_data()
{
    // The first line of the settings file; "<d>" stands for an existing folder.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("existing folder") << QByteArray("<d>/") << QByteArray("<d>/");
    QTest::newRow("without trailing slash") << QByteArray("<d>") << QByteArray("<d>");
    QTest::newRow("second line ignored") << QByteArray("<d>/\r\nanderes") << QByteArray("<d>/");
    // Only a first line that names an existing folder is taken. A removed folder, an empty line, a
    // plain file and a path with a trailing blank all leave the folder empty.
    QTest::newRow("removed folder") << QByteArray("<d>/weg/") << QByteArray();
    QTest::newRow("empty line") << QByteArray() << QByteArray();
    QTest::newRow("plain file") << QByteArray("<d>/datei") << QByteArray();
    QTest::newRow("one blank more") << QByteArray("<d>/ ") << QByteArray();
    // A symbolic link to a folder counts as a folder and is kept as written.
    QTest::newRow("link to folder") << QByteArray("<d>/verweis/") << QByteArray("<d>/verweis/");
}

void TestWindow::formCreateFolder()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    writeFile(dir.filePath("datei"), QByteArray());
    // verweis is a link pointing back at the temporary folder itself.
    QFile::link(dir.path(), dir.filePath("verweis"));
    const QByteArray folder = dir.path().toUtf8();
    line.replace("<d>", folder);
    expected.replace("<d>", folder);
    // The settings file's parent folder is created first, so the settings can be written.
    QVERIFY(QDir(m_home->path()).mkpath("Quillmere"));
    const QString settings = settingsFile(m_home->path());
    writeFile(settings, line);

    // The settings are read while the window is constructed, so the checks follow the constructor
    // directly.
    TForm1 form;
    QCOMPARE(ausgabeverzeichnis, QString::fromUtf8(expected));
    QCOMPARE(fileBytes(settings), line); // forgetting a folder never rewrites the file
    QVERIFY(m_desktop->errors.isEmpty());
    QVERIFY(m_desktop->messages.isEmpty());
}

void TestWindow::formCreateUnreadableSettings()
{
    // A settings path beyond 259 code units exists but cannot be bound.
    TempHome longHome;
    QString deep = longHome.path();
    // Appends 61-character segments until the path reaches 260 code units. A 20-unit start, for
    // example, takes five segments and ends at 325.
    while (deep.size() < 260)
        deep += QStringLiteral("/") + QString(60, QLatin1Char('h'));
    QVERIFY(QDir().mkpath(deep + "/Quillmere"));
    writeFile(settingsFile(deep), QDir::tempPath().toUtf8() + "/");
    // HOME points at the deep folder before the window is built.
    qputenv("HOME", deep.toUtf8());

    TForm1 form;
    // Exactly one error box appears, no folder is taken, and the window is still built with its
    // full title.
    QCOMPARE(m_desktop->errors, QStringList{QStringLiteral("Ungültiger Dateiname.")});
    QCOMPARE(ausgabeverzeichnis, QString());
    QCOMPARE(form.windowTitle().size(), 79);
}

void TestWindow::formCreateSettingsNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("errors");
    const QStringList unreadable{QStringLiteral("E/A-Fehler 6.")};
    QTest::newRow("FIFO") << "fifo" << unreadable;
    QTest::newRow("link to a device") << "device" << unreadable;
    QTest::newRow("300 MB without a line end") << "big" << QStringList();
}

// The window opens whatever stands at the settings file's place.
void TestWindow::formCreateSettingsNotAFile()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, errors);
    QVERIFY(QDir(m_home->path()).mkpath("Quillmere"));
    const QString settings = settingsFile(m_home->path());
    if (kind == QLatin1String("fifo")) {
        // A FIFO with no writer, so a plain blocking read of it would not return.
        QCOMPARE(::mkfifo(QFile::encodeName(settings).constData(), 0644), 0);
    } else if (kind == QLatin1String("device")) {
        // The settings path is a link to /dev/zero, which supplies endless zero bytes and no line
        // end.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), settings));
    } else {
        // An existing folder, then NUL bytes up to 300 MB: the line names nothing.
        writeFile(settings, QFile::encodeName(m_home->path()) + "/");
        // Resizing extends the file with zero bytes up to 300 MiB after the folder path.
        QVERIFY(QFile::resize(settings, 300 * 1024 * 1024));
    }

    std::unique_ptr<TForm1> form;
    {
        // The Watchdog covers only construction and showing, the steps that read the settings.
        const Watchdog watchdog("opening the window");
        form = std::make_unique<TForm1>();
        form->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The FIFO and the device each give the one read error, while the large file gives none; all
    // three leave the output folder empty.
    QCOMPARE(m_desktop->errors, errors);
    QCOMPARE(ausgabeverzeichnis, QString());
    QCOMPARE(form->windowTitle().size(), 79);
}

void TestWindow::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // The rows pick final characters on both sides of '.' in character code order: '!' and ')'
    // come before it, '/' after it. Letters, digits and '/' get a dot appended, '.', '!' and ')'
    // get none, and an empty message stays empty.
    QTest::newRow("letter") << "Bitmap zu groß" << "Bitmap zu groß.";
    QTest::newRow("dot") << "Laden des Bitmaps fehlgeschlagen (x)." << "Laden des Bitmaps fehlgeschlagen (x).";
    QTest::newRow("digit") << "E/A-Fehler 13" << "E/A-Fehler 13.";
    QTest::newRow("exclamation below dot") << "Halt!" << "Halt!";
    QTest::newRow("closing parenthesis below dot") << "(x)" << "(x)";
    QTest::newRow("slash above dot") << "a/" << "a/.";
    QTest::newRow("empty") << "" << "";
}

void TestWindow::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(::errorBoxText(message), shown);
}

void TestWindow::guardShowsErrorOnce()
{
    bool after = false;
    guardedCall([&] {
        // The throw leaves the lambda at once, so after is never set, and the guard turns the
        // exception into exactly one error box.
        throw EInOutError(13);
        after = true;
    });
    QVERIFY(!after);
    QCOMPARE(m_desktop->errors, QStringList{QStringLiteral("E/A-Fehler 13.")});
}

void TestWindow::closeInsidePumpStopsHandler()
{
    QStringList steps;
    // The zero-delay timer runs the close handler only when events are processed, which first
    // happens inside the pump below.
    QTimer::singleShot(0, m_form, [this] { m_form->MenuItem9Click(m_form->MenuItem9); });
    guardedCall([&] {
        steps << "before";
        // The pump runs the close handler, and the pump then throws StopSignal, so "after" is
        // never recorded. guardedCall absorbs the stop without showing any error box.
        Application::ProcessMessages();
        steps << "after";
    });
    QCOMPARE(steps, QStringList{"before"});
    QVERIFY(Application::terminated());
    QVERIFY(!m_form->isVisible());
    QVERIFY(m_desktop->errors.isEmpty());
    // A later pump stops at once too.
    QVERIFY_THROWS_EXCEPTION(StopSignal, Application::ProcessMessages());
}

void TestWindow::closeMenuEndsProgram()
{
    QVERIFY(!Application::terminated());
    // Triggering the action runs the close handler just as choosing Schließen from the menu does.
    m_form->MenuItem9->trigger();
    QVERIFY(Application::terminated());
    QVERIFY(!m_form->isVisible());
    QVERIFY(m_desktop->messages.isEmpty());
    // Closing writes no settings file.
    QVERIFY(!QFileInfo::exists(settingsFile(m_home->path())));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
