#include "Unit1.h"

void TForm1::Button1Click(QObject*) {}
qint64 GetFileSize(const QString&) { return 0; }
