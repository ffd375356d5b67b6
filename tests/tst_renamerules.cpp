// The pure rules behind the rename list and the rename run: the ordinal
// sort, the start-number conversion, the number text, the target path and
// the name stem of the collision check.

#include "Errors.h"
#include "FileNames.h"
#include "NumberConversion.h"
#include "RenameRules.h"
#include "StringListRef.h"
#include "Unit1.h"

#include <QtTest>

using OptionalInt = std::optional<qint32>;
// Registers std::optional<qint32> under a one-word alias so it can serve as a QTest column type;
// an empty optional marks a text that must be rejected.
Q_DECLARE_METATYPE(OptionalInt)
Q_DECLARE_METATYPE(NumberPlacement)

namespace {
// Records every write, to pin down the order of the exchanges.
class RecordingStrings : public TStrings {
public:
    // The texts are taken by value and moved in, so sorting changes only this object's copy.
    explicit RecordingStrings(QStringList texts) : m_texts(std::move(texts)) {}
    int Count() const override { return int(m_texts.size()); }
    QString Get(int index) const override { return m_texts.at(index); }
    // Each write is logged as "index:text" before it is stored, so the log shows both the order of
    // the writes and the values written.
    void Put(int index, const QString& text) override
    {
        writes << QStringLiteral("%1:%2").arg(index).arg(text);
        m_texts[index] = text;
    }
    QStringList writes;

private:
    QStringList m_texts;
};

// The exchange sort the list was first sorted with, as the reference for
// the order: for each position, every later text that is less is exchanged
// into it.
QStringList exchangeSorted(QStringList list)
{
    // Orders by UTF-16 code units, not by locale or code point: a is greater when b compares
    // lexicographically less; e.g. "B" (0x42) is less than "a" (0x61), and the surrogate 0xD800 is
    // less than 0xFFFF.
    const auto greater = [](const QString& a, const QString& b) {
        return std::lexicographical_compare(b.utf16(), b.utf16() + b.size(), a.utf16(), a.utf16() + a.size());
    };
    // After each inner loop position i holds the least remaining text, since every later text that
    // is less is exchanged in at once; equal texts are never exchanged because greater is strict.
    for (qsizetype i = 0; i + 1 < list.size(); ++i) {
        for (qsizetype j = i + 1; j < list.size(); ++j) {
            if (greater(list.at(i), list.at(j)))
                list.swapItemsAt(i, j);
        }
    }
    return list;
}

// Texts from a few pieces that share prefixes, with surrogate pairs, lone
// surrogates and units above them, so that many are equal or nearly so.
QStringList randomTexts(quint32 seed, int count)
{
    // The empty QString adds nothing, which yields empty texts and extra duplicates; lone
    // surrogates and units such as 0xE000 and 0xFFFF test the order around the surrogate range.
    const QStringList pieces{QStringLiteral("/p/"), QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("ä"),
                             QStringLiteral("\U0001F600"), QStringLiteral("\uFFFF"), QStringLiteral("\uE000"),
                             QString(QChar(0xD800)), QString(QChar(0xDC00)), QStringLiteral("10"), QStringLiteral("2"),
                             QString()};
    // A fixed seed gives each random row the same texts on every run, so a failure can be
    // reproduced.
    QRandomGenerator random(seed);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        // bounded(4) gives 0 to 3 and the loop runs down to 0 inclusive, so each text has one to
        // four pieces.
        for (int k = random.bounded(4); k >= 0; --k)
            text += pieces.at(random.bounded(int(pieces.size())));
        texts << text;
    }
    return texts;
}
} // namespace

class TestRenameRules : public QObject {
    Q_OBJECT

private slots:
    void bubbleSort_data();
    void bubbleSort();
    void bubbleSortMatchesExchangeSort_data();
    void bubbleSortMatchesExchangeSort();
    void bubbleSortWritesOnlyMovedTexts();
    void strToInt_data();
    void strToInt();
    void strToIntThrowsConvertError();
    void numberText_data();
    void numberText();
    void renameTarget_data();
    void renameTarget();
    void nameClash_data();
    void nameClash();
    void inSameFolder_data();
    void inSameFolder();
};

void TestRenameRules::bubbleSort_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("sorted");
    const auto row = [](const char* name, QStringList in, QStringList out) { QTest::newRow(name) << in << out; };
    row("empty", {}, {});
    row("one", {"/p/a.jpg"}, {"/p/a.jpg"});
    // Upper case sorts first because its code units are lower, e.g. 'B' 0x42 before 'a' 0x61.
    row("upper case first", {"/p/b.jpg", "/p/B.jpg", "/p/a.jpg"}, {"/p/B.jpg", "/p/a.jpg", "/p/b.jpg"});
    // Digits compare one unit at a time, so '1' (0x31) puts Bild10 ahead of Bild2 (0x32).
    row("no numeric order", {"/p/Bild2.jpg", "/p/Bild10.jpg"}, {"/p/Bild10.jpg", "/p/Bild2.jpg"});
    row("folder compared first", {"/z/a.jpg", "/a/z.jpg"}, {"/a/z.jpg", "/z/a.jpg"});
    // A text that is a prefix of another sorts before it.
    row("prefix first", {"/p/x.jpg.bak", "/p/x.jpg"}, {"/p/x.jpg", "/p/x.jpg.bak"});
    row("duplicates kept", {"/p/b", "/p/a", "/p/b"}, {"/p/a", "/p/b", "/p/b"});
    // "ä" is the single unit 0xE4, above 'z' 0x7A, so it sorts last.
    row("umlaut after z", {QStringLiteral("/p/ä.jpg"), "/p/z.jpg", "/p/Z.jpg"},
        {"/p/Z.jpg", "/p/z.jpg", QStringLiteral("/p/ä.jpg")});
    // By code unit: a surrogate (D800) sorts before U+FFFF.
    row("code units, not code points", {QStringLiteral("/p/\uFFFF"), QStringLiteral("/p/\U00010000")},
        {QStringLiteral("/p/\U00010000"), QStringLiteral("/p/\uFFFF")});
    row("reversed", {"e", "d", "c", "b", "a"}, {"a", "b", "c", "d", "e"});
}

void TestRenameRules::bubbleSort()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, sorted);
    TStringListRef list(input);
    BubbleSort(list);
    QCOMPARE(input, sorted);
}

void TestRenameRules::bubbleSortMatchesExchangeSort_data()
{
    QTest::addColumn<QStringList>("input");
    // Equal texts cannot be told apart in a QStringList, so the reference order is the only
    // correct result; the rows probe ties, empty texts, prefixes and surrogates.
    QTest::newRow("ties") << QStringList{"/p/b", "/p/a", "/p/b", "/p/a", "/p/b"};
    QTest::newRow("all equal") << QStringList{"/p/a", "/p/a", "/p/a"};
    QTest::newRow("empty texts") << QStringList{"b", "", "a", ""};
    QTest::newRow("surrogates") << QStringList{QStringLiteral("\uFFFF"), QStringLiteral("\U0001F600"), QStringLiteral("\uE000"),
                                               QStringLiteral("\U00010000"), QString(QChar(0xDC00)), QString(QChar(0xD800)),
                                               QStringLiteral("\U0001F600")};
    QTest::newRow("prefixes") << QStringList{"/p/x.jpg.bak", "/p/x", "/p/x.jpg", "/p/", "/p/x.jpg"};
    QTest::newRow("sorted") << QStringList{"a", "b", "c"};
    QTest::newRow("reversed with ties") << QStringList{"c", "c", "b", "a", "a"};
    // Seeds 1 to 4 give four random rows of 300 texts each, named "random 1" to "random 4".
    for (quint32 seed = 1; seed <= 4; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("random %1").arg(seed))) << randomTexts(seed, 300);
}

void TestRenameRules::bubbleSortMatchesExchangeSort()
{
    QFETCH(QStringList, input);
    const QStringList expected = exchangeSorted(input);
    TStringListRef list(input);
    BubbleSort(list);
    QCOMPARE(input, expected);
}

void TestRenameRules::bubbleSortWritesOnlyMovedTexts()
{
    // Sorted, c b a a d becomes a a b c d; positions 0 to 3 change and position 4 keeps d, so
    // exactly four writes are expected, in ascending position order.
    RecordingStrings list({"c", "b", "a", "a", "d"});
    BubbleSort(list);
    QCOMPARE(list.writes, QStringList({"0:a", "1:a", "2:b", "3:c"}));

    // An already sorted list, equal neighbours included, must produce no write at all.
    RecordingStrings sorted({"a", "a", "b"});
    BubbleSort(sorted);
    QCOMPARE(sorted.writes, QStringList());
}

void TestRenameRules::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptionalInt>("value");
    // An ok row expects the value, a bad row an empty optional, meaning TryStrToInt rejects the
    // text.
    const auto ok = [](const char* name, const QString& text, qint32 value) { QTest::newRow(name) << text << OptionalInt(value); };
    const auto bad = [](const char* name, const QString& text) { QTest::newRow(name) << text << OptionalInt(); };
    ok("zero", "0", 0);
    ok("blanks before", "  12", 12);
    ok("plus", "+7", 7);
    ok("minus", "-3", -3);
    ok("minus zero", "-0", 0);
    ok("leading zeros", "007", 7);
    ok("many leading zeros", "000000000000012", 12);
    // "$" and a bare "x" or "X" introduce hexadecimal just as "0x" does; e.g. "$10" is 16 and
    // "X1f" is 31.
    ok("dollar", "$10", 16);
    ok("x", "x10", 16);
    ok("X", "X1f", 31);
    ok("0x", "0x10", 16);
    ok("0X", "0XaB", 171);
    // Hexadecimal texts fill all 32 bits and wrap into the signed range: "$FFFFFFFF" is -1, and
    // negating it gives 1.
    ok("hex all ones", "$FFFFFFFF", -1);
    ok("hex negated", "-$10", -16);
    ok("hex negated all ones", "-$FFFFFFFF", 1);
    // Negating the lowest value leaves it unchanged in 32 bits, so "-$80000000" yields the
    // minimum.
    ok("hex lowest negated", "-$80000000", std::numeric_limits<qint32>::min());
    ok("hex highest", "$7fffffff", std::numeric_limits<qint32>::max());
    // Leading zeros do not count toward the hexadecimal length: ten digits here still give 15,
    // while the nine significant digits of "$100000000" are rejected.
    ok("hex leading zeros", "$000000000F", 15);
    ok("blank, sign, 0x", " +0x1F", 31);
    // Decimal texts, unlike hexadecimal ones, must lie in the signed range: 2147483647 and
    // -2147483648 pass, and one beyond either fails.
    ok("highest", "2147483647", std::numeric_limits<qint32>::max());
    ok("lowest", "-2147483648", std::numeric_limits<qint32>::min());
    bad("empty", "");
    bad("blanks only", "   ");
    // Only plain spaces before the text are skipped; a tab, a no-break space or a blank after the
    // digits or after the sign rejects it.
    bad("trailing blank", "12 ");
    bad("tab before", "\t5");
    bad("no-break space before", QStringLiteral("\u00A05"));
    bad("blank after sign", "- 5");
    bad("two signs", "+-5");
    bad("sign alone", "-");
    bad("fraction", "1.5");
    bad("letters", "abc");
    bad("bare dollar", "$");
    bad("bare 0x", "0x");
    bad("bare x after sign", "-x");
    bad("sign after prefix", "0x-1");
    // The hexadecimal prefix counts only directly after the blanks and the sign, so "00x10" is
    // rejected.
    bad("0x after a zero", "00x10");
    bad("not a hex digit", "$1G");
    bad("nine hex digits", "$100000000");
    bad("above highest", "2147483648");
    bad("below lowest", "-2147483649");
    bad("far too long", "99999999999999999999");
    // Only ASCII digits count; other Unicode digits are rejected.
    bad("full-width digits", QStringLiteral("\uFF11\uFF12"));
    bad("Arabic-Indic digits", QStringLiteral("\u0661\u0662"));
}

void TestRenameRules::strToInt()
{
    QFETCH(QString, text);
    QFETCH(OptionalInt, value);
    QCOMPARE(TryStrToInt(text), value);
}

void TestRenameRules::strToIntThrowsConvertError()
{
    // StrToInt returns the value of a text the table accepts and throws EConvertError for a text
    // such as "12 " that the table rejects.
    QCOMPARE(StrToInt(QStringLiteral(" -12")), -12);
    QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt(QStringLiteral("12 ")));
}

void TestRenameRules::numberText_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("text");
    // Non-negative numbers are padded with zeros to four digits, and longer ones are kept whole;
    // each negative row gets "000" before its minus sign whatever its length, e.g. -3 gives
    // "000-3". The qint64 column allows values past 32 bits, such as 2147483648.
    const std::pair<qint64, const char*> rows[] = {
        {0, "0000"}, {7, "0007"}, {9, "0009"}, {-3, "000-3"}, {-1000, "000-1000"},
        {10, "0010"}, {42, "0042"}, {98, "0098"}, {99, "0099"}, {100, "0100"}, {999, "0999"},
        {1000, "1000"}, {12345, "12345"}, {2147483647, "2147483647"}, {2147483648LL, "2147483648"},
        {-2147483648LL, "000-2147483648"},
    };
    // Each row is named after its expected text, which keeps the row names unique.
    for (const auto& [number, text] : rows)
        QTest::newRow(text) << number << QString::fromLatin1(text);
}

void TestRenameRules::numberText()
{
    QFETCH(qint64, number);
    QFETCH(QString, text);
    QCOMPARE(NumberText(number), text);
}

void TestRenameRules::renameTarget_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("numberText");
    QTest::addColumn<NumberPlacement>("placement");
    QTest::addColumn<QString>("target");
    // before puts the number ahead of the name and after puts it behind; every row joins the two
    // with an underscore.
    const auto before = NumberPlacement::BeforeName;
    const auto after = NumberPlacement::AfterName;
    const auto row = [](const char* name, const QString& entry, const QString& newName, const QString& number,
                        NumberPlacement placement, const QString& target) {
        QTest::newRow(name) << entry << newName << number << placement << target;
    };
    // "/p/a.jpg" with "Urlaub", "0000" and BeforeName keeps the folder /p and the extension .jpg
    // and gives "/p/0000_Urlaub.jpg"; the old base name is dropped, and the extension keeps its
    // letter case.
    row("example a before", "/p/a.jpg", "Urlaub", "0000", before, "/p/0000_Urlaub.jpg");
    row("example b before", "/p/b.JPG", "Urlaub", "0001", before, "/p/0001_Urlaub.JPG");
    row("example c before", "/q/c", "Urlaub", "0002", before, "/q/0002_Urlaub");
    row("example a after", "/p/a.jpg", "Urlaub", "0000", after, "/p/Urlaub_0000.jpg");
    row("example b after", "/p/b.JPG", "Urlaub", "0001", after, "/p/Urlaub_0001.JPG");
    row("example c after", "/q/c", "Urlaub", "0002", after, "/q/Urlaub_0002");
    row("negative number", "/p/a.jpg", "Urlaub", "000-3", before, "/p/000-3_Urlaub.jpg");
    // Only the text after the last dot is kept, so ".tar" is lost with the old name.
    row("last extension only", "/p/a.tar.gz", "Urlaub", "0000", before, "/p/0000_Urlaub.gz");
    // A name that starts with its only dot counts wholly as extension; a dot in the folder part is
    // not taken for one.
    row("all extension", "/p/.profile", "Urlaub", "0000", before, "/p/0000_Urlaub.profile");
    row("no extension", "/p/readme", "Urlaub", "0000", before, "/p/0000_Urlaub");
    row("dot in folder", "/p.d/readme", "Urlaub", "0000", after, "/p.d/Urlaub_0000");
    // RenameTarget does not trim the new name.
    row("name untrimmed", "/p/a.jpg", " Urlaub ", "0000", before, "/p/0000_ Urlaub .jpg");
    row("non-ASCII", QStringLiteral("/Bilder/Straße ä.png"), QStringLiteral("Ferien über"), "0003", after,
        QStringLiteral("/Bilder/Ferien über_0003.png"));
    // RenameTarget does not refuse a slash or "..": it yields a path leaving /p, which
    // InSameFolder reports as not in the same folder.
    row("slash in name", "/p/a.jpg", "../x", "0000", after, "/p/../x_0000.jpg");
}

void TestRenameRules::renameTarget()
{
    QFETCH(QString, entry);
    QFETCH(QString, newName);
    QFETCH(QString, numberText);
    QFETCH(NumberPlacement, placement);
    QFETCH(QString, target);
    QCOMPARE(RenameTarget(entry, newName, numberText, placement), target);
}

void TestRenameRules::nameClash_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("clash");
    const auto row = [](const char* name, const QString& entry, const QString& newName, bool clash) {
        QTest::newRow(name) << entry << newName << clash;
    };
    // As these rows show, NameStem drops the last extension and then digits, underscores and plain
    // blanks at both ends, e.g. "0001_Urlaub.jpg" and "Urlaub 2.jpg" both give "Urlaub".
    row("number after", "/p/Urlaub_0001.jpg", "Urlaub", true);
    row("number before", "/p/0001_Urlaub.jpg", "Urlaub", true);
    row("bare name", "/p/Urlaub.jpg", "Urlaub", true);
    row("underscore only", "/p/Urlaub_.png", "Urlaub", true);
    row("blank left by a digit", "/p/Urlaub 2.jpg", "Urlaub", true);
    // Trim removes the space and the tab from the new name before the comparison.
    row("new name with blanks", "/p/Urlaub_0001.jpg", " Urlaub\t", true);
    // The comparison is case-sensitive.
    row("letter case differs", "/p/urlaub_0001.jpg", "Urlaub", false);
    row("hyphen stays", "/p/Urlaub-1.jpg", "Urlaub", false);
    // Stripping "_2019" leaves the stem "Urlaub", which differs from the new name "Urlaub_2019",
    // so there is no clash.
    row("digits in new name", "/p/Urlaub_2019.jpg", "Urlaub_2019", false);
    row("no-break space stays", QStringLiteral("/p/Urlaub\u00A0.jpg"), "Urlaub", false);
    row("folder does not count", "/Urlaub/a.jpg", "Urlaub", false);
    // Only ".gz" goes, so the stem "Urlaub.tar" differs from the new name.
    row("only the last extension goes", "/p/Urlaub.tar.gz", "Urlaub", false);
    // The whole name counts as extension, so the stem is not "Urlaub".
    row("all extension", "/p/.Urlaub", "Urlaub", false);
    row("non-ASCII", QStringLiteral("/p/Ferien über_0001.jpg"), QStringLiteral("Ferien über"), true);
}

void TestRenameRules::nameClash()
{
    QFETCH(QString, entry);
    QFETCH(QString, newName);
    QFETCH(bool, clash);
    // A clash is exactly the equality of the stem with the trimmed new name.
    QCOMPARE(NameStem(entry) == Trim(newName), clash);
}

void TestRenameRules::inSameFolder_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("same");
    QTest::newRow("plain") << "/p/a.jpg" << "/p/0000_Urlaub.jpg" << true;
    QTest::newRow("parent") << "/p/a.jpg" << "/p/../x_0000.jpg" << false;
    QTest::newRow("subfolder") << "/p/a.jpg" << "/p/sub/x_0000.jpg" << false;
    // Dots matter only as a whole path component: "0000_...jpg" has no slash after /p, so it stays
    // in the same folder.
    QTest::newRow("dots without slash") << "/p/a.jpg" << "/p/0000_...jpg" << true;
}

void TestRenameRules::inSameFolder()
{
    QFETCH(QString, entry);
    QFETCH(QString, target);
    QFETCH(bool, same);
    QCOMPARE(InSameFolder(entry, target), same);
}

QTEST_APPLESS_MAIN(TestRenameRules)
#include "tst_renamerules.moc"
