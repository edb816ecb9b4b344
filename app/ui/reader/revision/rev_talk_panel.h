#pragma once

#include "services/analysis/paragraph_suggestion_store.h"
#include "ui/reader/revision/rev_talk_view.h"

#include <QCoro/QCoroTask>
#include <optional>

class QToolButton;

namespace zelvora {

class RevDockCtl;

struct RevTalkOptions {
    // A first question, sent once the talk has loaded.
    std::optional<QString> initial;
    // The item's index in the suggestion's items; below 0 the whole paragraph.
    int index = -1;
    // The suggestion whose item is discussed.
    std::optional<ParagraphSuggestion> row;
    // Docks the talk there instead of opening a sheet.
    RevDockCtl* dock = nullptr;
};

// The desktop analysis talk of one room: an item of a suggestion, or the whole paragraph. The
// engine is primed with the source, the final text, the proposal and its items.
class RevTalkPanel : public RevTalkView {
    Q_OBJECT
  public:
    static inline const QString kWidthPref = QStringLiteral("rev_talk_w");
    static constexpr int kDefaultWidth = 520;

    RevTalkPanel(qint64 paragraphId, const RevTalkOptions& options, QWidget* parent = nullptr);

    bool whole() const { return _whole; }
    // "talk:", the paragraph id, "cell" or the suggestion id, the index and a hash of the first
    // question, joined by ":".
    static QString keyOf(qint64 paragraphId, const RevTalkOptions& options);
    // The Korean name of an analysis type, whatever the interface language.
    static QString typeName(int type);
    // What the engine is told before the first question, read from the session database.
    static QString cellContext(qint64 paragraphId, const std::optional<ParagraphSuggestion>& row, int index,
                               QString* number = nullptr, QString* book = nullptr, QString* english = nullptr);
    // The panel's width on a window `windowWidth` wide, from the stored width or the default.
    static int sheetWidth(int windowWidth);

  private:
    bool _whole = true;
};

// Opens the paragraph's talk docked, or as a sheet from the right that completes when it closes.
QCoro::Task<> showRevTalk(QWidget* context, qint64 paragraphId, RevTalkOptions options = {});
// The small "Analysis check" button a cell carries: it opens the paragraph's whole-cell talk.
QToolButton* revCellTalkButton(QWidget* context, qint64 paragraphId, double size, RevDockCtl* dock = nullptr);

} // namespace zelvora
