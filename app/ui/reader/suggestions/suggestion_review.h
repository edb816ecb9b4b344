#pragma once

#include "services/analysis/paragraph_suggestion_store.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

namespace zelvora {

// Where the user decides the suggestions of one paragraph: its current text, every open
// suggestion as a word diff with a note field and the decision buttons, and the decided ones as
// a history in which an accepted one can be reverted. The first decision closes it with true.
class SuggestionReview : public QWidget {
    Q_OBJECT
  public:
    // `rows` are the paragraph's suggestions, newest first; they stay as given while it is open.
    SuggestionReview(qint64 paragraphId, const QString& currentText, const QString& english,
                     const QString& numberLabel, QList<ParagraphSuggestion> rows, QWidget* parent = nullptr);

    qint64 paragraphId() const { return _paragraphId; }
    bool busy() const { return _busy; }
    std::optional<QString> foreignOwner() const { return _foreignOwner; }
    // The note field of a suggestion, made on first use so a typed note survives rebuilds.
    QPlainTextEdit* noteOf(const QString& sid);
    // The whole column's height, so a dialog needs no scrolling when it fits.
    QSize sizeHint() const override;

    // The decisions, as the buttons run them.
    void apply(const ParagraphSuggestion& row, const QString& text, const QString& status,
               const QString& tag);
    QCoro::Task<> editThenAccept(ParagraphSuggestion row);
    void revert(const ParagraphSuggestion& row);

  Q_SIGNALS:
    // A decision started; the review then closes with true.
    void decided();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void _rebuild();
    void _lookUpOwner();
    void _finish(const std::exception* failure);
    QWidget* _openBlock(const ParagraphSuggestion& row, QWidget* parent);
    QWidget* _historyBlock(const ParagraphSuggestion& row, QWidget* parent);

    qint64 _paragraphId;
    QString _current;
    QString _english;
    QString _number;
    QList<ParagraphSuggestion> _rows;
    QHash<QString, QPointer<QPlainTextEdit>> _notes;
    bool _busy = false;
    bool _ownerAsked = false;
    std::optional<QString> _foreignOwner;
    QVBoxLayout* _column = nullptr;
    QWidget* _content = nullptr;
};

// Opens the review of a paragraph over `context`: a bottom sheet 80 % of the screen high, or,
// with `dialog`, a centred dialog. True when the user started a decision, false when it closed
// without one.
QCoro::Task<bool> showSuggestionReview(QWidget* context, QString currentText, QString numberLabel,
                                       qint64 paragraphId, QString english, bool dialog = false);

} // namespace zelvora
