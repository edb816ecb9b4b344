#pragma once

#include <QString>
#include <QWidget>

namespace zelvora {

class TavirResearchPageState;

// The grade filter bar of the master view and the timeline: "All", the grades 1, 2, 3 and none
// with their counts over the whole board, and the sort by grade. Every tap rebuilds the page.
QWidget* _gradeBar(TavirResearchPageState* state, QWidget* parent = nullptr);

// Icons of the board by name, drawn with a stand-in where the line family has no drawing.
QPixmap rsBoardIcon(const char* name, const char* fallback, const QColor& color, int px);

} // namespace zelvora
