#include "CodePage.h"
#include "Unit1.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <malloc.h>

int main(int argc, char* argv[])
{
    // Big picture buffers go back to the system when freed, instead of
    // staying in the heap of whichever worker thread used them last.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    QApplication app(argc, argv);
    defaultCodePage(); // fixed once, from the locale the program starts in

    // Qt's own dialogs and buttons speak German, like the rest of the window.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    TForm1 window;
    window.show();
    return app.exec();
}
