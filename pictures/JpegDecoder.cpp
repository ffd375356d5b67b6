#include "JpegDecoder.h"

#include <QColorSpace>
#include <QImageReader>
#include <QList>
#include <QPair>
#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// What the decoder may take besides the picture: the coefficients of a
// progressive picture of about 350 megapixels (180 when its colour is not
// subsampled). A larger one fails before its data is read.
constexpr long kDecoderMemory = 1L << 30;

constexpr int kBufferSize = 64 * 1024;
constexpr int kRowsAtOnce = 16;

// Errors and warnings end the decode: libjpeg carries on after a warning
// with pixels it made up. The few warnings that cost no pixel are let
// through (see harmless).
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool ignoreWarnings = false;
    bool strayBytesRefused = false; // see run
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings that cost no pixel: about the header's extras, and about stray
// bytes between two segments, which editors and cameras leave and libjpeg
// skips. Stray bytes before a restart marker lie inside a scan's data, where
// they mean the data is damaged.
bool harmless(const ErrorManager& errors)
{
    switch (errors.pub.msg_code) {
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
        return true;
    case JWRN_EXTRANEOUS_DATA: {
        const int marker = errors.pub.msg_parm.i[1]; // the one after the stray bytes
        return !errors.strayBytesRefused && (marker < JPEG_RST0 || marker > JPEG_RST0 + 7);
    }
    default:
        return false;
    }
}

void emitMessage(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && !errors->ignoreWarnings && !harmless(*errors))
        std::longjmp(errors->jump, 1);
}

void outputMessage(j_common_ptr) {}

struct Source {
    jpeg_source_mgr pub;
    QIODevice* device;
    bool ranOut = false; // the data ended before the decode did
    JOCTET buffer[kBufferSize];
};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<Source*>(info->src);
    const qint64 read = source->device->read(reinterpret_cast<char*>(source->buffer), kBufferSize);
    source->pub.next_input_byte = source->buffer;
    if (read <= 0) {
        // An end marker stands in for the missing rest. A Huffman decoder
        // that still needs data then warns that it hit a marker, which
        // refuses the picture; one that only read ahead does not. Data
        // that ends between two scans is judged by readScans. An arithmetic
        // decoder goes on with zeros after a marker without a word, so
        // there the end of the data refuses the picture at once.
        if (info->arith_code)
            WARNMS(info, JWRN_JPEG_EOF);
        source->ranOut = true;
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        source->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    source->pub.bytes_in_buffer = size_t(read);
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<Source*>(info->src);
    while (count > long(source->pub.bytes_in_buffer)) {
        count -= long(source->pub.bytes_in_buffer);
        fillInputBuffer(info);
    }
    if (count > 0) {
        source->pub.next_input_byte += count;
        source->pub.bytes_in_buffer -= size_t(count);
    }
}

void termSource(j_decompress_ptr) {}

// Everything a decode holds, outside the frame that libjpeg may jump back
// to, so that no object with a destructor lives there.
struct Decode {
    jpeg_decompress_struct info;
    ErrorManager errors;
    Source source;
    double minWidth = 0;
    const BeforeDecode* beforeDecode = nullptr;
    bool declined = false;
    int eighths = 8;
    int orientation = 1;
    QByteArray icc;
    QList<QPair<QString, QString>> texts;
    QImage image;
    QByteArray cmykRows;
};

quint32 readNumber(const QByteArray& data, qsizetype at, int bytes, bool littleEndian)
{
    const char* from = data.constData() + at;
    if (bytes == 2)
        return littleEndian ? qFromLittleEndian<quint16>(from) : qFromBigEndian<quint16>(from);
    return littleEndian ? qFromLittleEndian<quint32>(from) : qFromBigEndian<quint32>(from);
}

// The orientation tag (1 to 8) of an Exif block, its "Exif\0\0" header
// removed; 1 when there is none or the block is malformed.
int exifOrientation(const QByteArray& tiff)
{
    if (tiff.size() < 8)
        return 1;
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM"))
        return 1;
    auto number = [&](qsizetype at, int bytes) { return readNumber(tiff, at, bytes, little); };
    if (number(2, 2) != 42)
        return 1;
    qint64 directory = number(4, 4);
    // Later directories (the thumbnail's) are looked at too; offsets must
    // move forward, so a loop in the file ends.
    for (int n = 0; n < 10; ++n) {
        if (directory < 8 || directory + 2 > tiff.size())
            return 1;
        const qint64 entries = number(directory, 2);
        const qint64 next = directory + 2 + 12 * entries;
        if (next + 4 > tiff.size())
            return 1;
        for (qint64 entry = directory + 2; entry < next; entry += 12) {
            if (number(entry, 2) != 0x0112)
                continue;
            const quint32 type = number(entry + 2, 2);
            const quint32 count = number(entry + 4, 4);
            const quint32 value = number(entry + 8, 2);
            return type == 3 && count == 1 && value >= 1 && value <= 8 ? int(value) : 1;
        }
        const qint64 following = number(next, 4);
        if (following <= directory)
            return 1;
        directory = following;
    }
    return 1;
}

// Reads the markers of interest after the header, while libjpeg still
// holds them: the first Exif block's orientation and the comments, which
// Qt's own JPEG reader gives as texts.
void readMarkers(Decode& d)
{
    for (jpeg_saved_marker_ptr marker = d.info.marker_list; marker; marker = marker->next) {
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(marker->data),
                                                        qsizetype(marker->data_length));
        if (marker->marker == JPEG_APP0 + 1 && d.orientation == 1 && data.startsWith(QByteArray("Exif\0\0", 6))) {
            d.orientation = exifOrientation(data.mid(6));
        } else if (marker->marker == JPEG_COM) {
            const QString text = QString::fromUtf8(data);
            const qsizetype colon = text.indexOf(QLatin1String(": "));
            if (colon == -1 || text.indexOf(QLatin1Char(' ')) < colon)
                d.texts.append({QStringLiteral("Description"), text});
            else
                d.texts.append({text.left(colon), text.mid(colon + 2)});
        }
    }
}

void setMetadata(const Decode& d, QImage& image)
{
    for (const auto& [key, value] : d.texts)
        image.setText(key, value);
    if (d.info.density_unit == 1) { // dots per inch
        image.setDotsPerMeterX(int(100. * d.info.X_density / 2.54));
        image.setDotsPerMeterY(int(100. * d.info.Y_density / 2.54));
    } else if (d.info.density_unit == 2) { // dots per centimetre
        image.setDotsPerMeterX(int(d.info.X_density * 100));
        image.setDotsPerMeterY(int(d.info.Y_density * 100));
    }
}

bool fitsAllocationLimit(qint64 width, qint64 height, int bytesPerPixel)
{
    const qint64 bytesPerLine = (width * bytesPerPixel + 3) / 4 * 4;
    const qint64 limitMiB = QImageReader::allocationLimit();
    return limitMiB <= 0 || (bytesPerLine * height) >> 20 <= limitMiB;
}

// Asks whether to go on, now that the header is known. Nothing thrown may
// cross the libjpeg frame above.
bool asked(Decode& d, bool turned)
{
    PictureHeader header;
    header.shown = turned ? QSize(int(d.info.image_height), int(d.info.image_width))
                          : QSize(int(d.info.image_width), int(d.info.image_height));
    header.jpeg = true;
    header.progressive = d.info.progressive_mode;
    try {
        d.declined = !(*d.beforeDecode)(header);
    } catch (...) {
        d.declined = true;
    }
    return !d.declined;
}

// True once the scans read so far hold all of the picture's data: in a
// progressive picture every coefficient of every component at full
// precision, in a sequential one every component (scanned lists those seen).
// No later scan can change a pixel then.
bool allScanned(const jpeg_decompress_struct& info, unsigned& scanned)
{
    if (info.progressive_mode) {
        for (int component = 0; component < info.num_components; ++component) {
            const int* bits = info.coef_bits[component];
            if (std::any_of(bits, bits + DCTSIZE2, [](int precision) { return precision != 0; }))
                return false;
        }
        return true;
    }
    for (int i = 0; i < info.comps_in_scan; ++i)
        scanned |= 1u << info.cur_comp_info[i]->component_index;
    return scanned == (1u << info.num_components) - 1;
}

// Reads the scans of a picture in several until they hold all of its data;
// what follows is left unread. An encoder may end its scans short of that
// with the end marker, and the picture is shown as they give it. When the
// data runs out instead (the end marker made up), the file is cut between
// two scans, and the picture, blurred or lacking colours, is refused. So is
// a file of such an encoder that merely lacks its end marker: it can't be
// told from one cut there. Arithmetic-coded pictures are read through their
// end marker (see run).
bool readScans(Decode& d)
{
    unsigned scanned = 0;
    for (;;) {
        switch (jpeg_consume_input(&d.info)) {
        case JPEG_REACHED_EOI:
            return !d.source.ranOut;
        case JPEG_SCAN_COMPLETED:
            if (!d.info.arith_code && allScanned(d.info, scanned))
                return true;
            break;
        case JPEG_SUSPENDED: // the source never suspends
            return false;
        default:
            break;
        }
    }
}

// The libjpeg part. Returns false when libjpeg gave up or warned; only
// objects without destructors live in this frame.
bool run(Decode& d)
{
    if (setjmp(d.errors.jump))
        return false;
    jpeg_create_decompress(&d.info);
    d.info.mem->max_memory_to_use = kDecoderMemory;
    d.info.src = &d.source.pub;
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&d.info, JPEG_COM, 0xFFFF);
    jpeg_read_header(&d.info, TRUE);
    if (d.source.ranOut) // the header is cut
        return false;
    // An arithmetic decoder takes the bytes up to the next marker for data:
    // its pictures are read through their end marker, and stray bytes after
    // the header are damage.
    d.errors.strayBytesRefused = d.info.arith_code;

    readMarkers(d);
    {
        // A malformed profile costs the profile only, not the picture.
        JOCTET* profile = nullptr;
        unsigned int length = 0;
        d.errors.ignoreWarnings = true;
        if (jpeg_read_icc_profile(&d.info, &profile, &length)) {
            d.icc = QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length));
            std::free(profile);
        }
        d.errors.ignoreWarnings = false;
    }

    const bool grey = d.info.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    if (grey)
        d.info.out_color_space = JCS_GRAYSCALE;
    else if (cmyk)
        d.info.out_color_space = JCS_CMYK;
    else
        d.info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

    const bool turned = d.orientation >= 5;
    if (*d.beforeDecode && !asked(d, turned))
        return false;
    d.eighths = reducedScaleEighths(int(turned ? d.info.image_height : d.info.image_width), d.minWidth);
    d.info.scale_num = unsigned(d.eighths);
    d.info.scale_denom = 8;
    jpeg_calc_output_dimensions(&d.info);
    const JDIMENSION width = d.info.output_width;
    const JDIMENSION height = d.info.output_height;
    // Refused before anything big is allocated, as Qt's reader does.
    if (!fitsAllocationLimit(width, height, grey ? 1 : 4))
        return false;
    d.image = QImage(int(width), int(height), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (d.image.isNull())
        return false;
    if (cmyk)
        d.cmykRows = QByteArray(qsizetype(width) * 4 * kRowsAtOnce, Qt::Uninitialized);

    // A picture in several scans (mostly a progressive one) is read before
    // its rows come out; its coefficients count against max_memory_to_use,
    // which ends a decode that asks too much.
    const bool severalScans = jpeg_has_multiple_scans(&d.info);
    d.info.buffered_image = severalScans;
    jpeg_start_decompress(&d.info);
    if (severalScans) {
        if (!readScans(d))
            return false;
        jpeg_start_output(&d.info, d.info.input_scan_number);
    }
    JSAMPROW rows[kRowsAtOnce];
    while (d.info.output_scanline < height) {
        const JDIMENSION first = d.info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowsAtOnce, height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = cmyk ? reinterpret_cast<JSAMPROW>(d.cmykRows.data()) + qsizetype(i) * width * 4
                           : d.image.scanLine(int(first + i));
        }
        const JDIMENSION read = jpeg_read_scanlines(&d.info, rows, count);
        if (cmyk) {
            // Adobe's inverted CMYK, as photo software writes it, turned
            // into RGB as Qt's reader does.
            for (JDIMENSION i = 0; i < read; ++i) {
                const uchar* in = rows[i];
                auto* out = reinterpret_cast<QRgb*>(d.image.scanLine(int(first + i)));
                for (JDIMENSION x = 0; x < width; ++x, in += 4) {
                    const int k = in[3];
                    out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
                }
            }
        }
    }
    // Every row is out, each from data the decoder had: what follows the
    // picture's data changes no pixel and is left unread, so a missing end
    // marker or bytes left before it cost nothing. Arithmetic-coded data
    // must reach its end marker, as above.
    if (d.info.arith_code && !severalScans)
        jpeg_finish_decompress(&d.info);
    return true;
}

QImage oriented(const QImage& image, int orientation)
{
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

} // namespace

bool isJpeg(QIODevice& device)
{
    return device.peek(2) == QByteArray("\xFF\xD8", 2);
}

std::optional<DecodedPicture> decodeJpeg(QIODevice& device, double minWidth, const BeforeDecode& beforeDecode)
{
    auto d = std::make_unique<Decode>();
    d->info.err = jpeg_std_error(&d->errors.pub);
    d->errors.pub.error_exit = errorExit;
    d->errors.pub.emit_message = emitMessage;
    d->errors.pub.output_message = outputMessage;
    d->source.device = &device;
    d->source.pub.init_source = initSource;
    d->source.pub.fill_input_buffer = fillInputBuffer;
    d->source.pub.skip_input_data = skipInputData;
    d->source.pub.resync_to_restart = jpeg_resync_to_restart;
    d->source.pub.term_source = termSource;
    d->source.pub.bytes_in_buffer = 0;
    d->source.pub.next_input_byte = nullptr;
    d->minWidth = minWidth;
    d->beforeDecode = &beforeDecode;

    if (!run(*d)) {
        jpeg_destroy_decompress(&d->info);
        if (d->declined)
            throw DecodeDeclined();
        return std::nullopt;
    }
    const QSize stored(int(d->info.image_width), int(d->info.image_height));
    QImage image = oriented(d->image, d->orientation);
    d->image = QImage();
    if (!image.isNull()) {
        setMetadata(*d, image);
        if (!d->icc.isEmpty())
            image.setColorSpace(QColorSpace::fromIccProfile(d->icc));
    }
    jpeg_destroy_decompress(&d->info);
    if (image.isNull())
        return std::nullopt;
    return DecodedPicture{image, d->orientation >= 5 ? stored.transposed() : stored};
}
