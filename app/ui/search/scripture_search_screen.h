#pragma once

#include "models/library_tables.h"
#include "services/records/json_list_store.h"
#include "services/reading/scripture_search.h"
#include "services/research/study/topic_map_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTextEdit;
class QVariantAnimation;

namespace zelvora {

class SearchHistoryStrip;
class SearchHitModel;
class SearchPaneHandle;
class WqmSelectionToolbar;

// The scripture search page: a query field in word or phrase mode, the hits grouped by book in a
// resizable book list, the result cards, and a detail pane with the texts around the terms that
// opens a hit in the reader. The last search is remembered for the process.
class ScriptureSearchScreen : public QWidget {
    Q_OBJECT
  public:
    using Hit = ScriptureSearch::Hit;
    // Shows the book at the chapter (none: its start).
    using OpenBook = std::function<void(const Book& book, std::optional<qint64> chapterId)>;

    static constexpr double kMinFrac = 0.16;
    static constexpr double kMaxFrac = 0.6;
    static constexpr int kHandleWidth = 14;
    static constexpr int kSlideMs = 280;

    ScriptureSearchScreen(std::optional<QString> initialQuery, OpenBook onOpenBook, QWidget* parent = nullptr);
    ~ScriptureSearchScreen() override;

    bool wordMode() const { return _wordMode; }
    bool busy() const { return _busy; }
    QString lang() const { return _lang; }
    const std::optional<QList<Hit>>& hits() const { return _hits; }
    // How many paragraphs matched in all; more than the hits when the list was cut.
    int total() const { return _total; }
    std::optional<qint64> bookFilter() const { return _bookFilter; }
    const std::optional<Hit>& selected() const { return _sel; }
    bool whole() const { return _whole; }
    std::optional<double> leftFrac() const { return _leftFrac; }
    // The book pane's fraction of the width as drawn.
    double paneFraction() const;
    // The hits the cards show: after the book filter, then the tag filter.
    QList<Hit> shownHits() const;
    std::optional<QString> tagFilter() const { return _tagFilter; }
    // The topic list of the search language.
    const QList<TopicEntry>& topics() const;
    const QSet<QString>& foldedGroups() const { return _foldedGroups; }
    // The terms of the field as it reads now.
    QStringList terms() const;
    QString detailTextOf(const QString& text) const;

    // The first n characters and "…" when the text is longer.
    static QString cut(const QString& text, int n);
    // The first entry whose "id" reads as `id`.
    static std::optional<JsonListStore::Json> storeItem(JsonListStore& store, const QString& id);

    // The process-wide memory of the last search; tests start from none.
    static void forgetLastSearchForTests();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class SearchPaneHandle;

    void _searchFromField();
    QCoro::Task<> _run(QStringList terms, bool any);
    QCoro::Task<> _loadCodes();
    void _remember();
    QString _keyOf(const Hit& hit) const;
    void _reset();
    void _back();

    // A link to another item that shares a reflection tag with a hit.
    struct CrossLink {
        QString mark;
        QString label;
        QString tooltip;
        std::function<void()> open;
    };
    QWidget* _hitActions(const Hit& hit);
    QWidget* _crossLinks(const Hit& hit, const QString& key);
    std::optional<CrossLink> _linkInfo(const QString& key);
    // An entry of the history searched again.
    void _rerun(const JsonListStore::Json& entry);

    QList<Hit> _afterBookStep() const;
    QCoro::Task<> _pickTags(Hit hit);
    void _setTagFilter(const QString& id);
    void _tagBar(const QList<Hit>& afterBook);
    void _loadTopics();
    void _topicPanel();
    void _toggleGroup(const QString& group);
    void _searchTopic(const TopicEntry& topic);
    void _setLang(const QString& code);
    void _tagsChanged();

    void _rebuild();
    void _historyChanged();
    void _rebuildBooks();
    void _rebuildCards(bool keepScroll = false);
    // Builds the card widgets of the rows in view and drops those far from it.
    void _syncCardWidgets();
    QWidget* _cardWidget(int row);
    void _showCapped();
    void _layoutResults();
    void _setBookFilter(std::optional<qint64> bid);
    void _select(std::optional<Hit> hit);
    void _fillDetail();
    void _slideDetail(bool in);
    void _openInReader(Hit hit);
    void _showSelectionMenu(const QPoint& at);
    void _searchSelection(const QString& text);

    QString _fracKey() const;
    void _loadLeftFrac();
    void _saveLeftFrac();
    double _defaultFrac() const;
    void _dragHandle(double dx);

    OpenBook _onOpenBook;
    bool _wordMode = true;
    bool _busy = false;
    QString _lang;
    std::optional<QList<Hit>> _hits;
    int _total = 0;
    std::optional<qint64> _bookFilter;
    std::optional<Hit> _sel;
    QString _selText;
    std::optional<double> _leftFrac;
    double _dragStartFrac = 0;
    bool _whole = false;
    QHash<qint64, QString> _codeOf;
    // Hit keys whose cross links are shown in full.
    QSet<QString> _openLinks;
    QHash<QString, Book> _bookOf;
    std::optional<QString> _tagFilter;
    QList<TopicEntry> _topicsKo;
    QList<TopicEntry> _topicsEn;
    QSet<QString> _foldedGroups;

    QLineEdit* _q = nullptr;
    QRadioButton* _wordRadio = nullptr;
    QRadioButton* _phraseRadio = nullptr;
    QPushButton* _langKo = nullptr;
    QPushButton* _langEn = nullptr;
    QStackedWidget* _body = nullptr;
    SearchHistoryStrip* _strip = nullptr;
    QWidget* _topicBox = nullptr;
    QWidget* _tagBarBox = nullptr;
    QWidget* _results = nullptr;
    QListWidget* _books = nullptr;
    SearchPaneHandle* _handle = nullptr;
    QWidget* _right = nullptr;
    QListView* _cards = nullptr;
    SearchHitModel* _model = nullptr;
    // Rows whose card widget is built: those in view and a few around them.
    QSet<int> _builtRows;
    QLabel* _capped = nullptr;
    QLabel* _noResults = nullptr;
    QWidget* _detail = nullptr;
    QLabel* _detailTitle = nullptr;
    QTextEdit* _detailText = nullptr;
    QPushButton* _wholeButton = nullptr;
    QVariantAnimation* _slide = nullptr;
    QPointer<WqmSelectionToolbar> _toolbar;
};

} // namespace zelvora
