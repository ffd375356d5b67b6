#include "Unit1.h"

void TForm1::MenuItem11Click(QObject*) {}
void OpenLinkInDefaultBrowser(const QString&) {}
