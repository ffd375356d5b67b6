// The settings file: its path under HOME, its bytes in the code page, the
// first-line rules, and the error numbers of its steps.

#include "CodePage.h"
#include "Errors.h"
#include "Files.h"
#include "Fixtures.h"
#include "Settings.h"
#include "TextFile.h"
#include "Watchdog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// User and group id that AsNobody gives the test tree to and then switches to; it is used both for
// ownership and for setegid and seteuid.
constexpr uid_t kNobody = 65534;

// Returns the permission bits of the entry itself, masked with 07777 so the setuid, setgid and
// sticky bits count as well. lstat does not follow a link. It returns -1 when the entry cannot be
// stat'ed, so a missing file never matches an expected mode.
int modeOf(const QString& path)
{
    struct stat entry;
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 ? int(entry.st_mode & 07777) : -1;
}

// Root passes every permission check, so such cases run as "nobody", with
// the test folder handed over to that user.
class AsNobody {
public:
    // Acts only when the effective user is root. It hands the tree's top folder and every entry
    // below it, hidden ones included, to the nobody ids. lchown is used so that links are changed
    // and not their targets. The group is dropped before the user because setegid is refused once
    // the effective uid is no longer root. When not root, nothing changes and ok() stays true,
    // since the permission checks already apply.
    explicit AsNobody(const QString& tree) : m_wasRoot(::geteuid() == 0)
    {
        if (!m_wasRoot)
            return;
        ::lchown(QFile::encodeName(tree).constData(), kNobody, kNobody);
        QDirIterator it(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody);
        // False if either switch fails; the && skips seteuid when setegid has already failed.
        m_ok = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    }
    // Puts the effective user back first, because only root may set the group back to 0; the
    // return values are ignored. The tree keeps nobody as its owner.
    ~AsNobody()
    {
        if (m_wasRoot) {
            [[maybe_unused]] const int user = ::seteuid(0);
            [[maybe_unused]] const int group = ::setegid(0);
        }
    }
    bool ok() const { return m_ok; }

private:
    // Fixed at construction; it decides both whether the constructor changes anything and whether
    // the destructor switches back.
    bool m_wasRoot;
    bool m_ok = true;
};

// Layouts of the home folder and settings file built by prepare() before a read or save; the
// values travel through QTest data columns as int.
enum Situation {
    NoFile,
    FolderInPlace,
    DanglingLink,
    UnsearchableFolder,
    LongPath,
    NoHomeFolder,
    FileNamedQuillmere,
    ReadOnlyFile,
    UnreadableFile,
    HomeNotWritable,
    HomeUnset,
    FifoInPlace,
    LinkToDevice,
};

// Situations whose expected result depends on a permission check that root would pass. These run
// under AsNobody. HomeUnset is among them because its save is expected to fail for lack of write
// access to /.
bool needsNonRoot(int situation)
{
    return situation == UnsearchableFolder || situation == ReadOnlyFile || situation == UnreadableFile
        || situation == HomeNotWritable || situation == HomeUnset;
}

// Builds the situation below home. The settings file lies at home/Quillmere/my_inni.txt, which is
// what the folder variable and the FolderInPlace, FileNamedQuillmere and UnsearchableFolder cases
// rely on. LongPath, NoHomeFolder and HomeUnset change HOME itself.
void prepare(int situation, const QString& home)
{
    const QString folder = home + QStringLiteral("/Quillmere");
    const QString file = settingsFile(home);
    switch (situation) {
    case NoFile:
        QDir().mkpath(folder);
        break;
    case FolderInPlace:
        // mkpath on the file's own path makes a directory in the place the settings file should
        // take.
        QDir().mkpath(file);
        break;
    case DanglingLink:
        QDir().mkpath(folder);
        // The link points to a name that is never created, so it dangles.
        QFile::link(home + QStringLiteral("/nirgends"), file);
        break;
    case UnsearchableFolder:
        writeFile(file, "/alt/");
        // The folder keeps read and write for its owner but loses search (execute), so the file
        // inside exists but cannot be reached by its path.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner);
        break;
    case LongPath: {
        // A real file is written under a home whose path is 240 characters longer, and HOME is
        // pointed there. The file therefore exists, and only the length of its path is at issue.
        const QString longHome = home + u'/' + QString(240, u'h');
        writeFile(settingsFile(longHome), "/alt/");
        qputenv("HOME", longHome.toUtf8());
        break;
    }
    case NoHomeFolder:
        // HOME names a folder that does not exist.
        qputenv("HOME", (home + QStringLiteral("/fehlt")).toUtf8());
        break;
    case FileNamedQuillmere:
        // A regular file takes the settings folder's name, so the folder can neither be entered
        // nor created.
        writeFile(folder, "kein Ordner");
        break;
    case ReadOnlyFile:
        writeFile(file, "/alt/");
        QFile::setPermissions(file, QFile::ReadOwner);
        break;
    case UnreadableFile:
        writeFile(file, "/alt/");
        // No permission bits at all, so only root could open it.
        QFile::setPermissions(file, {});
        break;
    case HomeNotWritable:
        // Home can be listed and entered but not written, and it holds no Quillmere folder, so a
        // save cannot create one.
        QFile::setPermissions(home, QFile::ReadOwner | QFile::ExeOwner);
        break;
    case HomeUnset:
        // With HOME unset the settings path falls back to the root folder, as homeForms checks
        // with /Quillmere/my_inni.txt.
        qunsetenv("HOME");
        break;
    case FifoInPlace:
        // The folder is made first, then a named pipe takes the file's place. Under the umask of
        // initTestCase its mode stays 0644.
        QDir().mkpath(folder);
        ::mkfifo(QFile::encodeName(file).constData(), 0644);
        break;
    case LinkToDevice:
        QDir().mkpath(folder);
        // /dev/zero is a character device that accepts any write, so a save to it has somewhere to
        // go.
        QFile::link(QStringLiteral("/dev/zero"), file);
        break;
    }
}

// A small file system of its own, to fill up.
class SmallDisk {
public:
    // Mounts a 64 KiB tmpfs over the path and hides what was there until unmounting. mount needs
    // privileges, so mounted() tells the caller whether to skip.
    explicit SmallDisk(const QString& path) : m_path(QFile::encodeName(path))
    {
        m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, "size=64k") == 0;
    }
    // MNT_DETACH unmounts lazily, so the unmount succeeds even while something below the path is
    // still held.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    // Set only by the constructor, so the destructor unmounts only what this object mounted.
    bool m_mounted;
};
// The I/O error a step raises: its number (0 for none) and its text.
struct Raised {
    // 0 means the step returned normally. Tests compare both fields, so an expected error that
    // never came shows up as 0 with an empty text.
    int number = 0;
    QString text;
};

// Runs the step and catches only EInOutError. Any other exception leaves the function and fails
// the test in the framework. It returns a default Raised when nothing was thrown.
Raised raisedBy(const std::function<void()>& step)
{
    Raised raised;
    try {
        step();
    } catch (const EInOutError& error) {
        raised = {error.errorCode(), error.message()};
    }
    return raised;
}

} // namespace

// Every slot with a _data partner runs once for each row added there.
class tst_Settings : public QObject {
    Q_OBJECT

private slots:
    // Fixes the umask so that new files come out 0644 and new folders 0755, which keepsPermissions
    // compares against.
    void initTestCase() { ::umask(022); }

    void codePageChoice_data();
    void codePageChoice();
    void localeIdentifiers_data();
    void localeIdentifiers();
    void systemLocaleNames_data();
    void systemLocaleNames();
    void scriptFromLocaleModifier_data();
    void scriptFromLocaleModifier();
    void doubleBytePairsDecode_data();
    void doubleBytePairsDecode();
    void writesNoLookAlikes_data();
    void writesNoLookAlikes();
    void everyWrittenCharacterReadsBack_data();
    void everyWrittenCharacterReadsBack();
    void readsFirstLine_data();
    void readsFirstLine();
    void savesBytes_data();
    void savesBytes();
    void saveReplacesContent();
    void homeForms();
    void noFileReadsEmpty_data();
    void noFileReadsEmpty();
    void errors_data();
    void errors();
    void saveToFifoOrDevice_data();
    void saveToFifoOrDevice();
    void readerGoneBeforeWrite();
    void bigFileReadsOnlyTheLine();
    void keepsPermissions();
    void writesThroughLink();
    void writesInPlaceWhenFolderIsReadOnly();
    void fullDiskKeepsOldContent();
};

// Maps a locale identifier to its expected code page; 1252 is the result for anything unmatched,
// such as "", "z", "pa_IN" or "sr_RS". Letter case does not matter, as PL_pl and ZH_tw show. A
// script tag takes precedence over the region: zh_TW gives 950, but zh-Hant_TW and zh-Hans_HK both
// give 936. Text after @ does not change the result, as zh_MO@calendar=chinese still gives 950.
void tst_Settings::codePageChoice_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("codePage");
    const QList<QPair<const char*, int>> rows = {
        {"de_DE", 1252}, {"en_US", 1252}, {"C", 1252}, {"", 1252}, {"fr", 1252},
        {"cs_CZ", 1250}, {"PL_pl", 1250}, {"sq_AL", 1250}, {"sr-Latn_RS", 1250},
        {"sr-Cyrl_RS", 1251}, {"sr_RS", 1252}, {"ru_RU", 1251}, {"uk_UA", 1251}, {"az-Cyrl_AZ", 1251},
        {"el_GR", 1253}, {"tr_TR", 1254}, {"uz-Latn_UZ", 1254}, {"he_IL", 1255},
        {"ar_EG", 1256}, {"pa-Arab_PK", 1256}, {"pa_IN", 1252}, {"lv_LV", 1257}, {"vi_VN", 1258},
        {"th_TH", 874}, {"ja_JP", 932}, {"ko_KR", 949},
        {"zh_TW", 950}, {"zh_HK", 950}, {"zh_MO@calendar=chinese", 950}, {"ZH_tw", 950},
        {"zh_CN", 936}, {"zh_SG", 936}, {"zh-Hans_CN", 936}, {"zh-Hans_HK", 936}, {"zh-Hans_MO", 936},
        {"zh-Hant_TW", 936}, {"zh-Hant_HK", 936}, {"zh", 936}, {"zu_ZA", 1252}, {"z", 1252},
    };
    // An empty id cannot serve as a row name, so that row is called "empty", while the id itself
    // is still passed as an empty string.
    for (const auto& [id, codePage] : rows)
        QTest::newRow(*id ? id : "empty") << QString::fromLatin1(id) << codePage;
}

void tst_Settings::codePageChoice()
{
    QFETCH(QString, id);
    QFETCH(int, codePage);
    QCOMPARE(codePageForLocale(id), codePage);
}

// A script tag appears for Serbian, Punjabi and simplified Chinese in Hong Kong. It also appears
// for Azerbaijani when only its default script was asked for. It does not appear for German or
// Chinese in Taiwan. QLocale::c() becomes "C".
void tst_Settings::localeIdentifiers_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("id");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "de_DE";
    QTest::newRow("Serbian, Latin") << QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia) << "sr-Latn_RS";
    QTest::newRow("Serbian, Cyrillic") << QLocale(QLocale::Serbian, QLocale::CyrillicScript, QLocale::Serbia) << "sr-Cyrl_RS";
    QTest::newRow("Azerbaijani, Latin by default") << QLocale(QLocale::Azerbaijani, QLocale::Azerbaijan) << "az-Latn_AZ";
    QTest::newRow("Punjabi, Arabic") << QLocale(QLocale::Punjabi, QLocale::ArabicScript, QLocale::Pakistan) << "pa-Arab_PK";
    QTest::newRow("Chinese, Taiwan") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "zh_TW";
    QTest::newRow("Chinese, simplified in Hong Kong") << QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::HongKong) << "zh-Hans_HK";
    QTest::newRow("C") << QLocale::c() << "C";
}

void tst_Settings::localeIdentifiers()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, id);
    QCOMPARE(localeIdentifier(locale), id);
}

// Five entries per row, in the order of the column comment, and an empty entry means the variable
// is unset. The rows show the order LC_ALL, then LC_MESSAGES, then LANG, with LC_CTYPE ignored.
void tst_Settings::systemLocaleNames_data()
{
    QTest::addColumn<QStringList>("variables"); // LC_ALL, LC_MESSAGES, LC_CTYPE, LANG, LANGUAGE
    QTest::addColumn<QStringList>("names");
    QTest::newRow("LANG") << QStringList{"", "", "", "sr_RS@latin", ""} << QStringList{"sr_RS@latin"};
    QTest::newRow("LC_MESSAGES before LANG") << QStringList{"", "uz_UZ@cyrillic", "", "de_DE.UTF-8", ""}
                                             << QStringList{"uz_UZ@cyrillic"};
    QTest::newRow("LC_ALL before all") << QStringList{"sr_RS@latin", "de_DE", "de_DE", "de_DE", ""}
                                       << QStringList{"sr_RS@latin"};
    QTest::newRow("LC_CTYPE not used") << QStringList{"", "", "sr_RS@latin", "de_DE.UTF-8", ""}
                                       << QStringList{"de_DE.UTF-8"};
    // Only the first colon-separated entry of LANGUAGE is added, after the name taken from the
    // other variables; here "sr@latin" comes after "de_DE.UTF-8" and "de" is not used.
    QTest::newRow("first entry of LANGUAGE") << QStringList{"", "", "", "de_DE.UTF-8", "sr@latin:de"}
                                             << QStringList{"de_DE.UTF-8", "sr@latin"};
    // With nothing set the list is empty, not a list holding "C".
    QTest::newRow("nothing set") << QStringList{"", "", "", "", ""} << QStringList{};
}

// Each variable is saved, then set or unset for the row, and all are put back before the QCOMPARE.
// A failing comparison returns from the slot, and the environment is then already as it was for
// later tests. A saved value that is null leads to unsetting; any other is written back.
void tst_Settings::systemLocaleNames()
{
    QFETCH(QStringList, variables);
    QFETCH(QStringList, names);
    const char* const keys[] = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE"};
    QByteArray saved[5];
    for (int i = 0; i < 5; ++i) {
        saved[i] = qgetenv(keys[i]);
        variables.at(i).isEmpty() ? qunsetenv(keys[i]) : qputenv(keys[i], variables.at(i).toLatin1());
    }
    // The leading :: reaches the free function, which the slot of the same name would otherwise
    // hide.
    const QStringList found = ::systemLocaleNames();
    for (int i = 0; i < 5; ++i)
        saved[i].isNull() ? qunsetenv(keys[i]) : qputenv(keys[i], saved[i]);
    QCOMPARE(found, names);
}

// QLocale is built from system, and names is the list systemLocaleNames would give. The script in
// the result comes from the @ modifier of the name that matches: @latin and @iqtelif give Latn,
// @cyrillic gives Cyrl, @devanagari gives Deva. @euro, @valencia and an encoding suffix such as
// .UTF-8 change nothing, and sr_RS without a modifier gives Cyrl.
void tst_Settings::scriptFromLocaleModifier_data()
{
    QTest::addColumn<QString>("system"); // the name the system locale was made from
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("codePage");
    // Row names are the names joined by '|', for example "sr_RS@latin|sr", so every row needs its
    // own list.
    const auto row = [](const char* system, QStringList names, const char* id, int codePage) {
        QTest::newRow(qPrintable(names.join(u'|'))) << QString::fromLatin1(system) << names << QString::fromLatin1(id) << codePage;
    };
    row("sr_RS@latin", {"sr_RS@latin"}, "sr-Latn_RS", 1250);
    row("sr_RS.UTF-8@latin", {"sr_RS.UTF-8@latin"}, "sr-Latn_RS", 1250);
    row("sr_RS", {"sr_RS"}, "sr-Cyrl_RS", 1251);
    row("sr_RS@cyrillic", {"sr_RS@cyrillic"}, "sr-Cyrl_RS", 1251);
    row("uz_UZ@cyrillic", {"uz_UZ@cyrillic"}, "uz-Cyrl_UZ", 1251);
    row("uz_UZ.UTF-8", {"uz_UZ.UTF-8"}, "uz-Latn_UZ", 1254);
    row("be_BY@latin", {"be_BY@latin"}, "be-Latn_BY", 1252);
    row("tt_RU@iqtelif", {"tt_RU@iqtelif"}, "tt-Latn_RU", 1252);
    row("ks_IN@devanagari", {"ks_IN@devanagari"}, "ks-Deva_IN", 1252);
    row("de_DE@euro", {"de_DE@euro"}, "de_DE", 1252);
    row("ca_ES@valencia", {"ca_ES@valencia"}, "ca_ES", 1252);
    row("C.UTF-8", {"C.UTF-8"}, "C", 1252);
    // LANGUAGE in place of LANG, and LANGUAGE that was not taken.
    row("ru", {"sr_RS@latin", "ru"}, "ru_RU", 1251);
    // The locale was made from the LANGUAGE entry "sr@latin", which has no region, yet the result
    // gains _RS and so code page 1250. In the two rows that follow, the system locale matches the
    // first name, so the modifier of the second name, or its lack, has no effect.
    row("sr@latin", {"de_DE.UTF-8", "sr@latin"}, "sr-Latn_RS", 1250);
    row("sr_RS@latin", {"sr_RS@latin", "sr"}, "sr-Latn_RS", 1250);
    row("sr_RS", {"sr_RS", "sr@latin"}, "sr-Cyrl_RS", 1251);
}

void tst_Settings::scriptFromLocaleModifier()
{
    QFETCH(QString, system);
    QFETCH(QStringList, names);
    QFETCH(QString, id);
    QFETCH(int, codePage);
    // The found id is checked and then fed to codePageForLocale, so both steps are tested
    // together: sr_RS.UTF-8@latin gives sr-Latn_RS and then 1250.
    const QString found = systemLocaleIdentifier(QLocale(system), names);
    QCOMPARE(found, id);
    QCOMPARE(codePageForLocale(found), codePage);
}

// Only the four double-byte pages, which read lead and trail byte pairs.
void tst_Settings::doubleBytePairsDecode_data()
{
    QTest::addColumn<int>("codePage");
    for (const int codePage : {932, 936, 949, 950})
        QTest::newRow(QByteArray::number(codePage).constData()) << codePage;
}

// Every pair of bytes is either one character of the page that is written
// back as a pair, or its two bytes read one by one; none is lost, whatever
// the converter does with a bad sequence.
void tst_Settings::doubleBytePairsDecode()
{
    QFETCH(int, codePage);
    // Each single byte must decode to exactly one UTF-16 unit, and after 'A' to that same unit, so
    // a lone byte never swallows its neighbour or produces extra units.
    QString single[256];
    for (int byte = 0; byte < 256; ++byte) {
        single[byte] = decodeFromCodePage(QByteArray(1, char(byte)), codePage);
        QCOMPARE(single[byte].size(), 1);
        QCOMPARE(decodeFromCodePage(QByteArray("A") + char(byte), codePage), QStringLiteral("A") + single[byte]);
    }
    // All 65536 pairs are tried. A pair that reads as its two single-byte readings side by side
    // passes at once. Any other reading must be one code point that encodes back to two bytes and
    // decodes to the same text. For example, under 932 the bytes 93 FA read as 日, which encodes
    // back to 93 FA.
    for (int pair = 0; pair < 0x10000; ++pair) {
        const char raw[] = {char(pair >> 8), char(pair & 0xFF)};
        const QByteArray bytes(raw, 2);
        const QString text = decodeFromCodePage(bytes, codePage);
        if (text == single[pair >> 8] + single[pair & 0xFF])
            continue;
        const QByteArray again = encodeToCodePage(text, codePage);
        if (text.toUcs4().size() != 1 || again.size() != 2 || decodeFromCodePage(again, codePage) != text)
            QFAIL(qPrintable(QStringLiteral("%1 reads as %2").arg(QString::fromLatin1(bytes.toHex()), text)));
    }
}

// '?' is expected where the page has no exact character, even though a converter would offer a
// similar one. The page's own bytes are expected where the character itself exists.
void tst_Settings::writesNoLookAlikes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    // Characters 932 lacks, for which the converter writes a look-alike.
    QTest::newRow("932 cent sign") << QStringLiteral("\u00A2") << 932 << QByteArray("?");
    QTest::newRow("932 pound sign") << QStringLiteral("\u00A3") << 932 << QByteArray("?");
    QTest::newRow("932 yen sign") << QStringLiteral("\u00A5") << 932 << QByteArray("?");
    QTest::newRow("932 not sign") << QStringLiteral("\u00AC") << 932 << QByteArray("?");
    QTest::newRow("932 em dash") << QStringLiteral("\u2014") << 932 << QByteArray("?");
    QTest::newRow("932 double vertical line") << QStringLiteral("\u2016") << 932 << QByteArray("?");
    QTest::newRow("932 overline") << QStringLiteral("\u203E") << 932 << QByteArray("?");
    QTest::newRow("932 minus sign") << QStringLiteral("\u2212") << 932 << QByteArray("?");
    QTest::newRow("932 wave dash") << QStringLiteral("\u301C") << 932 << QByteArray("?");
    // Only the missing yen sign becomes '?'; 日 keeps its two bytes.
    QTest::newRow("932 in a path") << QStringLiteral("/\u00A5\u65E5/") << 932 << QByteArray("/?\x93\xfa/");
    // What the page has for them instead stays.
    QTest::newRow("932 backslash") << QStringLiteral("\\") << 932 << QByteArray("\\");
    QTest::newRow("932 tilde") << QStringLiteral("~") << 932 << QByteArray("~");
    QTest::newRow("932 full-width yen") << QStringLiteral("\uFFE5") << 932 << QByteArray("\x81\x8f");
    QTest::newRow("932 full-width cent") << QStringLiteral("\uFFE0") << 932 << QByteArray("\x81\x91");
    QTest::newRow("932 full-width not") << QStringLiteral("\uFFE2") << 932 << QByteArray("\x81\xca");
    QTest::newRow("932 horizontal bar") << QStringLiteral("\u2015") << 932 << QByteArray("\x81\x5c");
    QTest::newRow("932 full-width tilde") << QStringLiteral("\uFF5E") << 932 << QByteArray("\x81\x60");
    QTest::newRow("932 full-width minus") << QStringLiteral("\uFF0D") << 932 << QByteArray("\x81\x7c");
    QTest::newRow("932 parallel to") << QStringLiteral("\u2225") << 932 << QByteArray("\x81\x61");
    QTest::newRow("932 half-width katakana") << QStringLiteral("\uFF71") << 932 << QByteArray("\xb1");
    // Under 1258, U+0340 becomes '?', while U+0300 keeps its single byte.
    QTest::newRow("1258 combining grave tone mark") << QStringLiteral("\u0340") << 1258 << QByteArray("?");
    QTest::newRow("1258 combining grave accent") << QStringLiteral("\u0300") << 1258 << QByteArray("\xcc");
}

void tst_Settings::writesNoLookAlikes()
{
    QFETCH(QString, text);
    QFETCH(int, codePage);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeToCodePage(text, codePage), bytes);
}

void tst_Settings::everyWrittenCharacterReadsBack_data()
{
    QTest::addColumn<int>("codePage");
    for (const int codePage : {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258})
        QTest::newRow(QByteArray::number(codePage).constData()) << codePage;
}

// Each character of the Basic Multilingual Plane is written as bytes that
// read back as itself, or as "?".
void tst_Settings::everyWrittenCharacterReadsBack()
{
    QFETCH(int, codePage);
    QString all;
    // Every BMP unit from U+0001 upward is collected. Lone surrogates are skipped because they are
    // no characters of their own, and U+0000 is left out.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (!QChar::isSurrogate(c))
            all += QChar(c);
    }
    // One round trip for the whole string. The sizes are compared first so that the per-index
    // check lines up, which requires each character to come back as exactly one unit.
    const QString back = decodeFromCodePage(encodeToCodePage(all, codePage), codePage);
    QCOMPARE(back.size(), all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        // The failure message prints both units as four hex digits.
        if (back.at(i) != all.at(i) && back.at(i) != u'?')
            QFAIL(qPrintable(QStringLiteral("U+%1 reads back as U+%2")
                                 .arg(all.at(i).unicode(), 4, 16, QChar(u'0'))
                                 .arg(back.at(i).unicode(), 4, 16, QChar(u'0'))));
    }
}

// A line ends at the first LF. A CR is dropped wherever it stands, so CR CR LF ends at the LF with
// "A", while a CR followed directly by 1A also ends the line. 1A and NUL on their own are ordinary
// characters. A BOM is not treated specially. An undefined byte reads as the code point of the
// same number, for example 0x81 as U+0081, and so does a lead byte with no valid trail.
void tst_Settings::readsFirstLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("line");
    QTest::newRow("empty file") << QByteArray() << 1252 << "";
    QTest::newRow("no terminator") << QByteArray("/Volumes/Daten/Fotos/") << 1252 << "/Volumes/Daten/Fotos/";
    QTest::newRow("CR LF, second line") << QByteArray("/Volumes/Daten/Fotos/\r\n/zwei/") << 1252 << "/Volumes/Daten/Fotos/";
    QTest::newRow("LF") << QByteArray("/a/\n/b/") << 1252 << "/a/";
    QTest::newRow("LF first") << QByteArray("\n/b/") << 1252 << "";
    QTest::newRow("trailing blank") << QByteArray("/a/ ") << 1252 << "/a/ ";
    QTest::newRow("lone CR dropped") << QByteArray("A\rB") << 1252 << "AB";
    QTest::newRow("CR at end") << QByteArray("AB\r") << 1252 << "AB";
    QTest::newRow("CR before 1A") << QByteArray("A\r\x1a" "B") << 1252 << "A";
    QTest::newRow("CR CR LF") << QByteArray("A\r\r\nB") << 1252 << "A";
    QTest::newRow("1A ordinary") << QByteArray("A\x1a" "B") << 1252 << QString("A\x1a" "B");
    QTest::newRow("NUL ordinary") << QByteArray("A\0B", 3) << 1252 << QString(QChar(u'A')) + QChar(u'\0') + u'B';
    QTest::newRow("BOM read as characters") << QByteArray("\xef\xbb\xbf/a/") << 1252 << QStringLiteral("ï»¿/a/");
    QTest::newRow("DC under 1252") << QByteArray("/\xdc" "ber/") << 1252 << QStringLiteral("/Über/");
    QTest::newRow("DC under 1251") << QByteArray("/\xdc" "ber/") << 1251 << QStringLiteral("/Ьber/");
    QTest::newRow("undefined byte") << QByteArray("\x81\x80") << 1252 << QStringLiteral("\u0081€");
    QTest::newRow("1258 marks stay apart") << QByteArray("A\xec") << 1258 << QStringLiteral("A\u0301");
    QTest::newRow("932") << QByteArray("/\x93\xfa\x96\x7b/") << 932 << QStringLiteral("/日本/");
    QTest::newRow("932 half-width") << QByteArray("\xb1") << 932 << QStringLiteral("ｱ");
    QTest::newRow("932 lead byte at end") << QByteArray("A\x81") << 932 << QStringLiteral("A\u0081");
    QTest::newRow("932 broken pair") << QByteArray("\x81 A") << 932 << QStringLiteral("\u0081 A");
    QTest::newRow("936") << QByteArray("\xd6\xd0\xce\xc4") << 936 << QStringLiteral("中文");
    QTest::newRow("949") << QByteArray("\xc7\xd1") << 949 << QStringLiteral("한");
    QTest::newRow("949 undefined pair") << QByteArray("/tmp/x\xa2\xe8yz/") << 949 << QStringLiteral("/tmp/x\u00a2\u00e8yz/");
    QTest::newRow("949 undefined pair at end") << QByteArray("/tmp/\xa2\xe8") << 949 << QStringLiteral("/tmp/\u00a2\u00e8");
    QTest::newRow("950") << QByteArray("\xa4\xa4") << 950 << QStringLiteral("中");
    // Read only as far as the line could still name a folder.
    QTest::newRow("longest path") << QByteArray(PATH_MAX - 1, 'x') + "\r\n/b/" << 1252 << QString(PATH_MAX - 1, u'x');
    QTest::newRow("very long line") << QByteArray(300000, 'x') + "\r\n/b/" << 1252 << QString(2 * PATH_MAX, u'x');
    QTest::newRow("long run of dropped CRs") << "/a" + QByteArray(3 * PATH_MAX, '\r') + "/b\n/c/" << 1252 << "/a/b";
}

// read_ini finds the file on its own, so TempHome must make home.path() the place it looks. The
// final check shows that reading leaves the file's bytes untouched.
void tst_Settings::readsFirstLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, codePage);
    QFETCH(QString, line);
    TempHome home;
    writeFile(settingsFile(home.path()), bytes);
    QCOMPARE(read_ini(codePage), line);
    QCOMPARE(fileBytes(settingsFile(home.path())), bytes);
}

// readBack is what read_ini returns after the save. It differs from value where characters became
// '?' or where a line feed cut the line short.
void tst_Settings::savesBytes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("plain path") << "/Volumes/Daten/Fotos/" << 1252 << QByteArray("/Volumes/Daten/Fotos/") << "/Volumes/Daten/Fotos/";
    QTest::newRow("Ü under 1252") << QStringLiteral("/Volumes/Daten/Fotos Übersee/") << 1252
                                  << QByteArray::fromHex("2F566F6C756D65732F446174656E2F466F746F7320DC62657273656"
                                                         "52F")
                                  << QStringLiteral("/Volumes/Daten/Fotos Übersee/");
    QTest::newRow("Japanese under 1252") << QStringLiteral("/Fotos/日本/") << 1252 << QByteArray("/Fotos/??" "/") << "/Fotos/??" "/";
    // Outside the BMP a character is a surrogate pair in QString and comes out as two '?', one for
    // each unit.
    QTest::newRow("beyond the BMP") << QStringLiteral("/a😀/") << 1252 << QByteArray("/a??" "/") << "/a??" "/";
    // No composition takes place: U+0308 after U has no byte in 1252, so it alone becomes '?',
    // even though the page has Ü.
    QTest::newRow("decomposed Ü") << QStringLiteral("/U\u0308/") << 1252 << QByteArray("/U?/") << "/U?/";
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << 1252 << QByteArray("?") << "?";
    QTest::newRow("undefined number") << QStringLiteral("\u0081") << 1252 << QByteArray("?") << "?";
    QTest::newRow("euro") << QStringLiteral("€") << 1252 << QByteArray("\x80") << QStringLiteral("€");
    QTest::newRow("1250") << QStringLiteral("/ą/") << 1250 << QByteArray("/\xb9/") << QStringLiteral("/ą/");
    // Under 1258, Ạ is not split into a base letter and a mark, so it becomes a single '?'.
    QTest::newRow("1258 no decomposition") << QStringLiteral("Ạ") << 1258 << QByteArray("?") << "?";
    QTest::newRow("932") << QStringLiteral("/日本/") << 932 << QByteArray("/\x93\xfa\x96\x7b/") << QStringLiteral("/日本/");
    QTest::newRow("932 beyond the BMP") << QStringLiteral("😀") << 932 << QByteArray("??") << "??";
    QTest::newRow("936") << QStringLiteral("中文€") << 936 << QByteArray("\xd6\xd0\xce\xc4\x80") << QStringLiteral("中文€");
    QTest::newRow("949 lacks") << QStringLiteral("한ą/") << 949 << QByteArray("\xc7\xd1?/") << QStringLiteral("한?/");
    QTest::newRow("950") << QStringLiteral("中") << 950 << QByteArray("\xa4\xa4") << QStringLiteral("中");
    // The line feed is written as it is, so the file holds two lines and read_ini returns only
    // "/a".
    QTest::newRow("line feed in the value") << "/a\n/b/" << 1252 << QByteArray("/a\n/b/") << "/a";
    QTest::newRow("empty") << "" << 1252 << QByteArray("") << "";
}

// Besides the bytes, the folder must hold only the settings file afterwards, so a save leaves no
// extra file behind.
void tst_Settings::savesBytes()
{
    QFETCH(QString, value);
    QFETCH(int, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readBack);
    TempHome home;
    save_ini(value, codePage);
    QCOMPARE(fileBytes(settingsFile(home.path())), bytes);
    QCOMPARE(QDir(home.path() + "/Quillmere").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"my_inni.txt"});
    QCOMPARE(read_ini(codePage), readBack);
}

// A shorter value after a longer one leaves exactly the short bytes, so the old tail is cut off.
// Saving "" leaves an empty file rather than removing it.
void tst_Settings::saveReplacesContent()
{
    TempHome home;
    save_ini("/Volumes/Daten/Fotos/", 1252);
    save_ini("/kurz/", 1252);
    QCOMPARE(fileBytes(settingsFile(home.path())), QByteArray("/kurz/"));
    save_ini("", 1252);
    QCOMPARE(fileBytes(settingsFile(home.path())), QByteArray());
    QCOMPARE(read_ini(1252), QString());
}

// A trailing slash on HOME must not move the file. Calls without a code page use whatever default
// read_ini and save_ini have.
void tst_Settings::homeForms()
{
    TempHome home;
    qputenv("HOME", (home.path() + u'/').toUtf8());
    save_ini("/a/");
    QCOMPARE(fileBytes(settingsFile(home.path())), QByteArray("/a/"));
    QCOMPARE(read_ini(), QString("/a/"));

    // With HOME unset, the file is looked for under /; the check is skipped on a machine that
    // really has one there.
    qunsetenv("HOME");
    if (QFileInfo::exists("/Quillmere/my_inni.txt"))
        QSKIP("this machine has a /Quillmere/my_inni.txt");
    QCOMPARE(read_ini(), QString());
}

// Situations in which read_ini must return an empty string without throwing.
void tst_Settings::noFileReadsEmpty_data()
{
    QTest::addColumn<int>("situation");
    QTest::newRow("no file") << int(NoFile);
    QTest::newRow("no settings folder") << int(NoHomeFolder);
    QTest::newRow("folder in the file's place") << int(FolderInPlace);
    QTest::newRow("dangling link") << int(DanglingLink);
    QTest::newRow("folder may not be searched") << int(UnsearchableFolder);
}

// before is a snapshot of everything below home. Comparing it after the read shows the read
// created, removed or changed nothing, for example no missing folder. line starts as "unset", so
// the empty result can only come from read_ini. AsNobody lives in an inner scope, so root is
// restored before the comparisons, and also when QSKIP returns early.
void tst_Settings::noFileReadsEmpty()
{
    QFETCH(int, situation);
    TempHome home;
    prepare(situation, home.path());
    const auto before = everythingBelow(home.path());
    QString line = "unset";
    {
        std::optional<AsNobody> user;
        // The user is switched only for permission-based situations; otherwise the optional stays
        // empty and nothing changes.
        if (needsNonRoot(situation) && !user.emplace(home.path()).ok())
            QSKIP("cannot switch to a user without root's rights");
        line = read_ini(1252);
    }
    QCOMPARE(line, QString());
    QCOMPARE(everythingBelow(home.path()), before);
}

// Each row gives the situation, whether to save "/neu/" or to read, and the expected number and
// message. Numbers 2 and 3 have texts of their own. Other numbers show as "E/A-Fehler" followed by
// the number.
void tst_Settings::errors_data()
{
    QTest::addColumn<int>("situation");
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("read, path too long") << int(LongPath) << false << 3 << "Ungültiger Dateiname";
    QTest::newRow("save, path too long") << int(LongPath) << true << 3 << "Ungültiger Dateiname";
    QTest::newRow("no home folder") << int(NoHomeFolder) << true << 2 << "Datei nicht gefunden";
    QTest::newRow("file named Quillmere") << int(FileNamedQuillmere) << true << 20 << "E/A-Fehler 20";
    QTest::newRow("folder named my_inni.txt") << int(FolderInPlace) << true << 21 << "E/A-Fehler 21";
    QTest::newRow("read-only file") << int(ReadOnlyFile) << true << 13 << "E/A-Fehler 13";
    QTest::newRow("unreadable file") << int(UnreadableFile) << false << 13 << "E/A-Fehler 13";
    QTest::newRow("home not writable") << int(HomeNotWritable) << true << 2 << "Datei nicht gefunden";
    QTest::newRow("HOME unset, root not writable") << int(HomeUnset) << true << 2 << "Datei nicht gefunden";
    // Neither may keep the start waiting: they are refused as no regular file.
    QTest::newRow("FIFO") << int(FifoInPlace) << false << 6 << "E/A-Fehler 6";
    QTest::newRow("link to a device") << int(LinkToDevice) << false << 6 << "E/A-Fehler 6";
}

void tst_Settings::errors()
{
    QFETCH(int, situation);
    QFETCH(bool, save);
    QFETCH(int, number);
    QFETCH(QString, text);
    TempHome home;
    prepare(situation, home.path());
    // As a normal user with write access to /, a HomeUnset save could really create /Quillmere, so
    // that row is skipped. As root the step runs as nobody, so root's own access does not count.
    const bool rootWritable = ::geteuid() != 0 && ::access("/", W_OK) == 0;
    if (situation == HomeUnset && (QFileInfo::exists("/Quillmere") || rootWritable))
        QSKIP("the root folder is writable or already holds Quillmere");
    const auto before = everythingBelow(home.path());
    Raised raised;
    {
        std::optional<AsNobody> user;
        if (needsNonRoot(situation) && !user.emplace(home.path()).ok())
            QSKIP("cannot switch to a user without root's rights");
        const Watchdog watchdog("reading the settings file");
        // void() gives both branches of ?: the type void, since read_ini returns a string.
        raised = raisedBy([&] { save ? save_ini("/neu/", 1252) : void(read_ini(1252)); });
    }
    QCOMPARE(raised.number, number);
    QCOMPARE(raised.text, text);
    // A failed step must also leave the tree exactly as it was.
    QCOMPARE(everythingBelow(home.path()), before);
}

// "none" means nothing has the FIFO open for reading. "room" means a reader with an empty pipe.
// "full" means a reader and a pipe already filled by another writer until a non-blocking write was
// refused.
void tst_Settings::saveToFifoOrDevice_data()
{
    QTest::addColumn<int>("situation");
    QTest::addColumn<QString>("reader"); // "none", "room", "full": who reads the FIFO, and its space
    QTest::addColumn<int>("number");     // 0: no error
    QTest::addColumn<QString>("text");
    QTest::newRow("FIFO without a reader") << int(FifoInPlace) << "none" << 6 << "E/A-Fehler 6";
    QTest::newRow("FIFO with a reader") << int(FifoInPlace) << "room" << 0 << "";
    QTest::newRow("FIFO with a reader, full") << int(FifoInPlace) << "full" << 11 << "E/A-Fehler 11";
    QTest::newRow("link to a device") << int(LinkToDevice) << "none" << 0 << "";
}

// Nothing may keep the window waiting: a FIFO is opened and written without
// blocking, and neither it nor a device is emptied first.
void tst_Settings::saveToFifoOrDevice()
{
    QFETCH(int, situation);
    QFETCH(QString, reader);
    QFETCH(int, number);
    QFETCH(QString, text);
    TempHome home;
    prepare(situation, home.path());
    const QByteArray file = QFile::encodeName(settingsFile(home.path()));
    int readEnd = -1;
    int fillEnd = -1;
    qsizetype filled = 0;
    // Closes both ends on every exit, including a failing QVERIFY or QCOMPARE, which return early.
    const auto closeAll = qScopeGuard([&] {
        for (const int fd : {readEnd, fillEnd}) {
            if (fd >= 0)
                ::close(fd);
        }
    });
    if (reader != QLatin1String("none")) {
        // Opening a FIFO for reading would wait for a writer; O_NONBLOCK lets it open at once.
        readEnd = ::open(file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(readEnd >= 0);
    }
    if (reader == QLatin1String("full")) {
        // A non-blocking open for writing succeeds only because a reader is already open.
        fillEnd = ::open(file.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fillEnd >= 0);
        const QByteArray block(4096, 'f');
        // Writes 4096-byte blocks until a write accepts nothing. A partial block is still counted,
        // so filled is the exact number of bytes in the pipe.
        for (ssize_t count; (count = ::write(fillEnd, block.constData(), size_t(block.size()))) > 0;)
            filled += count;
    }
    const auto before = everythingBelow(home.path());
    Raised raised;
    {
        const Watchdog watchdog("writing the settings file");
        raised = raisedBy([] { save_ini("/neu/", 1252); });
    }
    QCOMPARE(raised.number, number);
    QCOMPARE(raised.text, text);
    QCOMPARE(everythingBelow(home.path()), before);
    if (readEnd >= 0) {
        // The reader gets the value, or, when the FIFO was full, none of it.
        QByteArray received(filled + 4096, '\0');
        const ssize_t count = ::read(readEnd, received.data(), size_t(received.size()));
        QCOMPARE(received.left(count), reader == QLatin1String("full") ? QByteArray(filled, 'f') : QByteArray("/neu/"));
    }
}

// A reader that closes its end between the open and the write: an error,
// not the end of the program.
void tst_Settings::readerGoneBeforeWrite()
{
    TempHome home;
    prepare(FifoInPlace, home.path());
    const QString path = settingsFile(home.path());
    const int readEnd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(readEnd >= 0);
    TextFile file(path, 1252);
    file.openForWriting();
    ::close(readEnd);
    file.write("/neu/");
    int raised = 0;
    try {
        file.close();
    } catch (const EInOutError& error) {
        raised = error.errorCode();
        QCOMPARE(error.message(), QString("E/A-Fehler 32"));
    }
    QCOMPARE(raised, EPIPE);
}

// A file of 300 MB without a line end: only the start of its line is read.
void tst_Settings::bigFileReadsOnlyTheLine()
{
    TempHome home;
    const QString file = settingsFile(home.path());
    writeFile(file, "/a/");
    // resize extends the file with zero bytes to 300 MiB, with no line end anywhere.
    QVERIFY(QFile::resize(file, 300 * 1024 * 1024)); // the rest reads as NUL bytes
    const QString line = read_ini(1252);
    // The cap of 2 * PATH_MAX characters applies: 3 from "/a/" plus 2 * PATH_MAX - 3 NUL
    // characters.
    QCOMPARE(line, "/a/" + QString(2 * PATH_MAX - 3, QChar(u'\0')));
}

// Under umask 022, a new file comes out 0644 and a new folder 0755. After the file is changed to
// 0640, a second save keeps 0640, so the save does not recreate the file with a default mode.
void tst_Settings::keepsPermissions()
{
    TempHome home;
    const QString file = settingsFile(home.path());
    save_ini("/neu/", 1252);
    QCOMPARE(modeOf(file), 0644);
    QCOMPARE(modeOf(home.path() + "/Quillmere"), 0755);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    save_ini("/neuer/", 1252);
    QCOMPARE(modeOf(file), 0640);
    QCOMPARE(fileBytes(file), QByteArray("/neuer/"));
}

// The settings path is a link to a file outside the folder. Reading follows it, and saving writes
// the target while the link stays a link instead of being replaced by a regular file.
void tst_Settings::writesThroughLink()
{
    TempHome home;
    const QString target = home.path() + "/ziel.txt";
    writeFile(target, "/alt/");
    QDir().mkpath(home.path() + "/Quillmere");
    QVERIFY(QFile::link(target, settingsFile(home.path())));
    QCOMPARE(read_ini(1252), QString("/alt/"));
    save_ini("/neu/", 1252);
    QVERIFY(QFileInfo(settingsFile(home.path())).isSymLink());
    QCOMPARE(fileBytes(target), QByteArray("/neu/"));
}

// The folder loses write permission, so no new entry can be made in it, yet the save must still
// succeed by writing into the existing file. The old value is longer than "/neu/", so the file
// must also be cut to the new length.
void tst_Settings::writesInPlaceWhenFolderIsReadOnly()
{
    TempHome home;
    const QString folder = home.path() + "/Quillmere";
    writeFile(settingsFile(home.path()), "/ein langer alter Wert/");
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    {
        AsNobody user(home.path());
        if (!user.ok())
            QSKIP("cannot switch to a user without root's rights");
        save_ini("/neu/", 1252);
    }
    QCOMPARE(fileBytes(settingsFile(home.path())), QByteArray("/neu/"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"my_inni.txt"});
}

void tst_Settings::fullDiskKeepsOldContent()
{
    TempHome home;
    // Mounted over home itself, so the settings folder and the filler share the 64 KiB.
    SmallDisk disk(home.path());
    if (!disk.mounted())
        QSKIP("cannot mount a small file system here (needs root)");
    save_ini("/alt/", 1252);
    QFile filler(home.path() + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    // Unbuffered, so each block reaches the file system at once and the loop stops at the first
    // short or failed write.
    while (filler.write(block) == block.size()) {
    }
    int raised = 0;
    try {
        // 16384 bytes under 1252, more than any space left after the filler.
        save_ini(QString(16384, u'x'), 1252);
    } catch (const EInOutError& error) {
        raised = error.errorCode();
        QCOMPARE(error.message(), QString("E/A-Fehler 28"));
    }
    QCOMPARE(raised, 28);
    // The failed save must leave the old content and no extra file in the folder.
    QCOMPARE(fileBytes(settingsFile(home.path())), QByteArray("/alt/"));
    QCOMPARE(QDir(home.path() + "/Quillmere").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"my_inni.txt"});
}

// Runs the test object under a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
