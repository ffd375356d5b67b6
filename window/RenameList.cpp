#include "Unit1.h"

void TForm1::ImageControl2DragDrop(QObject*, const TDragObject&, const QPointF&) {}
void TForm1::ListBox2Click(QObject*) {}
void TForm1::Button3Click(QObject*) {}
void TForm1::Button4Click(QObject*) {}
void TForm1::Button5Click(QObject*) {}
void TForm1::MenuItem1Click(QObject*) {}
void TForm1::MenuItem2Click(QObject*) {}
void TForm1::MenuItem3Click(QObject*) {}
void TForm1::MenuItem5Click(QObject*) {}
void BubbleSort(TStrings&) {}
