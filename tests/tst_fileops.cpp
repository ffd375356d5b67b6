// File steps on single paths: the existence test follows links, the open
// for reading never waits on anything but a regular file, and the rename
// never replaces whatever stands at the new name.

#include "Errors.h"
#include "FileOps.h"
#include "Files.h"
#include "FuseExfatCard.h"
#include "Watchdog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using RenameFunction = bool (*)(const QString&, const QString&);
Q_DECLARE_METATYPE(RenameFunction)

namespace {
// The no-replace rename on a file system that refuses the no-replace flag with
// renameError and hard links with linkError (0: it has them).
template <int renameError, int linkError>
bool renameWhereRefused(const QString& from, const QString& to)
{
    RenameCalls calls{[](const char*, const char*) {
                          errno = renameError;
                          return -1;
                      },
                      &::link};
    if (linkError != 0) {
        calls.link = [](const char*, const char*) {
            errno = linkError;
            return -1;
        };
    }
    return RenameFileNoReplaceUsing(from, to, calls);
}

// The rename on this file system and on ones that lack the steps it would
// rather take; the row with links alone is the rename by a hard link.
const std::pair<const char*, RenameFunction> kRenameFunctions[] = {
    {"no-replace", &RenameFileNoReplace},
    {"no flag (EINVAL), links", &renameWhereRefused<EINVAL, 0>},
    {"no flag (EINVAL), no links (EPERM)", &renameWhereRefused<EINVAL, EPERM>},
    {"no flag (ENOSYS), no links (EOPNOTSUPP)", &renameWhereRefused<ENOSYS, EOPNOTSUPP>},
    {"no flag (EOPNOTSUPP), links used up (EMLINK)", &renameWhereRefused<EOPNOTSUPP, EMLINK>},
};
// A socket's name in the file system, as a local server leaves it.
bool makeSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}
} // namespace

class TestFileOps : public QObject {
    Q_OBJECT

private slots:
    void init();
    void fileExists_data();
    void fileExists();
    void openForReading_data();
    void openForReading();
    void openErrorText_data();
    void openErrorText();
    void createDir_data();
    void createDir();
    void renameMoves_data();
    void renameMoves();
    void renameNeverReplaces_data();
    void renameNeverReplaces();
    void renameStopsAtOtherErrors_data();
    void renameStopsAtOtherErrors();
    void renameOnFuseExfatCard();

private:
    void addRenameColumns();
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestFileOps::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    writeFile(path(QStringLiteral("a.jpg")), "a");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QFile::link(path(QStringLiteral("a.jpg")), path(QStringLiteral("link"))));
    QVERIFY(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling"))));
    QVERIFY(QFile::link(path(QStringLiteral("folder")), path(QStringLiteral("folderlink"))));
}

void TestFileOps::fileExists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("file") << "a.jpg" << true;
    QTest::newRow("missing") << "b.jpg" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("link to file") << "link" << true;
    QTest::newRow("dangling link") << "dangling" << false;
    QTest::newRow("link to folder") << "folderlink" << false;
    QTest::newRow("embedded NUL") << QStringLiteral("a.jpg") + QChar(u'\0') + QStringLiteral("x") << false;
}

void TestFileOps::fileExists()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QCOMPARE(FileExists(path(name)), exists);
}

void TestFileOps::openForReading_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error"); // 0: the file opens
    QTest::newRow("file") << "a.jpg" << 0;
    QTest::newRow("link to file") << "link" << 0;
    QTest::newRow("missing") << "b.jpg" << ENOENT;
    QTest::newRow("dangling link") << "dangling" << ENOENT;
    QTest::newRow("folder") << "folder" << EISDIR;
    QTest::newRow("FIFO") << "fifo.jpg" << ENXIO;
    QTest::newRow("link to FIFO") << "fifolink.jpg" << ENXIO;
    QTest::newRow("link to a device") << "zero.jpg" << ENXIO;
    QTest::newRow("socket") << "socket.jpg" << ENXIO;
    QTest::newRow("embedded NUL") << QStringLiteral("a.jpg") + QChar(u'\0') + QStringLiteral("x") << ENOENT;
}

// A FIFO with no writer would keep a plain open waiting for ever, and a
// device can be read for ever; neither is opened for reading.
void TestFileOps::openForReading()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    QCOMPARE(::mkfifo(QFile::encodeName(path("fifo.jpg")).constData(), 0644), 0);
    QVERIFY(QFile::link(path("fifo.jpg"), path("fifolink.jpg")));
    QVERIFY(QFile::link("/dev/zero", path("zero.jpg")));
    QVERIFY(makeSocket(path("socket.jpg")));
    const Watchdog watchdog("opening a file that is not a regular one");

    const int fd = OpenRegularFile(QFile::encodeName(path(name)));
    const int reported = fd < 0 ? errno : 0;
    if (fd >= 0) {
        char byte = 0;
        QCOMPARE(::read(fd, &byte, 1), ssize_t(1));
        QCOMPARE(byte, 'a');
        ::close(fd);
    }
    QCOMPARE(reported, error);

    QFile file;
    QString message;
    try {
        OpenForReading(file, path(name));
        QCOMPARE(file.readAll(), QByteArray("a"));
    } catch (const EFOpenError& e) {
        message = e.message();
    }
    // Where Qt's own open gives up without waiting, its reason stays the one
    // shown. A name with NUL is never cut short to open another file.
    QString reason = qt_error_string(error);
    if (error != ENXIO && !name.contains(QChar(u'\0'))) {
        QFile plain(path(name));
        reason = plain.open(QIODevice::ReadOnly) ? QString() : plain.errorString();
    }
    if (!reason.isEmpty())
        reason[0] = reason.at(0).toUpper(); // it follows a sentence of ours
    QCOMPARE(message, error ? QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(path(name), reason) : QString());
}

void TestFileOps::openErrorText_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shown"); // after "Datei /p/a.jpg kann nicht geöffnet werden. "
    QTest::newRow("small letter") << QStringLiteral("die zu öffnende Datei ist ein Verzeichnis")
                                  << QStringLiteral("Die zu öffnende Datei ist ein Verzeichnis");
    QTest::newRow("capital stays") << "Zugriff verweigert" << "Zugriff verweigert";
    QTest::newRow("umlaut") << QStringLiteral("öffnen nicht möglich") << QStringLiteral("Öffnen nicht möglich");
    QTest::newRow("only the first letter") << "kein gerät, eNXIO" << "Kein gerät, eNXIO";
    QTest::newRow("digit first") << "2 mal versucht" << "2 mal versucht";
    QTest::newRow("blank first") << " kein Zugriff" << " kein Zugriff";
    QTest::newRow("one letter") << "x" << "X";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("digraph to title case") << QStringLiteral("ǆx") << QStringLiteral("ǅx");
    QTest::newRow("beyond the BMP") << QStringLiteral("𐐨x") << QStringLiteral("𐐀x");
    QTest::newRow("lone surrogate") << QString(QChar(0xd801)) << QString(QChar(0xd801));
}

void TestFileOps::openErrorText()
{
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    QCOMPARE(EFOpenError(QStringLiteral("/p/a.jpg"), reason).message(),
             QStringLiteral("Datei /p/a.jpg kann nicht geöffnet werden. ") + shown);
}

void TestFileOps::addRenameColumns()
{
    QTest::addColumn<RenameFunction>("rename");
    QTest::addColumn<QString>("to");
}

void TestFileOps::createDir_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error"); // 0: the folder is made
    QTest::newRow("new") << "neu" << 0;
    QTest::newRow("folder") << "folder" << EEXIST;
    QTest::newRow("file") << "a.jpg" << EEXIST;
    QTest::newRow("dangling link") << "dangling" << EEXIST;
    QTest::newRow("two levels") << "fehlt/neu" << ENOENT;
    QTest::newRow("below a file") << "a.jpg/neu" << ENOTDIR;
    QTest::newRow("embedded NUL") << QStringLiteral("neu") + QChar(u'\0') + QStringLiteral("x") << ENOENT;
}

// The quiet form reports what the throwing one throws.
void TestFileOps::createDir()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    const bool made = CreateDir(path(name));
    const int reported = made ? 0 : errno;
    QCOMPARE(reported, error);
    QVERIFY(!made || DirectoryExists(path(name)));
    int raised = 0;
    try {
        MkDir(path(name));
    } catch (const EInOutError& e) {
        raised = e.errorCode();
    }
    QCOMPARE(raised, made ? EEXIST : error);
}

void TestFileOps::renameMoves_data()
{
    addRenameColumns();
    for (const auto& [name, function] : kRenameFunctions) {
        QTest::addRow("%s, plain", name) << function << QStringLiteral("0000_Urlaub.jpg");
        QTest::addRow("%s, non-ASCII", name) << function << QStringLiteral("Ferien über_0001.jpg");
    }
}

void TestFileOps::renameMoves()
{
    QFETCH(RenameFunction, rename);
    QFETCH(QString, to);
    QVERIFY(rename(path(QStringLiteral("a.jpg")), path(to)));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("a.jpg"))));
    QCOMPARE(fileBytes(path(to)), QByteArray("a"));
}

void TestFileOps::renameNeverReplaces_data()
{
    addRenameColumns();
    for (const auto& [name, function] : kRenameFunctions) {
        QTest::addRow("%s, file", name) << function << QStringLiteral("taken.jpg");
        QTest::addRow("%s, dangling link", name) << function << QStringLiteral("dangling");
        QTest::addRow("%s, folder", name) << function << QStringLiteral("folder");
        QTest::addRow("%s, itself", name) << function << QStringLiteral("a.jpg");
        QTest::addRow("%s, missing folder", name) << function << QStringLiteral("nofolder/x.jpg");
    }
}

// Whatever stands at the new name, also what appeared there just before,
// stays untouched, and so does the file.
void TestFileOps::renameNeverReplaces()
{
    QFETCH(RenameFunction, rename);
    QFETCH(QString, to);
    writeFile(path(QStringLiteral("taken.jpg")), "taken");
    const QFileInfo before(path(to));

    QVERIFY(!rename(path(QStringLiteral("a.jpg")), path(to)));

    QCOMPARE(fileBytes(path(QStringLiteral("a.jpg"))), QByteArray("a"));
    const QFileInfo after(path(to));
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
    if (before.isSymLink())
        QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
    if (before.isFile())
        QCOMPARE(fileBytes(path(to)), to == QLatin1String("a.jpg") ? QByteArray("a") : QByteArray("taken"));
}

void TestFileOps::renameStopsAtOtherErrors_data()
{
    QTest::addColumn<RenameFunction>("rename");
    QTest::newRow("no-replace: EACCES") << &renameWhereRefused<EACCES, EPERM>;
    QTest::newRow("no-replace: EXDEV") << &renameWhereRefused<EXDEV, EPERM>;
    QTest::newRow("link: EEXIST") << &renameWhereRefused<EINVAL, EEXIST>;
    QTest::newRow("link: EACCES") << &renameWhereRefused<EINVAL, EACCES>;
    QTest::newRow("link: EXDEV") << &renameWhereRefused<EINVAL, EXDEV>;
    QTest::newRow("link: ENOSPC") << &renameWhereRefused<ENOSYS, ENOSPC>;
}

// An error that is about the paths, not about a step the file system lacks,
// is the answer: no later step tries again, although the new name is free.
void TestFileOps::renameStopsAtOtherErrors()
{
    QFETCH(RenameFunction, rename);
    QVERIFY(!rename(path(QStringLiteral("a.jpg")), path(QStringLiteral("0000_Urlaub.jpg"))));
    QCOMPARE(fileBytes(path(QStringLiteral("a.jpg"))), QByteArray("a"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("0000_Urlaub.jpg"))));
}

// exFAT through FUSE refuses the no-replace flag and has no hard links: files
// are renamed there all the same, and nothing that stands at the new name is
// replaced, not even under another letter case.
void TestFileOps::renameOnFuseExfatCard()
{
    const FuseExfatCard card;
    if (!card.mounted())
        QSKIP(qPrintable(card.whyNot()));
    const QString dir = card.path();
    writeFile(dir + "a.jpg", "a");
    writeFile(dir + "b.jpg", "b");
    writeFile(dir + "taken.jpg", "taken");
    QVERIFY(QDir(dir).mkdir(QStringLiteral("folder")));

    QVERIFY(RenameFileNoReplace(dir + "a.jpg", dir + "0000_Urlaub.jpg"));
    QVERIFY(!RenameFileNoReplace(dir + "b.jpg", dir + "taken.jpg"));
    QVERIFY(!RenameFileNoReplace(dir + "b.jpg", dir + "TAKEN.JPG"));
    QVERIFY(!RenameFileNoReplace(dir + "b.jpg", dir + "folder"));
    QVERIFY(!RenameFileNoReplace(dir + "gone.jpg", dir + "c.jpg"));

    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             QStringList({"0000_Urlaub.jpg", "b.jpg", "folder", "taken.jpg"}));
    QCOMPARE(fileBytes(dir + "0000_Urlaub.jpg"), QByteArray("a"));
    QCOMPARE(fileBytes(dir + "b.jpg"), QByteArray("b"));
    QCOMPARE(fileBytes(dir + "taken.jpg"), QByteArray("taken"));
}

QTEST_APPLESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
