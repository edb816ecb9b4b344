#pragma once

#include "models/library_tables.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "ui/theme/palette.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace zelvora {

class MobileRevTalkPanel;

// The reader's review of analysis proposals: the proposal shown per paragraph, which cells are
// turned to it, the talk beside a review, the running edit, and the decisions, saves and new
// proposals the review starts. The reader page owns it and rebuilds its cells on `changed()`.
class ReaderAnalysis : public QObject {
    Q_OBJECT
  public:
    static inline const QColor kOpenColour = palette::kPurple800;
    static inline const QColor kDecidedColour = palette::kGreen800;

    // `page` hosts the sheets and messages and keeps the talk panel between rebuilds.
    explicit ReaderAnalysis(QWidget* page);
    ~ReaderAnalysis() override;

    // Reloads the reader's suggestion state after a write; the reader sets it.
    std::function<void()> reload;

    // --- state ---
    const QHash<qint64, ParagraphSuggestion>& revRows() const { return _revRows; }
    // Replaces the shown proposals; quiet, the reader rebuilds.
    void setRevRows(QHash<qint64, ParagraphSuggestion> rows) { _revRows = std::move(rows); }
    std::optional<ParagraphSuggestion> rowOf(qint64 paragraphId) const;
    bool isFlipped(qint64 paragraphId) const { return _revFlipped.contains(paragraphId); }
    void toggleFlip(qint64 paragraphId);
    // "Later": closes the paragraph's review area; nothing is written.
    void later(qint64 paragraphId);
    std::optional<qint64> talkParaId() const { return _talkParaId; }
    std::optional<QString> talkAsk() const { return _talkAsk; }
    int talkSeq() const { return _talkSeq; }
    std::optional<int> typeFilter() const { return _typeFilter; }
    void setTypeFilter(std::optional<int> type);
    QString src3Mode() const { return _src3Mode; }
    void setSrc3Mode(const QString& mode);
    std::optional<qint64> editPid() const { return _editPid; }
    bool editAccept() const { return _editAccept; }
    QString editText() const { return _editText; }
    void setEditText(const QString& text) { _editText = text; }
    QString selText() const { return _selText; }
    void setSelText(const QString& text) { _selText = text; }

    // Purple while the shown proposal is open, green otherwise.
    QColor revColor(qint64 paragraphId) const;
    // The window is at least 800 wide.
    bool revWide() const;

    // --- operations ---
    // Each write ends with `reload` and a rebuild; failures show a snack bar.
    void revDecide(const Paragraph& paragraph, const QString& status, const std::optional<QString>& text = {});
    void revSave(const Paragraph& paragraph, const QString& text, const QString& reason);
    void revEdit(const Paragraph& paragraph, bool accept = false);
    void revEditCancel();
    void revEditCommit(const Paragraph& paragraph);
    // The proposal sheet of any paragraph.
    QCoro::Task<> editParagraph(Paragraph paragraph);
    // Beside the review on a wide window, else in a sheet from the right.
    void openRevTalk(const Paragraph& paragraph, const std::optional<QString>& question);
    void closeTalk();
    // The talk beside the paragraph's review, kept across rebuilds while its key stays.
    QWidget* talkPanel(const Paragraph& paragraph);
    // Gives the talk panel back before the cell that showed it goes.
    void park(QWidget* panel);
    // The items panel sliding in from the right.
    void openItems(const Paragraph& paragraph);

    // The question of the talk menu for a selection; none for a blank one.
    static std::optional<QString> questionFor(const QString& selection);
    // The talk menu of a selectable text: "Analysis check" on the selection first, then copy.
    static void installTalkMenu(ReaderAnalysis* analysis, QLabel* label, const Paragraph& paragraph);

  Q_SIGNALS:
    void changed();

  private:
    void _afterWrite();
    QWidget* page() const { return _page; }

    QPointer<QWidget> _page;
    QHash<qint64, ParagraphSuggestion> _revRows;
    QSet<qint64> _revFlipped;
    std::optional<qint64> _talkParaId;
    std::optional<QString> _talkAsk;
    int _talkSeq = 0;
    std::optional<int> _typeFilter;
    std::optional<qint64> _editPid;
    bool _editAccept = false;
    QString _editText;
    QString _src3Mode = QStringLiteral("en");
    QString _selText;
    QPointer<QWidget> _talk;
    QString _talkKey;
    // The items panel's width as a share of the window, 0 for the automatic one; read once.
    double _slideW = 0;
    bool _slideLoaded = false;
};

} // namespace zelvora
