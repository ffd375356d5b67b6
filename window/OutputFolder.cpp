#include "Unit1.h"

void TForm1::MenuItem7Click(QObject*) {}
void TForm1::save_ausgabeverzeichnisClick(QObject*) {}
