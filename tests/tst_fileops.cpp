// File steps on single paths: the existence test follows links, and the
// rename never replaces whatever stands at the new name.

#include "FileOps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using RenameFunction = bool (*)(const QString&, const QString&);
Q_DECLARE_METATYPE(RenameFunction)

namespace {
void writeText(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

class TestFileOps : public QObject {
    Q_OBJECT

private slots:
    void init();
    void fileExists_data();
    void fileExists();
    void renameMoves_data();
    void renameMoves();
    void renameNeverReplaces_data();
    void renameNeverReplaces();

private:
    void addRenameColumns();
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestFileOps::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    writeText(path(QStringLiteral("a.jpg")), "a");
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

void TestFileOps::addRenameColumns()
{
    QTest::addColumn<RenameFunction>("rename");
    QTest::addColumn<QString>("to");
}

void TestFileOps::renameMoves_data()
{
    addRenameColumns();
    const std::pair<const char*, RenameFunction> functions[] = {
        {"no-replace", &RenameFileNoReplace}, {"by link", &RenameFileByLink}};
    for (const auto& [name, function] : functions) {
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
    QCOMPARE(readText(path(to)), QByteArray("a"));
}

void TestFileOps::renameNeverReplaces_data()
{
    addRenameColumns();
    const std::pair<const char*, RenameFunction> functions[] = {
        {"no-replace", &RenameFileNoReplace}, {"by link", &RenameFileByLink}};
    for (const auto& [name, function] : functions) {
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
    writeText(path(QStringLiteral("taken.jpg")), "taken");
    const QFileInfo before(path(to));

    QVERIFY(!rename(path(QStringLiteral("a.jpg")), path(to)));

    QCOMPARE(readText(path(QStringLiteral("a.jpg"))), QByteArray("a"));
    const QFileInfo after(path(to));
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
    if (before.isSymLink())
        QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
    if (before.isFile())
        QCOMPARE(readText(path(to)), to == QLatin1String("a.jpg") ? QByteArray("a") : QByteArray("taken"));
}

QTEST_APPLESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
