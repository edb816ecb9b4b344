#pragma once

#include "models/library_tables.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zelvora {

class ParagraphListView;
class ReaderAnalysis;

struct MobileReaderInputs {
    Book book;
    std::optional<qint64> chapterId;
    QString viewMode = QStringLiteral("both"); // "both", "ko" or "en"
    bool ruby = false;
    std::optional<qint64> jumpParaId;
    std::function<void()> onWake;
    std::function<void(const QString& query)> onSearch;
    std::function<QCoro::Task<>(const QString& eventId, const QString& title)> onOpenChrono;
    // Asks the holder for another view ("both", "ko" or "en"); without it the reader offers none.
    std::function<void(const QString& viewMode)> onViewMode;
};

// One open book, paragraph by paragraph, in a list or one paragraph per page.
class MobileReader : public QWidget {
    Q_OBJECT
  public:
    explicit MobileReader(MobileReaderInputs inputs, QWidget* parent = nullptr);
    // Adds the whole seconds read to the activity log.
    ~MobileReader() override;

    // "bookId:chapterId|-1:viewMode:true|false:jumpParaId|-1:uiLanguage": a change of any part
    // makes a fresh reader.
    static QString identity(const MobileReaderInputs& inputs, const QString& uiLanguage);

    const MobileReaderInputs& inputs() const;
    // A new book while shown.
    void setBook(const Book& book);
    // The height of the bars laid over the page's top; the first paragraph starts below them.
    void setTopInset(int px);
    double progress() const;

    // What the page shows, for the scripture face and tests.
    bool isLoaded() const;
    const QList<Paragraph>& shownParagraphs() const;
    ParagraphListView* listView() const;
    QWidget* sourceBar() const;
    // The centred text in place of the paragraphs (no content, read error); empty otherwise.
    QString messageText() const;
    bool progressBarShown() const;
    // A jump queued for the next turn of the event loop, and the bar's hide timer: tests wait on
    // these rather than for a time.
    bool jumpPending() const;
    QTimer* progressBarTimer() const;
    // The plain text of the current selection in any cell.
    std::optional<QString> selectedText() const;

    // The review of analysis proposals shown in the cells.
    ReaderAnalysis* analysis() const;

    // Milliseconds since 1970 for taps and reading time; the wall clock unless replaced.
    static void setClockForTests(std::function<qint64()> msClock);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _start();
    void _load();
    QCoro::Task<> _loadTask();
    void _filter();
    void _loadSug();
    void _applyPadding(bool paged);
    // The chronology events that cite the book's paragraphs, for the cells' chips.
    void _loadRev();
    QCoro::Task<> _loadRevTask();
    QCoro::Task<> _openSuggestions(Paragraph paragraph);
    // The analysis proposal shown per paragraph (`_revRows`); a failed read keeps the last ones.
    void _loadRevRows();
    void _rebuild();
    void _rebuildSrcBar();
    void _checkWide();
    void _maybeJump();
    void _runPendingJump();
    void _centerJump(int index);
    void _setProgress(double value);
    void _onScroll();
    void _onPage(int page);
    void _noteTop();
    void _seek(double value);
    void _wakeBar();
    qint64 _readSeconds() const;
    void _flushReadTime();
    double _dist() const;
    void _onPointerDown(int id, QPointF pos);
    void _onPointerMove(int id, QPointF pos);
    void _onPointerUp(int id, bool cancelled);
    void _onHover(QPointF pos, bool overPage);
    // The pointer rests on the bars laid over the page's top, or a menu of theirs is open.
    bool _topBarsHeld() const;

    struct State;
    std::unique_ptr<State> _s;
};

} // namespace zelvora
