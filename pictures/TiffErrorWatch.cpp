#include "TiffErrorWatch.h"

#include <tiffio.h>

#include <cstdarg>

namespace {

thread_local TiffErrorWatch* innermost = nullptr;
TIFFErrorHandlerExt earlierHandler = nullptr;

} // namespace

// libtiff's handler for every error. Its client data is the device that the
// TIFF reader handed to libtiff; errors that name no device, or another
// thread's, only pass on to the handler set before.
struct TiffErrorNote {
    static void note(thandle_t client, const char* module, const char* format, va_list arguments)
    {
        for (TiffErrorWatch* watch = innermost; client && watch; watch = watch->m_outer) {
            if (client == static_cast<const void*>(&watch->m_device))
                watch->m_seen = true;
        }
        if (earlierHandler)
            earlierHandler(client, module, format, arguments);
    }
};

TiffErrorWatch::TiffErrorWatch(const QIODevice& device) : m_outer(innermost), m_device(device)
{
    // Set once, before the first TIFF is read through a watch.
    static const bool installed = [] {
        earlierHandler = TIFFSetErrorHandlerExt(&TiffErrorNote::note);
        return true;
    }();
    Q_UNUSED(installed);
    innermost = this;
}

TiffErrorWatch::~TiffErrorWatch()
{
    innermost = m_outer;
}
