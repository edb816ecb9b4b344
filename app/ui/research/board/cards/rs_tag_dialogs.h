#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>

class QVBoxLayout;
class QWidget;

namespace zelvora {

class TavirResearchPageState;

// Covenant tags of a person: "faithful", "breaker", or none (any other text counts as none).
inline constexpr const char* kRsCovFaithful = "faithful";
inline constexpr const char* kRsCovBreaker = "breaker";

// The panel of the board's small dialogs: a bold title (plain text) over the column the caller fills.
// A width of 0 leaves the panel free above 300 px.
QWidget* rsDialogBox(const QString& objectName, const QString& title, QVBoxLayout*& column, int width);

// The tag's colour: green, red, or the hint grey for none.
QColor rsCovColor(const QString& tag);
// The localisation key of the tag's badge label ("rsCovPick" for none).
QString rsCovLabelKey(const QString& tag);
// 0 faithful, 1 breaker, 2 anything else.
int rsCovRank(const QString& tag);
// The stored tag of a person, empty when there is none.
QString rsCovTagOf(const QString& person);

// Opens a map text in the system browser: a web address as it is, anything else as a map search.
// A blank text does nothing; nothing is ever reported.
void rsOpenMaps(QWidget* context, const QString& text);

// Asks for a person's covenant tag and stores the choice (the empty tag removes the entry), then
// saves the store and rebuilds the page. Dismissing changes nothing; so does a page gone meanwhile.
QCoro::Task<> _pickCovenantTag(TavirResearchPageState* state, QString person);
// Asks for a place's map text and stores it trimmed (empty removes the entry), then saves and
// rebuilds. Cancel or dismissing changes nothing.
QCoro::Task<> _editPlaceMap(TavirResearchPageState* state, QString place);

} // namespace zelvora
