#include "Unit1.h"

void TForm1::ImageControl1DragDrop(QObject*, const TDragObject&, const QPointF&) {}
void TForm1::ListBox1Click(QObject*) {}
void TForm1::TrackBar1Change(QObject*) {}
void TForm1::RadioButton3Click(QObject*) {}
void TForm1::RadioButton4Click(QObject*) {}
void TForm1::RadioButton5Click(QObject*) {}
void TForm1::RadioButton6Click(QObject*) {}
void TForm1::RadioButton7Click(QObject*) {}
