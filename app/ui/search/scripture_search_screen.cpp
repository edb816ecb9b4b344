/*
 * Runs the scripture search page: a query field, a start view with earlier searches and topics,
 * and a results view with books, cards and a sliding detail pane. Searches started from the field,
 * history, a topic or a text selection end in _run, which clears the old state, waits for the
 * service and then calls _rebuild. _rebuild picks the busy, start or results view from _busy and
 * _hits. Book and tag filters narrow the stored hits without a new search. The last search lives
 * in process-wide memory, so a page opened later can restore it.
 */
#include "ui/common/text/literal_button_text.h"
#include "ui/search/scripture_search_screen.h"

#include "platform/preferences.h"
#include "repositories/scripture_repository.h"
#include "services/library/bilingual_text.h"
#include "services/reading/gem_open.h"
#include "util/json_text.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/writing/ref_tray_service.h"
#include "services/settings/l10n_service.h"
#include "services/records/reflection_tag_service.h"
#include "services/reading/scripture_search_service.h"
#include "services/reading/search_history.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/reflect_tag_picker.h"
#include "ui/common/sheets/sheet_header.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/search/hit_card_delegate.h"
#include "ui/search/search_hit_model.h"
#include "ui/search/search_history_strip.h"
#include "ui/shell/navigator.h"
#include "ui/selection/wqm_selection_menu.h"
#include "util/state_error.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace zelvora {

namespace {

// What outlives the page for the process: the last search and its book filter.
struct LastSearch {
    QString query;
    bool wordMode = true;
    QString lang;
    // No value means no search result is held; an empty list means a search ran and found nothing.
    // The constructor restores the remembered state in the second case but not in the first.
    std::optional<QList<ScriptureSearch::Hit>> hits;
    int total = 0;
    std::optional<qint64> bookFilter;
};

// Built on the first call and shared by all pages. The constructor reads it, while _remember and
// _setBookFilter write it.
LastSearch& lastSearch() {
    static LastSearch memory;
    return memory;
}

// The row for all books carries no data under this role, so an invalid value read from it means
// that no book filter is wanted.
constexpr int kBookRole = Qt::UserRole + 2;
const QColor kMatchBackground(255, 229, 138);
// Rows built beyond the ones in view, above and below, so a short scroll finds them ready.
constexpr int kCardWidgetMargin = 3;

// What a card shows over its painted face: the tag button beside the chevron and, when the hit
// carries topics, their chips under the texts. A press elsewhere on the card selects the hit.
class HitCardOverlay : public QWidget {
  public:
    // Takes over chips, actions and links by making itself their parent; each of them may be null
    // and is then left out.
    HitCardOverlay(bool tagged, QWidget* chips, QWidget* actions, QWidget* links, std::function<void()> onTag,
                   std::function<void()> onSelect, QWidget* parent)
        : QWidget(parent), _onSelect(std::move(onSelect)) {
        setObjectName(QStringLiteral("hitCard"));
        // The overlay paints no background of its own, so the card face drawn by the delegate
        // shows through.
        setAttribute(Qt::WA_NoSystemBackground);
        auto* column = new QVBoxLayout(this);
        // The left margin of 22 lines up with the painted text (10 + 12). The right margin of 40
        // keeps the buttons clear of the chevron. Together they make the 62 that _cardWidget
        // subtracts when it measures chips, so change both places together.
        column->setContentsMargins(22, 10, 40, 12);
        column->setSpacing(0);
        auto* top = new QHBoxLayout;
        top->addStretch(1);
        if (actions) {
            actions->setParent(this);
            top->addWidget(actions);
        }
        auto* tag = new QToolButton(this);
        tag->setObjectName(QStringLiteral("hitTagButton"));
        tag->setText(QStringLiteral("🏷"));
        tag->setToolTip(koOrE("태그", "Tags"));
        tag->setAutoRaise(true);
        tag->setProperty("tagged", tagged);
        tag->setStyleSheet(QStringLiteral("QToolButton{color:%1;}").arg(tagged ? QStringLiteral("#1E6FD9")
                                                                                : QStringLiteral("grey")));
        connect(tag, &QToolButton::clicked, this, [onTag = std::move(onTag)] { onTag(); });
        top->addWidget(tag);
        column->addLayout(top);
        // The stretch pushes chips and links to the bottom of the card, where the row's extra
        // height leaves room under the painted texts.
        column->addStretch(1);
        if (chips) {
            chips->setParent(this);
            column->addWidget(chips);
        }
        if (links) {
            links->setParent(this);
            column->addWidget(links);
        }
    }

  protected:
    // Selects when the left button is released inside the card, so a press dragged off it does
    // nothing.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onSelect) _onSelect();
    }

  private:
    std::function<void()> _onSelect;
};

} // namespace

// The grip between the book list and the cards: drags the pane's fraction, a double click brings
// back the default.
class SearchPaneHandle : public QWidget {
  public:
    explicit SearchPaneHandle(ScriptureSearchScreen* screen, QWidget* parent) : QWidget(parent), _screen(screen) {
        setObjectName(QStringLiteral("searchPaneHandle"));
        setCursor(Qt::SplitHCursor);
        setFixedWidth(ScriptureSearchScreen::kHandleWidth);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Mid));
        p.drawRoundedRect(QRectF(width() / 2.0 - 2, height() / 2.0 - 18, 4, 36), 2, 2);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        _dragging = true;
        // Measured in global coordinates, because the handle itself moves during the drag and its
        // local positions would shift with it.
        _startX = e->globalPosition().x();
        // The fraction at the press is kept, and each move is applied to it afresh, so rounding
        // does not build up over a long drag.
        _screen->_dragStartFrac = _screen->paneFraction();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (_dragging) _screen->_dragHandle(e->globalPosition().x() - _startX);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!_dragging || e->button() != Qt::LeftButton) return;
        _dragging = false;
        // Written once at the end of the drag, not on each mouse move.
        _screen->_saveLeftFrac();
    }
    // With the fraction unset, saving removes the stored value and the layout falls back to the
    // default. Clearing _dragging makes the release that follows return early instead of saving
    // again.
    void mouseDoubleClickEvent(QMouseEvent*) override {
        _dragging = false;
        _screen->_leftFrac.reset();
        _screen->_saveLeftFrac();
        _screen->_layoutResults();
    }

  private:
    ScriptureSearchScreen* _screen;
    bool _dragging = false;
    double _startX = 0;
};

// Builds all three views once and hides or fills them later. The services are connected before the
// initial state is set, and the closing _rebuild shows whichever view that state calls for.
ScriptureSearchScreen::ScriptureSearchScreen(std::optional<QString> initialQuery, OpenBook onOpenBook, QWidget* parent)
    : QWidget(parent), _onOpenBook(std::move(onOpenBook)) {
    setObjectName(QStringLiteral("scriptureSearch"));
    _lang = koreanUi() ? QStringLiteral("ko") : QStringLiteral("en");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new SheetHeader(this, 17);
    bar->row()->setContentsMargins(8, 6, 12, 6);
    bar->title()->setText(l10n().tr(QStringLiteral("wqmIntelligentSearch")));
    bar->addBackButton()->setObjectName(QStringLiteral("searchBack"));
    connect(bar, &SheetHeader::closeRequested, this, &ScriptureSearchScreen::_back);
    column->addWidget(bar);

    auto* query = new QWidget(this);
    auto* queryRow = new QHBoxLayout(query);
    queryRow->setContentsMargins(12, 4, 12, 4);
    _q = new QLineEdit(query);
    _q->setObjectName(QStringLiteral("searchField"));
    _q->setPlaceholderText(QStringLiteral("🔍 ") + l10n().tr(QStringLiteral("wqmSearch")));
    _q->setClearButtonEnabled(true);
    connect(_q, &QLineEdit::returnPressed, this, &ScriptureSearchScreen::_searchFromField);
    queryRow->addWidget(_q, 1);
    auto* go = new QPushButton(l10n().tr(QStringLiteral("wqmSearch")), query);
    go->setObjectName(QStringLiteral("searchGo"));
    go->setDefault(true);
    connect(go, &QPushButton::clicked, this, &ScriptureSearchScreen::_searchFromField);
    queryRow->addWidget(go);
    auto* reset = new QPushButton(QStringLiteral("↻ ") + koOrE("초기화", "Reset"), query);
    reset->setObjectName(QStringLiteral("searchReset"));
    reset->setFlat(true);
    connect(reset, &QPushButton::clicked, this, &ScriptureSearchScreen::_reset);
    queryRow->addWidget(reset);
    column->addWidget(query);

    auto* mode = new QWidget(this);
    auto* modeRow = new QHBoxLayout(mode);
    modeRow->setContentsMargins(12, 0, 12, 6);
    _wordRadio = new QRadioButton(l10n().tr(QStringLiteral("wqmWordMode")), mode);
    _wordRadio->setObjectName(QStringLiteral("searchWordMode"));
    _phraseRadio = new QRadioButton(l10n().tr(QStringLiteral("wqmPhraseMode")), mode);
    _phraseRadio->setObjectName(QStringLiteral("searchPhraseMode"));
    // The group keeps the two modes exclusive between themselves. The language chips share the
    // same parent and are auto-exclusive, so without it radios and chips would uncheck one
    // another.
    auto* modes = new QButtonGroup(this);
    modes->addButton(_wordRadio);
    modes->addButton(_phraseRadio);
    // Checked before the handler below is connected, so this call does not write _wordMode.
    _wordRadio->setChecked(true);
    // Choosing a mode never searches by itself.
    connect(_wordRadio, &QRadioButton::toggled, this, [this](bool on) { _wordMode = on; });
    modeRow->addWidget(_wordRadio);
    modeRow->addWidget(_phraseRadio);
    modeRow->addStretch(1);
    // The chips exist in the Korean UI alone; _rebuild therefore tests _langKo before touching
    // either of them.
    if (koreanUi()) {
        auto makeChip = [&](const QString& text, const QString& code, const char* name) {
            auto* chip = new QPushButton(text, mode);
            chip->setObjectName(QString::fromLatin1(name));
            chip->setCheckable(true);
            chip->setAutoExclusive(true);
            // Bound to clicked, not toggled, so the setChecked calls in _rebuild do not come back
            // as a language change.
            connect(chip, &QPushButton::clicked, this, [this, code] { _setLang(code); });
            modeRow->addWidget(chip);
            return chip;
        };
        _langKo = makeChip(QStringLiteral("한국어"), QStringLiteral("ko"), "searchLangKo");
        _langEn = makeChip(QStringLiteral("English"), QStringLiteral("en"), "searchLangEn");
    }
    column->addWidget(mode);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    // The order of the pages added here matters: _rebuild selects them by index, 0 for busy, 1 for
    // start and 2 for results.
    _body = new QStackedWidget(this);
    auto* progress = new QProgressBar(_body);
    progress->setObjectName(QStringLiteral("searchBusy"));
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setMaximumHeight(6);
    auto* busyPage = new QWidget(_body);
    auto* busyColumn = new QVBoxLayout(busyPage);
    busyColumn->addStretch(1);
    busyColumn->addWidget(progress);
    busyColumn->addStretch(1);
    _body->addWidget(busyPage);

    // The start view: the strip of earlier searches.
    auto* start = new QScrollArea(_body);
    start->setObjectName(QStringLiteral("searchStart"));
    start->setWidgetResizable(true);
    start->setFrameShape(QFrame::NoFrame);
    auto* startBody = new QWidget(start);
    auto* startColumn = new QVBoxLayout(startBody);
    startColumn->setContentsMargins(0, 0, 0, 0);
    _strip = new SearchHistoryStrip([this](const SearchHistoryStrip::Entry& e) { _rerun(e); }, startBody);
    startColumn->addWidget(_strip);
    // Stays empty here; _topicPanel fills it and refills it when the language or a folded group
    // changes.
    _topicBox = new QWidget(startBody);
    _topicBox->setObjectName(QStringLiteral("searchTopics"));
    auto* topicColumn = new QVBoxLayout(_topicBox);
    topicColumn->setContentsMargins(12, 4, 12, 12);
    topicColumn->setSpacing(2);
    startColumn->addWidget(_topicBox);
    startColumn->addStretch(1);
    start->setWidget(startBody);
    _body->addWidget(start);

    // Has no layout of its own. _layoutResults places the children by hand, which lets the detail
    // pane lie over the others and slide.
    _results = new QWidget(_body);
    _books = new QListWidget(_results);
    _books->setObjectName(QStringLiteral("searchBooks"));
    _books->setWordWrap(true);
    _books->setFrameShape(QFrame::NoFrame);
    _books->setSpacing(3);
    connect(_books, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Read before the filter is set, because _setBookFilter rebuilds the list and deletes this
        // item.
        const QVariant bid = item->data(kBookRole);
        _setBookFilter(bid.isValid() ? std::optional<qint64>(bid.toLongLong()) : std::nullopt);
    });
    _handle = new SearchPaneHandle(this, _results);
    _right = new QWidget(_results);
    auto* rightColumn = new QVBoxLayout(_right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    _tagBarBox = new QWidget(_right);
    _tagBarBox->setObjectName(QStringLiteral("searchTagBar"));
    auto* tagFlow = new FlowLayout(_tagBarBox, 6, 4);
    tagFlow->setContentsMargins(10, 6, 10, 2);
    _tagBarBox->hide();
    rightColumn->addWidget(_tagBarBox);
    _capped = new QLabel(_right);
    _capped->setObjectName(QStringLiteral("searchCapped"));
    _capped->setContentsMargins(12, 4, 12, 0);
    _capped->hide();
    rightColumn->addWidget(_capped);
    _model = new SearchHitModel(this);
    _cards = new QListView(_right);
    _cards->setObjectName(QStringLiteral("searchHits"));
    _cards->setFrameShape(QFrame::NoFrame);
    _cards->setModel(_model);
    _cards->setItemDelegate(new HitCardDelegate(_model, _cards));
    // Scrolling by pixel also makes the scroll bar value a pixel offset, which _rebuildCards saves
    // and puts back.
    _cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _cards->setUniformItemSizes(false);
    _cards->setMouseTracking(true);
    _cards->setSelectionMode(QAbstractItemView::NoSelection);
    _cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(_cards, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        // Must come before _select, which fills the detail text at once and reads _whole while
        // doing so.
        _whole = false;
        _select(_model->hitAt(index.row()));
    });
    connect(_cards->verticalScrollBar(), &QScrollBar::valueChanged, this, &ScriptureSearchScreen::_syncCardWidgets);
    // The viewport can change width without the page being resized, for example when the handle is
    // dragged, and the filter catches that too.
    _cards->viewport()->installEventFilter(this);
    rightColumn->addWidget(_cards, 1);
    _noResults = new QLabel(l10n().tr(QStringLiteral("wqmNoResults")), _right);
    _noResults->setObjectName(QStringLiteral("searchNoResults"));
    _noResults->setAlignment(Qt::AlignCenter);
    rightColumn->addWidget(_noResults, 1);

    _detail = new QFrame(_results);
    _detail->setObjectName(QStringLiteral("searchDetail"));
    // The pane lies over the list and the cards, so it needs an opaque background to cover them.
    _detail->setAutoFillBackground(true);
    auto* detailColumn = new QVBoxLayout(_detail);
    auto* detailBar = new QHBoxLayout;
    auto* detailBack = new QToolButton(_detail);
    detailBack->setObjectName(QStringLiteral("searchDetailBack"));
    detailBack->setText(QStringLiteral("←"));
    detailBack->setAutoRaise(true);
    connect(detailBack, &QToolButton::clicked, this, [this] { _select(std::nullopt); });
    detailBar->addWidget(detailBack);
    _detailTitle = new QLabel(_detail);
    _detailTitle->setObjectName(QStringLiteral("searchDetailTitle"));
    detailBar->addWidget(_detailTitle, 1);
    auto* open = new QPushButton(l10n().tr(QStringLiteral("wqmOpenText")), _detail);
    open->setObjectName(QStringLiteral("searchOpenText"));
    connect(open, &QPushButton::clicked, this, [this] {
        if (_sel) _openInReader(*_sel);
    });
    detailBar->addWidget(open);
    detailColumn->addLayout(detailBar);
    _detailText = new QTextEdit(_detail);
    _detailText->setObjectName(QStringLiteral("searchDetailText"));
    _detailText->setReadOnly(true);
    _detailText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _detailText->setContextMenuPolicy(Qt::CustomContextMenu);
    _detailText->setMaximumWidth(820);
    // The selection is taken through a fragment because the cursor's own selectedText would give
    // paragraph separators in place of newlines.
    connect(_detailText, &QTextEdit::selectionChanged, this,
            [this] { _selText = _detailText->textCursor().selection().toPlainText(); });
    connect(_detailText, &QTextEdit::customContextMenuRequested, this,
            [this](const QPoint& at) { _showSelectionMenu(_detailText->viewport()->mapToGlobal(at)); });
    detailColumn->addWidget(_detailText, 1);
    _wholeButton = new QPushButton(koOrE("문단 전체 보기", "Show whole paragraph"), _detail);
    _wholeButton->setObjectName(QStringLiteral("searchWhole"));
    _wholeButton->setFlat(true);
    connect(_wholeButton, &QPushButton::clicked, this, [this] {
        _whole = true;
        _fillDetail();
    });
    detailColumn->addWidget(_wholeButton, 0, Qt::AlignLeft);
    _detail->hide();
    _slide = new QVariantAnimation(this);
    _slide->setDuration(kSlideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    // The animated value is the pane's left edge as a fraction of the results width: 0 is fully in
    // view, 1 is just past the right edge.
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _detail->move(int(v.toDouble() * _results->width()), 0);
    });
    connect(_slide, &QVariantAnimation::finished, this, [this] {
        // Ends both directions of the slide. After sliding in, _sel is set and the pane stays;
        // after sliding out it is hidden.
        if (!_sel) _detail->hide();
    });
    _body->addWidget(_results);
    column->addWidget(_body, 1);
    // The pane's parts follow its own size: it is resized by the stack, later than this page.
    _results->installEventFilter(this);

    connect(&searchHistory(), &JsonListStore::changed, this, &ScriptureSearchScreen::_historyChanged);
    connect(&reflectTags(), &ReflectionTagService::changed, this, &ScriptureSearchScreen::_tagsChanged);
    // The hit actions show the tray and the bookmarks as they are now.
    connect(&RefTrayService::instance(), &RefTrayService::changed, this, &ScriptureSearchScreen::_tagsChanged);
    connect(&ParagraphExtrasService::instance(), &ParagraphExtrasService::changed, this,
            &ScriptureSearchScreen::_tagsChanged);
    reflectTags().load();
    _loadTopics();
    // The coroutine starts at once and has nothing to wait for inside, so the code maps are
    // filled, or the load has failed, when this call returns.
    auto codes = _loadCodes();
    Q_UNUSED(codes);
    searchHistory().load();

    const QString initial = initialQuery.value_or(QString()).trimmed();
    const LastSearch& memory = lastSearch();
    // A given query wins over the remembered search. Otherwise the old hits are shown again as
    // they were, without asking the service.
    if (initial.isEmpty() && memory.hits) {
        _q->setText(memory.query);
        _wordMode = memory.wordMode;
        if (!memory.lang.isEmpty()) _lang = memory.lang;
        _hits = memory.hits;
        _total = memory.total;
        _bookFilter = memory.bookFilter;
    }
    (_wordMode ? _wordRadio : _phraseRadio)->setChecked(true);
    // A query handed in is searched as a phrase. The zero timer lets the constructor finish first,
    // and with this page as its context it does not fire once the page is destroyed.
    if (!initial.isEmpty()) {
        _q->setText(initial);
        _wordMode = false;
        _phraseRadio->setChecked(true);
        QTimer::singleShot(0, this, &ScriptureSearchScreen::_searchFromField);
    }
    _rebuild();
}

ScriptureSearchScreen::~ScriptureSearchScreen() = default;

// Puts the shared memory back to its initial values, so the next page opens on the start view
// unless it is given a query.
void ScriptureSearchScreen::forgetLastSearchForTests() {
    lastSearch() = LastSearch{};
}

void ScriptureSearchScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Put off by one turn of the event loop after the show, since the stored key depends on the
    // window's size.
    QTimer::singleShot(0, this, &ScriptureSearchScreen::_loadLeftFrac);
}

void ScriptureSearchScreen::keyPressEvent(QKeyEvent* event) {
    // Esc reaches the page from its field and its lists, which leave it alone; it leaves as the
    // back button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        _back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScriptureSearchScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutResults();
}

// Watches sizes and passes the events on, so the watched widgets still handle them. The filter
// runs before the viewport reacts to its resize, hence the delay: the rows must be laid out for
// the new width before _syncCardWidgets asks which are in view.
bool ScriptureSearchScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == _results) _layoutResults();
        else if (_cards && watched == _cards->viewport()) QTimer::singleShot(0, this, &ScriptureSearchScreen::_syncCardWidgets);
    }
    return QWidget::eventFilter(watched, event);
}

// Works from the text now in the field and the current mode, not from the terms of the last
// search, so the highlights in the detail pane follow the field.
QStringList ScriptureSearchScreen::terms() const {
    return ScriptureSearch::terms(_q->text(), _wordMode);
}

QString ScriptureSearchScreen::detailTextOf(const QString& text) const {
    return ScriptureSearch::detailText(text, terms(), _whole);
}

// ---- the engine -----------------------------------------------------------------------------

void ScriptureSearchScreen::_searchFromField() {
    const QString text = _q->text().trimmed();
    // Blank text neither clears the shown results nor leaves a record in the history.
    if (text.isEmpty()) return;
    // Recorded before the search runs, so a search that fails or finds nothing is in the history
    // too.
    recordSearch(text, _wordMode ? QStringLiteral("word") : QStringLiteral("phrase"), _lang);
    // Word mode passes the separate terms with any set to false. Phrase mode passes the whole
    // text, such as "son of man", as a single term with any set to true. Dropping the returned
    // task does not stop the coroutine.
    auto run = _wordMode ? _run(ScriptureSearch::terms(text, true), false) : _run({text}, true);
    Q_UNUSED(run);
}

// Clears the page, shows the busy view and fills the results once the service answers. The list is
// a by-value parameter, so it stays valid across the suspension.
QCoro::Task<> ScriptureSearchScreen::_run(QStringList rawTerms, bool any) {
    QStringList list;
    for (const QString& t : rawTerms)
        if (!t.trimmed().isEmpty()) list << t.trimmed();
    // Returns before any state is touched, so a list of blank terms leaves the present results in
    // place.
    if (list.isEmpty()) co_return;
    // The page can be closed or destroyed during the wait, so both guards are tested before a
    // member is used again.
    StillShownGuard page(this);
    QPointer<ScriptureSearchScreen> self(this);
    // Hits, filters and selection belong to the old search and go together; a book or tag filter
    // left over could hide all the new hits.
    _busy = true;
    _hits.reset();
    _total = 0;
    _bookFilter.reset();
    _tagFilter.reset();
    _sel.reset();
    _rebuild();
    // Does nothing when the maps are filled, and tries again when an earlier load failed.
    auto codes = _loadCodes();
    Q_UNUSED(codes);
    try {
        QCoro::Task<std::optional<ScriptureSearch::Result>> asked =
            ScriptureSearchService::instance().searchWithTotal(this, list, any);
        const std::optional<ScriptureSearch::Result> result = co_await asked;
        if (!self || !page.alive()) co_return;
        // Superseded: the newer search fills the page.
        if (!result) co_return;
        // _busy stays set on the superseded path above, because the newer run owns the busy view
        // and clears it when it ends.
        _hits = result->hits;
        // Keeps the total from falling below the list: 120 hits with a reported total of 0 give
        // 120, and _showCapped then shows no notice.
        _total = std::max(result->total, int(result->hits.size()));
        _busy = false;
        _remember();
        _rebuild();
    } catch (const std::exception& e) {
        if (!self || !page.alive()) co_return;
        // _hits was cleared at the start, so this _rebuild leads to the start view. _remember is
        // not called, and the shared memory keeps the earlier search.
        _busy = false;
        _rebuild();
        SnackBarHost::showError(this, e);
    }
}

// Fills the id-to-code and code-to-book maps once. When the repository throws, both stay empty and
// the next caller tries again.
QCoro::Task<> ScriptureSearchScreen::_loadCodes() {
    if (!_codeOf.isEmpty()) co_return;
    try {
        for (const Book& b : ScriptureRepository::instance().getAllBooks()) {
            _codeOf.insert(b.id, b.code);
            _bookOf.insert(b.code, b);
        }
    } catch (const std::exception&) {
        // Hit keys stay id-based.
    }
}

// Copies the whole search state into the shared memory. The tag filter and the open hit are left
// out, so a restored page shows neither.
void ScriptureSearchScreen::_remember() {
    LastSearch& memory = lastSearch();
    memory.query = _q->text();
    memory.wordMode = _wordMode;
    memory.lang = _lang;
    memory.hits = _hits;
    memory.total = _total;
    memory.bookFilter = _bookFilter;
}

// This key is what ties a hit to its tags. It depends on _codeOf, so the same hit can have another
// key before the codes are loaded.
QString ScriptureSearchScreen::_keyOf(const Hit& hit) const {
    return ScriptureSearch::keyOf(hit, _codeOf);
}

void ScriptureSearchScreen::_reset() {
    _q->clear();
    _hits.reset();
    _total = 0;
    _bookFilter.reset();
    _tagFilter.reset();
    _select(std::nullopt);
    // Stores the cleared state as well, so a page opened after a reset begins at the start view
    // and does not bring the old hits back.
    _remember();
    _rebuild();
}

// Repeats a history entry in the mode it was recorded with. Fields that are missing or not strings
// count as empty.
void ScriptureSearchScreen::_rerun(const SearchHistoryStrip::Entry& entry) {
    const auto field = [&](const char* key) {
        return entry.contains(key) && entry[key].is_string() ? QString::fromStdString(entry[key].get<std::string>())
                                                             : QString();
    };
    const QString q = field("q");
    const QString mode = field("mode");
    const QString lang = field("lang");
    // Set before topics() is read below, because the language decides which topic list is searched
    // for the name.
    if (!lang.isEmpty() && koreanUi()) _lang = lang;
    _q->setText(q);
    if (mode != QLatin1String("topic")) {
        // Any mode other than "word" or "topic", an empty one included, is run as a phrase.
        _wordMode = mode == QLatin1String("word");
        (_wordMode ? _wordRadio : _phraseRadio)->setChecked(true);
        _searchFromField();
        return;
    }
    for (const TopicEntry& t : topics())
        if (t.name == q) {
            _searchTopic(t);
            return;
        }
    // No topic list carries it: its words, any of them, without a new record.
    auto run = _run(ScriptureSearch::terms(q, true), true);
    Q_UNUSED(run);
}

// Closes the overlay when the page sits in one, otherwise pops it from its navigator; with neither
// around it, nothing happens.
void ScriptureSearchScreen::_back() {
    if (ModalOverlay::finishFrom(this, {})) return;
    if (DeskNavigator* nav = DeskNavigator::of(this)) nav->pop();
}

// ---- the page -------------------------------------------------------------------------------

void ScriptureSearchScreen::_rebuild() {
    // The view follows from the state in a fixed order: busy first, then no hits, then results.
    // Callers change the members and call this, instead of switching pages themselves.
    if (_langKo) {
        _langKo->setChecked(_lang == QLatin1String("ko"));
        _langEn->setChecked(_lang == QLatin1String("en"));
    }
    if (_busy) {
        _body->setCurrentIndex(0);
        return;
    }
    if (!_hits) {
        _strip->rebuild();
        _topicPanel();
        _body->setCurrentIndex(1);
        return;
    }
    _body->setCurrentIndex(2);
    _rebuildBooks();
    _showCapped();
    _rebuildCards();
    // The detail pane and columns have no layout, so their geometry is set again after the content
    // changes.
    _layoutResults();
}

void ScriptureSearchScreen::_historyChanged() {
    // Only the start view shows the history; the results stay as they are.
    if (!_hits && !_busy) _strip->rebuild();
}

// Tells the user that the list is cut short: 500 listed of 1240 shows the label with both numbers,
// 500 of 500 hides it. The counts are those of the whole search and ignore the book and tag
// filters.
void ScriptureSearchScreen::_showCapped() {
    const int listed = _hits ? int(_hits->size()) : 0;
    _capped->setVisible(_total > listed);
    if (_total > listed)
        _capped->setText(l10n()
                             .tr(QStringLiteral("wqmHitsCapped"))
                             .replace(QStringLiteral("{n}"), QString::number(listed))
                             .replace(QStringLiteral("{total}"), QString::number(_total)));
}

// Needs _hits to be set, since it is read without a test. The counts come from all hits, so they
// stay the same whichever book is chosen.
void ScriptureSearchScreen::_rebuildBooks() {
    _books->clear();
    const QList<Hit>& hits = *_hits;
    auto* all = new QListWidgetItem(l10n().tr(QStringLiteral("wqmAllBooks")) + QLatin1Char(' ') +
                                        QString::number(hits.size()),
                                    _books);
    all->setSelected(!_bookFilter);
    for (const ScriptureSearch::Group& g : ScriptureSearch::groups(hits)) {
        auto* row = new QListWidgetItem(g.title + QLatin1Char('\n') + QString::number(g.count), _books);
        row->setData(kBookRole, g.bid);
        row->setSelected(_bookFilter && *_bookFilter == g.bid);
    }
}

// Applies the book filter alone. The tag bar counts over this list, so choosing one tag does not
// make the others vanish from the bar.
QList<ScriptureSearch::Hit> ScriptureSearchScreen::_afterBookStep() const {
    QList<Hit> out;
    if (!_hits) return out;
    for (const Hit& h : *_hits)
        if (!_bookFilter || h.bid == *_bookFilter) out.append(h);
    return out;
}

// The hits as the cards show them: first the book filter, then the tag filter on what is left.
QList<ScriptureSearch::Hit> ScriptureSearchScreen::shownHits() const {
    QList<Hit> out = _afterBookStep();
    if (_tagFilter) out.removeIf([&](const Hit& h) { return !reflectTags().tagsOf(_keyOf(h)).contains(*_tagFilter); });
    return out;
}

void ScriptureSearchScreen::_rebuildCards(bool keepScroll) {
    // Read before the model reset, which loses the scroll position.
    const int scroll = _cards->verticalScrollBar()->value();
    _tagBar(_afterBookStep());
    const QList<Hit> shown = shownHits();
    _cards->setVisible(!shown.isEmpty());
    _noResults->setVisible(shown.isEmpty());
    // One reset: the view lays the rows out once, each row measured once. The reset drops the
    // card widgets with the rows.
    _model->setHits(shown);
    // The set must match the widgets the view holds. Rows left in it after the reset would be
    // taken as built and would stay without buttons.
    _builtRows.clear();
    // Laid out now, not later, so the scroll bar has its new range before the old value is set; a
    // shorter range would cut that value off.
    if (!_cards->isHidden()) _cards->doItemsLayout();
    if (keepScroll)
        _cards->verticalScrollBar()->setValue(scroll);
    else
        _cards->scrollToTop();
    _syncCardWidgets();
}

// Builds the live parts of one card and tells the model how much height they add. That change
// reaches the delegate through the model's dataChanged signal and makes the view lay the row out
// again.
QWidget* ScriptureSearchScreen::_cardWidget(int row) {
    const Hit& h = _model->hitAt(row);
    const QString key = _keyOf(h);
    QWidget* chips = reflectTagChips(key, [this](const QString& id) { _setTagFilter(id); });
    QWidget* links = _crossLinks(h, key);
    // The 62 is the sum of the overlay's side margins, 22 + 40. A viewport of 500 leaves 438; one
    // of 150 would leave 88 and is raised to 120.
    const int chipWidth = std::max(120, _cards->viewport()->width() - 62);
    // Chips of height 24 and links of height 48 give 24 + 4 + 48 + 4 = 80. With neither, 0 is
    // stored and the row keeps its plain text height.
    int extra = 0;
    if (chips) extra += chips->layout()->heightForWidth(chipWidth) + 4;
    if (links) extra += links->layout()->heightForWidth(chipWidth) + 4;
    _model->setExtra(row, extra);
    // The callbacks hold their own copy of the hit, so they do not depend on the model's row after
    // a later reset.
    auto* overlay = new HitCardOverlay(
        !reflectTags().tagsOf(key).isEmpty(), chips, _hitActions(h), links,
        [this, h] {
            auto pick = _pickTags(h);
            Q_UNUSED(pick);
        },
        [this, h] {
            _whole = false;
            _select(h);
        },
        _cards->viewport());
    overlay->setProperty("hitNum", h.num);
    overlay->setProperty("hitRow", row);
    return overlay;
}

// Keeps card widgets for the rows in view and a few around them, and removes the rest, so a long
// result list does not carry a set of buttons for each hit.
void ScriptureSearchScreen::_syncCardWidgets() {
    const int rows = _model->rowCount();
    if (rows == 0 || _cards->isHidden()) return;
    const QRect view = _cards->viewport()->rect();
    const QModelIndex top = _cards->indexAt(QPoint(view.width() / 2, 0));
    const QModelIndex bottom = _cards->indexAt(QPoint(view.width() / 2, view.bottom()));
    // With rows 10 to 15 in view out of 100, the range becomes 7 to 18. A point that hits no row
    // counts as the first row at the top and the last row at the bottom, as when the list ends
    // above the lower edge.
    const int first = std::max(0, (top.isValid() ? top.row() : 0) - kCardWidgetMargin);
    const int last = std::min(rows - 1, (bottom.isValid() ? bottom.row() : rows - 1) + kCardWidgetMargin);
    // Walks over a copy, because rows are removed from _builtRows inside the loop.
    for (const int row : QSet<int>(_builtRows))
        if (row < first || row > last) {
            _cards->setIndexWidget(_model->index(row), nullptr);
            _builtRows.remove(row);
        }
    for (int row = first; row <= last; ++row)
        if (!_builtRows.contains(row)) {
            // Marked before the card is built, so a nested call, should the scroll bar move
            // meanwhile, does not build the same row twice.
            _builtRows.insert(row);
            _cards->setIndexWidget(_model->index(row), _cardWidget(row));
        }
}

// ---- hit actions and cross links ------------------------------------------------------------

namespace {

// This text is also the identity of a hit in the tray: _hitActions compares it with each card's
// source, so a change of format would stop older cards from matching.
QString sourceLabelOf(const ScriptureSearch::Hit& hit) {
    return hit.num.isEmpty() ? hit.title : hit.title + QStringLiteral(" §") + hit.num;
}

QToolButton* actionButton(const QString& glyph, const QColor& colour, const QString& tip, const char* name,
                          QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setStyleSheet(QStringLiteral("QToolButton{color:%1;}").arg(colour.name()));
    return b;
}

} // namespace

// The ellipsis comes on top of the limit: with n = 22, a text of 30 becomes 22 characters plus
// "…", and a text of 22 stays whole.
QString ScriptureSearchScreen::cut(const QString& text, int n) {
    return text.size() > n ? text.left(n) + QStringLiteral("…") : text;
}

// Returns a copy of the first entry with this id, so the result stays valid when the store changes
// afterwards.
std::optional<JsonListStore::Json> ScriptureSearchScreen::storeItem(JsonListStore& store, const QString& id) {
    for (const auto& e : store.items())
        if (JsonText::field(e, "id") == id) return e;
    return std::nullopt;
}

QWidget* ScriptureSearchScreen::_hitActions(const Hit& hit) {
    // Created without a parent; HitCardOverlay adopts it.
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    const QString source = sourceLabelOf(hit);
    // Whether the hit is in the tray is worked out when the card is built. The button's look and
    // its action both rest on that moment.
    const auto& cards = RefTrayService::instance().cards();
    int inTray = -1;
    for (int i = 0; i < cards.size(); ++i)
        if (cards[i].source == source) {
            inTray = i;
            break;
        }
    QToolButton* gem = inTray < 0
                           ? actionButton(QStringLiteral("◇"), QColor(0x80, 0x80, 0x80), koOrE("보석글에 담기", "Add to gems"),
                                          "hitGemButton", row)
                           : actionButton(QStringLiteral("◆"), QColor(0x1E, 0x6F, 0xD9),
                                          koOrE("보석글에서 빼기", "Remove from gems"), "hitGemButton", row);
    gem->setProperty("inTray", inTray >= 0);
    // The captured index holds only while the tray is unchanged. The tray's changed signal leads
    // to _tagsChanged, which rebuilds the cards with fresh indexes.
    connect(gem, &QToolButton::clicked, this, [hit, source, inTray] {
        if (inTray >= 0) {
            RefTrayService::instance().removeAt(inTray);
            return;
        }
        RefCard card;
        // Korean is the main text, with English kept beside it. A hit without Korean uses English
        // as the main text and leaves textEn empty, so the same text is not stored twice.
        card.text = hit.ko.trimmed().isEmpty() ? hit.en.trimmed() : hit.ko.trimmed();
        card.source = source;
        card.textEn = hit.ko.trimmed().isEmpty() ? QString() : hit.en;
        RefTrayService::instance().add(card);
    });
    line->addWidget(gem);
    const bool marked = ParagraphExtrasService::instance().isBookmarked(hit.pid);
    QToolButton* bookmark = marked ? actionButton(QStringLiteral("🔖"), QColor(0x8B, 0x5A, 0x2B),
                                                  koOrE("책갈피 빼기", "Remove bookmark"), "hitBookmarkButton", row)
                                   : actionButton(QStringLiteral("⚐"), QColor(0x80, 0x80, 0x80), koOrE("책갈피", "Bookmark"),
                                                  "hitBookmarkButton", row);
    bookmark->setProperty("marked", marked);
    const qint64 pid = hit.pid;
    connect(bookmark, &QToolButton::clicked, this, [this, pid] {
        try {
            ParagraphExtrasService::instance().toggleBookmark(pid, QString());
        } catch (const std::exception& e) {
            SnackBarHost::showError(this, e);
        }
    });
    line->addWidget(bookmark);
    return row;
}

// Turns a tagged item's key into a chip with mark, label, tooltip and action. The prefix picks the
// kind: cell, gem or bm. An unknown prefix, a malformed key or a gem no longer in the library
// gives no link.
std::optional<ScriptureSearchScreen::CrossLink> ScriptureSearchScreen::_linkInfo(const QString& key) {
    // The actions can run later than this call, so they hold a guarded pointer in place of this.
    const QPointer<ScriptureSearchScreen> self(this);
    if (key.startsWith(QLatin1String("cell:"))) {
        const QString rest = key.mid(5);
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        if (bar < 0) return std::nullopt;
        const QString a = rest.left(bar);
        const QString b = rest.mid(bar + 1);
        // A hit of the present search is preferred, since it already has a title and text;
        // otherwise the book maps supply the name.
        std::optional<Hit> hit;
        if (_hits)
            for (const Hit& h : *_hits)
                if (_keyOf(h) == key) {
                    hit = h;
                    break;
                }
        bool isId = false;
        // A key has either a book id or a book code before the bar. In "cell:12|345" the 12 parses
        // as a number, so 345 is taken as a paragraph id and left out of the label. With a code in
        // front, the second part is shown after "§".
        const qint64 id = a.toLongLong(&isId);
        std::optional<Book> book;
        if (_bookOf.contains(a)) book = _bookOf.value(a);
        else if (isId && _bookOf.contains(_codeOf.value(id))) book = _bookOf.value(_codeOf.value(id));
        QString base = a;
        if (hit) {
            base = hit->title;
        } else if (book) {
            base = koreanUi() && !book->titleKo.trimmed().isEmpty() ? book->titleKo : book->titleEn;
            base.replace(QLatin1Char('_'), QLatin1Char(' '));
        }
        const QString label = isId ? base : base + QStringLiteral(" §") + b;
        CrossLink link{QStringLiteral("📄"), cut(label, 22),
                       hit ? (hit->ko.isEmpty() ? hit->en : hit->ko) : label, {}};
        link.open = [self, hit, book, isId, b] {
            if (!self) return;
            if (hit) {
                self->_openInReader(*hit);
                return;
            }
            Navigator* home = Navigator::current();
            // Without a book, a navigator or a reach to paragraphs the chip does nothing when
            // pressed.
            if (!book || !home || !home->opens(ShellReach::para)) return;
            bool ok = false;
            const qint64 paraId = isId ? b.toLongLong(&ok) : 0;
            // An id-based key passes the paragraph id with an empty number; a code-based key
            // passes 0 and the number text.
            auto run = home->openBookAtPara(book->code, ok ? paraId : 0, isId ? QString() : b);
            Q_UNUSED(run);
        };
        return link;
    }
    if (key.startsWith(QLatin1String("gem:"))) {
        const auto gem = storeItem(gemLibrary(), key.mid(4));
        if (!gem) return std::nullopt;
        const QString t = JsonText::field(*gem, "text").trimmed();
        const QString e = JsonText::field(*gem, "textEn").trimmed();
        // The text in the UI language comes first and the other one stands in when it is blank.
        const QString chosen = koreanUi() ? (t.isEmpty() ? e : t) : (e.isEmpty() ? t : e);
        CrossLink link{QStringLiteral("💎"), cut(chosen, 22), chosen + QLatin1Char('\n') + JsonText::field(*gem, "source"), {}};
        const auto entry = *gem;
        link.open = [entry] {
            // The entry is a parameter, not a capture, because parameters are copied into the
            // coroutine's frame while captures die with the lambda object when the click handler
            // returns.
            auto run = [](JsonListStore::Json g) -> QCoro::Task<> { co_await openGemInBook(std::move(g)); };
            auto task = run(entry);
            Q_UNUSED(task);
        };
        return link;
    }
    if (key.startsWith(QLatin1String("bm:"))) {
        const QString id = key.mid(3);
        const auto entry = storeItem(bookmarkLibrary(), id);
        QString code, num, bookName, text, label;
        qint64 pid = 0;
        // A bookmark that is not in the library can still be linked: its id has the form code|num,
        // and both parts are read from there. An id without the bar gives no link.
        if (!entry) {
            const qsizetype bar = id.indexOf(QLatin1Char('|'));
            if (bar < 0) return std::nullopt;
            code = id.left(bar);
            num = id.mid(bar + 1);
            bookName = _bookOf.contains(code) ? _bookOf.value(code).titleEn : code;
            bookName.replace(QLatin1Char('_'), QLatin1Char(' '));
        } else {
            code = JsonText::field(*entry, "code");
            num = JsonText::field(*entry, "num");
            bookName = JsonText::field(*entry, "book");
            text = JsonText::field(*entry, "text");
            label = JsonText::field(*entry, "label");
            if (entry->contains("pid") && (*entry)["pid"].is_number()) pid = (*entry)["pid"].get<qint64>();
        }
        if (label.isEmpty()) label = num.isEmpty() ? bookName : bookName + QStringLiteral(" §") + num;
        CrossLink link{QStringLiteral("🔖"), cut(label, 22), text.isEmpty() ? label : label + QLatin1Char('\n') + text, {}};
        // Without a code there is nowhere to go; open stays empty, and the chip tests for that
        // before it calls.
        if (!code.isEmpty()) {
            link.open = [code, num, pid, text, label, bookName] {
                // Rebuilt from the separate values, so an entry from the library and one derived
                // from the id take the same path.
                JsonListStore::Json m{{"id", (code + QLatin1Char('|') + num).toStdString()}, {"code", code.toStdString()},
                                      {"num", num.toStdString()}, {"pid", pid}, {"text", text.toStdString()},
                                      {"label", label.toStdString()}, {"book", bookName.toStdString()}};
                auto run = [](JsonListStore::Json b, QString c, qint64 p, QString n) -> QCoro::Task<> {
                    // When the bookmark cannot be opened this way, the navigator is tried with the
                    // code, pid and number.
                    const bool opened = co_await openBookmarkInBook(std::move(b));
                    Navigator* home = opened ? nullptr : Navigator::current();
                    if (home && home->opens(ShellReach::para)) co_await home->openBookAtPara(c, p, n);
                };
                auto task = run(std::move(m), code, pid, num);
                Q_UNUSED(task);
            };
        }
        return link;
    }
    return std::nullopt;
}

// Lists the other items that share a tag with this hit. An item reached through several tags
// appears once, and the hit's own key is left out.
QWidget* ScriptureSearchScreen::_crossLinks(const Hit& hit, const QString& key) {
    Q_UNUSED(hit);
    const QStringList tags = reflectTags().tagsOf(key);
    if (tags.isEmpty()) return nullptr;
    QStringList keys;
    for (const QString& tag : tags)
        for (const QString& item : reflectTags().itemsOf(tag))
            if (item != key && !keys.contains(item)) keys << item;
    // Keys that do not resolve are dropped here, so the number in the header counts the links that
    // can be shown.
    QList<CrossLink> links;
    for (const QString& k : std::as_const(keys))
        if (auto link = _linkInfo(k)) links << *link;
    // A null block adds no height to the card.
    if (links.isEmpty()) return nullptr;
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("hitCrossLinks"));
    auto* flow = new FlowLayout(block, 4, 4);
    auto* header = new QLabel(koOrE("함께 걸린 글", "Also tagged") + QLatin1Char(' ') + QString::number(links.size()), block);
    header->setObjectName(QStringLiteral("hitCrossLinksHeader"));
    flow->addWidget(header);
    const bool open = _openLinks.contains(key);
    // Up to 8 links are shown in full. With 11 and the block closed, 8 appear and the toggle reads
    // "+3"; open, all 11 appear with "−".
    const int shown = open || links.size() <= 8 ? int(links.size()) : 8;
    for (int i = 0; i < shown; ++i) {
        const CrossLink& link = links[i];
        auto* chip = new QToolButton(block);
        chip->setObjectName(QStringLiteral("hitCrossLink"));
        chip->setText(link.mark + QLatin1Char(' ') + link.label);
        chip->setToolTip(cut(link.tooltip, 300));
        chip->setAutoRaise(true);
        const auto openLink = link.open;
        connect(chip, &QToolButton::clicked, this, [openLink] {
            if (openLink) openLink();
        });
        flow->addWidget(chip);
    }
    if (links.size() > 8) {
        auto* toggle = new QToolButton(block);
        toggle->setObjectName(QStringLiteral("hitCrossLinksToggle"));
        toggle->setText(open ? QStringLiteral("−") : QStringLiteral("+%1").arg(links.size() - 8));
        toggle->setAutoRaise(true);
        connect(toggle, &QToolButton::clicked, this, [this, key] {
            // remove answers whether the key was there, so one line serves as the switch between
            // open and closed.
            if (!_openLinks.remove(key)) _openLinks.insert(key);
            // Rebuilding is what applies the new state and measures the card's height again; the
            // scroll position is kept.
            _rebuildCards(true);
        });
        flow->addWidget(toggle);
    }
    return block;
}

// ---- tags ------------------------------------------------------------------------------------

void ScriptureSearchScreen::_tagsChanged() {
    // Skipped on the start and busy views, where no cards are shown; the next _rebuild makes them
    // with the current tags anyway.
    if (_hits && !_busy) _rebuildCards(true);
}

// The hit is taken by value, so it survives the waits even when the results are replaced in the
// meantime.
QCoro::Task<> ScriptureSearchScreen::_pickTags(Hit hit) {
    StillShownGuard page(this);
    QPointer<ScriptureSearchScreen> self(this);
    // Waited for, so the key is the code-based one whenever the book has a code.
    QCoro::Task<> codes = _loadCodes();
    co_await codes;
    if (!self || !page) co_return;
    auto labelOf = [](const Hit& h) { return h.num.isEmpty() ? h.title : h.title + QStringLiteral(" §") + h.num; };
    // The hits of this search open in the reader from the panel as they do from the list.
    PickTagsOptions options;
    for (const Hit& h : _hits.value_or(QList<Hit>{}))
        options.items.insert(_keyOf(h), TagItemRef{QStringLiteral("🔍"), labelOf(h), [self, h]() -> QCoro::Task<> {
                                                       if (self) self->_openInReader(h);
                                                       co_return;
                                                   }});
    QCoro::Task<> pick = pickReflectTags(this, _keyOf(hit), labelOf(hit), std::move(options));
    co_await pick;
}

// Pressing the active tag again removes the filter. The cards then start from the top, because the
// list is a different one.
void ScriptureSearchScreen::_setTagFilter(const QString& id) {
    if (_tagFilter && *_tagFilter == id)
        _tagFilter.reset();
    else
        _tagFilter = id;
    _rebuildCards();
}

// Refills the bar from the hits left by the book filter, with the active filter first and then one
// chip per tag with its count.
void ScriptureSearchScreen::_tagBar(const QList<Hit>& afterBook) {
    auto* flow = static_cast<FlowLayout*>(_tagBarBox->layout());
    // The old buttons are deleted later, not at once, because this can run inside the click of one
    // of them.
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    ReflectionTagService& store = reflectTags();
    QHash<QString, int> counts;
    QStringList order;
    for (const Hit& h : afterBook)
        for (const QString& id : store.tagsOf(_keyOf(h))) {
            // Ids the tag store does not know are skipped, which is what allows the chip loop
            // below to use the tag without a null test.
            if (!store.byId(id)) continue;
            if (!counts.contains(id)) order << id;
            ++counts[id];
        }
    // With a filter active the bar stays even when no hit has a tag, or the user would have no
    // button to lift the filter.
    if (counts.isEmpty() && !_tagFilter) {
        _tagBarBox->hide();
        return;
    }
    if (_tagFilter) {
        const ReflectTag* tag = store.byId(*_tagFilter);
        auto* marked = new QPushButton(literalButtonText(koOrE("태그", "Tag") + QStringLiteral(": ") +
                                                         (tag ? tag->name : QStringLiteral("?")) + QStringLiteral("  ✕")),
                                       _tagBarBox);
        marked->setObjectName(QStringLiteral("tagBarFilter"));
        marked->setFlat(true);
        connect(marked, &QPushButton::clicked, this, [this] {
            _tagFilter.reset();
            _rebuildCards();
        });
        flow->addWidget(marked);
    }
    // Most used first; the stable sort keeps tags with equal counts in the order the hits brought
    // them up.
    std::stable_sort(order.begin(), order.end(), [&](const QString& a, const QString& b) { return counts[a] > counts[b]; });
    for (const QString& id : order) {
        const ReflectTag* tag = store.byId(id);
        const QColor c = reflectTagColour(tag->c);
        auto* chip = new QPushButton(
            literalButtonText(QStringLiteral("# ") + tag->name + QLatin1Char(' ') + QString::number(counts[id])), _tagBarBox);
        chip->setObjectName(QStringLiteral("tagBarChip"));
        chip->setProperty("tagId", id);
        chip->setProperty("count", counts[id]);
        const bool isFilter = _tagFilter && *_tagFilter == id;
        chip->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid %2;color:%3;"
                                           "border-radius:10px;padding:2px 10px;}")
                                .arg(reflectTagRgba(c, isFilter ? 0.3 : 0.12), reflectTagRgba(c, 0.4),
                                     reflectTagRgba(c, 1.0)));
        connect(chip, &QPushButton::clicked, this, [this, id] { _setTagFilter(id); });
        flow->addWidget(chip);
    }
    _tagBarBox->show();
}

// ---- topics ----------------------------------------------------------------------------------

const QList<TopicEntry>& ScriptureSearchScreen::topics() const {
    return _lang == QLatin1String("ko") ? _topicsKo : _topicsEn;
}

// The English list is derived from the built-in Korean one. If that fails, one loaded list serves
// both languages, and if that fails too, both are empty.
void ScriptureSearchScreen::_loadTopics() {
    try {
        const QList<TopicEntry> ko = topicMapService().builtinKo();
        _topicsKo = ko;
        _topicsEn = TopicMapService::toEnglish(ko);
    } catch (const std::exception&) {
        try {
            _topicsKo = topicMapService().load();
            _topicsEn = _topicsKo;
        } catch (const std::exception&) {
            // The start view shows the history strip alone.
            _topicsKo.clear();
            _topicsEn.clear();
        }
    }
}

void ScriptureSearchScreen::_setLang(const QString& code) {
    _lang = code;
    // A new language neither searches nor touches the results; it counts from the next topic or
    // search on, so just the start view is redrawn.
    if (!_hits && !_busy) _topicPanel();
}

void ScriptureSearchScreen::_toggleGroup(const QString& group) {
    if (!_foldedGroups.remove(group)) _foldedGroups.insert(group);
    _topicPanel();
}

// Rebuilds the topic list from nothing. deleteLater is needed because a click on a group header
// gets here while that header is still handling it.
void ScriptureSearchScreen::_topicPanel() {
    QLayout* column = _topicBox->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // The hash has no order, so this list keeps the groups in the order in which the topics first
    // name them.
    QStringList groups;
    QHash<QString, QList<TopicEntry>> byGroup;
    for (const TopicEntry& t : topics()) {
        if (!byGroup.contains(t.group)) groups << t.group;
        byGroup[t.group].append(t);
    }
    for (const QString& g : groups) {
        const QList<TopicEntry>& members = byGroup[g];
        const bool folded = _foldedGroups.contains(g);
        auto* header = new QPushButton(literalButtonText((folded ? QStringLiteral("▸ ") : QStringLiteral("▾ ")) +
                                                         (g.isEmpty() ? QStringLiteral("—") : g) + QStringLiteral("  ") +
                                                         QString::number(members.size())),
                                       _topicBox);
        header->setObjectName(QStringLiteral("topicGroup"));
        header->setProperty("group", g);
        header->setFlat(true);
        QFont hf = header->font();
        hf.setBold(true);
        header->setFont(hf);
        header->setStyleSheet(QStringLiteral("text-align:left;padding:6px 4px;"));
        connect(header, &QPushButton::clicked, this, [this, g] { _toggleGroup(g); });
        column->addWidget(header);
        if (folded) continue;
        for (const TopicEntry& t : members) {
            auto* row = new QPushButton(literalButtonText(t.name + QStringLiteral("  ·  ") + QString::number(t.words.size())),
                                        _topicBox);
            row->setObjectName(QStringLiteral("topicRow"));
            row->setProperty("topic", t.name);
            row->setFlat(true);
            row->setStyleSheet(QStringLiteral("text-align:left;padding:4px 4px 4px 22px;"));
            connect(row, &QPushButton::clicked, this, [this, t] { _searchTopic(t); });
            column->addWidget(row);
        }
    }
}

// Searches for the topic's words in the current language. A word counts as English when it has at
// least one letter from A to Z.
void ScriptureSearchScreen::_searchTopic(const TopicEntry& topic) {
    const auto latin = [](const QString& w) {
        return std::any_of(w.begin(), w.end(), [](QChar c) {
            return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
        });
    };
    const bool ko = _lang == QLatin1String("ko");
    QStringList words;
    for (const QString& w : topic.words)
        if (latin(w) != ko) words << w;
    // A topic with no word in the chosen language is searched with all its words, not with none.
    if (words.isEmpty()) words = topic.words;
    // The name is recorded, not the words, because _rerun looks the topic up by its name.
    recordSearch(topic.name, QStringLiteral("topic"), _lang);
    // The words go into the field so that terms() can find them for highlighting in the detail
    // pane.
    _q->setText(words.join(QLatin1Char(' ')));
    auto run = _run(words, true);
    Q_UNUSED(run);
}

void ScriptureSearchScreen::_setBookFilter(std::optional<qint64> bid) {
    _bookFilter = bid;
    // The hits do not change, so this one field is updated in the memory; a page opened later
    // comes back with the same book chosen.
    lastSearch().bookFilter = bid;
    _rebuildBooks();
    _rebuildCards();
}

// The smaller side of the window decides: 1280 by 800 gives 0.26, 400 by 900 gives 0.32. _fracKey
// has the same threshold of 600, and the two must stay in step.
double ScriptureSearchScreen::_defaultFrac() const {
    const QSize s = window() ? window()->size() : size();
    return std::min(s.width(), s.height()) >= 600 ? 0.26 : 0.32;
}

// The limits are applied on reading as well, so a stored value outside them cannot hide either
// side.
double ScriptureSearchScreen::paneFraction() const {
    return std::clamp(_leftFrac.value_or(_defaultFrac()), kMinFrac, kMaxFrac);
}

// Places list, handle and cards side by side. At a width of 1000 and a fraction of 0.26 the list
// gets 260, the handle starts there, and the cards take the rest.
void ScriptureSearchScreen::_layoutResults() {
    if (!_results) return;
    const int w = _results->width();
    const int h = _results->height();
    const int left = int(w * paneFraction());
    _books->setGeometry(0, 0, left, h);
    _handle->setGeometry(left, 0, kHandleWidth, h);
    _right->setGeometry(left + kHandleWidth, 0, std::max(0, w - left - kHandleWidth), h);
    _detail->resize(w, h);
    // A running slide sets the position itself; moving the pane here would make it jump.
    if (_slide->state() != QAbstractAnimation::Running) _detail->move(_sel ? 0 : w, 0);
}

// dx is the whole distance since the press. At a width of 1000, a start of 0.30 and 50 pixels give
// 0.35. The lower bound of 1 avoids a division by zero.
void ScriptureSearchScreen::_dragHandle(double dx) {
    const int w = std::max(1, _results->width());
    _leftFrac = std::clamp(_dragStartFrac + dx / w, kMinFrac, kMaxFrac);
    _layoutResults();
}

// Large and small windows keep separate fractions, so a width chosen in one does not carry over to
// the other.
QString ScriptureSearchScreen::_fracKey() const {
    const QSize s = window() ? window()->size() : size();
    return std::min(s.width(), s.height()) >= 600 ? QStringLiteral("wqm_search_left_tab")
                                                   : QStringLiteral("wqm_search_left_phone");
}

// A missing value or a failing store leaves the present fraction as it is; the pane width is not
// worth an error message.
void ScriptureSearchScreen::_loadLeftFrac() {
    try {
        if (const auto v = Preferences::instance().getDouble(_fracKey())) {
            _leftFrac = *v;
            _layoutResults();
        }
    } catch (const std::exception&) {
    }
}

// An unset fraction removes the key, so the default applies again at the next load.
void ScriptureSearchScreen::_saveLeftFrac() {
    try {
        if (_leftFrac)
            Preferences::instance().setDouble(_fracKey(), *_leftFrac);
        else
            Preferences::instance().remove(_fracKey());
    } catch (const std::exception&) {
    }
}

// ---- the detail pane ------------------------------------------------------------------------

void ScriptureSearchScreen::_select(std::optional<Hit> hit) {
    // The pane slides only when it goes from closed to open or back. Choosing another hit while it
    // is open changes the text in place, and on closing the old text stays visible until the pane
    // is out.
    const bool wasOpen = _sel.has_value();
    _sel = std::move(hit);
    if (_sel) _fillDetail();
    if (_sel.has_value() != wasOpen) _slideDetail(_sel.has_value());
}

void ScriptureSearchScreen::_slideDetail(bool in) {
    _detail->show();
    _detail->raise();
    _slide->stop();
    // Starts from where the pane is now, so a slide turned round halfway goes on from there: at x
    // = 400 of 1000 it begins at 0.4.
    const double from = _results->width() > 0 ? double(_detail->x()) / _results->width() : (in ? 1.0 : 0.0);
    _slide->setStartValue(from);
    _slide->setEndValue(in ? 0.0 : 1.0);
    _slide->start();
    // Without a sliding pane nothing behind it may be reached by the pointer.
    _detail->setAttribute(Qt::WA_TransparentForMouseEvents, !in);
}

// Writes the open hit into the detail pane, Korean first and then the original, with the matches
// of terms() highlighted. Changes to _whole or _sel show up only after a call to this.
void ScriptureSearchScreen::_fillDetail() {
    if (!_sel) return;
    const Hit& hit = *_sel;
    _detailTitle->setText(SearchHitModel::headOf(hit));
    _detailText->clear();
    QTextCursor cursor(_detailText->document());
    const QStringList t = terms();
    auto addText = [&](const QString& text, const QTextCharFormat& base) {
        int at = 0;
        QTextCharFormat match = base;
        match.setBackground(kMatchBackground);
        match.setFontWeight(QFont::ExtraBold);
        // Copies the text piecewise: the plain part before each match, then the match, then the
        // rest. In "In the light" with a match at 7 of length 5, "In the " is plain and "light" is
        // marked. The ranges must be in order and must not overlap.
        for (const auto& [start, length] : ScriptureSearch::highlightRanges(text, t)) {
            cursor.insertText(text.mid(at, start - at), base);
            cursor.insertText(text.mid(start, length), match);
            at = start + length;
        }
        cursor.insertText(text.mid(at), base);
    };
    QTextCharFormat label;
    label.setFontWeight(QFont::Bold);
    label.setForeground(palette().color(QPalette::PlaceholderText));
    QTextCharFormat koFormat;
    koFormat.setFontFamilies({QStringLiteral("Noto Serif CJK KR"), QStringLiteral("serif")});
    koFormat.setFontPointSize(15);
    QTextCharFormat enFormat;
    enFormat.setFontPointSize(11);
    enFormat.setForeground(palette().color(QPalette::PlaceholderText));
    if (!hit.ko.isEmpty()) {
        cursor.insertText(koOrE("한국어", "Korean") + QLatin1Char('\n'), label);
        addText(detailTextOf(hit.ko), koFormat);
    }
    if (!hit.ko.isEmpty() && !hit.en.isEmpty()) cursor.insertText(QStringLiteral("\n\n———\n\n"), label);
    if (!hit.en.isEmpty()) {
        cursor.insertText(koOrE("원문", "Original") + QLatin1Char('\n'), label);
        addText(detailTextOf(hit.en), enFormat);
    }
    // Inserting moved through to the end; going back to the start makes a new hit open at its
    // first line.
    _detailText->moveCursor(QTextCursor::Start);
    const bool longText = hit.ko.size() > ScriptureSearch::kWholeLimit || hit.en.size() > ScriptureSearch::kWholeLimit;
    // Offered when at least one of the texts is over the limit and the whole paragraph is not
    // shown yet.
    _wholeButton->setVisible(!_whole && longText);
}

// Opens the selection toolbar at a global position and closes an earlier one first. Its actions
// hold a guarded pointer, as the toolbar may call them after the page has gone.
void ScriptureSearchScreen::_showSelectionMenu(const QPoint& at) {
    if (_toolbar) _toolbar->close();
    const QString selection = _selText;
    const QPointer<ScriptureSearchScreen> self(this);
    WqmSelectionOptions options;
    options.defaults = {
        WqmButtonItem{std::nullopt,
                      [self] {
                          // Reads the selection at the moment of the press, so copying after
                          // "select all" takes the full text and not the one the menu was opened
                          // with.
                          if (self && QGuiApplication::clipboard()) QGuiApplication::clipboard()->setText(self->_selText);
                      },
                      WqmButtonType::copy},
        WqmButtonItem{std::nullopt,
                      [self] {
                          if (self) self->_detailText->selectAll();
                      },
                      WqmButtonType::selectAll},
    };
    options.hide = [self] {
        if (self && self->_toolbar) self->_toolbar->close();
    };
    options.inAppSearch = [self](const QString& text) {
        if (self) self->_searchSelection(text);
    };
    options.selectedText = selection;
    options.shareContext = this;
    _toolbar = wqmToolbar(this, WqmMenuAnchors{at, std::nullopt}, wqmSelectionItems(options));
}

// Starts a phrase search for text picked in the detail pane. The pane is closed first, since its
// hit belongs to the results about to be replaced.
void ScriptureSearchScreen::_searchSelection(const QString& text) {
    if (_toolbar) _toolbar->close();
    const QString q = text.trimmed();
    if (q.isEmpty()) return;
    _select(std::nullopt);
    _q->setText(q);
    _wordMode = false;
    _phraseRadio->setChecked(true);
    _searchFromField();
}

// Takes the hit by value: the open button passes *_sel, which the _select call below clears.
void ScriptureSearchScreen::_openInReader(Hit hit) {
    std::optional<Book> book;
    try {
        book = ScriptureRepository::instance().getBook(hit.bid);
    } catch (const std::exception&) {
    }
    // When the book cannot be read, or the page is no longer shown, the page is left as it is.
    if (!book || !StillShownGuard(this).alive()) return;
    _select(std::nullopt);
    // Callback and chapter are copied to locals before the page is left, because closing it may
    // destroy this object and its members.
    const OpenBook open = _onOpenBook;
    const std::optional<qint64> chapter = hit.cid;
    if (!ModalOverlay::finishFrom(this, {}))
        if (DeskNavigator* nav = DeskNavigator::of(this)) nav->pop();
    if (open) open(*book, chapter);
}

} // namespace zelvora
