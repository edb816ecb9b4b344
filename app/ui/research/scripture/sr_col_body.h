#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace zelvora {

struct SrCell;
class SrPageState;

// How many items column i holds for a card: the counts the phone's sections show.
int srColCount(const SrCell& cell, int i);
// Column i's content outside the grid, through the grid's own column dispatch; an empty box for
// the number, the text and the verification columns. `scope` keeps open notes of one place apart.
QWidget* srColBody(SrPageState* page, const SrCell& cell, int i, QWidget* parent, const QString& scope = QStringLiteral("p"));
// A small tag in one colour.
QLabel* srMiniTag(const QString& text, unsigned argb, QWidget* parent);
// The short section names of the phone, in the UI language.
QString srColShort(int i);
// The section's symbol.
QString srColIcon(int i);

} // namespace zelvora
