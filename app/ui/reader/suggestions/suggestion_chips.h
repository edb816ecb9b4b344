#pragma once

#include "services/analysis/paragraph_suggestion_store.h"

#include <QColor>
#include <QString>
#include <functional>

class QFont;
class QLabel;
class QPainter;
class QRect;
class QSize;
class QWidget;

namespace zelvora {

// The colour and label of a suggestion status; anything unknown, "open" included, is open.
QColor suggestionStatusColor(const QString& status);
QString suggestionStatusLabel(const QString& status);
// The status in small bold coloured text on a tint of its colour.
QLabel* suggestionStatusChip(const QString& status, QWidget* parent = nullptr);
// The status chip painted into a line that draws itself, the same look without a widget of its own:
// its size for the font of the view, and the chip drawn in `box`.
QSize suggestionStatusChipSize(const QString& status, const QFont& base);
void paintSuggestionStatusChip(QPainter& painter, const QRect& box, const QString& status, const QFont& base);
// A label in a rounded box with a one-pixel border, centred in `box`; the drawing every painted chip shares.
void sugPaintChip(QPainter& painter, const QRect& box, const QString& text, const QFont& font, const QColor& ink,
                  const QColor& fill, const QColor& border, double radius);
// The red "NEW" badge of unseen suggestions.
QLabel* sugNewBadge(QWidget* parent = nullptr);

// The word diff from the old to the new text as rich text.
QString suggestionDiffHtml(const QString& oldText, const QString& newText);
// The word diff from the old to the new text as wrapped rich text, in `px` pixels.
QLabel* suggestionDiffLabel(const QString& oldText, const QString& newText, int px,
                            QWidget* parent = nullptr);

// A stored time as local "yyyy-MM-dd HH:mm"; empty when it does not parse.
QString sugWhen(const QString& stored);
// Who proposed the paragraph's newest suggestion and when, joined by " · ".
QString sugWhoWhen(const SuggestionParaRow& row);

// Third of a month of a stored time in local time: "2025-03-2"; "0000-00-0" when it does not parse.
QString sugBucketKey(const QString& stored);
QString sugBucketLabel(const QString& key);
// The tappable header row of one bucket.
QWidget* sugBucketHeader(const QString& key, int count, int newCount, bool open, std::function<void()> tap,
                         QWidget* parent = nullptr);

} // namespace zelvora
