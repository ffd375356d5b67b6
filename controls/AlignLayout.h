#pragma once
// Places the children that carry an "Align" property (Top, Bottom, Left,
// Client) inside their parent, and again whenever the parent is resized:
// tops and bottoms span the width, lefts fill the height between them, the
// client takes the rest. Children of one alignment keep their order by position.

class QWidget;

enum class Align { None, Top, Bottom, Left, Client };

Align alignOf(const QWidget* widget);

// Lays the aligned children of parent out once.
void layoutAligned(QWidget* parent);

// Lays out every parent below root that has aligned children, now and on each resize.
void installAlignLayouts(QWidget* root);
