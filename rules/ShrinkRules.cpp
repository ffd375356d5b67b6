/*
 * Size and path arithmetic for the shrink tab: the picture filter, preview scaling, the width
 * read-out, output paths and the width steps that runLimitPasses drives. Passes step down from a
 * limit's start width by kWidthStep to kMinWidth. nextPassWidth and isLastPass share kMinWidth, so
 * the pass written at the floor is the last.
 */
#include "ShrinkRules.h"

#include "FileNames.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kSubfolder = QStringLiteral("minibilder");
const QString kSeparator = QStringLiteral("/");
constexpr float kMinWidth = 400.0f;
constexpr float kWidthStep = 50.0f;
constexpr qint64 kBytesPerKb = 1024;
} // namespace

bool isShrinkPicture(const QString& path)
{
    static const QString accepted[] = {
        QStringLiteral(".png"), QStringLiteral(".jpeg"), QStringLiteral(".jpg"),
        QStringLiteral(".bmp"), QStringLiteral(".tif"),
    };
    const QString ext = LowerCase(ExtractFileExt(path));
    return std::find(std::begin(accepted), std::end(accepted), ext) != std::end(accepted);
}

ScaledSize previewSize(float outputWidth, int pictureWidth, int pictureHeight)
{
    // For a 1000 x 750 picture at output width 400 the factor is 0.4, giving 400 x 300.
    const double factor = double(static_cast<long double>(outputWidth) / pictureWidth);
    const auto scaled = [factor](int side) {
        return qint64(std::nearbyint(static_cast<long double>(side) * factor));
    };
    return {scaled(pictureWidth), scaled(pictureHeight)};
}

QString widthLabel(float outputWidth)
{
    return QString::number(qint64(std::nearbyint(double(outputWidth)))) + QStringLiteral(" Pixel");
}

QString outputFolderFromChoice(const QString& chosen)
{
    return chosen.endsWith(kSeparator) ? chosen : chosen + kSeparator;
}

QString shrinkFolder(const QString& outputFolder)
{
    return outputFolder + kSubfolder;
}

QString shrinkTarget(const QString& outputFolder, const QString& entry)
{
    return shrinkFolder(outputFolder) + kSeparator + ExtractFileName(entry);
}

bool fitsLimit(qint64 fileBytes, int limitKb)
{
    // Integer division drops the remainder: 256999 bytes is 250 KiB and fits limit 250, while
    // 257024 bytes is 251 and does not.
    const qint32 sizeKb = qint32(fileBytes / kBytesPerKb);
    return sizeKb <= limitKb;
}

float nextPassWidth(float width)
{
    // From 430 the next width is 400, not 380; from 400 it stays 400.
    return std::max(width - kWidthStep, kMinWidth);
}

bool isLastPass(float width)
{
    return width <= kMinWidth;
}

int likelyPasses(float width, float writtenWidth, qint64 fileBytes, int limitKb)
{
    // Area grows with width squared, so the fitting width is writtenWidth times the root of the
    // byte ratio. (limitKb + 1) KiB is the first size that no longer fits. Written at 1280 with
    // 500 KiB against limit 120, fitting is 1280 * sqrt(121/500) ≈ 629.7. The 14 widths 1280 down
    // to 630 lie above it, so passes is 15.
    const double fitting = fileBytes <= 0 ? writtenWidth
                                          : writtenWidth * std::sqrt(double(limitKb + 1) * kBytesPerKb / double(fileBytes));
    int passes = 1;
    for (float pass = width; pass > fitting && !isLastPass(pass); pass = nextPassWidth(pass))
        ++passes;
    return passes;
}
