// The tab "Bilder verkleinern" through the real window: the drop, the preview,
// the presets, the output folder and the shrink run, with the dialogs doubled.

#include "Application.h"
#include "Errors.h"
#include "EventGuard.h"
#include "Files.h"
#include "Picture.h"
#include "ShrinkRules.h"
#include "Watchdog.h"
#include "WindowTest.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The message a run shows before asking for an output folder. runWritesEveryFormat checks it word
// for word and by its length.
const QString kFolderMessage = QStringLiteral(
    "Wo sollen die Bilder gespeichert werden? Bitte wähle im folgenden Dialog den passenden Ort. "
    "Es wird ein Ordner \"minnibilder\" erstellt wo du alle verkleinerten Bilder finden wirst.");
// The chooser's title, expected together with its start folder in chooserAndMenu.
const QString kChooserTitle =
    QStringLiteral("Bitte wähle ein Ordner aus wo die verkleinerten Bilder gespeichert werden sollen.");
// Shown when the chooser is cancelled, both in the menu command and at the start of a run.
const QString kNoFolderChosen = QStringLiteral("Es wurde kein Verzeichnis gewählt !");

// Notes the label's text whenever it changed, at every event the application
// delivers; the run pumps events after each width it sets.
class LabelWatch : public QObject {
public:
    // The first text is noted at once, so the list starts with what the label showed before the
    // run. The filter is installed on qApp, so it sees every event for every object.
    explicit LabelWatch(const QLabel* label) : m_label(label)
    {
        note();
        qApp->installEventFilter(this);
    }
    // The watch lives on the test's stack, so the filter must be removed before the object goes
    // away, or qApp would call into a destroyed object.
    ~LabelWatch() override { qApp->removeEventFilter(this); }
    QStringList texts;

protected:
    // Never swallows an event: it only looks at the label and passes the event on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        note();
        return QObject::eventFilter(watched, event);
    }

private:
    // Only changes are kept. A width shown across many events appears once, and a return to an
    // earlier width appears again.
    void note()
    {
        if (texts.isEmpty() || texts.last() != m_label->text())
            texts << m_label->text();
    }
    const QLabel* m_label;
};

// Takes the format from the file's bytes rather than its suffix, so a picture written in the wrong
// format under a matching name would still be caught.
QByteArray formatOf(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.format();
}

// The pixel size the reader finds from the file's content, whatever the suffix says.
QSize sizeOf(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.size();
}

// The file a run writes of the picture: drawn at the width on the spot and
// encoded, and with a size limit written again narrower, pass by pass, while
// it doesn't fit.
QByteArray expectedFile(const QString& path, float userWidth, const std::optional<SizeLimit>& limit)
{
    const QImage picture = LoadPicture(path);
    const QByteArray format = encoderForPath(path);
    // Each width becomes a size through previewSize, as the preview does. The thumbnail is then
    // encoded in the format that encoderForPath picks for the path.
    const auto encodeAt = [&](float width) {
        const ScaledSize size = previewSize(width, picture.width(), picture.height());
        return EncodePicture(CreateThumbnail(picture, size.width, size.height), format);
    };
    // The file at the user's width is always made first. With a limit it is also the first one the
    // fit check judges, so if it fits no pass follows.
    QByteArray file = encodeAt(userWidth);
    if (limit) {
        // The passes start from the limit's start width, not the user's, which matches the labels
        // that sizeLimitPasses expects.
        float width = limit->startWidth;
        runLimitPasses([&width] { return width; },
                       [&](float next) {
                           width = next;
                           file = encodeAt(width);
                           return true;
                       },
                       [&] { return fitsLimit(file.size(), limit->limitKb); });
    }
    return file;
}

// A picture of smooth gradients in many colours, a palette's worst case.
QImage gradient(int width, int height)
{
    // Red rises with x from 40 towards 200, green rises with y from 60 towards 200, and blue falls
    // with x + y from 200 towards 50. Halfway across, red is 40 + 80 = 120. Such smooth ramps
    // leave an 8-bit palette only approximations.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(40 + 160 * x / width, 60 + 140 * y / height, 200 - 150 * (x + y) / (width + height));
    }
    return picture;
}

// A 640 × 480 picture with a gradient and an edge, for the lossy formats.
QImage photo()
{
    // A full-size gradient with a solid rectangle on top, whose sharp edges a lossy codec has to
    // keep.
    QImage picture(640, 480, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QLinearGradient(0, 0, 640, 480));
    painter.fillRect(100, 100, 300, 200, Qt::darkCyan);
    painter.end();
    return picture;
}

// Builds the texts Label1 shows for the given widths, in the "N Pixel" form.
QStringList widthLabels(std::initializer_list<int> widths)
{
    QStringList texts;
    for (int width : widths)
        texts << QStringLiteral("%1 Pixel").arg(width);
    return texts;
}
} // namespace

// Drives the shrink tab through the real TForm1 window set up by WindowTest. m_desktop records the
// messages, errors and chooser requests, and answers the chooser from its directoryAnswers queue.
class TestShrinkWindow : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dropListsAcceptedFiles();
    void preview_data();
    void preview();
    void presets_data();
    void presets();
    void failedPreviewShowsOnce();

    void chooserAndMenu_data();
    void chooserAndMenu();
    void chooserWithFifoAsSettings_data();
    void chooserWithFifoAsSettings();

    void runWritesEveryFormat();
    void runWithoutPictures_data();
    void runWithoutPictures();
    void damagedPictureStopsRun_data();
    void damagedPictureStopsRun();
    void palettePicturesComeOutSmooth();
    void jpegWithoutEndMarkerWrittenWhole();
    void unreadableEntryStopsRun_data();
    void unreadableEntryStopsRun();
    void orientationApplied();
    void sizeLimitPasses_data();
    void sizeLimitPasses();
    void runBeyondPreparedAhead_data();
    void runBeyondPreparedAhead();
    void runRefusesChangesWhileRunning();
    void dropRefusedWhileRunning();
    void closeDuringRunStopsWriting();
    void closeWhileWaitingForWorkerStopsWriting();
    void sliderMovesWhileDrawingSupersedeIt();
    void runStartedWhileDrawingWritesItsPictures();
    void dropWhileLoadingShowsTheNewest();
    void pictureInsideItsTargetFolder_data();
    void pictureInsideItsTargetFolder();
    void fileSize();

private:
    // Writes a test picture of the given size into the input folder and returns its path.
    QString picture(const QString& name, int width = 64, int height = 48);
    // Hands the paths straight to the area's drop method. dropRefusedWhileRunning drags onto the
    // area instead.
    void drop(const QStringList& paths) { m_form->ImageControl1->drop(paths); }
    // ausgabeverzeichnis is the output folder a run writes under. Set with its trailing slash, it
    // lets the tests run without the chooser; the "set" rows of runWithoutPictures expect no
    // message.
    void useOutputFolder() { ausgabeverzeichnis = m_out + QLatin1Char('/'); }
    // The path a run writes an entry to: m_out, the "minibilder" subfolder and the file name.
    QString target(const QString& name) const { return m_out + QStringLiteral("/minibilder/") + name; }
    // Only files, sorted by name, so the tests can compare whole lists.
    QStringList written() const { return QDir(m_out + QStringLiteral("/minibilder")).entryList(QDir::Files, QDir::Name); }

    QString m_in;  // the pictures to shrink
    QString m_out; // the output folder, without its "/"
};

void TestShrinkWindow::init()
{
    QVERIFY(startWindow());
    // The folder names hold an umlaut and a space, so every path the window builds has to carry
    // both.
    m_in = m_home->path() + QStringLiteral("/Fotos ä");
    m_out = m_home->path() + QStringLiteral("/Ausgabe Ordner");
    QVERIFY(QDir().mkpath(m_in));
    QVERIFY(QDir().mkpath(m_out));
}

void TestShrinkWindow::cleanup()
{
    stopWindow();
}

QString TestShrinkWindow::picture(const QString& name, int width, int height)
{
    return writePicture(m_in + QLatin1Char('/') + name, width, height);
}

void TestShrinkWindow::dropListsAcceptedFiles()
{
    TForm1& f = *m_form;
    // Only A.PNG is written. The other names don't exist, and x.jpg is made as a folder, so the
    // listing rests on the names alone.
    const QString first = picture("A.PNG", 30, 20);
    QVERIFY(QDir(m_in).mkpath("x.jpg"));
    QStringList dropped{first};
    for (const char* name : {"b.Jpeg", "c.jpg", "d.BMP", "e.TIF", "f.tiff", "g.gif", "h", "i.jpg.txt", ".png", "x.jpg/bild"})
        dropped << m_in + QLatin1Char('/') + QLatin1String(name);
    drop(dropped);
    // dropped[9] is ".png". f.tiff, g.gif, h, i.jpg.txt and x.jpg/bild are left out, as in the
    // rules test.
    const QStringList listed{dropped[0], dropped[1], dropped[2], dropped[3], dropped[4], dropped[9]};
    QCOMPARE(entryTexts(*f.ListBox1), listed);
    QCOMPARE(f.ListBox1->ItemIndex(), 0);
    QCOMPARE(f.ImageControl1->Bitmap().size(), QSize(30, 20)); // the area shows the first file
    QVERIFY(f.source->Bitmap().isNull());                       // no preview drawn

    // A drop that lists nothing still selects the first entry; the area shows the dropped file.
    f.ListBox1->SetItemIndex(3);
    // g.tiff is refused, yet the selection goes from 3 back to 0, and the area shows the dropped
    // file at its own 7 × 5.
    drop({writePicture(m_in + "/g.tiff", 7, 5)});
    QCOMPARE(f.ListBox1->Count(), listed.size());
    QCOMPARE(f.ListBox1->ItemIndex(), 0);
    QCOMPARE(f.ImageControl1->Bitmap().size(), QSize(7, 5));

    // A path already listed is added again at the end; the list keeps duplicates.
    drop({first});
    QCOMPARE(f.ListBox1->Count(), listed.size() + 1);
    QCOMPARE(f.ListBox1->Text(listed.size()), first);
    // Dropping paths that don't exist raised no error box.
    QVERIFY(m_desktop->errors.isEmpty());
}

void TestShrinkWindow::preview_data()
{
    QTest::addColumn<float>("outputWidth");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("scaled"); // empty: no picture
    QTest::addColumn<QString>("label");
    // The sizes of previewSize's table, here checked in the window's dest and ImageControl1
    // bitmaps.
    QTest::newRow("landscape") << 1024.0f << QSize(4000, 3000) << QSize(1024, 768) << "1024 Pixel";
    QTest::newRow("portrait") << 1024.0f << QSize(3000, 4000) << QSize(1024, 1365) << "1024 Pixel";
    QTest::newRow("enlarged") << 1024.0f << QSize(300, 200) << QSize(1024, 683) << "1024 Pixel";
    QTest::newRow("full HD") << 1280.0f << QSize(1920, 1080) << QSize(1280, 720) << "1280 Pixel";
    QTest::newRow("VGA") << 480.0f << QSize(640, 480) << QSize(480, 360) << "480 Pixel";
    QTest::newRow("fractional") << 1023.7f << QSize(4000, 3000) << QSize(1024, 768) << "1024 Pixel";
    QTest::newRow("height 0") << 400.0f << QSize(4000, 3) << QSize() << "400 Pixel";
    // The label reads 1000 while the picture is 1001 wide: the label rounds halves to even, and
    // the size rounds them away from zero.
    QTest::newRow("half") << 1000.5f << QSize(3000, 2000) << QSize(1001, 667) << "1000 Pixel";
}

void TestShrinkWindow::preview()
{
    QFETCH(float, outputWidth);
    QFETCH(QSize, picture);
    QFETCH(QSize, scaled);
    QFETCH(QString, label);
    TForm1& f = *m_form;
    drop({this->picture("bild.png", picture.width(), picture.height())});
    // The width is set first and the entry clicked after, so the preview is drawn at that width.
    guardedCall([&] { f.TrackBar1->SetValue(outputWidth); });
    guardedCall([&] { f.ListBox1Click(f.ListBox1); });
    QCOMPARE(m_desktop->errors, QStringList());
    QCOMPARE(f.Label1->text(), label);
    // source holds the picture at its own size, while dest and the area hold the scaled one.
    QCOMPARE(f.source->Bitmap().size(), picture);
    // A height that rounds to 0 draws nothing: dest and the area are null images.
    if (scaled.isEmpty()) {
        QVERIFY(f.dest->Bitmap().isNull());
        QVERIFY(f.ImageControl1->Bitmap().isNull());
    } else {
        QCOMPARE(f.dest->Bitmap().size(), scaled);
        QCOMPARE(f.ImageControl1->Bitmap().size(), scaled);
    }
}

void TestShrinkWindow::presets_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("width");
    QTest::newRow("480") << "RadioButton3" << 480;
    QTest::newRow("640") << "RadioButton4" << 640;
    QTest::newRow("800") << "RadioButton5" << 800;
    // 1024 is already the slider's width, so this button sets the value it already has. The area
    // must still go from the dropped 100 × 50 to the preview.
    QTest::newRow("1024, the current width") << "RadioButton6" << 1024;
    QTest::newRow("1280") << "RadioButton7" << 1280;
}

void TestShrinkWindow::presets()
{
    QFETCH(QString, button);
    QFETCH(int, width);
    TForm1& f = *m_form;
    // At 100 × 50 the area is width × width / 2 for every preset.
    drop({picture("bild.png", 100, 50)});
    f.RadioButton9->click(); // a size limit, unchecked by the preset
    f.findChild<TRadioButton*>(button)->click();
    QCOMPARE(f.TrackBar1->GetValue(), float(width));
    QCOMPARE(f.Label1->text(), QStringLiteral("%1 Pixel").arg(width));
    QCOMPARE(f.ImageControl1->Bitmap().size(), QSize(width, width / 2));
    QVERIFY(!f.RadioButton9->isChecked());
    QVERIFY(m_desktop->errors.isEmpty());
}

void TestShrinkWindow::failedPreviewShowsOnce()
{
    TForm1& f = *m_form;
    const QString gone = picture("weg.png");
    drop({gone});
    const QImage shown = f.ImageControl1->Bitmap();
    // The file disappears between the drop and the redraw the preset starts.
    QVERIFY(QFile::remove(gone));
    f.RadioButton5->click();
    // Exactly one error box: the failed redraw reports once and isn't retried.
    QCOMPARE(m_desktop->errors.size(), 1);
    QVERIFY(m_desktop->errors.first().startsWith(QStringLiteral("Datei %1 kann nicht geöffnet werden. ").arg(gone)));
    // The width change still takes effect. The area keeps the picture it showed before, and the
    // entry stays listed.
    QCOMPARE(f.Label1->text(), QStringLiteral("800 Pixel"));
    QCOMPARE(f.ImageControl1->Bitmap(), shown);
    QCOMPARE(f.ListBox1->Count(), 1);
}

void TestShrinkWindow::chooserAndMenu_data()
{
    // "out" stands for the output folder, "gone" for a removed one.
    QTest::addColumn<QString>("before");   // ausgabeverzeichnis before
    QTest::addColumn<QString>("answer");   // chooser answer; empty: cancel
    QTest::addColumn<QString>("inTheWay"); // what stands at out/minibilder before
    QTest::addColumn<bool>("viaMenu");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("stored"); // settings file's line; "-" for no file
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("subfolder"); // out/minibilder is a folder afterwards

    const QStringList none;
    const QStringList cancelled{kNoFolderChosen};
    // Through the menu, a chosen folder gets its slash, is stored in the settings file, and
    // out/minibilder is made.
    QTest::newRow("slash appended") << "" << "out" << "" << true << "out/" << "out/" << none << "" << true;
    QTest::newRow("slash kept") << "" << "out/" << "" << true << "out/" << "out/" << none << "" << true;
    // Root keeps its single slash. The two rows that call the slot directly store the folder but
    // expect no minibilder folder.
    QTest::newRow("root stays root") << "" << "/" << "" << false << "/" << "/" << none << "" << false;
    QTest::newRow("chooser makes nothing") << "" << "out" << "" << false << "out/" << "out/" << none << "" << false;
    // Cancelling stores nothing, keeps whatever folder was set and shows kNoFolderChosen. A set
    // folder that is gone also gives an error.
    QTest::newRow("cancel, no folder") << "" << "" << "" << true << "" << "-" << cancelled << "" << false;
    QTest::newRow("cancel, folder set") << "out/" << "" << "" << true << "out/" << "-" << cancelled << "" << true;
    QTest::newRow("cancel, folder removed") << "gone/" << "" << "" << true << "gone/" << "-" << cancelled
                                            << "Datei nicht gefunden." << false;
    // A symbolic link to a folder counts as the subfolder, because QFileInfo::isDir follows links.
    QTest::newRow("link to a folder") << "" << "out" << "link" << true << "out/" << "out/" << none << "" << true;
    // A plain file named minibilder gives an error, after the folder has already been kept and
    // stored.
    QTest::newRow("plain file in the way") << "" << "out" << "file" << true << "out/" << "out/" << none
                                           << "E/A-Fehler 17." << false;
}

void TestShrinkWindow::chooserAndMenu()
{
    QFETCH(QString, before);
    QFETCH(QString, answer);
    QFETCH(QString, inTheWay);
    QFETCH(bool, viaMenu);
    QFETCH(QString, after);
    QFETCH(QString, stored);
    QFETCH(QStringList, messages);
    QFETCH(QString, error);
    QFETCH(bool, subfolder);
    // Replaces a leading "out" or "gone" in a table text with the real path. The text is taken by
    // value, so replace changes only the copy.
    const auto expand = [this](QString text) {
        if (text.startsWith(QLatin1String("out")))
            return text.replace(0, 3, m_out);
        if (text.startsWith(QLatin1String("gone")))
            return text.replace(0, 4, m_home->path() + QStringLiteral("/weg"));
        return text;
    };
    const QString subfolderPath = m_out + QStringLiteral("/minibilder");
    if (inTheWay == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(m_home->path() + "/woanders"));
        QVERIFY(QFile::link(m_home->path() + "/woanders", subfolderPath));
    } else if (inTheWay == QLatin1String("file")) {
        writeFile(subfolderPath, "kein Ordner");
    }
    ausgabeverzeichnis = expand(before);
    if (!answer.isEmpty())
        m_desktop->directoryAnswers.enqueue(expand(answer));

    // Either through the action, as a user would trigger it, or by calling the slot directly.
    if (viaMenu)
        m_form->MenuItem7->trigger();
    else
        guardedCall([this] { m_form->save_ausgabeverzeichnisClick(m_form->MenuItem7); });

    // The chooser opens in /Users/ where that folder exists, and in the home folder otherwise.
    // Every row expects exactly one request.
    const QString start = QFileInfo(QStringLiteral("/Users/")).isDir() ? QStringLiteral("/Users/") : QDir::homePath();
    QCOMPARE(m_desktop->directoryRequests, (QList<QPair<QString, QString>>{{kChooserTitle, start}}));
    QCOMPARE(ausgabeverzeichnis, expand(after));
    // The "-" rows expect no settings file at all, not an empty one.
    if (stored == QLatin1String("-"))
        QVERIFY(!QFileInfo::exists(settingsFile(m_home->path())));
    else
        QCOMPARE(read_ini(), expand(stored));
    QCOMPARE(m_desktop->messages, messages);
    QCOMPARE(m_desktop->errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(QFileInfo(subfolderPath).isDir(), subfolder);
}

void TestShrinkWindow::chooserWithFifoAsSettings_data()
{
    QTest::addColumn<bool>("full"); // a reader is there, but the FIFO takes nothing more
    QTest::addColumn<QString>("error");
    QTest::newRow("no reader") << false << "E/A-Fehler 6.";
    QTest::newRow("reader, full") << true << "E/A-Fehler 11.";
}

// The settings file can't be written without waiting: the error box, and the
// chosen folder is used all the same; the window never waits on the FIFO.
void TestShrinkWindow::chooserWithFifoAsSettings()
{
    QFETCH(bool, full);
    QFETCH(QString, error);
    QVERIFY(QDir(m_home->path()).mkpath("Quillmere"));
    // A FIFO where the settings file goes. Opening it for writing without blocking fails while no
    // reader has it open, and writes fail once its buffer is full.
    const QByteArray fifo = QFile::encodeName(settingsFile(m_home->path()));
    QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
    int readEnd = -1;
    int fillEnd = -1;
    // Closes whichever ends were opened on every way out of the test, including when a QVERIFY
    // returns early.
    const auto closeAll = qScopeGuard([&] {
        for (const int fd : {readEnd, fillEnd}) {
            if (fd >= 0)
                ::close(fd);
        }
    });
    if (full) {
        // The read end is opened first, because a non-blocking open of the write end fails while
        // no reader is there.
        readEnd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        fillEnd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(readEnd >= 0 && fillEnd >= 0);
        const QByteArray block(4096, 'f');
        // Writes 4096-byte blocks until the non-blocking write refuses, so the pipe's buffer is
        // full when the window writes.
        while (::write(fillEnd, block.constData(), size_t(block.size())) > 0) {
        }
    }
    m_desktop->directoryAnswers.enqueue(m_out);
    {
        // The Watchdog ends the test if storing blocks, rather than letting it hang.
        const Watchdog watchdog("storing the chosen folder");
        m_form->MenuItem7->trigger();
    }
    QCOMPARE(m_desktop->errors, QStringList{error});
    QCOMPARE(ausgabeverzeichnis, m_out + QLatin1Char('/'));
    QVERIFY(!QFileInfo::exists(m_out + QStringLiteral("/minibilder"))); // the error left the command

    // The folder in memory is the one a run writes to.
    drop({picture("a.png")});
    m_form->Button1->click();
    QCOMPARE(written(), QStringList{"a.png"});
    // The run adds no error box of its own; the count is still the one from storing.
    QCOMPARE(m_desktop->errors.size(), 1);
}

void TestShrinkWindow::runWritesEveryFormat()
{
    TForm1& f = *m_form;
    // Suffixes in several cases, with an umlaut and a space in some names. The expected format is
    // what the content must be, such as "jpeg" for .jpg, .jpeg and .JPG alike.
    const QList<QPair<QString, QByteArray>> files = {
        {"eins.png", "png"},  {"zwei.jpg", "jpeg"},   {"drei.jpeg", "jpeg"},         {"vier.bmp", "bmp"},
        {"fünf.tif", "tiff"}, {"Urlaub.JPG", "jpeg"}, {"mit Leerzeichen.PNG", "png"},
    };
    QStringList paths;
    for (const auto& file : files)
        paths << picture(file.first, 64, 48);
    f.RadioButton3->click(); // 480
    drop(paths);
    // No folder is set, so the run first shows kFolderMessage and then asks the chooser, which
    // gets this answer.
    m_desktop->directoryAnswers.enqueue(m_out);

    f.Button1->click();

    QCOMPARE(m_desktop->errors, QStringList());
    // Pins the message's length as well as its text, so an edit to either is caught.
    QCOMPARE(kFolderMessage.size(), 179);
    QCOMPARE(m_desktop->messages, QStringList{kFolderMessage});
    QCOMPARE(ausgabeverzeichnis, m_out + QLatin1Char('/'));
    QCOMPARE(read_ini(), m_out + QLatin1Char('/'));
    for (const auto& [name, format] : files) {
        QCOMPARE(formatOf(target(name)), format);
        // 64 × 48 at 480 gives a height of 480 × 48 / 64 = 360.
        QCOMPARE(sizeOf(target(name)), QSize(480, 360));
    }
    QCOMPARE(written().size(), files.size());
    // A run that writes every entry empties the list and leaves no selection.
    QCOMPARE(f.ListBox1->Count(), 0);
    QCOMPARE(f.ListBox1->ItemIndex(), -1);
    // Afterwards the area shows the same picture that ImageControl3 holds.
    QCOMPARE(f.ImageControl1->Bitmap(), f.ImageControl3->Bitmap());
    // The busy indicator is hidden and disabled again, the slider keeps 480, and the list and the
    // area take input again.
    QVERIFY(f.AniIndicator2->isHidden());
    QVERIFY(!f.AniIndicator2->isEnabled());
    QCOMPARE(f.TrackBar1->GetValue(), 480.0f);
    QVERIFY(f.ListBox1->isEnabled());
    QVERIFY(f.ImageControl1->isEnabled());
}

void TestShrinkWindow::runWithoutPictures_data()
{
    QTest::addColumn<QString>("folder"); // "none", "set", "gone" or "blocked" (a file named minibilder)
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("subfolder");
    QTest::addColumn<int>("entriesAfter");
    const QStringList cancelled{kFolderMessage, kNoFolderChosen};
    // Cancelling the chooser at the start of a run still empties the list.
    QTest::newRow("no folder, chooser cancelled") << "none" << 1 << true << cancelled << "" << false << 0;
    // With a folder set and nothing to write, the run still makes the minibilder folder, writes
    // nothing and clears the list.
    QTest::newRow("empty list") << "set" << 0 << false << QStringList() << "" << true << 0;
    QTest::newRow("entries, no selection") << "set" << 2 << false << QStringList() << "" << true << 0;
    // A set folder that is gone gives an error, then the message and the chooser; after the cancel
    // the list is kept.
    QTest::newRow("folder gone, chooser cancelled") << "gone" << 1 << true << cancelled << "Datei nicht gefunden."
                                                    << false << 1;
    // A plain file named minibilder stops the run with an error before any file is written, and
    // the list is kept.
    QTest::newRow("file named minibilder") << "blocked" << 1 << true << QStringList() << "E/A-Fehler 17." << false
                                           << 1;
}

void TestShrinkWindow::runWithoutPictures()
{
    QFETCH(QString, folder);
    QFETCH(int, entries);
    QFETCH(bool, selected);
    QFETCH(QStringList, messages);
    QFETCH(QString, error);
    QFETCH(bool, subfolder);
    QFETCH(int, entriesAfter);
    TForm1& f = *m_form;
    if (folder == QLatin1String("set"))
        useOutputFolder();
    else if (folder == QLatin1String("gone"))
        ausgabeverzeichnis = m_home->path() + QStringLiteral("/weg/");
    else if (folder == QLatin1String("blocked")) {
        useOutputFolder();
        writeFile(m_out + QStringLiteral("/minibilder"), "kein Ordner");
    }
    // Each drop adds one entry.
    for (int i = 0; i < entries; ++i)
        drop({picture(QStringLiteral("bild%1.png").arg(i))});
    if (!selected)
        f.ListBox1->SetItemIndex(-1);

    f.Button1->click();

    QCOMPARE(m_desktop->messages, messages);
    QCOMPARE(m_desktop->errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(QFileInfo(m_out + QStringLiteral("/minibilder")).isDir(), subfolder);
    QCOMPARE(written(), QStringList());
    QCOMPARE(f.ListBox1->Count(), entriesAfter);
    // The busy indicator stays visible exactly when the run ended with an error.
    QCOMPARE(f.AniIndicator2->isVisible(), !error.isEmpty());
}

void TestShrinkWindow::damagedPictureStopsRun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("whole");
    QTest::addColumn<QByteArray>("damaged");
    const QImage photo = ::photo();
    // Keeps the first half of the bytes, so the header is whole and the pixel data ends early.
    const auto halved = [](const QByteArray& bytes) { return bytes.left(bytes.size() / 2); };
    const QByteArray baseline = encoded(photo, "jpeg");
    const QByteArray progressive = encoded(photo, "jpeg", true);
    const QByteArray bmp = encoded(photo, "bmp");
    QTest::newRow("baseline JPEG") << "cut.jpg" << baseline << halved(baseline);
    QTest::newRow("progressive JPEG") << "cut.jpg" << progressive << halved(progressive);
    QTest::newRow("BMP") << "cut.bmp" << bmp << halved(bmp);
    const QImage palette = gradient(640, 480).convertToFormat(QImage::Format_Indexed8);
    const QByteArray runLength = runLengthBmp(palette, 8);
    // Stored bottom up: the codes of the lower half's rows come first.
    const QByteArray lowerHalf = runLengthBmp(palette.copy(0, 240, 640, 240), 8);
    // Cut at the length of a run-length BMP that holds only the lower half, so the upper rows'
    // codes are missing.
    QTest::newRow("RLE8 BMP without its image size") << "cut.bmp" << runLength << runLength.left(lowerHalf.size());
    const QByteArray gif = gifOf(palette);
    QTest::newRow("GIF named .png") << "cut.png" << gif << halved(gif);
    // A 1-bit picture in a fax-coded TIFF, paired with a copy whose code words are damaged.
    const QByteArray fax = tiffOf(gradient(640, 480).convertToFormat(QImage::Format_Mono), TiffCompression::Fax4, 40);
    QTest::newRow("fax TIFF with bad code words") << "fax.tif" << fax << withBadCodeWords(fax);
}

void TestShrinkWindow::damagedPictureStopsRun()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, whole);
    QFETCH(QByteArray, damaged);
    TForm1& f = *m_form;
    // The intact encoding must exist, or the row would compare nothing.
    QVERIFY(!whole.isEmpty());
    const QString cut = m_in + QLatin1Char('/') + name;
    writeFile(cut, damaged);
    // A good picture of that name from an earlier run.
    useOutputFolder();
    QVERIFY(QDir().mkpath(m_out + QStringLiteral("/minibilder")));
    // A good file of the same name already lies in the target folder before the run.
    const QByteArray earlier = whole;
    writeFile(target(name), earlier);
    const QString loadError = QStringLiteral("Laden des Bitmaps fehlgeschlagen (%1).").arg(cut);
    drop({cut});
    QCOMPARE(m_desktop->errors, QStringList{loadError}); // the picture area could not show it either
    // Cleared so that only the run's own error is counted below.
    m_desktop->errors.clear();

    f.Button1->click();

    QCOMPARE(m_desktop->errors, QStringList{loadError});
    QCOMPARE(written(), QStringList{name});
    // The failed entry leaves the earlier file byte for byte: nothing at all is written for it.
    QCOMPARE(fileBytes(target(name)), earlier);
    // The entry stays listed and the busy indicator stays shown after the error.
    QCOMPARE(entryTexts(*f.ListBox1), QStringList{cut});
    QVERIFY(f.AniIndicator2->isVisible());
}

// Palette and 1-bit pictures come out as smooth as in full colour, in the
// preview and in the files of a run, also those prepared ahead and drawn
// again for a size limit, each written as a true-colour picture.
void TestShrinkWindow::palettePicturesComeOutSmooth()
{
    TForm1& f = *m_form;
    const QImage colours = gradient(1300, 900);
    // palette.png and palette.bmp hold the Indexed8 version of the gradient, and eins.png the
    // 1-bit one.
    const QImage palette = colours.convertToFormat(QImage::Format_Indexed8);
    const QImage mono = colours.convertToFormat(QImage::Format_Mono);
    const QStringList paths = {m_in + QStringLiteral("/palette.png"), m_in + QStringLiteral("/palette.bmp"),
                               m_in + QStringLiteral("/eins.png")};
    writeFile(paths[0], encoded(palette, "png"));
    writeFile(paths[1], encoded(palette, "bmp"));
    writeFile(paths[2], encoded(mono, "png"));
    // The picture in full colour, scaled smoothly once.
    const auto smooth = [](const QString& path, QSize size) {
        // The reference converts to RGB32 before scaling, so the scaling blends colours rather
        // than palette indices.
        return LoadPicture(path).convertToFormat(QImage::Format_RGB32).scaled(size, Qt::IgnoreAspectRatio,
                                                                              Qt::SmoothTransformation);
    };
    drop(paths);
    f.RadioButton3->click(); // 480: a preview of the first entry
    const QImage preview = f.ImageControl1->Bitmap();
    // 1300 × 900 at 480 gives 480 × 900 / 1300 = 332.3, so a height of 332.
    QCOMPARE(preview.size(), QSize(480, 332));
    // A PSNR above 45 dB leaves only small differences from the smooth reference.
    QVERIFY2(psnr(preview, smooth(paths[0], preview.size())) > 45, "the preview is dithered");
    f.RadioButton9->click(); // max 128 kb: the files are drawn again, narrower
    useOutputFolder();

    f.Button1->click();

    QCOMPARE(m_desktop->errors, QStringList());
    for (const QString& path : paths) {
        const QString file = target(QFileInfo(path).fileName());
        const QImage written(file);
        // Every file keeps its source's format, read from the content, and has at least 24 bits
        // per pixel.
        QCOMPARE(formatOf(file), formatOf(path));
        QVERIFY2(written.depth() >= 24, qPrintable(file));
        QVERIFY2(psnr(written, smooth(path, written.size())) > 45, qPrintable(file));
    }
}

// A JPEG whose data is complete but whose end marker is missing, as cameras
// write them, is written as the intact one is.
void TestShrinkWindow::jpegWithoutEndMarkerWrittenWhole()
{
    TForm1& f = *m_form;
    const QByteArray whole = encoded(photo(), "jpeg");
    // A JPEG stream ends with the bytes FF D9, its end-of-image marker. The second file drops
    // exactly those two bytes.
    QVERIFY(whole.endsWith("\xFF\xD9"));
    const QString intact = m_in + QStringLiteral("/ganz.jpg");
    const QString endless = m_in + QStringLiteral("/ohne Ende.jpg");
    writeFile(intact, whole);
    writeFile(endless, whole.chopped(2));
    f.RadioButton3->click(); // 480
    useOutputFolder();
    drop({intact, endless});

    f.Button1->click();

    QCOMPARE(m_desktop->errors, QStringList());
    QCOMPARE(written(), (QStringList{"ganz.jpg", "ohne Ende.jpg"}));
    // Both outputs are alike byte for byte, so the missing marker changed nothing in the decoded
    // picture.
    QCOMPARE(fileBytes(target("ohne Ende.jpg")), fileBytes(target("ganz.jpg")));
    // 640 × 480 at 480 gives 480 × 360.
    QCOMPARE(sizeOf(target("ohne Ende.jpg")), QSize(480, 360));
}

void TestShrinkWindow::unreadableEntryStopsRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // %1: the entry's path
    // The FIFO and device rows all expect the same open error, ending in the system's text for
    // ENXIO.
    const QString openError = QStringLiteral("Datei %1 kann nicht geöffnet werden. ") + qt_error_string(ENXIO) + QLatin1Char('.');
    // A file of plain text under an image name gives the load error rather than the open error.
    QTest::newRow("undecodable") << "undecodable" << "kaputt.png" << "Laden des Bitmaps fehlgeschlagen (%1).";
    QTest::newRow("FIFO") << "fifo" << "f.jpg" << openError;
    QTest::newRow("link to a FIFO") << "fifo link" << "f.jpg" << openError;
    QTest::newRow("link to a device") << "device link" << "f.jpg" << openError;
}

// An entry that can't be read stops the run there with its error. Nothing
// may wait on a FIFO or read a device for ever, neither the run nor the
// workers preparing ahead: such an entry gives the open error.
void TestShrinkWindow::unreadableEntryStopsRun()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, error);
    TForm1& f = *m_form;
    const QString entry = m_in + QLatin1Char('/') + name;
    // Only the "fifo link" row uses this path: the FIFO is made beside the entry, and the entry
    // links to it.
    const QByteArray fifo = QFile::encodeName(m_in + QStringLiteral("/fifo"));
    if (kind == QLatin1String("undecodable"))
        writeFile(entry, "kein Bild");
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(entry).constData(), 0644), 0);
    else if (kind == QLatin1String("fifo link"))
        QVERIFY(::mkfifo(fifo.constData(), 0644) == 0 && QFile::link(QFile::decodeName(fifo), entry));
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), entry));
    // The unreadable entry sits between two good ones. The run writes a.png, stops at the second
    // entry and never reaches c.png.
    drop({picture("a.png"), entry, picture("c.png")});
    useOutputFolder();

    {
        // Ends the test if anything blocks on the FIFO or the device.
        const Watchdog watchdog("a shrink run over a FIFO or device");
        f.Button1->click();
    }

    QCOMPARE(m_desktop->errors, QStringList{error.arg(entry)});
    QCOMPARE(written(), QStringList{"a.png"});
    QCOMPARE(f.ListBox1->Count(), 3);
    // The selection is left on the entry that failed, and the list stays usable.
    QCOMPARE(f.ListBox1->ItemIndex(), 1);
    QVERIFY(f.AniIndicator2->isVisible());
    QVERIFY(f.ListBox1->isEnabled());

    // A click on the entry shows the same error; the window stays usable.
    m_desktop->errors.clear();
    // A real mouse click at the centre of the second row, going through the list's own click
    // handling.
    QTest::mouseClick(f.ListBox1->viewport(), Qt::LeftButton, {}, f.ListBox1->visualItemRect(f.ListBox1->item(1)).center());
    QCOMPARE(m_desktop->errors.size(), 1);
}

void TestShrinkWindow::orientationApplied()
{
    TForm1& f = *m_form;
    // Stored lying: red left, blue right. Tag 6: turn a quarter clockwise to view.
    QImage lying(80, 40, QImage::Format_RGB32);
    lying.fill(Qt::blue);
    QPainter(&lying).fillRect(0, 0, 40, 40, Qt::red);
    const QString path = m_in + QStringLiteral("/hochkant.jpg");
    // The lying picture is stored with orientation value 6 in its JPEG.
    writeFile(path, jpegWithOrientation(lying, 6));
    drop({path});
    f.RadioButton3->click(); // 480
    useOutputFolder();

    f.Button1->click();

    QCOMPARE(m_desktop->errors, QStringList());
    const QImage upright(target("hochkant.jpg"));
    // Turned upright, the 80 × 40 picture becomes 40 × 80, so at 480 wide it is 960 high. The
    // width applies after the turn.
    QCOMPARE(upright.size(), QSize(480, 960));
    // Centres of the upper and lower halves. The bounds leave room for JPEG's loss, but red must
    // end up on top and blue below.
    const QColor top = upright.pixelColor(240, 240);
    const QColor bottom = upright.pixelColor(240, 720);
    QVERIFY2(top.red() > 200 && top.blue() < 60, qPrintable(top.name()));
    QVERIFY2(bottom.blue() > 200 && bottom.red() < 60, qPrintable(bottom.name()));
}

void TestShrinkWindow::sizeLimitPasses_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("finalWidth");
    // A BMP of 400 × 400 pixels is far above either limit.
    QTest::newRow("max 128 kb, never fits")
        << "RadioButton9" << "gross.bmp"
        << widthLabels({1024, 974, 924, 874, 824, 774, 724, 674, 624, 574, 524, 474, 424, 400, 1024}) << 400;
    // At 256kb the label first moves to 1280 and then goes down in 50-pixel steps to 400.
    QTest::newRow("max 256kb, never fits")
        << "RadioButton8" << "gross.bmp"
        << widthLabels({1024, 1280, 1230, 1180, 1130, 1080, 1030, 980, 930, 880, 830, 780, 730, 680, 630, 580, 530,
                        480, 430, 400, 1024})
        << 400;
    // klein.png fits at the user's width. The label still shows 1280 on the way, but the file kept
    // is the one 1024 wide.
    QTest::newRow("max 256kb, fits") << "RadioButton8" << "klein.png" << widthLabels({1024, 1280, 1024}) << 1024;
}

void TestShrinkWindow::sizeLimitPasses()
{
    QFETCH(QString, limit);
    QFETCH(QString, name);
    QFETCH(QStringList, labels);
    QFETCH(int, finalWidth);
    TForm1& f = *m_form;
    // 100 × 100 makes every written file square, so the final width gives its whole size.
    drop({picture(name, 100, 100)});
    f.findChild<TRadioButton*>(limit)->click();
    useOutputFolder();
    // Created after the limit is chosen, so the first text noted is 1024, before any text the run
    // shows.
    LabelWatch watch(f.Label1);

    f.Button1->click();

    QCOMPARE(m_desktop->errors, QStringList());
    QCOMPARE(watch.texts, labels);
    QCOMPARE(sizeOf(target(name)), QSize(finalWidth, finalWidth));
    // The slider is back at the user's 1024 after the run.
    QCOMPARE(f.TrackBar1->GetValue(), 1024.0f);
    QCOMPARE(f.ListBox1->Count(), 0);
}

void TestShrinkWindow::runBeyondPreparedAhead_data()
{
    QTest::addColumn<QString>("limit"); // the size limit's button; empty: none
    QTest::newRow("no limit") << "";
    QTest::newRow("max 128 kb") << "RadioButton9";
}

// More entries than the store prepares ahead at once, so that the run keeps
// scheduling as it goes: every file is the picture drawn at its final width
// and encoded on the spot, whichever of them were made ahead.
void TestShrinkWindow::runBeyondPreparedAhead()
{
    QFETCH(QString, limit);
    TForm1& f = *m_form;
    // As the store: two entries ahead per worker thread.
    const int ahead = 2 * std::max(1, QThread::idealThreadCount());
    // Three times the prepared amount plus one, so the run has to schedule more work several times
    // as it goes.
    const int count = 3 * ahead + 1;
    const QStringList extensions{"png", "jpg", "bmp", "tif"};
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // Three-digit numbers keep the name order the same as the entry order. The suffix cycles
        // through png, jpg, bmp and tif.
        const QString name = QStringLiteral("bild%1.%2").arg(i, 3, 10, QLatin1Char('0')).arg(extensions.at(i % 4));
        // Sizes and hues differ from entry to entry, so a file written for the wrong entry
        // wouldn't match.
        paths << writePicture(m_in + QLatin1Char('/') + name, 40 + i % 7, 30 + i % 5,
                              QColor::fromHsv(i * 359 / count, 200, 200));
    }
    f.RadioButton3->click(); // 480, and no limit
    if (!limit.isEmpty())
        f.findChild<TRadioButton*>(limit)->click();
    // The limit the expected files are computed with, matching the button pressed above.
    const std::optional<SizeLimit> sizeLimit = limit.isEmpty() ? std::nullopt : std::optional<SizeLimit>(kMax128kb);
    drop(paths);
    useOutputFolder();

    f.Button1->click();

    QCOMPARE(m_desktop->errors, QStringList());
    QCOMPARE(f.ListBox1->Count(), 0);
    QCOMPARE(written().size(), count);
    QCOMPARE(sizeOf(target("bild002.bmp")).width(), sizeLimit ? 400 : 480); // far above the limit at any width
    QStringList differing;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        // Each file must equal expectedFile byte for byte, whether a worker prepared it or the run
        // drew it.
        if (fileBytes(target(name)) != expectedFile(path, 480, sizeLimit))
            differing << name;
    }
    QCOMPARE(differing, QStringList());
}

// Queued before the run, the user's actions happen inside its first pump.
void TestShrinkWindow::runRefusesChangesWhileRunning()
{
    TForm1& f = *m_form;
    drop({picture("a.png"), picture("b.png")});
    useOutputFolder();
    const QString late = picture("spaet.png");
    // Records what the window showed inside the run; it is checked after the run returns.
    struct {
        bool acted = false;
        bool listEnabled = true;
        bool areaEnabled = true;
        int entriesAfterPress = -1;
        int entriesAfterDrop = -1;
        int selectionAfterClick = -1;
        bool previewDrawn = true;
        QString label;
    } seen;
    // A zero timer fires at the first event pump, which happens inside the run started below.
    QTimer::singleShot(0, m_form, [&] {
        seen.acted = true;
        seen.listEnabled = f.ListBox1->isEnabled();
        seen.areaEnabled = f.ImageControl1->isEnabled();
        f.Button1->click(); // a run inside the run would write and empty the list now
        seen.entriesAfterPress = f.ListBox1->Count();
        drop({late});
        seen.entriesAfterDrop = f.ListBox1->Count();
        QTest::mouseClick(f.ListBox1->viewport(), Qt::LeftButton, {},
                          f.ListBox1->visualItemRect(f.ListBox1->item(1)).center());
        seen.selectionAfterClick = f.ListBox1->ItemIndex();
        seen.previewDrawn = !f.source->Bitmap().isNull();
        // The width stays live and applies to the pictures that follow.
        guardedCall([&] { f.TrackBar1->SetValue(640); });
        seen.label = f.Label1->text();
    });

    f.Button1->click();

    QVERIFY(seen.acted);
    QVERIFY(!seen.listEnabled);
    QVERIFY(!seen.areaEnabled);
    QCOMPARE(seen.entriesAfterPress, 2);
    QCOMPARE(seen.entriesAfterDrop, 2);
    QCOMPARE(seen.selectionAfterClick, 0);
    QVERIFY(!seen.previewDrawn);
    QCOMPARE(seen.label, QStringLiteral("640 Pixel"));
    QCOMPARE(m_desktop->errors, QStringList());
    QCOMPARE(written(), (QStringList{"a.png", "b.png"}));
    // a.png is 64 × 48 and comes out 640 wide, so the new width applied to the first picture
    // already.
    QCOMPARE(sizeOf(target("a.png")).width(), 640);
    QCOMPARE(f.ListBox1->Count(), 0);
    QVERIFY(f.ListBox1->isEnabled());
    QVERIFY(f.ImageControl1->isEnabled());
}

// The drag source hears that nothing was taken, and the area keeps the
// picture the run drew; after the run the same drag is taken and listed.
void TestShrinkWindow::dropRefusedWhileRunning()
{
    TForm1& f = *m_form;
    drop({picture("a.png"), picture("b.png")});
    useOutputFolder();
    const QString late = picture("spaet.png", 30, 20);

    bool acted = false;
    DragAnswers during;
    int listedDuring = -1;
    bool pictureKept = false;
    QTimer::singleShot(0, m_form, [&] {
        acted = true;
        const QImage shown = f.ImageControl1->Bitmap();
        // A real drag over the area. The answers record whether the enter, move and drop were
        // accepted.
        during = dragFilesOnto(f.ImageControl1, {late});
        listedDuring = f.ListBox1->Count();
        // An equal cacheKey means the very same image, not merely an equal one.
        pictureKept = f.ImageControl1->Bitmap().cacheKey() == shown.cacheKey();
    });

    f.Button1->click();

    QVERIFY(acted);
    QVERIFY(!during.enter);
    QVERIFY(!during.move);
    QVERIFY(!during.drop);
    QCOMPARE(listedDuring, 2);
    QVERIFY(pictureKept);
    QCOMPARE(written(), (QStringList{"a.png", "b.png"}));
    QCOMPARE(f.ListBox1->Count(), 0);

    // The same drag after the run is accepted at every step; the file is listed alone and shown at
    // its size.
    const DragAnswers after = dragFilesOnto(f.ImageControl1, {late});
    QVERIFY(after.enter);
    QVERIFY(after.move);
    QVERIFY(after.drop);
    QCOMPARE(entryTexts(*f.ListBox1), QStringList{late});
    QCOMPARE(f.ImageControl1->Bitmap().size(), QSize(30, 20));
    QCOMPARE(m_desktop->errors, QStringList());
}

void TestShrinkWindow::closeDuringRunStopsWriting()
{
    TForm1& f = *m_form;
    drop({picture("1.png"), picture("2.png"), picture("3.png"), picture("4.png")});
    useOutputFolder();
    QTimer closer;
    // An interval of 0 fires at every pump of the run, so the close comes as soon as a second file
    // exists.
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, m_form, [&] {
        if (written().size() >= 2) {
            closer.stop();
            // Closes through MenuItem9's handler while the run is still going.
            m_form->MenuItem9Click(m_form->MenuItem9);
        }
    });
    closer.start();

    f.Button1->click();

    // The application is marked terminated. No third file is written, and the list keeps all four
    // entries.
    QVERIFY(Application::terminated());
    QCOMPARE(written(), (QStringList{"1.png", "2.png"}));
    QCOMPARE(f.ListBox1->Count(), 4);
    QCOMPARE(m_desktop->errors, QStringList());
}

void TestShrinkWindow::closeWhileWaitingForWorkerStopsWriting()
{
    TForm1& f = *m_form;
    // The second picture drawn at 1024 is 1024 × 30720: with its copies it is
    // beyond the preparing budget, so the GUI always draws it on the store's
    // thread and waits, however fast the workers are.
    drop({picture("1.png"), picture("2.png", 1, 30), picture("3.png")});
    useOutputFolder();
    bool closing = false;
    QSize shownAtClose;
    // onTurn is called while the window waits. Once the second entry is selected, the close is
    // queued for the next event.
    f.windowWait.onTurn = [&] {
        if (!closing && f.ListBox1->ItemIndex() == 1) {
            closing = true;
            QTimer::singleShot(0, m_form, [&] {
                // dest still holds the first picture: 64 × 48 at 1024 is 1024 × 768.
                shownAtClose = f.dest->Bitmap().size();
                m_form->MenuItem9Click(m_form->MenuItem9);
            });
        }
    };

    f.Button1->click();
    // Cleared so that the callback, which refers to locals, isn't called again after the test.
    f.windowWait.onTurn = nullptr;

    QVERIFY(closing);
    QCOMPARE(shownAtClose, QSize(1024, 768)); // closed before the second picture came
    QVERIFY(Application::terminated());
    QCOMPARE(written(), QStringList{"1.png"});
    QCOMPARE(f.ListBox1->Count(), 3);
    QCOMPARE(m_desktop->errors, QStringList());
}

// Moves of the slider while a preview waits for its drawing don't start a
// preview inside it: the running one draws again at the newest width, and the
// picture shown at full size goes before the next one is drawn.
void TestShrinkWindow::sliderMovesWhileDrawingSupersedeIt()
{
    TForm1& f = *m_form;
    drop({picture("hoch.png", 1, 30)}); // 1024 × 30720 at 1024: its drawing takes a while
    guardedCall([&] { f.ListBox1Click(f.ListBox1); });
    // The first preview is drawn outside any wait, so that a picture is shown before the moves.
    QCOMPARE(f.dest->Bitmap().size(), QSize(1024, 30720));
    const QList<int> widths{700, 900, 800, 600};
    int moved = 0;
    int deepest = 0;
    bool shownKeptWhileDrawing = false;
    // Every turn of the wait notes how deeply it is nested and whether a picture is still shown.
    // It then moves the slider once more, up to four moves.
    f.windowWait.onTurn = [&] {
        deepest = std::max(deepest, f.windowWait.depth());
        shownKeptWhileDrawing = shownKeptWhileDrawing || !f.dest->Bitmap().isNull() || !f.ImageControl1->Bitmap().isNull();
        if (moved < widths.size())
            f.TrackBar1->setValue(widths.at(moved++) * 1000); // as a drag moves the thumb
    };

    // The slider's raw value is the width × 1000. This move starts the preview that the turns
    // interrupt.
    f.TrackBar1->setValue(1100 * 1000);
    f.windowWait.onTurn = nullptr;

    QVERIFY(moved > 1);
    // Depth 1 means the moves never opened a second wait inside the first one.
    QCOMPARE(deepest, 1);
    QVERIFY(!shownKeptWhileDrawing);
    // The width of the last move made. The final preview must be drawn at it, 30 times as high.
    const int last = moved == widths.size() ? widths.last() : widths.at(moved - 1);
    QCOMPARE(f.Label1->text(), QStringLiteral("%1 Pixel").arg(last));
    QCOMPARE(f.dest->Bitmap().size(), QSize(last, last * 30));
    QCOMPARE(f.ImageControl1->Bitmap().size(), QSize(last, last * 30));
    QCOMPARE(m_desktop->errors, QStringList());
}

// A run asked for while a preview waits runs there, and draws and writes
// every picture itself.
void TestShrinkWindow::runStartedWhileDrawingWritesItsPictures()
{
    TForm1& f = *m_form;
    const QStringList paths{picture("hoch.png", 1, 30), picture("b.png", 30, 20)};
    drop(paths);
    useOutputFolder();
    bool started = false;
    // At the first turn of the preview's wait the run button is clicked; std::exchange makes sure
    // this happens only once.
    f.windowWait.onTurn = [&] {
        if (!std::exchange(started, true))
            f.Button1->click();
    };

    guardedCall([&] { f.ListBox1Click(f.ListBox1); });
    f.windowWait.onTurn = nullptr;

    QVERIFY(started);
    QCOMPARE(m_desktop->errors, QStringList());
    QCOMPARE(f.ListBox1->Count(), 0);
    // Both entries are written, hoch.png too, although its preview was still being drawn.
    QCOMPARE(written(), (QStringList{"b.png", "hoch.png"}));
    // Files are compared with expectedFile at the slider's 1024 and with no limit.
    for (const QString& path : paths)
        QCOMPARE(fileBytes(target(QFileInfo(path).fileName())), expectedFile(path, 1024, std::nullopt));
}

// A drop while the picture area waits for the picture of the one before: the
// area shows the newest, loaded after the other, never inside it.
void TestShrinkWindow::dropWhileLoadingShowsTheNewest()
{
    TForm1& f = *m_form;
    // 3000 × 2000 pixels of noise is slow enough to load that the wait turns at least once.
    const QString big = writeNoise(m_in + QStringLiteral("/gross.png"), 3000, 2000, 5);
    const QString small = picture("klein.png", 7, 5);
    int deepest = 0;
    bool dropped = false;
    f.windowWait.onTurn = [&] {
        deepest = std::max(deepest, f.windowWait.depth());
        // The second drop happens inside the first one's wait, and only once.
        if (!std::exchange(dropped, true))
            drop({small});
    };

    drop({big});
    f.windowWait.onTurn = nullptr;

    QVERIFY(dropped);
    // The second drop did not open a wait inside the first.
    QCOMPARE(deepest, 1);
    QCOMPARE(entryTexts(*f.ListBox1), (QStringList{big, small}));
    // The area ends on the newest file, 7 × 5, and the list holds both entries in drop order.
    QCOMPARE(f.ImageControl1->Bitmap().size(), QSize(7, 5));
    QCOMPARE(m_desktop->errors, QStringList());
}

void TestShrinkWindow::pictureInsideItsTargetFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("limit");
    QTest::newRow("png, max 128 kb") << "rauschen.png" << "RadioButton9";
    QTest::newRow("jpg, max 256kb") << "rauschen.jpg" << "RadioButton8";
}

// A picture that lies in the very folder the run writes it to is replaced by
// its shrunk copy, and every pass draws the picture as it was when its entry
// began, never the file a pass before has written.
void TestShrinkWindow::pictureInsideItsTargetFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, limit);
    TForm1& f = *m_form;
    const QString inside = target(name);
    QVERIFY(QDir().mkpath(QFileInfo(inside).path()));
    // A noise picture placed right at the path its own run writes to.
    writeNoise(inside, 500, 375, 11);
    const QString elsewhere = m_in + QLatin1Char('/') + name;
    // The copy outside is made before the first run overwrites the file inside.
    QVERIFY(QFile::copy(inside, elsewhere));
    f.findChild<TRadioButton*>(limit)->click();
    useOutputFolder();

    drop({inside});
    f.Button1->click();
    // Read at once, because the second run writes to the same target.
    const QByteArray fromInside = fileBytes(inside);
    drop({elsewhere});
    f.Button1->click();

    QCOMPARE(m_desktop->errors, QStringList());
    QCOMPARE(fromInside, fileBytes(target(name)));
    const SizeLimit sizeLimit = limit == QLatin1String("RadioButton9") ? kMax128kb : kMax256kb;
    // Both runs match expectedFile computed from the copy, so every pass drew the original picture
    // and never a file an earlier pass had written.
    QCOMPARE(fromInside, expectedFile(elsewhere, 1024, sizeLimit));
}

void TestShrinkWindow::fileSize()
{
    // A name with spaces, an umlaut and ß, so the size is read through an encoded path.
    const QString path = writePicture(m_in + QStringLiteral("/g r ö ß e.bmp"), 10, 10);
    QCOMPARE(GetFileSize(path), QFileInfo(path).size());
    const QString missing = m_in + QStringLiteral("/fehlt.png");
    // A missing file must throw EFOpenError with the open-error text; if the call returns
    // normally, the test fails.
    try {
        GetFileSize(missing);
        QFAIL("no error");
    } catch (const EFOpenError& e) {
        QVERIFY(e.message().startsWith(QStringLiteral("Datei %1 kann nicht geöffnet werden. ").arg(missing)));
    }
}

// QTEST_MAIN creates a full QApplication, which the window and its widgets need.
QTEST_MAIN(TestShrinkWindow)
#include "tst_shrinkwindow.moc"
