#pragma once

#include "models/library_tables.h"
#include "ui/reader/paragraph_final_text.h"
#include "services/records/chrono_lite.h"
#include "util/text_diff.h"
#include "ui/selection/wqm_selection_menu.h"
#include "ui/reader/highlight_spans.h"
#include "ui/reader/ruby_text_view.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;

namespace zelvora {

class ReaderAnalysis;

// What every cell of one reader page shares; the page makes a new one at each rebuild.
struct ParagraphCellShared {
    Book book;
    QString viewMode = QStringLiteral("both");
    bool ruby = false;
    bool showEnglish = true;
    bool showFinal = true;
    bool sideBySide = false;
    double fontSize = 17; // the reader font size plus 2
    QString fontFamily;   // installed family of the viewer font
    QColor primary;
    QColor secondary;
    bool dark = false;
    // The page's source focus, only for the paragraph it names.
    std::optional<SpanFocus> focus;
    bool focusIsXref = false;
    // Open suggestion count, text of the latest open suggestion, and the paragraphs with decided
    // suggestions.
    QHash<qint64, int> sugCounts;
    QHash<qint64, QString> sugLatest;
    QSet<qint64> sugDecided;
    // Opens the suggestion review of a paragraph.
    std::function<void(const Paragraph&)> onOpenSuggestions;
    // The page's ruby cache; outlives every cell of the page.
    RubySpanCache* rubyCache = nullptr;
    std::function<void(const QString&)> onSearch;
    // Every change of a selection in any cell.
    std::function<void(const std::optional<QString>&)> onSelection;
    // The chronology events that cite each paragraph, and the page's opener of one of them.
    std::shared_ptr<const QHash<qint64, QList<ChronoLite>>> chronoByPara;
    std::function<QCoro::Task<>(const QString& eventId, const QString& title)> onOpenChrono;
    // The reader's review of analysis proposals; the analysis chip, view and edit button need it.
    ReaderAnalysis* analysis = nullptr;
};

// The final text as drawn: the changes towards the latest open suggestion (not under the display
// translation), else with ruby when asked, else with its highlights.
RubyTextContent finalTextContent(const ParagraphCellShared& shared, qint64 paragraphId, const QString& finalText,
                                 double fontSize, const QColor& colour, double lineHeight);
RubyTextContent englishTextContent(const ParagraphCellShared& shared, qint64 paragraphId, const QString& english);
// A diff as formats over the joined new text.
RubyTextContent diffContent(const QList<DiffSpan>& spans);

// "title_ko" (else "title_en"), then " §" and the number when there is one.
QString refTraySource(const Book& book, const QString& number);

struct ParagraphShareText {
    QString text;
    QString subject;
};
ParagraphShareText paragraphShareText(const Book& book, const QString& number, const QString& english,
                                      const QString& finalText, const QString& viewMode);

// "en" when the shown English text holds the selection, else the final text's language.
QString highlightLanguage(const QString& selection, const QString& englishText);

// The thin handle between the two columns of a side-by-side cell: a drag moves the shared split,
// the end of a drag stores it, a double click puts it back to the middle.
class ColumnSplitHandle : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 33;
    ColumnSplitHandle(std::function<int()> spanWidth, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    std::function<int()> _spanWidth;
    std::optional<double> _lastX;
};

// One paragraph of the reader: a header of marks and buttons, then the English and the final
// text stacked or side by side, with the reader's selection menu.
class ParagraphCell : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kGapBelow = 22;
    static constexpr int kSplitterWidth = ColumnSplitHandle::kWidth;

    ParagraphCell(const Paragraph& paragraph, std::shared_ptr<const ParagraphCellShared> shared,
                  QWidget* parent = nullptr);
    ~ParagraphCell() override;

    const Paragraph& paragraph() const { return _paragraph; }
    QString englishText() const { return _english; }
    QString finalText() const { return _final; }
    bool pending() const { return _pending; }
    // Nothing to show in this view: no header, no height.
    bool isBlank() const { return _blank; }
    bool isSideBySide() const { return _leftPane != nullptr; }
    bool isFocused() const;

    RubyTextView* englishView() const { return _englishView; }
    RubyTextView* finalView() const { return _finalView; }
    QWidget* splitHandle() const { return _handle; }
    QAbstractButton* bookmarkButton() const { return _bookmarkButton; }
    QAbstractButton* trayButton() const { return _trayButton; }
    QAbstractButton* shareButton() const { return _shareButton; }
    QLabel* badge() const { return _badge; }
    // The open-suggestion count chip, or the history button of a paragraph with only decided ones.
    QAbstractButton* suggestionButton() const { return _sugButton; }
    QLabel* pendingLabel() const { return _pendingLabel; }
    // The chronology-events chip; none when no event cites the paragraph.
    QAbstractButton* chronoChip() const { return _chronoChip; }
    // The "Analysis" chip, the edit button and the analysis view; none when not shown.
    QAbstractButton* analysisChip() const { return _analysisChip; }
    QAbstractButton* editButton() const { return _editButton; }
    QWidget* analysisView() const { return _analysisView; }
    // Widths of the two columns of a side-by-side cell; (0, 0) when stacked.
    std::pair<int, int> columnWidths() const;

    // The six items the cell adds to the selection menu, acting on `selection`.
    QList<WqmButtonItem> selectionExtras(const QString& selection);
    // Selection actions; a blank selection does nothing.
    void bookmarkSelection(const QString& selection);
    void highlightSelection(const QString& selection, const QString& colourKey, const QString& itemKey);
    void eraseSelection(const QString& selection);
    void toggleTray();
    void toggleBookmark();
    void share();
    // One event opens at once; several are offered in a sheet first.
    QCoro::Task<> openRevEvents(QList<ChronoLite> events);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _build();
    QWidget* _buildAnalysisChip(QWidget* header);
    QWidget* _buildAnalysisBody();
    QWidget* _buildHeader();
    QAbstractButton* _revChip(QWidget* header);
    QWidget* _buildBody();
    void _syncTray();
    void _layoutColumns();
    void _showMenu(RubyTextView* view, QPoint above, QPoint below);
    void _hideMenu();
    void _recordHighlightChange(const QString& note);
    QString _itemText(const char* key) const;

    Paragraph _paragraph;
    std::shared_ptr<const ParagraphCellShared> _shared;
    QString _english;
    QString _final;
    QString _number;
    bool _pending = false;
    bool _blank = false;

    RubyTextView* _englishView = nullptr;
    RubyTextView* _finalView = nullptr;
    QWidget* _leftPane = nullptr;
    QWidget* _rightPane = nullptr;
    QWidget* _columns = nullptr;
    ColumnSplitHandle* _handle = nullptr;
    QAbstractButton* _bookmarkButton = nullptr;
    QAbstractButton* _trayButton = nullptr;
    QAbstractButton* _shareButton = nullptr;
    QLabel* _badge = nullptr;
    QAbstractButton* _sugButton = nullptr;
    QLabel* _pendingLabel = nullptr;
    QAbstractButton* _chronoChip = nullptr;
    QAbstractButton* _analysisChip = nullptr;
    QAbstractButton* _editButton = nullptr;
    QWidget* _analysisView = nullptr;
    QPointer<QWidget> _talkBox;
    QPointer<WqmSelectionToolbar> _toolbar;
};

} // namespace zelvora
