// Times "Sort" of the rename list as a user meets it: the real window on the
// offscreen platform with the rename tab shown, a long list of dropped paths
// in no order, then the popup entry's handler and the repaint after it.
//
//   sort_bench [--entries N] [--repeat R]
//
// Results are printed as "key: value" lines.

#include "FakeDesktop.h"
#include "Fixtures.h"
#include "ListBox.h"
#include "Unit1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTextStream>

#include <algorithm>

namespace {

// Paths as drops deliver them: a few folders, numbered names, some twice.
QStringList shuffledPaths(int count)
{
    QRandomGenerator random(20261212);
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int number = i % 7 == 6 ? i - 1 : i;
        paths << QStringLiteral("/home/anna/Bilder/Urlaub %1/IMG_%2.jpg").arg(number % 5).arg(number, 5, 10, QChar(u'0'));
    }
    std::shuffle(paths.begin(), paths.end(), random);
    return paths;
}

QStringList entriesOf(const TListBox& list)
{
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i)
        texts << list.Text(i);
    return texts;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const TempHome home;
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addOption({QStringLiteral("entries"), QStringLiteral("Entries in the list."), QStringLiteral("N"), QStringLiteral("10000")});
    args.addOption({QStringLiteral("repeat"), QStringLiteral("Sorts to time."), QStringLiteral("R"), QStringLiteral("3")});
    args.process(app);
    const int entries = args.value(QStringLiteral("entries")).toInt();
    const int repeat = std::max(1, args.value(QStringLiteral("repeat")).toInt());

    FakeDesktop desktop;
    TForm1 form;
    form.TabControl1->setCurrentWidget(form.TabItem2);
    form.show();
    QApplication::processEvents();

    const QStringList paths = shuffledPaths(entries);
    QStringList expected = paths;
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
    });

    QTextStream out(stdout);
    out << "entries: " << entries << "\n";
    for (int round = 1; round <= repeat; ++round) {
        form.ListBox2->Clear();
        for (const QString& path : paths)
            form.ListBox2->Add(path);
        QApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        form.MenuItem3Click(form.MenuItem3);
        const qint64 sorted = clock.nsecsElapsed();
        form.ListBox2->repaint();
        QApplication::processEvents();
        const qint64 shown = clock.nsecsElapsed();

        if (entriesOf(*form.ListBox2) != expected) {
            QTextStream(stderr) << "sort_bench: the list is not in order" << Qt::endl;
            return 1;
        }
        out << "round " << round << " sort_ms: " << QString::number(double(sorted) / 1e6, 'f', 1)
            << " with_repaint_ms: " << QString::number(double(shown) / 1e6, 'f', 1) << "\n";
    }
    out.flush();
    return 0;
}
