// Times the shrink tab as a user drives it: the real window on the offscreen
// platform, a desktop double so that no dialog waits for anybody, and a
// temporary HOME so that no settings file is read or written.
//
//   shrink_bench run <folder> <output folder> [--width W] [--limit none|256|128]
//   shrink_bench limit <picture> <output folder>
//   shrink_bench slider <picture> [--moves N] [--from W] [--to W]
//   shrink_bench fullscale <folder> <output folder> [--width W]
//   shrink_bench make strip|banner|huge <folder> <count>
//   shrink_bench drop <picture>
//   shrink_bench drag <picture> [--moves N] [--from W] [--to W]
//
// "run" lists every picture of the folder and presses "Bilder verkleinern";
// "limit" does so for one picture with "max 128 kb"; "slider" shows one
// picture and then moves the slider; "fullscale" writes what a full decode
// plus the window's smooth scale gives, without the window, as the quality
// reference for runs that decode at a reduced scale; "make" writes small
// pictures that cost much to shrink: 1 × 60 strips, 160 × 600 banners and
// 16000 × 16000 gradients;
// "drop" drops one picture on the shrink tab's picture area and waits until
// it is shown; "drag" shows one picture's preview, then moves the slider back
// and forth every few milliseconds, as a drag does, without waiting for the
// previews, and reports the peak memory after the first preview and after
// the drag.
//
// Runs report the longest time the event loop went without a turn.
// Results are printed as "key: value" lines for bench/run.sh.

#include "Desktop.h"
#include "Errors.h"
#include "EventGuard.h"
#include "FakeDesktop.h"
#include "Fixtures.h"
#include "Picture.h"
#include "ShrinkRules.h"
#include "Unit1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <numeric>
#include <vector>

namespace {

QTextStream out(stdout);

[[noreturn]] void fail(const QString& text)
{
    QTextStream(stderr) << "shrink_bench: " << text << Qt::endl;
    std::exit(1);
}

// A line of /proc/self/status in kB, e.g. VmHWM (the peak resident size).
qint64 statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The pictures of a folder that the shrink list takes, by name.
QStringList picturesOf(const QString& folder)
{
    QStringList paths;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (isShrinkPicture(entry.absoluteFilePath()))
            paths << entry.absoluteFilePath();
    }
    if (paths.isEmpty())
        fail(QStringLiteral("no pictures in %1").arg(folder));
    return paths;
}

QString outputFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        fail(QStringLiteral("cannot make %1").arg(path));
    return QDir(path).absolutePath() + QLatin1Char('/');
}

// Errors of the window end up in the desktop's error box; the bench stops on
// any of them, and on any message (a message means the folder was refused).
void checkDesktop(const FakeDesktop& desktop)
{
    const QStringList said = desktop.errors + desktop.messages;
    if (!said.isEmpty())
        fail(QStringLiteral("the window said: %1").arg(said.join(QStringLiteral(" | "))));
}

double ms(qint64 ns) { return double(ns) / 1e6; }

// The longest time between two turns of the event loop: a timer of a few
// milliseconds fires at the first turn after its time, in nested loops and
// pumps too. (A timer without a delay would keep a waiting loop spinning.)
class LoopGaps {
public:
    LoopGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    // Includes the time since the last turn.
    qint64 longestNs() const { return std::max(m_longest, m_clock.nsecsElapsed() - m_last); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct Window {
    FakeDesktop desktop;
    TForm1 form;

    Window()
    {
        form.show();
        QApplication::processEvents();
    }
};

void setLimit(TForm1& form, const QString& limit)
{
    if (limit == QLatin1String("256"))
        form.RadioButton8->setChecked(true);
    else if (limit == QLatin1String("128"))
        form.RadioButton9->setChecked(true);
    else if (limit != QLatin1String("none"))
        fail(QStringLiteral("--limit takes none, 256 or 128"));
}

// Fills the list, presses the button and reports the run. The width is set
// while nothing is selected, so no preview is drawn before the timing.
int shrinkRun(const QStringList& pictures, const QString& target, float width, const QString& limit)
{
    Window window;
    TForm1& form = window.form;
    form.TrackBar1->SetValue(width);
    setLimit(form, limit);
    ausgabeverzeichnis = outputFolder(target);
    for (const QString& path : pictures)
        form.ListBox1->Add(path);
    form.ListBox1->SetItemIndex(0);

    // The run selects each entry before it draws it: the selection times
    // the pictures one by one. The first entry is selected already.
    QElapsedTimer clock;
    std::vector<qint64> starts{0};
    QObject::connect(form.ListBox1, &QListWidget::currentRowChanged, [&](int row) {
        if (row >= 0 && row == int(starts.size()))
            starts.push_back(clock.nsecsElapsed());
    });

    const qint64 rssBefore = statusKb("VmRSS");
    clock.start();
    qint64 longestGap = 0;
    {
        const LoopGaps gaps;
        guardedCall([&] { form.Button1Click(form.Button1); });
        longestGap = gaps.longestNs();
    }
    const qint64 total = clock.nsecsElapsed();
    checkDesktop(window.desktop);

    out << "mode: run\n"
        << "qt: " << qVersion() << "\n"
        << "pictures: " << pictures.size() << "\n"
        << "width: " << width << "\n"
        << "limit: " << limit << "\n";
    for (int i = 0; i < pictures.size(); ++i) {
        const qint64 begin = i < int(starts.size()) ? starts[i] : total;
        const qint64 end = i + 1 < int(starts.size()) ? starts[i + 1] : total;
        const QFileInfo written(shrinkTarget(ausgabeverzeichnis, pictures[i]));
        const QSize size = QImageReader(written.filePath()).size();
        if (!written.exists())
            QTextStream(stderr) << "shrink_bench: warning: nothing written for " << pictures[i] << Qt::endl;
        out << "picture: " << QFileInfo(pictures[i]).fileName() << " " << QString::number(ms(end - begin), 'f', 1)
            << " ms -> " << size.width() << "x" << size.height() << ", " << written.size() << " bytes\n";
    }
    out << "total_s: " << QString::number(double(total) / 1e9, 'f', 3) << "\n"
        << "per_picture_ms: " << QString::number(ms(total) / pictures.size(), 'f', 1) << "\n"
        << "longest_gap_ms: " << QString::number(ms(longestGap), 'f', 1) << "\n"
        << "rss_before_kb: " << rssBefore << "\n"
        << "peak_rss_kb: " << statusKb("VmHWM") << Qt::endl;
    return 0;
}

// One picture with "max 128 kb": it needs every pass when the version at the
// smallest width is written and still too large.
int limitRun(const QString& picture, const QString& target)
{
    const int rc = shrinkRun({picture}, target, 1024, QStringLiteral("128"));
    const QFileInfo written(shrinkTarget(outputFolder(target), picture));
    const int finalWidth = QImageReader(written.filePath()).size().width();
    const bool everyPass = finalWidth == 400 && !fitsLimit(written.size(), kMax128kb.limitKb);
    out << "final_width: " << finalWidth << "\n"
        << "every_pass: " << (everyPass ? "yes" : "no") << Qt::endl;
    return rc;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Shows the picture once, then moves the slider step by step like a drag;
// each move is timed until the redrawn preview has been painted.
int sliderMoves(const QString& picture, int moves, float from, float to)
{
    if (moves < 1)
        fail(QStringLiteral("--moves must be at least 1"));
    Window window;
    TForm1& form = window.form;
    form.TrackBar1->SetValue(from);
    form.ListBox1->Add(picture);
    form.ListBox1->SetItemIndex(0);

    QElapsedTimer clock;
    clock.start();
    guardedCall([&] { form.ListBox1Click(form.ListBox1); });
    QApplication::processEvents();
    const qint64 firstShow = clock.nsecsElapsed();

    std::vector<double> times;
    bool drawn = true;
    for (int k = 1; k <= moves; ++k) {
        const float width = from + (to - from) * float(k) / float(moves);
        clock.restart();
        guardedCall([&] { form.TrackBar1->SetValue(width); });
        QApplication::processEvents();
        times.push_back(ms(clock.nsecsElapsed()));
        drawn = drawn && form.ImageControl1->Bitmap().width() == previewSize(width, 1, 1).width;
    }
    checkDesktop(window.desktop);
    if (!drawn)
        QTextStream(stderr) << "shrink_bench: warning: the preview did not follow the slider\n";

    const double mean = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
    out << "mode: slider\n"
        << "picture: " << QFileInfo(picture).fileName() << "\n"
        << "first_show_ms: " << QString::number(ms(firstShow), 'f', 1) << "\n"
        << "moves: " << moves << " (" << from << " to " << to << ")\n"
        << "move_mean_ms: " << QString::number(mean, 'f', 1) << "\n"
        << "move_median_ms: " << QString::number(median(times), 'f', 1) << "\n"
        << "move_min_ms: " << QString::number(*std::min_element(times.begin(), times.end()), 'f', 1) << "\n"
        << "move_max_ms: " << QString::number(*std::max_element(times.begin(), times.end()), 'f', 1) << "\n"
        << "peak_rss_kb: " << statusKb("VmHWM") << Qt::endl;
    return 0;
}

// Drops the picture on the shrink tab's picture area, as the desktop does,
// and waits until the area shows it.
int dropPicture(const QString& picture)
{
    Window window;
    TForm1& form = window.form;
    const qint64 rssBefore = statusKb("VmRSS");
    QElapsedTimer clock;
    clock.start();
    qint64 longestGap = 0;
    {
        const LoopGaps gaps;
        QTimer::singleShot(0, &form, [&] { form.ImageControl1->drop({picture}); });
        while (form.ImageControl1->Bitmap().cacheKey() == form.ImageControl3->Bitmap().cacheKey() &&
               window.desktop.errors.isEmpty())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        form.ImageControl1->repaint();
        longestGap = gaps.longestNs();
    }
    checkDesktop(window.desktop);
    out << "mode: drop\n"
        << "picture: " << QFileInfo(picture).fileName() << "\n"
        << "shown_ms: " << QString::number(ms(clock.nsecsElapsed()), 'f', 1) << "\n"
        << "held: " << form.ImageControl1->Bitmap().width() << "x" << form.ImageControl1->Bitmap().height() << "\n"
        << "longest_gap_ms: " << QString::number(ms(longestGap), 'f', 1) << "\n"
        << "rss_before_kb: " << rssBefore << "\n"
        << "peak_rss_kb: " << statusKb("VmHWM") << Qt::endl;
    return 0;
}

// Shows the picture's preview, then moves the slider's thumb between the two
// widths every few milliseconds, as a drag does, whether or not the preview
// of the last move is drawn yet.
int sliderDrag(const QString& picture, int moves, float from, float to)
{
    Window window;
    TForm1& form = window.form;
    form.TrackBar1->SetValue(from);
    form.ListBox1->Add(picture);
    form.ListBox1->SetItemIndex(0);
    guardedCall([&] { form.ListBox1Click(form.ListBox1); });
    QApplication::processEvents();
    const qint64 onePreview = statusKb("VmHWM");

    QElapsedTimer clock;
    clock.start();
    const LoopGaps gaps;
    int moved = 0;
    // One timer a move: a timer never fires again inside its own slot, where
    // the preview it started waits.
    for (int k = 0; k < moves; ++k) {
        QTimer::singleShot(15 * k, &form, [&form, &moved, k, from, to] {
            const float width = k % 2 ? from : to;
            form.TrackBar1->setValue(int(std::lround(width * 1000))); // the thumb, in the slider's thousandths
            ++moved;
        });
    }
    const float last = (moves - 1) % 2 ? from : to;
    while (moved < moves || form.ImageControl1->Bitmap().width() != previewSize(last, 1, 1).width) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        checkDesktop(window.desktop);
    }
    out << "mode: drag\n"
        << "picture: " << QFileInfo(picture).fileName() << "\n"
        << "moves: " << moves << " (" << from << " and " << to << ")\n"
        << "drag_ms: " << QString::number(ms(clock.nsecsElapsed()), 'f', 1) << "\n"
        << "longest_gap_ms: " << QString::number(ms(gaps.longestNs()), 'f', 1) << "\n"
        << "one_preview_peak_kb: " << onePreview << "\n"
        << "peak_rss_kb: " << statusKb("VmHWM") << Qt::endl;
    return 0;
}

// Every picture decoded at full size and drawn with the window's smooth
// scale, written as the run would write it.
int fullScale(const QStringList& pictures, const QString& target, float width)
{
    const QString folder = outputFolder(target);
    outputFolder(shrinkFolder(folder));
    QElapsedTimer clock;
    clock.start();
    for (const QString& path : pictures) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (picture.isNull())
            fail(QStringLiteral("cannot decode %1: %2").arg(path, reader.errorString()));
        const ScaledSize size = previewSize(width, picture.width(), picture.height());
        SavePicture(CreateThumbnail(picture, size.width, size.height), shrinkTarget(folder, path));
    }
    out << "mode: fullscale\n"
        << "pictures: " << pictures.size() << "\n"
        << "total_s: " << QString::number(double(clock.nsecsElapsed()) / 1e9, 'f', 3) << "\n"
        << "peak_rss_kb: " << statusKb("VmHWM") << Qt::endl;
    return 0;
}

// Pictures of a few bytes to a few kilobytes that are drawn huge: a 1 × 60
// grey ramp (a few dozen bytes as PNG) becomes 1024 × 61440 at width 1024;
// a 160 × 600 banner with a gradient and fine noise stays large when written
// at every width of a size limit.
int makePictures(const QString& kind, const QString& folder, int count)
{
    const QString target = outputFolder(folder);
    QRandomGenerator random(9);
    for (int i = 0; i < count; ++i) {
        QImage picture;
        if (kind == QLatin1String("strip")) {
            picture = QImage(1, 60, QImage::Format_Grayscale8);
            for (int y = 0; y < 60; ++y)
                picture.setPixel(0, y, qRgb(y * 4, y * 4, y * 4));
        } else if (kind == QLatin1String("banner")) {
            picture = QImage(160, 600, QImage::Format_RGB32);
            for (int y = 0; y < 600; ++y) {
                for (int x = 0; x < 160; ++x) {
                    const int noise = int(random.bounded(24));
                    picture.setPixel(x, y, qRgb((x + i * 7) % 256, (y * 255 / 600 + noise) % 256, (x * y / 97 + noise) % 256));
                }
            }
        } else if (kind == QLatin1String("huge")) {
            picture = QImage(16000, 16000, QImage::Format_RGB32);
            for (int y = 0; y < picture.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    line[x] = qRgb(x * 255 / 16000, y * 255 / 16000, (x + y + i) % 256);
            }
        } else {
            fail(QStringLiteral("make takes strip, banner or huge"));
        }
        const QString path = target + QStringLiteral("%1-%2.png").arg(kind).arg(i + 1, 2, 10, QLatin1Char('0'));
        if (!picture.save(path, "PNG", 90)) // quick to write, still compressed
            fail(QStringLiteral("cannot write %1").arg(path));
    }
    out << "made: " << count << " " << kind << Qt::endl;
    return 0;
}

float widthOption(const QCommandLineParser& args, const QString& name)
{
    bool ok = false;
    const float value = args.value(name).toFloat(&ok);
    if (!ok)
        fail(QStringLiteral("--%1 takes a number").arg(name));
    return value;
}

int dispatch(const QCommandLineParser& args)
{
    const QStringList pos = args.positionalArguments();
    const QString mode = pos.value(0);
    const auto want = [&](int count) {
        if (pos.size() != count + 1)
            fail(QStringLiteral("%1 takes %2 argument(s); see --help").arg(mode).arg(count));
    };
    if (mode == QLatin1String("run")) {
        want(2);
        return shrinkRun(picturesOf(pos[1]), pos[2], widthOption(args, QStringLiteral("width")),
                         args.value(QStringLiteral("limit")));
    }
    if (mode == QLatin1String("limit")) {
        want(2);
        return limitRun(QFileInfo(pos[1]).absoluteFilePath(), pos[2]);
    }
    if (mode == QLatin1String("slider")) {
        want(1);
        return sliderMoves(QFileInfo(pos[1]).absoluteFilePath(), args.value(QStringLiteral("moves")).toInt(),
                           widthOption(args, QStringLiteral("from")), widthOption(args, QStringLiteral("to")));
    }
    if (mode == QLatin1String("drop")) {
        want(1);
        return dropPicture(QFileInfo(pos[1]).absoluteFilePath());
    }
    if (mode == QLatin1String("drag")) {
        want(1);
        return sliderDrag(QFileInfo(pos[1]).absoluteFilePath(), args.value(QStringLiteral("moves")).toInt(),
                          widthOption(args, QStringLiteral("from")), widthOption(args, QStringLiteral("to")));
    }
    if (mode == QLatin1String("fullscale")) {
        want(2);
        return fullScale(picturesOf(pos[1]), pos[2], widthOption(args, QStringLiteral("width")));
    }
    if (mode == QLatin1String("make")) {
        want(3);
        return makePictures(pos[1], pos[2], pos[3].toInt());
    }
    fail(QStringLiteral("unknown mode '%1'; see --help").arg(mode));
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const TempHome home;
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        // Qt wants its runtime folder private; a fresh one inside HOME is.
        const QString runtime = home.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    }
    mallopt(M_MMAP_THRESHOLD, 1 << 20); // as the program sets it at start
    QApplication app(argc, argv);

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Times the shrink run of the real window."));
    args.addHelpOption();
    args.addPositionalArgument(QStringLiteral("mode"), QStringLiteral("run, limit, slider, fullscale, make, drop or drag"));
    args.addPositionalArgument(QStringLiteral("arguments"), QStringLiteral("see the top of shrink_bench.cpp"));
    args.addOptions({
        {QStringLiteral("width"), QStringLiteral("output width (run, fullscale)"), QStringLiteral("W"), QStringLiteral("1024")},
        {QStringLiteral("limit"), QStringLiteral("size limit: none, 256 or 128 (run)"), QStringLiteral("L"), QStringLiteral("none")},
        {QStringLiteral("moves"), QStringLiteral("slider moves (slider, drag)"), QStringLiteral("N"), QStringLiteral("20")},
        {QStringLiteral("from"), QStringLiteral("first width (slider, drag)"), QStringLiteral("W"), QStringLiteral("800")},
        {QStringLiteral("to"), QStringLiteral("last width (slider, drag)"), QStringLiteral("W"), QStringLiteral("1200")},
    });
    args.process(app);
    try {
        return dispatch(args);
    } catch (const Exception& error) {
        fail(error.message());
    }
}
