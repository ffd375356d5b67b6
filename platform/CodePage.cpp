#include "CodePage.h"

#include "FileNames.h"

#include <QHash>
#include <QSysInfo>

#include <iconv.h>
#include <map>
#include <mutex>

namespace {

// ---- choosing the page ----

int chineseCodePage(const QString& lowered)
{
    const QString whole = lowered.left(lowered.indexOf(u'@'));
    if (whole == u"zh_hk" || whole == u"zh_mo" || whole == u"zh_tw")
        return 950;
    if (whole == u"zh_cn" || whole == u"zh_sg" || whole == u"zh-hans_hk" || whole == u"zh-hans_mo")
        return 936;
    return whole.size() > 1 && whole.at(1) == u'h' ? 936 : 1252;
}

const QHash<QString, int>& languageTable()
{
    static const QHash<QString, int> table = {
        {"cs", 1250}, {"hr", 1250}, {"hu", 1250}, {"pl", 1250}, {"ro", 1250},
        {"sk", 1250}, {"sl", 1250}, {"sq", 1250}, {"sr-latn", 1250},
        {"az-cyrl", 1251}, {"be", 1251}, {"bg", 1251}, {"kk", 1251}, {"mk", 1251},
        {"ru", 1251}, {"sr-cyrl", 1251}, {"uk", 1251}, {"uz-cyrl", 1251},
        {"el", 1253},
        {"az-latn", 1254}, {"tr", 1254}, {"uz-latn", 1254},
        {"he", 1255},
        {"ar", 1256}, {"fa", 1256}, {"pa-arab", 1256}, {"ur", 1256}, {"uz-arab", 1256},
        {"et", 1257}, {"lt", 1257}, {"lv", 1257},
        {"vi", 1258},
        {"th", 874},
        {"ja", 932},
        {"ko", 949},
    };
    return table;
}

// ---- converting ----

bool isDoubleByte(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

QByteArray iconvName(int codePage)
{
    return "CP" + QByteArray::number(codePage);
}

// UTF-16 in this machine's byte order, so QString's units pass unchanged.
const char* utf16Name()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (isValid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool isValid() const { return m_cd != iconv_t(-1); }
    iconv_t handle() const { return m_cd; }
    void reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

// Converts exactly the given bytes, nothing before or after them, from a
// fresh state; false unless iconv takes all of them without an error.
bool convertExactly(Converter& cd, const void* in, size_t size, void* out, size_t capacity, size_t& produced)
{
    cd.reset();
    char* inPtr = static_cast<char*>(const_cast<void*>(in));
    size_t inLeft = size;
    char* outPtr = static_cast<char*>(out);
    size_t outLeft = capacity;
    const bool ok = iconv(cd.handle(), &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0
        && iconv(cd.handle(), nullptr, nullptr, &outPtr, &outLeft) != size_t(-1);
    produced = capacity - outLeft;
    return ok;
}

// A single-byte page as two lookups, built once from iconv. Looking bytes up
// one at a time keeps iconv from composing or decomposing combining marks
// (as it does for 1255 and 1258): every byte stays one character.
struct SingleBytePage {
    char16_t toUnicode[128]; // for the bytes 80..FF; below 80 is ASCII
    QHash<char16_t, char> fromUnicode;
};

SingleBytePage buildSingleBytePage(int codePage)
{
    SingleBytePage page;
    Converter cd(utf16Name(), iconvName(codePage).constData());
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char in = char(byte);
        char16_t out[4];
        size_t produced = 0;
        const bool defined = cd.isValid() && convertExactly(cd, &in, 1, out, sizeof out, produced)
            && produced == sizeof(char16_t);
        page.toUnicode[byte - 0x80] = defined ? out[0] : char16_t(byte);
        if (defined)
            page.fromUnicode.insert(out[0], char(byte));
    }
    return page;
}

const SingleBytePage& singleBytePage(int codePage)
{
    static std::mutex mutex;
    static std::map<int, SingleBytePage> pages;
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = pages.find(codePage);
    if (found == pages.end())
        found = pages.emplace(codePage, buildSingleBytePage(codePage)).first;
    return found->second;
}

QByteArray encodeSingleByte(const QString& text, int codePage)
{
    const SingleBytePage& page = singleBytePage(codePage);
    QByteArray out(text.size(), Qt::Uninitialized);
    char* next = out.data();
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        *next++ = unit < 0x80 ? char(unit) : page.fromUnicode.value(unit, '?');
    }
    return out;
}

QString decodeSingleByte(const QByteArray& bytes, int codePage)
{
    const SingleBytePage& page = singleBytePage(codePage);
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* next = out.data();
    for (const char c : bytes) {
        const uchar byte = uchar(c);
        *next++ = QChar(byte < 0x80 ? char16_t(byte) : page.toUnicode[byte - 0x80]);
    }
    return out;
}

// The bytes that may begin a two-byte character in the page.
bool isLeadByte(int codePage, uchar byte)
{
    if (codePage == 932)
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    return byte >= 0x81 && byte <= 0xFE;
}

// iconv is asked one character at a time, so whatever it does with a bad
// sequence (some converters step past both bytes before they report it),
// it never sees more than the one or two bytes in question.
class DoubleByteDecoder {
public:
    explicit DoubleByteDecoder(int codePage)
        : m_codePage(codePage), m_cd(utf16Name(), iconvName(codePage).constData())
    {
    }
    bool isValid() const { return m_cd.isValid(); }

    // Appends the character that begins at data to out; returns the bytes
    // it took, 1 or 2. A lead byte that forms no character with the byte
    // after it, and any undefined byte, stands for the character with its
    // number, and the next character begins right after it.
    qsizetype decodeOne(const uchar* data, qsizetype left, QString& out)
    {
        const uchar first = data[0];
        if (first >= 0x80) {
            const qsizetype length = isLeadByte(m_codePage, first) && left >= 2 ? 2 : 1;
            char16_t units[4];
            size_t produced = 0;
            if (convertExactly(m_cd, data, size_t(length), units, sizeof units, produced)
                && isOneCodePoint(units, produced / sizeof(char16_t))) {
                out.append(reinterpret_cast<const QChar*>(units), qsizetype(produced / sizeof(char16_t)));
                return length;
            }
        }
        out += QChar(char16_t(first));
        return 1;
    }

private:
    static bool isOneCodePoint(const char16_t* units, size_t count)
    {
        return (count == 1 && !QChar::isSurrogate(units[0]))
            || (count == 2 && QChar::isHighSurrogate(units[0]) && QChar::isLowSurrogate(units[1]));
    }

    int m_codePage;
    Converter m_cd;
};

QByteArray encodeDoubleByte(const QString& text, int codePage)
{
    Converter cd(iconvName(codePage).constData(), utf16Name());
    DoubleByteDecoder decoder(codePage);
    if (!cd.isValid() || !decoder.isValid())
        return encodeSingleByte(text, codePage);
    QByteArray out;
    out.reserve(text.size() * 2);
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype count = text.size();
    QString readBack;
    for (qsizetype i = 0; i < count;) {
        if (units[i] < 0x80) {
            out += char(units[i++]);
            continue;
        }
        const qsizetype length = i + 1 < count && QChar::isHighSurrogate(units[i]) && QChar::isLowSurrogate(units[i + 1]) ? 2 : 1;
        uchar bytes[8];
        size_t produced = 0;
        bool kept = convertExactly(cd, units + i, size_t(length) * sizeof(char16_t), bytes, sizeof bytes, produced)
            && (produced == 1 || produced == 2) && isLeadByte(codePage, bytes[0]) == (produced == 2);
        // Some converters write a look-alike for a character the page
        // lacks (the yen sign as the backslash byte); only bytes that read
        // back as the same character are the character.
        if (kept) {
            readBack.clear();
            kept = decoder.decodeOne(bytes, qsizetype(produced), readBack) == qsizetype(produced)
                && QStringView(readBack) == QStringView(units + i, length);
        }
        if (kept)
            out.append(reinterpret_cast<const char*>(bytes), qsizetype(produced));
        else
            out.append(length, '?');
        i += length;
    }
    return out;
}

QString decodeDoubleByte(const QByteArray& bytes, int codePage)
{
    DoubleByteDecoder decoder(codePage);
    if (!decoder.isValid())
        return decodeSingleByte(bytes, codePage);
    QString out;
    out.reserve(bytes.size());
    const uchar* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;)
        i += decoder.decodeOne(data + i, size - i, out);
    return out;
}

} // namespace

int codePageForLocale(const QString& localeId)
{
    const QString lowered = LowerCase(localeId);
    const QString language = lowered.left(lowered.indexOf(u'_'));
    if (language.startsWith(u'z'))
        return chineseCodePage(lowered);
    return languageTable().value(language, 1252);
}

namespace {

QString identifierOf(QLocale::Language language, QLocale::Script script, QLocale::Territory territory)
{
    QString id = QLocale::languageToCode(language);
    // Languages written in several scripts always name theirs, so that the
    // code page follows the script (Serbian in Cyrillic or Latin letters).
    static const QStringList multiScript{QStringLiteral("az"), QStringLiteral("pa"), QStringLiteral("sr"),
                                         QStringLiteral("uz")};
    if (multiScript.contains(id) || script != QLocale(language, territory).script())
        id += u'-' + QLocale::scriptToCode(script);
    if (territory != QLocale::AnyTerritory)
        id += u'_' + QLocale::territoryToCode(territory);
    return id;
}

// The script that the modifier of a locale name such as "sr_RS.UTF-8@latin"
// stands for; AnyScript when it names none (as "@euro" does).
QLocale::Script scriptOfModifier(const QString& name)
{
    const qsizetype at = name.indexOf(u'@');
    if (at < 0)
        return QLocale::AnyScript;
    static const QHash<QString, QLocale::Script> scripts = {
        {QStringLiteral("latin"), QLocale::LatinScript},
        {QStringLiteral("cyrillic"), QLocale::CyrillicScript},
        {QStringLiteral("devanagari"), QLocale::DevanagariScript},
        {QStringLiteral("iqtelif"), QLocale::LatinScript}, // Tatar in Latin letters
    };
    return scripts.value(LowerCase(name.mid(at + 1)), QLocale::AnyScript);
}

} // namespace

QString localeIdentifier(const QLocale& locale)
{
    return identifierOf(locale.language(), locale.script(), locale.territory());
}

QStringList systemLocaleNames()
{
    QStringList names;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty()) {
            names << name;
            break;
        }
    }
    const QString language = qEnvironmentVariable("LANGUAGE").section(u':', 0, 0);
    if (!language.isEmpty())
        names << language;
    return names;
}

QString systemLocaleIdentifier(const QLocale& system, const QStringList& names)
{
    for (const QString& name : names) {
        const QLocale named(name);
        if (named.language() != system.language() || named.script() != system.script()
            || named.territory() != system.territory())
            continue;
        const QLocale::Script script = scriptOfModifier(name);
        if (script != QLocale::AnyScript)
            return identifierOf(system.language(), script, system.territory());
        break;
    }
    return localeIdentifier(system);
}

int defaultCodePage()
{
    static const int codePage = codePageForLocale(systemLocaleIdentifier(QLocale::system(), systemLocaleNames()));
    return codePage;
}

QByteArray encodeToCodePage(const QString& text, int codePage)
{
    return isDoubleByte(codePage) ? encodeDoubleByte(text, codePage) : encodeSingleByte(text, codePage);
}

QString decodeFromCodePage(const QByteArray& bytes, int codePage)
{
    return isDoubleByte(codePage) ? decodeDoubleByte(bytes, codePage) : decodeSingleByte(bytes, codePage);
}
