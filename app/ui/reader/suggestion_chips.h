#pragma once

#include "services/analysis/paragraph_suggestion_store.h"

#include <QColor>
#include <QString>
#include <functional>

class QWidget;
class QLabel;

namespace zelvora {

// The colour and label of a suggestion status; anything unknown, "open" included, is open.
QColor suggestionStatusColor(const QString& status);
QString suggestionStatusLabel(const QString& status);
// The status in small bold coloured text on a tint of its colour.
QLabel* suggestionStatusChip(const QString& status, QWidget* parent = nullptr);
// The red "NEW" badge of unseen suggestions.
QLabel* sugNewBadge(QWidget* parent = nullptr);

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
