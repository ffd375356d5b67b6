/*
 * Tries each reduced scale upward from one eighth.
 */
#include "Decoding.h"

int reducedScaleEighths(int fullWidth, double minWidth)
{
    if (minWidth <= 0)
        return 8;
    for (int eighths = 1; eighths < 8; ++eighths) {
        // With fullWidth 1000 and minWidth 200, widths 125, 250 and 375 fall short, and 500 gives
        // 4.
        if ((qint64(fullWidth) * eighths + 7) / 8 >= 2 * minWidth)
            return eighths;
    }
    return 8;
}
