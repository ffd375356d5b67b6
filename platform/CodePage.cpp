#include "CodePage.h"

#include "FileNames.h"

#include <QHash>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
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

struct Substitute {
    QByteArray bytes;
    size_t consumed; // input bytes it stands for, at least one
};

// Converts all of data. Where iconv stops at input it cannot convert,
// substituteAt(offset) says what to write instead and how far to skip.
template <typename SubstituteAt>
QByteArray convertAll(Converter& cd, const char* data, size_t size, SubstituteAt substituteAt)
{
    QByteArray out(qsizetype(size) * 2 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    size_t used = 0;
    while (inLeft > 0) {
        char* next = out.data() + used;
        size_t outLeft = size_t(out.size()) - used;
        const bool done = iconv(cd.handle(), &in, &inLeft, &next, &outLeft) != size_t(-1);
        const int error = errno;
        used = size_t(next - out.data());
        if (done)
            break;
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        const Substitute sub = substituteAt(size_t(in - data));
        if (size_t(out.size()) - used < size_t(sub.bytes.size()))
            out.resize(out.size() * 2 + sub.bytes.size());
        std::memcpy(out.data() + used, sub.bytes.constData(), size_t(sub.bytes.size()));
        used += size_t(sub.bytes.size());
        in += sub.consumed;
        inLeft -= sub.consumed;
        cd.reset();
    }
    out.truncate(qsizetype(used));
    return out;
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
        char in = char(byte);
        char16_t out[4];
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        const bool defined = cd.isValid()
            && iconv(cd.handle(), &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1)
            && iconv(cd.handle(), nullptr, nullptr, &outPtr, &outLeft) != size_t(-1)
            && outLeft == sizeof out - sizeof(char16_t);
        if (cd.isValid())
            cd.reset();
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

QByteArray encodeDoubleByte(const QString& text, int codePage)
{
    Converter cd(iconvName(codePage).constData(), utf16Name());
    if (!cd.isValid())
        return encodeSingleByte(text, codePage);
    const QChar* units = text.constData();
    const qsizetype count = text.size();
    // A surrogate pair the page lacks gives "??", any other unit "?".
    return convertAll(cd, reinterpret_cast<const char*>(units), size_t(count) * 2, [&](size_t offset) {
        const qsizetype i = qsizetype(offset / 2);
        const bool pair = i + 1 < count && units[i].isHighSurrogate() && units[i + 1].isLowSurrogate();
        return pair ? Substitute{"??", 4} : Substitute{"?", 2};
    });
}

QString decodeDoubleByte(const QByteArray& bytes, int codePage)
{
    Converter cd(utf16Name(), iconvName(codePage).constData());
    if (!cd.isValid())
        return decodeSingleByte(bytes, codePage);
    const QByteArray utf16 = convertAll(cd, bytes.constData(), size_t(bytes.size()), [&](size_t offset) {
        const char16_t unit = uchar(bytes.at(qsizetype(offset)));
        return Substitute{QByteArray(reinterpret_cast<const char*>(&unit), sizeof unit), 1};
    });
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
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

QString localeIdentifier(const QLocale& locale)
{
    QString id = QLocale::languageToCode(locale.language());
    // Languages written in several scripts always name theirs, so that the
    // code page follows the script (Serbian in Cyrillic or Latin letters).
    static const QStringList multiScript{QStringLiteral("az"), QStringLiteral("pa"), QStringLiteral("sr"),
                                         QStringLiteral("uz")};
    if (multiScript.contains(id) || locale.script() != QLocale(locale.language(), locale.territory()).script())
        id += u'-' + QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        id += u'_' + QLocale::territoryToCode(locale.territory());
    return id;
}

int defaultCodePage()
{
    static const int codePage = codePageForLocale(localeIdentifier(QLocale::system()));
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
