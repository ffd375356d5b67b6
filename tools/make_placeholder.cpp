// Writes the placeholder picture shown in empty picture areas:
//   make_placeholder <placeholder.png> [<transparent5x5.png>]
// The second, optional path receives the fully transparent 5 × 5 picture.

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr int kSize = 500;
constexpr int kBackgroundAlpha = 161;
constexpr int kTextTop = 85;        // first row of the lettering, edge included
constexpr int kTextBottom = 403;    // last row of the lettering
constexpr int kEdge = 2;            // offset of the light edge up and left
constexpr int kLineHeight = 60;     // ink height of one line
constexpr int kMaxTextWidth = 470;

int mix(int a, int b, double t) { return qRound(a + (b - a) * t); }

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor(mix(a.red(), b.red(), t), mix(a.green(), b.green(), t),
                  mix(a.blue(), b.blue(), t));
}

// Violet in the top left corner, red along the other diagonal, yellow in the
// bottom right corner; partly transparent throughout.
QImage gradient()
{
    const QColor violet(58, 0, 142), red(253, 0, 0), yellow(253, 250, 0);
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    for (int y = 0; y < kSize; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kSize; ++x) {
            const double t = double(x + y) / (2 * (kSize - 1));
            const QColor c = t < 0.5 ? mix(violet, red, t * 2) : mix(red, yellow, t * 2 - 1);
            line[x] = qRgba(c.red(), c.green(), c.blue(), kBackgroundAlpha);
        }
    }
    return image;
}

// The four lines as one path, each centred, their ink spread over the rows
// kTextTop..kTextBottom.
QPainterPath lettering()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(100);
    font.setHintingPreference(QFont::PreferNoHinting);

    const QStringList lines{QStringLiteral("Ziehe deine"), QStringLiteral("Bilder"),
                            QStringLiteral("in dieses"), QStringLiteral("Fenster")};
    QList<QPainterPath> paths;
    qreal inkHeight = 0, widest = 0;
    for (const QString& text : lines) {
        QPainterPath p;
        p.addText(0, 0, font, text);
        paths << p;
        inkHeight = qMax(inkHeight, p.boundingRect().height());
        widest = qMax(widest, p.boundingRect().width());
    }
    // Keep the wanted height; narrow the letters if the longest line would not fit.
    const qreal sy = kLineHeight / inkHeight;
    const qreal sx = qMin(sy, kMaxTextWidth / widest);
    const int top = kTextTop + kEdge;
    const qreal pitch = qreal(kTextBottom + 1 - top - kLineHeight) / (lines.size() - 1);

    QPainterPath all;
    for (int i = 0; i < paths.size(); ++i) {
        const QRectF r = paths[i].boundingRect();
        QTransform t;
        t.translate((kSize - r.width() * sx) / 2, top + i * pitch + (inkHeight - r.height()) * sy);
        t.scale(sx, sy);
        t.translate(-r.left(), -r.top());
        all.addPath(t.map(paths[i]));
    }
    return all;
}

QImage placeholder()
{
    QImage image = gradient();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPainterPath text = lettering();
    painter.setBrush(QColor(17, 179, 232));
    painter.drawPath(text.translated(-kEdge, -kEdge));
    painter.setBrush(QColor(0, 2, 3));
    painter.drawPath(text);
    painter.end();
    return image;
}

QImage transparent()
{
    QImage image(5, 5, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const char* type, const QByteArray& body)
{
    const QByteArray typed = QByteArray(type) + body;
    return bigEndian(quint32(body.size())) + typed + bigEndian(crc32(typed));
}

// Qt's writer states the colour space only as an ICC profile; the plain sRGB
// and gAMA chunks (gamma 1/2.2) are what every viewer understands.
QByteArray withSrgbChunks(QByteArray png)
{
    const int afterHeader = 8 + 4 + 4 + 13 + 4;   // signature, IHDR chunk
    png.insert(afterHeader, chunk("sRGB", QByteArray(1, '\0')) + chunk("gAMA", bigEndian(45455)));
    return png;
}

bool save(const QImage& image, const char* path, bool srgb)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QFile file(QString::fromLocal8Bit(path));
    if (image.save(&buffer, "PNG") && file.open(QIODevice::WriteOnly)) {
        const QByteArray png = srgb ? withSrgbChunks(buffer.data()) : buffer.data();
        if (file.write(png) == png.size() && file.flush())
            return true;
    }
    std::fprintf(stderr, "make_placeholder: cannot write %s\n", path);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_placeholder <placeholder.png> [<transparent5x5.png>]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool ok = save(placeholder(), argv[1], true);
    if (argc == 3)
        ok = save(transparent(), argv[2], false) && ok;
    return ok ? 0 : 1;
}
