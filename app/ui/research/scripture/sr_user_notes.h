#pragma once

#include "services/research/grid/scripture_research_types.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>

class QHBoxLayout;
class QLabel;
class QWidget;

namespace zelvora {

class SrPageState;

// Stored notes can be as long as anything synced: a panel shows this many characters of one.
inline constexpr qsizetype kSrShownNoteChars = 4000;

// A plain-text label of the grid (never rich text: what it shows came from the user or a sync).
QLabel* srPlainLabel(const QString& text, const QFont& font, unsigned argb, QWidget* parent);
// A dialog's Cancel (no answer) and Save (`answer`) buttons, named prefix + "Cancel"/"Save".
QHBoxLayout* srCancelSave(QWidget* content, const QString& prefix, std::function<QVariant()> answer);
// A label that runs `tap` on a click.
QLabel* srTapLabel(std::function<void()> tap, QWidget* parent);
// The root of a column body: its size hint is its height at the width of the cell that holds it,
// since the grid's cells lay their bodies out by size hint and wrapped texts are taller there
// than at their preferred width.
QWidget* srFitBox(QWidget* parent);
// The screen widget behind a page state, for dialogs that outlive a row.
QWidget* srPageWidget(SrPageState* page);

// Column 5: the contextual meaning with the user's "My Research" note under it.
QWidget* srMeaning(SrPageState* page, const SrCell& cell, QWidget* parent);
QCoro::Task<> srEditUser(QWidget* context, SrCell cell);

// Column 2 for a card with keyword details: a block per term, the user's note over the
// database's explanation; `scope` names the surface ("r", "p" or "s").
QWidget* srKwNotes(SrPageState* page, const SrCell& cell, const QString& scope, QWidget* parent);
QCoro::Task<> srEditNote(QWidget* context, SrCell cell, SrTerm term);

// Column 3: the paragraph's term map, English form first.
QList<std::pair<QString, QString>> srTermPairs(const QString& termMap);
QWidget* srTerms(SrPageState* page, const QString& termMap, qint64 pid, QWidget* parent);
// One line of the term map in the Korean UI, with the glossary's rendering where it differs.
QWidget* srTermLine(SrPageState* page, const QString& en, const QString& ko, qint64 pid, QWidget* parent);

} // namespace zelvora
