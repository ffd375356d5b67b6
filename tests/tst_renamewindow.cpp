// The tab "Bilder umbenennen" through the real window: editing the rename
// list, the rename run end to end in a temporary folder, and the sponsoring
// entry of the "Info" menu.

#include "Files.h"
#include "FuseExfatCard.h"
#include "WindowTest.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// The exact text the message box must show when a listed file's stem equals the trimmed new name;
// it is compared whole, so a change of wording must be made here too.
const QString kNameClash = QStringLiteral("Achtung NAMENSGLEICHEIT !!! Bitte den Dateinamen ändern");

// "name" is a file holding its own name, "name/" a folder, "name->target" a
// symbolic link; folders on the way are made.
void makeEntries(const QDir& dir, const QStringList& layout)
{
    // An item may name nested paths; its parent folder is made first, so "q/c" works without
    // listing "q/" separately.
    for (const QString& item : layout) {
        // The part before "->" is the path; for an item without an arrow, section returns the
        // whole item.
        const QString name = item.section(QStringLiteral("->"), 0, 0);
        QVERIFY(dir.mkpath(QFileInfo(dir.filePath(name)).path()));
        if (item.contains(QStringLiteral("->"))) {
            // QFile::link makes a symbolic link to the text after the arrow, which need not exist,
            // giving dangling links such as "pic.jpg->nowhere".
            QVERIFY(QFile::link(item.section(QStringLiteral("->"), 1), dir.filePath(name)));
        } else if (name.endsWith(QLatin1Char('/'))) {
            QVERIFY(dir.mkpath(name));
        } else {
            // The name is written as the file's content, so after a run each file's content tells
            // which listed entry it was.
            writeFile(dir.filePath(name), name.toUtf8());
        }
    }
}

} // namespace

// Each slot gets a fresh window and temporary folder from init, and cleanup drops both, so no case
// sees files or list entries left by another.
class TestRenameWindow : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listEditing_data();
    void listEditing();
    void popupOverShrinkListActsOnRenameList();
    void dropListsEveryPath();
    void previewNeedsTwoEntries();
    void previewOpenErrorInGerman_data();
    void previewOpenErrorInGerman();

    void run_data();
    void run();
    void runOnFuseExfatCard();
    void nameClashRefusesRun();
    void emptyNameEndsQuietly_data();
    void emptyNameEndsQuietly();
    void emptyListRunsEndStep();
    void listIsFrozenWhileRunning();
    void dropRefusedWhileRunning();
    void changesDuringRunApplyFromNextEntry_data();
    void changesDuringRunApplyFromNextEntry();
    void closeDuringRunStopsIt();

    void sponsoring_data();
    void sponsoring();

private:
    void fill(const QStringList& names);
    QString picture(const QString& name, int width);
    // The folder the files live in; nothing may appear beside it.
    QString work(const QString& name = QString()) const { return m_dir->path() + QStringLiteral("/w/") + name; }
    void clickEntry(int index);

    // Owned here: made in init and deleted in cleanup, which also removes its files; null before
    // the first init.
    QTemporaryDir* m_dir = nullptr;
};

void TestRenameWindow::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // Every file of a case lives in the subfolder w, so run can check that nothing appears next to
    // it in the temporary folder.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("w")));
    // The window starts on the rename tab, so the controls under test are the visible ones.
    QVERIFY(startWindow());
    m_form->TabControl1->setCurrentWidget(m_form->TabItem2);
}

void TestRenameWindow::cleanup()
{
    stopWindow();
    delete m_dir;
}

// Lists the names, below the temporary folder, as a drop would.
void TestRenameWindow::fill(const QStringList& names)
{
    // Entries go straight into ListBox2 as full paths under w, bypassing the drop area; the files
    // need not exist.
    for (const QString& name : names)
        m_form->ListBox2->Add(work(name));
}

QString TestRenameWindow::picture(const QString& name, int width)
{
    // The picture is width pixels wide and 10 high, so later checks can tell by its width which
    // file the area shows.
    return writePicture(work(name), width, 10);
}

void TestRenameWindow::clickEntry(int index)
{
    TListBox& list = *m_form->ListBox2;
    // The click lands in the centre of the entry's rectangle in the viewport, the way a user
    // selects it, so the code behind a click runs.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(index)).center());
}

void TestRenameWindow::listEditing_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("selectedAfter");
    const QStringList two{"/p/a", "/p/b"};
    const QStringList swapped{"/p/b", "/p/a"};
    const QStringList five{"/p/a", "/p/b", "/p/c", "/p/d", "/p/e"};
    const auto row = [](const char* name, const QStringList& entries, int selected, const char* command,
                        const QStringList& after, int selectedAfter) {
        QTest::newRow(name) << entries << selected << QString::fromUtf8(command) << after << selectedAfter;
    };
    for (const char* command : {"Up", "Down", "Sort", "Löschen"})
        QTest::addRow("%s, empty list", command) << QStringList() << -1 << QString::fromUtf8(command) << QStringList() << -1;
    // With no selection (-1) Up, Down and Löschen change nothing; a selection at the edge also
    // stays, e.g. Up on the first of two keeps index 0.
    row("Up, none selected", two, -1, "Up", two, -1);
    row("Up, first", two, 0, "Up", two, 0);
    row("Up, second", two, 1, "Up", swapped, 0);
    // The buttons must act as the menu items do: Up button on index 4 of five swaps d and e and
    // moves the selection to 3.
    row("Up button", five, 4, "Up button", {"/p/a", "/p/b", "/p/c", "/p/e", "/p/d"}, 3);
    row("Up, one entry", {"/p/a"}, 0, "Up", {"/p/a"}, 0);
    row("Down, none selected", two, -1, "Down", two, -1);
    row("Down, last", two, 1, "Down", two, 1);
    row("Down, first", two, 0, "Down", swapped, 1);
    row("Down button", five, 0, "Down button", {"/p/b", "/p/a", "/p/c", "/p/d", "/p/e"}, 1);
    row("Down, one entry", {"/p/a"}, 0, "Down", {"/p/a"}, 0);
    row("Löschen, none selected", two, -1, "Löschen", two, -1);
    // Deleting clears the selection to -1 instead of moving it to a neighbour.
    row("Löschen, third of five", five, 2, "Löschen", {"/p/a", "/p/b", "/p/d", "/p/e"}, -1);
    row("Löschen, last", two, 1, "Löschen", {"/p/a"}, -1);
    // Sort keeps the selected index 0, not the selected text: "/p/c" was selected, "/p/B" is there
    // afterwards.
    row("Sort keeps the position", {"/p/c", "/p/B", "/p/a", "/p/c"}, 0, "Sort", {"/p/B", "/p/a", "/p/c", "/p/c"}, 0);
    row("Sort, one entry", {"/p/a"}, 0, "Sort", {"/p/a"}, 0);
    row("Bilderliste leeren", five, 3, "Bilderliste leeren", {}, -1);
    row("Bilderliste leeren, empty", {}, -1, "Bilderliste leeren", {}, -1);
}

void TestRenameWindow::listEditing()
{
    QFETCH(QStringList, entries);
    QFETCH(int, selected);
    QFETCH(QString, command);
    QFETCH(QStringList, after);
    QFETCH(int, selectedAfter);
    TForm1& f = *m_form;
    for (const QString& entry : entries)
        f.ListBox2->Add(entry);
    f.ListBox2->SetItemIndex(selected);
    // Name, start number and area are set beforehand so each command can be shown to leave them
    // alone; only Bilderliste leeren resets the area.
    f.Edit1->setText(QStringLiteral("Urlaub"));
    f.Edit2->setText(QStringLiteral("7"));
    const QImage other(3, 3, QImage::Format_RGB32);
    f.ImageControl2->SetBitmap(other);

    const QHash<QString, std::function<void()>> commands{
        {QStringLiteral("Up"), [&] { f.MenuItem1->trigger(); }},
        {QStringLiteral("Up button"), [&] { f.Button3->click(); }},
        {QStringLiteral("Down"), [&] { f.MenuItem2->trigger(); }},
        {QStringLiteral("Down button"), [&] { f.Button4->click(); }},
        {QStringLiteral("Sort"), [&] { f.MenuItem3->trigger(); }},
        {QStringLiteral("Löschen"), [&] { f.MenuItem5->trigger(); }},
        {QStringLiteral("Bilderliste leeren"), [&] { f.Button5->click(); }},
    };
    // Every command in the data must be a key here; value() of a missing key gives an empty
    // std::function.
    commands.value(command)();

    QCOMPARE(entryTexts(*f.ListBox2), after);
    QCOMPARE(f.ListBox2->ItemIndex(), selectedAfter);
    // The area equals ImageControl3's picture afterwards only for Bilderliste leeren; every other
    // command keeps the 3×3 image set above.
    QCOMPARE(f.ImageControl2->Bitmap() == f.ImageControl3->Bitmap(), command == QStringLiteral("Bilderliste leeren"));
    QCOMPARE(f.Edit1->text(), QStringLiteral("Urlaub"));
    QCOMPARE(f.Edit2->text(), QStringLiteral("7"));
    QVERIFY(m_desktop->errors.isEmpty());
}

// The popup menu serves both lists; its entries always act on this one.
void TestRenameWindow::popupOverShrinkListActsOnRenameList()
{
    TForm1& f = *m_form;
    f.ListBox1->Add(QStringLiteral("/s/1.jpg"));
    f.ListBox1->Add(QStringLiteral("/s/2.jpg"));
    f.ListBox1->SetItemIndex(1);
    fill({"b.jpg", "a.jpg"});
    f.ListBox2->SetItemIndex(0);
    // ListBox1 carries PopupMenu1, the same menu whose items act on ListBox2.
    QCOMPARE(f.ListBox1->popupMenu(), f.PopupMenu1);

    f.MenuItem2->trigger(); // Down
    QCOMPARE(entryTexts(*f.ListBox2), QStringList({work("a.jpg"), work("b.jpg")}));
    f.MenuItem5->trigger(); // Löschen
    QCOMPARE(entryTexts(*f.ListBox2), QStringList({work("a.jpg")}));
    // The shrink list and its selection stay as they were.
    QCOMPARE(entryTexts(*f.ListBox1), QStringList({"/s/1.jpg", "/s/2.jpg"}));
    QCOMPARE(f.ListBox1->ItemIndex(), 1);
}

void TestRenameWindow::dropListsEveryPath()
{
    TForm1& f = *m_form;
    const QString pic = picture(QStringLiteral("Bild ä.png"), 30);
    makeEntries(QDir(work()), {"notes.txt", "album/"});
    const QString notes = work("notes.txt");
    const QString album = work("album");

    // A drop lists every path, folders and non-pictures included, and leaves no entry selected;
    // the area shows the first path's picture, 30 wide.
    f.ImageControl2->drop({pic, notes, album});
    QCOMPARE(entryTexts(*f.ListBox2), QStringList({pic, notes, album}));
    QCOMPARE(f.ListBox2->ItemIndex(), -1);
    QCOMPARE(f.ImageControl2->Bitmap().width(), 30); // the area shows the first file

    f.ListBox2->SetItemIndex(1);
    // A later drop appends, even a path already listed, and keeps the selection at 1.
    f.ImageControl2->drop({pic});
    QCOMPARE(entryTexts(*f.ListBox2), QStringList({pic, notes, album, pic}));
    QCOMPARE(f.ListBox2->ItemIndex(), 1);

    // Both drops start with a path that is no picture, so the area refuses them: the count stays 4
    // and no error is shown.
    f.ImageControl2->drop({notes, pic}); // refused by the area: the first is no picture
    f.ImageControl2->drop({album, pic});
    QCOMPARE(f.ListBox2->Count(), 4);
    QVERIFY(m_desktop->errors.isEmpty());
}

void TestRenameWindow::previewNeedsTwoEntries()
{
    TForm1& f = *m_form;
    const QString first = picture(QStringLiteral("a.png"), 30);
    const QString second = picture(QStringLiteral("b.png"), 40);

    f.ImageControl2->drop({first});
    // Showing ImageControl3's picture first makes any preview visible as a change.
    f.ImageControl2->SetBitmap(f.ImageControl3->Bitmap());
    clickEntry(0);
    QCOMPARE(f.ListBox2->ItemIndex(), 0);
    // With a single entry a click selects it but shows no preview.
    QCOMPARE(f.ImageControl2->Bitmap(), f.ImageControl3->Bitmap()); // one entry: no preview

    f.ImageControl2->drop({second});
    clickEntry(0);
    QCOMPARE(f.ImageControl2->Bitmap().width(), 30);
    clickEntry(1);
    QCOMPARE(f.ImageControl2->Bitmap().width(), 40);

    // Once the first file is gone, clicking it reports exactly one error, keeps the last preview
    // (40 wide) and leaves the entry listed and selected.
    QVERIFY(QFile::remove(first));
    clickEntry(0);
    QCOMPARE(m_desktop->errors.size(), 1);
    QCOMPARE(f.ImageControl2->Bitmap().width(), 40);
    QCOMPARE(entryTexts(*f.ListBox2), QStringList({first, second}));
    QCOMPARE(f.ListBox2->ItemIndex(), 0);
}

void TestRenameWindow::previewOpenErrorInGerman_data()
{
    QTest::addColumn<QString>("entry"); // "name/" is a folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "album/" << QStringLiteral("Die zu öffnende Datei ist ein Verzeichnis");
    QTest::newRow("missing") << "fehlt.png" << "Die Datei oder das Verzeichnis konnte nicht gefunden werden";
}

// The system's reason, in German as the program shows it, starts a sentence
// of its own after ours.
void TestRenameWindow::previewOpenErrorInGerman()
{
    QFETCH(QString, entry);
    QFETCH(QString, reason);
    QTranslator german;
    // Loads Qt's German qtbase catalogue; without it the system reason would not be German, so the
    // case is skipped rather than failed.
    if (!german.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QSKIP("Qt's German translation is not installed");
    QCoreApplication::installTranslator(&german);
    // The guard removes the translator on every exit from this slot, a failed QCOMPARE included,
    // so later cases run untranslated.
    const auto uninstall = qScopeGuard([&german] { QCoreApplication::removeTranslator(&german); });
    // A readable first entry makes two entries, which the preview needs before a click shows
    // anything.
    picture(QStringLiteral("a.png"), 30);
    if (entry.endsWith(QLatin1Char('/')))
        makeEntries(QDir(work()), {entry});
    // The slash marks a folder only for makeEntries; the list gets the bare path, e.g. "album".
    entry.chop(entry.endsWith(QLatin1Char('/')) ? 1 : 0);
    fill({"a.png", entry});

    clickEntry(1);

    // Expected: our sentence with the path and a full stop, then the translated reason with a
    // closing full stop.
    QCOMPARE(m_desktop->errors,
             QStringList{QStringLiteral("Datei %1 kann nicht geöffnet werden. %2.").arg(work(entry), reason)});
}

void TestRenameWindow::run_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("numberAfter");
    QTest::addColumn<QStringList>("result");
    const QStringList abc{"a.jpg", "b.jpg", "c.jpg"};
    const QStringList example{"a.jpg", "b.JPG", "q/c"};
    // Result items read path=content, the content being the name makeEntries wrote, so
    // "0000_Urlaub.jpg=a.jpg" means a.jpg was renamed; "path->target" is a link.
    const auto row = [](const char* name, const QStringList& files, const QStringList& entries, const QString& newName,
                        const QString& start, bool after, const QStringList& result) {
        QTest::newRow(name) << files << entries << newName << start << after << result;
    };
    row("number before", example, example, "Urlaub", "0", false,
        {"0000_Urlaub.jpg=a.jpg", "0001_Urlaub.JPG=b.JPG", "q/0002_Urlaub=q/c"});
    row("number after", example, example, "Urlaub", "0", true,
        {"Urlaub_0000.jpg=a.jpg", "Urlaub_0001.JPG=b.JPG", "q/Urlaub_0002=q/c"});
    row("start 98", abc, abc, "Urlaub", "98", false,
        {"0098_Urlaub.jpg=a.jpg", "0099_Urlaub.jpg=b.jpg", "0100_Urlaub.jpg=c.jpg"});
    row("start 999", {"a.jpg", "b.jpg"}, {"a.jpg", "b.jpg"}, "Urlaub", "999", true,
        {"Urlaub_0999.jpg=a.jpg", "Urlaub_1000.jpg=b.jpg"});
    row("start 12345", {"a.jpg"}, {"a.jpg"}, "Urlaub", "12345", false, {"12345_Urlaub.jpg=a.jpg"});
    // Numbers count up per entry from the start: a -3, b -2, c -1, d 0, e 1, each written as
    // NumberText forms it.
    row("start -3", {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e"}, "Urlaub", "-3", false,
        {"000-1_Urlaub=c", "000-2_Urlaub=b", "000-3_Urlaub=a", "0000_Urlaub=d", "0001_Urlaub=e"});
    row("start hexadecimal", {"a.jpg"}, {"a.jpg"}, "Urlaub", "$10", false, {"0016_Urlaub.jpg=a.jpg"});
    // "12 " fails the conversion and the run starts at 0, as it does for blank and empty start
    // texts.
    row("start with trailing blank", {"a.jpg"}, {"a.jpg"}, "Urlaub", "12 ", false, {"0000_Urlaub.jpg=a.jpg"});
    row("start blanks only", {"a.jpg"}, {"a.jpg"}, "Urlaub", "  ", false, {"0000_Urlaub.jpg=a.jpg"});
    row("start empty", {"a.jpg"}, {"a.jpg"}, "Urlaub", "", false, {"0000_Urlaub.jpg=a.jpg"});
    // The counter passes 2147483647 without wrapping, so b gets 2147483648.
    row("start past 32 bits", {"a.jpg", "b.jpg"}, {"a.jpg", "b.jpg"}, "Urlaub", "2147483647", false,
        {"2147483647_Urlaub.jpg=a.jpg", "2147483648_Urlaub.jpg=b.jpg"});
    // An existing target is not overwritten: b stays b.jpg, yet its number 0001 is used up and c
    // gets 0002.
    row("existing target passed over", abc + QStringList{"0001_Urlaub.jpg"}, abc, "Urlaub", "0", false,
        {"0000_Urlaub.jpg=a.jpg", "0001_Urlaub.jpg=0001_Urlaub.jpg", "0002_Urlaub.jpg=c.jpg", "b.jpg=b.jpg"});
    // Even a dangling link occupies the target, so a stays and b takes the next number.
    row("dangling link at target kept", {"a.jpg", "b.jpg", "0000_Urlaub.jpg->nowhere"}, {"a.jpg", "b.jpg"}, "Urlaub",
        "0", false, {"0000_Urlaub.jpg->nowhere", "0001_Urlaub.jpg=b.jpg", "a.jpg=a.jpg"});
    row("folder at target", {"a.jpg", "0000_Urlaub.jpg/in"}, {"a.jpg"}, "Urlaub", "0", false,
        {"0000_Urlaub.jpg/in=0000_Urlaub.jpg/in", "a.jpg=a.jpg"});
    // After the first rename the second listing of a.jpg no longer exists, so nothing happens for
    // it, but its number 0001 is used up.
    row("same path twice", {"a.jpg", "b.jpg"}, {"a.jpg", "a.jpg", "b.jpg"}, "Urlaub", "0", false,
        {"0000_Urlaub.jpg=a.jpg", "0002_Urlaub.jpg=b.jpg"});
    // A missing entry uses up number 0000 without an error message.
    row("vanished entry", {"a.jpg"}, {"gone.jpg", "a.jpg"}, "Urlaub", "0", false, {"0001_Urlaub.jpg=a.jpg"});
    // Each entry keeps its own folder, and the counter runs on across folders.
    row("several folders", {"p/a.jpg", "q/b.jpg"}, {"p/a.jpg", "q/b.jpg"}, "Urlaub", "0", true,
        {"p/Urlaub_0000.jpg=p/a.jpg", "q/Urlaub_0001.jpg=q/b.jpg"});
    row("name with blanks around", {"a.jpg"}, {"a.jpg"}, " Urlaub ", "0", false, {"0000_ Urlaub .jpg=a.jpg"});
    row("non-ASCII", {"Straße ä.png"}, {"Straße ä.png"}, "Ferien über", "0", true,
        {"Ferien über_0000.png=Straße ä.png"});
    row("name with digits", {"0000_Urlaub_2019.jpg", "b.jpg"}, {"0000_Urlaub_2019.jpg", "b.jpg"}, "Urlaub_2019", "0",
        false, {"0000_Urlaub_2019.jpg=0000_Urlaub_2019.jpg", "0001_Urlaub_2019.jpg=b.jpg"});
    // An entry whose new name leads out of its folder, up or down, is not renamed and nothing is
    // created.
    row("name leading to the parent folder", {"d/a.jpg", "d/b.jpg"}, {"d/a.jpg", "d/b.jpg"}, "../x", "0", true,
        {"d/a.jpg=d/a.jpg", "d/b.jpg=d/b.jpg"});
    row("name leading to a subfolder", {"d/a.jpg", "d/sub/keep"}, {"d/a.jpg"}, "sub/x", "0", true,
        {"d/a.jpg=d/a.jpg", "d/sub/keep=d/sub/keep"});
    // Listed folders and links are renamed too: album, having no extension, becomes 0001_Urlaub,
    // and the dangling link is renamed itself with its target unchanged.
    row("listed folder and link", {"a.jpg", "album/x.txt", "pic.jpg->nowhere"}, {"a.jpg", "album", "pic.jpg"}, "Urlaub",
        "0", false, {"0000_Urlaub.jpg=a.jpg", "0001_Urlaub/x.txt=album/x.txt", "0002_Urlaub.jpg->nowhere"});
}

void TestRenameWindow::run()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, entries);
    QFETCH(QString, newName);
    QFETCH(QString, start);
    QFETCH(bool, numberAfter);
    QFETCH(QStringList, result);
    TForm1& f = *m_form;
    makeEntries(QDir(work()), files);
    fill(entries);
    f.Edit1->setText(newName);
    f.Edit2->setText(start);
    (numberAfter ? f.RadioButton2 : f.RadioButton1)->setChecked(true);
    // A 3×3 image shows whether the run resets the area to ImageControl3's picture.
    f.ImageControl2->SetBitmap(QImage(3, 3, QImage::Format_RGB32));

    f.Button2->click();

    QCOMPARE(filesAndLinks(QDir(work())), result);
    // Only w may remain in the temporary folder, so no target may land outside it, as "../x"
    // would.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"w"});
    // After a full run the list is empty and the start number is "0", while name and placement are
    // kept.
    QCOMPARE(f.ListBox2->Count(), 0);
    QCOMPARE(f.Edit2->text(), QStringLiteral("0"));
    QCOMPARE(f.Edit1->text(), newName);
    QCOMPARE(f.RadioButton2->isChecked(), numberAfter);
    QCOMPARE(f.ImageControl2->Bitmap(), f.ImageControl3->Bitmap());
    QVERIFY(f.AniIndicator1->isHidden());
    QVERIFY(!f.AniIndicator1->isAnimating());
    QVERIFY(m_desktop->messages.isEmpty());
    QVERIFY(m_desktop->errors.isEmpty());
}

// A memory card with exFAT mounted through FUSE has neither the no-replace
// rename nor hard links: the run renames there all the same, and passes over
// a target that exists under another letter case.
void TestRenameWindow::runOnFuseExfatCard()
{
    // When no card can be mounted the case is skipped, with its reason as the message.
    const FuseExfatCard card;
    if (!card.mounted())
        QSKIP(qPrintable(card.whyNot()));
    const QDir dir(card.path());
    const QStringList listed{"a.jpg", "b.JPG", "c.jpg", "q/d"};
    // "0001_urlaub.jpg" differs from b's target "0001_Urlaub.JPG" only in letter case, so b.JPG
    // stays and 0001 is used up; d in folder q still gets 0003.
    makeEntries(dir, listed + QStringList{"0001_urlaub.jpg"});
    TForm1& f = *m_form;
    for (const QString& name : listed)
        f.ListBox2->Add(dir.filePath(name));
    f.Edit1->setText(QStringLiteral("Urlaub"));
    f.Edit2->setText(QStringLiteral("0"));
    f.RadioButton1->setChecked(true);

    f.Button2->click();

    QCOMPARE(filesAndLinks(dir), QStringList({"0000_Urlaub.jpg=a.jpg", "0001_urlaub.jpg=0001_urlaub.jpg",
                                         "0002_Urlaub.jpg=c.jpg", "b.JPG=b.JPG", "q/0003_Urlaub=q/d"}));
    QCOMPARE(f.ListBox2->Count(), 0);
    QVERIFY(m_desktop->messages.isEmpty());
    QVERIFY(m_desktop->errors.isEmpty());
}

void TestRenameWindow::nameClashRefusesRun()
{
    TForm1& f = *m_form;
    const QStringList names{"a.jpg", "Urlaub_0001.jpg", "b.jpg"};
    makeEntries(QDir(work()), names);
    fill(names);
    // " Urlaub " trimmed equals the stem of Urlaub_0001.jpg, so the run is refused before any
    // rename.
    f.Edit1->setText(QStringLiteral(" Urlaub "));
    // The empty start is still set to "0" although the run is refused.
    f.Edit2->clear();
    bool shownDuringBox = false;
    // The hook runs while the message is shown and records whether the busy indicator is visible
    // then.
    m_desktop->duringMessage = [&] { shownDuringBox = !f.AniIndicator1->isHidden(); };

    f.Button2->click();

    QCOMPARE(m_desktop->messages, QStringList{kNameClash});
    QVERIFY(shownDuringBox);
    QVERIFY(f.AniIndicator1->isHidden());
    QVERIFY(!f.AniIndicator1->isAnimating());
    // No file is renamed and the list keeps all three entries.
    QCOMPARE(filesAndLinks(QDir(work())), QStringList({"Urlaub_0001.jpg=Urlaub_0001.jpg", "a.jpg=a.jpg", "b.jpg=b.jpg"}));
    QCOMPARE(f.ListBox2->Count(), 3);
    QCOMPARE(f.Edit2->text(), QStringLiteral("0"));
    QCOMPARE(f.Edit1->text(), QStringLiteral(" Urlaub "));
}

void TestRenameWindow::emptyNameEndsQuietly_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("startAfter");
    // Only an empty start becomes "0"; a blank one is left as typed.
    QTest::newRow("empty name, empty start") << "" << "" << "0";
    QTest::newRow("blank name, blank start") << " \t " << "  " << "  ";
    QTest::newRow("empty name, start kept") << "" << "5" << "5";
}

// Only the start number and the placement are settled; nothing else happens.
void TestRenameWindow::emptyNameEndsQuietly()
{
    QFETCH(QString, newName);
    QFETCH(QString, start);
    QFETCH(QString, startAfter);
    TForm1& f = *m_form;
    makeEntries(QDir(work()), {"a.jpg"});
    fill({"a.jpg"});
    f.Edit1->setText(newName);
    f.Edit2->setText(start);
    f.RadioButton3->setChecked(true); // a size preset on the other tab: neither placement checked
    QVERIFY(!f.RadioButton1->isChecked() && !f.RadioButton2->isChecked());

    f.Button2->click();

    QCOMPARE(f.Edit2->text(), startAfter);
    // With neither placement checked, the run checks RadioButton1, number before, which also
    // clears RadioButton3.
    QVERIFY(f.RadioButton1->isChecked());
    QVERIFY(!f.RadioButton3->isChecked());
    // Nothing is renamed and the entry stays listed, with the indicator hidden and no message.
    QCOMPARE(filesAndLinks(QDir(work())), QStringList{"a.jpg=a.jpg"});
    QCOMPARE(f.ListBox2->Count(), 1);
    QVERIFY(f.AniIndicator1->isHidden());
    QVERIFY(m_desktop->messages.isEmpty());
}

void TestRenameWindow::emptyListRunsEndStep()
{
    TForm1& f = *m_form;
    f.Edit1->setText(QStringLiteral("Urlaub"));
    f.Edit2->setText(QStringLiteral("5"));
    f.ImageControl2->SetBitmap(QImage(3, 3, QImage::Format_RGB32));

    f.Button2->click();

    // The end step runs even with no entries: the area is reset and the start number set to "0".
    QCOMPARE(f.ImageControl2->Bitmap(), f.ImageControl3->Bitmap());
    QCOMPARE(f.Edit2->text(), QStringLiteral("0"));
    QVERIFY(f.AniIndicator1->isHidden());
    QVERIFY(m_desktop->messages.isEmpty());
}

// Everything that would change the list, the run itself included, is
// refused while the run pumps events; the preview and the menu still work.
void TestRenameWindow::listIsFrozenWhileRunning()
{
    TForm1& f = *m_form;
    const QStringList names{"b.jpg", "a.jpg"};
    makeEntries(QDir(work()), names);
    const QString pic = writePicture(m_home->path() + QStringLiteral("/new.png"), 30, 10);
    fill(names);
    f.ListBox2->SetItemIndex(1);
    f.Edit1->setText(QStringLiteral("Urlaub"));
    const QStringList listed = entryTexts(*f.ListBox2);

    QStringList during;
    int selectedDuring = -2;
    // A zero timer fires in the first event pump inside the run, so every command below is tried
    // while the run is active.
    QTimer::singleShot(0, m_form, [&] {
        f.ImageControl2->drop({pic});
        f.Button3->click();
        f.Button4->click();
        f.MenuItem1->trigger();
        f.MenuItem2->trigger();
        f.MenuItem3->trigger();
        f.MenuItem5->trigger();
        f.Button5->click();
        // Clicking the run button again must not start a second run.
        f.Button2->click();
        // The sponsoring item still works; its single opened URL is checked below.
        f.MenuItem11->trigger();
        during = entryTexts(*f.ListBox2);
        selectedDuring = f.ListBox2->ItemIndex();
    });

    f.Button2->click();

    // The list and its selection at index 1 are unchanged, and Sort was refused, so b.jpg, listed
    // first, gets 0000.
    QCOMPARE(during, listed);
    QCOMPARE(selectedDuring, 1);
    QCOMPARE(m_desktop->openedUrls.size(), 1);
    QCOMPARE(filesAndLinks(QDir(work())), QStringList({"0000_Urlaub.jpg=b.jpg", "0001_Urlaub.jpg=a.jpg"}));
    QCOMPARE(f.ListBox2->Count(), 0);
    QVERIFY(m_desktop->errors.isEmpty());

    // Once the run has ended the list takes changes again.
    f.ImageControl2->drop({pic});
    QCOMPARE(f.ListBox2->Count(), 1);
}

// The drag source hears that nothing was taken, and the area keeps its
// picture; after the run the same drag is taken and listed.
void TestRenameWindow::dropRefusedWhileRunning()
{
    TForm1& f = *m_form;
    makeEntries(QDir(work()), {"a.jpg", "b.jpg"});
    fill({"a.jpg", "b.jpg"});
    f.Edit1->setText(QStringLiteral("Urlaub"));
    const QString pic = writePicture(m_home->path() + QStringLiteral("/neu.png"), 30, 10);

    bool acted = false;
    DragAnswers during;
    QStringList listedDuring;
    bool pictureKept = false;
    QTimer::singleShot(0, m_form, [&] {
        acted = true;
        const QImage shown = f.ImageControl2->Bitmap();
        // dragFilesOnto records whether enter, move and drop were accepted; during the run all
        // three must be refused.
        during = dragFilesOnto(f.ImageControl2, {pic});
        listedDuring = entryTexts(*f.ListBox2);
        // Equal cache keys mean the area still holds the very same image, not merely an equal one.
        pictureKept = f.ImageControl2->Bitmap().cacheKey() == shown.cacheKey();
    });

    f.Button2->click();

    QVERIFY(acted);
    QVERIFY(!during.enter);
    QVERIFY(!during.move);
    QVERIFY(!during.drop);
    QCOMPARE(listedDuring, QStringList({work("a.jpg"), work("b.jpg")}));
    QVERIFY(pictureKept);
    QCOMPARE(filesAndLinks(QDir(work())), QStringList({"0000_Urlaub.jpg=a.jpg", "0001_Urlaub.jpg=b.jpg"}));
    QCOMPARE(f.ListBox2->Count(), 0);

    // After the run the same drag is accepted at every step, listed, and shown at 30×10.
    const DragAnswers after = dragFilesOnto(f.ImageControl2, {pic});
    QVERIFY(after.enter);
    QVERIFY(after.move);
    QVERIFY(after.drop);
    QCOMPARE(entryTexts(*f.ListBox2), QStringList{pic});
    QCOMPARE(f.ImageControl2->Bitmap().size(), QSize(30, 10));
    QVERIFY(m_desktop->errors.isEmpty());
}

void TestRenameWindow::changesDuringRunApplyFromNextEntry_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("result");
    QTest::newRow("name and placement") << "name and placement"
                                        << QStringList({"Neu_0000.jpg=a.jpg", "Neu_0001.jpg=b.jpg"});
    // A size preset on the other tab leaves neither placement checked.
    QTest::newRow("size preset") << "size preset" << QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg"});
}

// The run reads the placement and the new name anew for every entry; the
// change lands in the first pump, before the first entry.
void TestRenameWindow::changesDuringRunApplyFromNextEntry()
{
    QFETCH(QString, change);
    QFETCH(QStringList, result);
    TForm1& f = *m_form;
    makeEntries(QDir(work()), {"a.jpg", "b.jpg"});
    fill({"a.jpg", "b.jpg"});
    f.Edit1->setText(QStringLiteral("Urlaub"));
    QTimer::singleShot(0, m_form, [&] {
        // The size preset unchecks both placement buttons; in the middle of a run neither entry is
        // then renamed, yet the list is emptied.
        if (change == QLatin1String("size preset")) {
            f.RadioButton3->setChecked(true);
        } else {
            f.RadioButton2->setChecked(true);
            // Name and placement change before the first entry, so both files get Neu with the
            // number after.
            f.Edit1->setText(QStringLiteral("Neu"));
        }
    });

    f.Button2->click();

    QCOMPARE(filesAndLinks(QDir(work())), result);
    QCOMPARE(f.ListBox2->Count(), 0);
}

// Closing the window inside the run's first pump stops it at once; the
// list keeps its entries and commands work again afterwards.
void TestRenameWindow::closeDuringRunStopsIt()
{
    TForm1& f = *m_form;
    makeEntries(QDir(work()), {"a.jpg"});
    fill({"a.jpg"});
    f.Edit1->setText(QStringLiteral("Urlaub"));
    QTimer::singleShot(0, m_form, [&] { f.close(); });

    f.Button2->click();

    // Nothing is renamed and the list keeps its entry.
    QCOMPARE(filesAndLinks(QDir(work())), QStringList{"a.jpg=a.jpg"});
    QCOMPARE(f.ListBox2->Count(), 1);
    // The indicator is expected to stay visible after a stopped run.
    QVERIFY(!f.AniIndicator1->isHidden());
    QVERIFY(m_desktop->errors.isEmpty());
    // Bilderliste leeren working again shows the list is no longer frozen.
    f.Button5->click();
    QCOMPARE(f.ListBox2->Count(), 0);
}

void TestRenameWindow::sponsoring_data()
{
    QTest::addColumn<bool>("opened");
    QTest::newRow("browser opens it") << true;
    QTest::newRow("no browser") << false;
}

void TestRenameWindow::sponsoring()
{
    QFETCH(bool, opened);
    TForm1& f = *m_form;
    // Sets what opening a URL reports; either way no message or error may follow.
    m_desktop->openUrlResult = opened;
    fill({"a.jpg", "b.jpg"});
    f.ListBox2->SetItemIndex(1);
    f.Edit1->setText(QStringLiteral("Urlaub"));
    // A snapshot of both lists, the selection, name, start, placement, slider, area and home
    // folder, taken before and after, so the menu item is shown to change nothing else.
    const auto state = [&] {
        return QStringList{entryTexts(*f.ListBox2).join('|'), QString::number(f.ListBox2->ItemIndex()),
                           QString::number(f.ListBox1->Count()), f.Edit1->text(), f.Edit2->text(),
                           QString::number(f.RadioButton1->isChecked()), QString::number(f.TrackBar1->GetValue()),
                           QString::number(f.ImageControl2->Bitmap() == f.ImageControl3->Bitmap()),
                           QDir(m_home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join('|')};
    };
    const QStringList before = state();

    f.MenuItem11->trigger();

    // Exactly one URL is opened, the sponsoring page.
    QCOMPARE(m_desktop->openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://www.quillmere.de/sponsoring"))});
    QCOMPARE(state(), before);
    QVERIFY(m_desktop->messages.isEmpty());
    QVERIFY(m_desktop->errors.isEmpty());
}

QTEST_MAIN(TestRenameWindow)
#include "tst_renamewindow.moc"
