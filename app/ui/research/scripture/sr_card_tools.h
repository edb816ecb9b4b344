#pragma once

#include "services/research/grid/scripture_research_types.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace zelvora {

class SrPageState;
class ScriptureResearchPage;

// One entry of the card analysis menu; an empty value is the divider.
struct SrCardMenuEntry {
    QString value;
    QString text;
    bool enabled = true;
};

// What a copy of a card's part puts on the clipboard.
QString srTextCopy(const SrCell& card);
QString srMeaningCopy(const SrCell& card);
QString srPeopleCopy(const SrCell& card);
// The people of a card as the send box keeps them: "en (ko)" in the Korean UI when there is a
// Korean name, else the English name.
QStringList srSentPeople(const SrCell& card, bool korean);

// The column body `body` of a card with its tools: copy and send above the text, meaning and
// people columns; the number opens the paragraph. `body` itself when the column has none.
// The text column's tools of a card: copy, send and, for a local card, bookmark and gem.
QWidget* srTextTools(ScriptureResearchPage* page, const SrCell& card, QWidget* parent);

QWidget* srCardToolsFor(SrPageState* page, const SrCell& card, int col, QWidget* body, QWidget* parent);

} // namespace zelvora
