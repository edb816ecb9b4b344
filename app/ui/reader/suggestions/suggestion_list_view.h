#pragma once

#include "models/library_tables.h"
#include "services/analysis/paragraph_suggestion_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace zelvora {

// The paragraphs of the library that carry suggestions: the books on the left with their
// counts, the chosen book's paragraphs on the right in thirds of a month by their newest
// suggestion. A card opens the paragraph in the reader; its history button opens the review.
class SuggestionListView : public QWidget {
    Q_OBJECT
  public:
    using OpenFn = std::function<void(const Book& book, qint64 paragraphId)>;
    using BackFn = std::function<void()>;
    static constexpr double kDefaultSplit = 0.38;
    static constexpr int kHandleWidth = 18;

    SuggestionListView(OpenFn open, BackFn back, QWidget* parent = nullptr);

    // Absent while the first load runs.
    const std::optional<QList<SuggestionParaRow>>& rows() const { return _rows; }
    std::optional<qint64> shownBook() const;
    // The share of the width given to the book pane, shared by every list of the process.
    static double split();
    static void setSplit(double value);
    int bookPaneWidth() const;

    // Fetches the rows again (the refresh button).
    void reload();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _loadSplit();
    void _saveSplit();
    void _rebuild();
    void _layoutPanes();
    QString _bookTitle(const SuggestionParaRow& row) const;
    QWidget* _bookEntry(qint64 bid, const QList<SuggestionParaRow>& rows, bool shown, QWidget* parent);
    QWidget* _paraCard(const SuggestionParaRow& row, QWidget* parent);
    void _open(const SuggestionParaRow& row);
    QCoro::Task<> _info(SuggestionParaRow row);
    void _dragSplit(int dx);

    OpenFn _openFn;
    BackFn _backFn;
    std::optional<QList<SuggestionParaRow>> _rows;
    std::optional<qint64> _shownBook;
    QSet<QString> _openedBuckets;
    QSet<QString> _closedBuckets;
    bool _started = false;

    QStackedWidget* _stack = nullptr;
    QWidget* _busy = nullptr;
    QLabel* _empty = nullptr;
    QWidget* _panes = nullptr;
    QScrollArea* _bookPane = nullptr;
    QWidget* _handle = nullptr;
    QScrollArea* _paraPane = nullptr;
    int _dragStartWidth = 0;
};

} // namespace zelvora
