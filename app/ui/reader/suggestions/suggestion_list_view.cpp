#include "ui/reader/suggestions/suggestion_list_view.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/scripture_repository.h"
#include "services/analysis/sug_seen.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "ui/reader/suggestions/suggestion_review.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace zelvora {

namespace {

const QString kSplitKey = QStringLiteral("sugl_split");

struct SharedSplit {
    double value = SuggestionListView::kDefaultSplit;
    bool asked = false;
};

SharedSplit& sharedSplit() {
    static SharedSplit s;
    return s;
}

// A frame that runs `tap` on a click inside it; buttons inside keep their own clicks.
class TapFrame : public QFrame {
  public:
    TapFrame(std::function<void()> tap, QWidget* parent) : QFrame(parent), _tap(std::move(tap)) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _tap) _tap();
    }

  private:
    std::function<void()> _tap;
};

// The divider between the panes: a drag moves the split, a double click puts it back.
class SplitHandle : public QWidget {
  public:
    std::function<void()> onStart;
    std::function<void(int dx)> onDrag;
    std::function<void()> onEnd;
    std::function<void()> onReset;

    explicit SplitHandle(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("sugl-split"));
        setCursor(Qt::SplitHCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC7, 0xCB, 0xD1));
        p.drawRoundedRect(QRectF(width() / 2.0 - 2, height() / 2.0 - 18, 4, 36), 2, 2);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        _startX = event->globalPosition().x();
        if (onStart) onStart();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!_startX) return;
        if (onDrag) onDrag(int(std::lround(event->globalPosition().x() - *_startX)));
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (!_startX) return;
        _startX.reset();
        if (onEnd) onEnd();
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        _startX.reset();
        if (onReset) onReset();
    }

  private:
    std::optional<double> _startX;
};

class Panes : public QWidget {
  public:
    std::function<void()> onResize;
    using QWidget::QWidget;

  protected:
    void resizeEvent(QResizeEvent*) override {
        if (onResize) onResize();
    }
};

QScrollArea* pane(const QString& name, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

QLabel* label(const QString& text, const QString& css, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(css);
    return l;
}

// The text cut to whole lines of the label's width, with an ellipsis on the last one.
void setLines(QLabel* l, const QString& text, int maxLines, int width) {
    const QFontMetrics fm(l->font());
    QString rest = text;
    QStringList lines;
    while (!rest.isEmpty() && lines.size() < maxLines) {
        int n = int(rest.size());
        while (n > 1 && fm.horizontalAdvance(rest.left(n)) > width)
            --n;
        if (lines.size() == maxLines - 1 && n < rest.size()) {
            lines << fm.elidedText(rest, Qt::ElideRight, width);
            rest.clear();
            break;
        }
        lines << rest.left(n);
        rest = rest.mid(n);
    }
    l->setText(lines.join(u'\n'));
    l->setToolTip(text);
}

} // namespace

SuggestionListView::SuggestionListView(OpenFn open, BackFn back, QWidget* parent)
    : QWidget(parent), _openFn(std::move(open)), _backFn(std::move(back)) {
    setObjectName(QStringLiteral("suggestionListView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#suggestionListView{background:white;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    auto* backButton = new QToolButton(header);
    backButton->setObjectName(QStringLiteral("sugl-to-library"));
    backButton->setText(QStringLiteral("\u2190 ") + L10nService::instance().tr(QStringLiteral("wqmLibrary")));
    backButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    backButton->setAutoRaise(true);
    connect(backButton, &QToolButton::clicked, this, [this] {
        if (_backFn) _backFn();
    });
    row->addWidget(backButton);
    row->addWidget(label(
        QStringLiteral("\u270E"),
        QStringLiteral("color:%1;font-size:16px;").arg(palette::hex(palette::kSuggestionAmber)), header));
    auto* title = new QLabel(L10nService::instance().tr(QStringLiteral("sugListTitle")), header);
    title->setObjectName(QStringLiteral("sugl-title"));
    title->setStyleSheet(
        QStringLiteral("font-size:16px;font-weight:700;color:%1;").arg(palette::hex(palette::kReaderInk)));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    auto* refresh = new QToolButton(header);
    refresh->setObjectName(QStringLiteral("sugl-refresh"));
    refresh->setText(QStringLiteral("\u27F3"));
    refresh->setAutoRaise(true);
    refresh->setToolTip(L10nService::instance().tE(QStringLiteral("Refresh")));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    row->addWidget(refresh);
    column->addWidget(header);

    _stack = new QStackedWidget(this);
    _busy = new QWidget(_stack);
    {
        auto* box = new QVBoxLayout(_busy);
        auto* spinner = new QProgressBar(_busy);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 4);
        box->addWidget(spinner, 0, Qt::AlignCenter);
    }
    _empty = new QLabel(L10nService::instance().tr(QStringLiteral("sugListEmpty")), _stack);
    _empty->setObjectName(QStringLiteral("sugl-empty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setStyleSheet(QStringLiteral("color:%1;").arg(palette::hex(palette::kCoolGrey500)));

    auto* panes = new Panes(_stack);
    panes->setObjectName(QStringLiteral("sugl-panes"));
    panes->setStyleSheet(QStringLiteral("QWidget#sugl-panes{border-top:1px solid %1;}")
                             .arg(palette::hex(palette::kCoolGrey200)));
    _panes = panes;
    _bookPane = pane(QStringLiteral("sugl-books"), panes);
    auto* handle = new SplitHandle(panes);
    handle->onStart = [this] { _dragStartWidth = bookPaneWidth(); };
    handle->onDrag = [this](int dx) { _dragSplit(dx); };
    handle->onEnd = [this] { _saveSplit(); };
    handle->onReset = [this] {
        setSplit(kDefaultSplit);
        _layoutPanes();
        _saveSplit();
    };
    _handle = handle;
    _paraPane = pane(QStringLiteral("sugl-paras"), panes);
    panes->onResize = [this] { _layoutPanes(); };

    _stack->addWidget(_busy);
    _stack->addWidget(_empty);
    _stack->addWidget(_panes);
    column->addWidget(_stack, 1);
}

std::optional<qint64> SuggestionListView::shownBook() const {
    return _shownBook;
}

double SuggestionListView::split() {
    return sharedSplit().value;
}

void SuggestionListView::setSplit(double value) {
    sharedSplit().value = value;
}

void SuggestionListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started) return;
    _started = true;
    _loadSplit();
    // Shown first with its progress line; the rows follow on the next turn.
    QPointer<SuggestionListView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->reload();
    });
}

void SuggestionListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_rows && !_rows->isEmpty()) _rebuild();
}

void SuggestionListView::_loadSplit() {
    SharedSplit& s = sharedSplit();
    if (s.asked) return;
    s.asked = true;
    try {
        if (const std::optional<double> stored = Preferences::instance().getDouble(kSplitKey)) {
            s.value = *stored;
            _layoutPanes();
        }
    } catch (const std::exception& e) {
        debugLog("SUG", QStringLiteral("list split not read: ") + QString::fromUtf8(e.what()));
    }
}

void SuggestionListView::_saveSplit() {
    try {
        Preferences::instance().setDouble(kSplitKey, split());
    } catch (const std::exception& e) {
        debugLog("SUG", QStringLiteral("list split not stored: ") + QString::fromUtf8(e.what()));
    }
}

int SuggestionListView::bookPaneWidth() const {
    const int available = _panes->width();
    const int wanted = int(std::lround(split() * available));
    // Under 230 the lower bound wins: the book titles stay readable.
    return std::max(90, std::min(wanted, available - 140));
}

void SuggestionListView::_dragSplit(int dx) {
    const int available = _panes->width();
    if (available <= 0) return;
    setSplit(std::clamp(double(_dragStartWidth + dx) / available, 0.18, 0.75));
    _layoutPanes();
}

void SuggestionListView::_layoutPanes() {
    const int w = _panes->width(), h = _panes->height();
    const int left = bookPaneWidth();
    _bookPane->setGeometry(0, 1, left, h - 1);
    _handle->setGeometry(left, 1, kHandleWidth, h - 1);
    _paraPane->setGeometry(left + kHandleWidth, 1, std::max(0, w - left - kHandleWidth), h - 1);
}

void SuggestionListView::reload() {
    QList<SuggestionParaRow> rows;
    try {
        AppDatabase& db = database();
        rows = ParagraphSuggestionStore::suggestionParaList(db);
        SugSeen::load(db, rows);
    } catch (const std::exception& e) {
        debugLog("SUG", QStringLiteral("suggestion list not read: ") + QString::fromUtf8(e.what()));
        _rows = QList<SuggestionParaRow>();
        _rebuild();
        return;
    }
    bool keep = false;
    for (const SuggestionParaRow& r : rows)
        if (_shownBook && r.bid == *_shownBook) keep = true;
    if (!keep) _shownBook = rows.isEmpty() ? std::nullopt : std::optional<qint64>(rows.first().bid);
    _rows = std::move(rows);
    _rebuild();
}

QString SuggestionListView::_bookTitle(const SuggestionParaRow& row) const {
    const QString ko = row.bko.trimmed(), en = row.ben.trimmed();
    if (L10nService::instance().uiLanguage() == u"ko") return ko.isEmpty() ? en : ko;
    return en.isEmpty() ? ko : en;
}

void SuggestionListView::_rebuild() {
    if (!_rows) {
        _stack->setCurrentWidget(_busy);
        return;
    }
    if (_rows->isEmpty()) {
        _stack->setCurrentWidget(_empty);
        return;
    }
    _stack->setCurrentWidget(_panes);
    _layoutPanes();

    // Groups by book in the order of their first rows.
    QList<qint64> order;
    QHash<qint64, QList<SuggestionParaRow>> groups;
    for (const SuggestionParaRow& r : std::as_const(*_rows)) {
        if (!groups.contains(r.bid)) order << r.bid;
        groups[r.bid] << r;
    }
    const qint64 shown = _shownBook && groups.contains(*_shownBook) ? *_shownBook : order.first();

    auto* books = new QWidget;
    books->setObjectName(QStringLiteral("sugl-books-content"));
    books->setAttribute(Qt::WA_StyledBackground);
    books->setStyleSheet(QStringLiteral("QWidget#sugl-books-content{background:#FAFAF8;}"));
    auto* bookColumn = new QVBoxLayout(books);
    bookColumn->setContentsMargins(6, 6, 2, 6);
    bookColumn->setSpacing(2);
    for (const qint64 bid : std::as_const(order))
        bookColumn->addWidget(_bookEntry(bid, groups.value(bid), bid == shown, books));
    bookColumn->addStretch(1);
    delete _bookPane->takeWidget();
    _bookPane->setWidget(books);

    const QList<SuggestionParaRow> rows = groups.value(shown);
    QStringList keys;
    for (const SuggestionParaRow& r : rows)
        if (const QString k = sugBucketKey(r.at); !keys.contains(k)) keys << k;
    std::sort(keys.begin(), keys.end(), std::greater<QString>());

    auto* paras = new QWidget;
    paras->setObjectName(QStringLiteral("sugl-paras-content"));
    paras->setAttribute(Qt::WA_StyledBackground);
    paras->setStyleSheet(QStringLiteral("QWidget#sugl-paras-content{background:white;}"));
    auto* paraColumn = new QVBoxLayout(paras);
    paraColumn->setContentsMargins(4, 8, 10, 10);
    paraColumn->setSpacing(8);
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys[i];
        QList<SuggestionParaRow> bucket;
        int newCount = 0;
        for (const SuggestionParaRow& r : rows)
            if (sugBucketKey(r.at) == key) {
                bucket << r;
                if (SugSeen::isNew(r)) ++newCount;
            }
        bool open;
        if (_openedBuckets.contains(key))
            open = true;
        else if (_closedBuckets.contains(key))
            open = false;
        else
            open = i == 0 || newCount >= 1;
        QPointer<SuggestionListView> self(this);
        paraColumn->addWidget(sugBucketHeader(
            key, int(bucket.size()), newCount, open,
            [self, key, open] {
                if (!self) return;
                // Deferred: the header that was tapped goes with the rebuild.
                QTimer::singleShot(0, self, [self, key, open] {
                    if (!self) return;
                    if (open) {
                        self->_openedBuckets.remove(key);
                        self->_closedBuckets.insert(key);
                    } else {
                        self->_closedBuckets.remove(key);
                        self->_openedBuckets.insert(key);
                    }
                    self->_rebuild();
                });
            },
            paras));
        if (open)
            for (const SuggestionParaRow& r : std::as_const(bucket))
                paraColumn->addWidget(_paraCard(r, paras));
    }
    paraColumn->addStretch(1);
    delete _paraPane->takeWidget();
    _paraPane->setWidget(paras);
}

QWidget* SuggestionListView::_bookEntry(qint64 bid, const QList<SuggestionParaRow>& rows, bool shown,
                                        QWidget* parent) {
    QPointer<SuggestionListView> self(this);
    auto* entry = new TapFrame(
        [self, bid] {
            if (!self) return;
            QTimer::singleShot(0, self, [self, bid] {
                if (!self) return;
                self->_shownBook = bid;
                self->_rebuild();
            });
        },
        parent);
    entry->setObjectName(QStringLiteral("sugl-book-%1").arg(bid));
    entry->setProperty("shown", shown);
    entry->setStyleSheet(
        QStringLiteral("QFrame#%1{background:%2;border-radius:6px;}")
            .arg(entry->objectName(), shown ? QStringLiteral("#FFF4DC") : QStringLiteral("transparent")));
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(8, 6, 6, 6);
    row->setSpacing(4);
    auto* title = new QLabel(entry);
    title->setObjectName(QStringLiteral("sugl-book-title"));
    title->setStyleSheet(QStringLiteral("color:%1;font-weight:%2;")
                             .arg(palette::hex(palette::kReaderInk))
                             .arg(shown ? 800 : 500));
    setLines(title, _bookTitle(rows.first()), 3, std::max(40, bookPaneWidth() - 70));
    row->addWidget(title, 1);
    bool anyNew = false;
    int withOpen = 0;
    for (const SuggestionParaRow& r : rows) {
        if (SugSeen::isNew(r)) anyNew = true;
        if (r.nopen > 0) ++withOpen;
    }
    if (anyNew) row->addWidget(sugNewBadge(entry));
    auto* count = new QLabel(withOpen > 0 ? L10nService::instance().tF(QStringLiteral("New {0}"), {withOpen})
                                          : QString::number(rows.size()),
                             entry);
    count->setObjectName(QStringLiteral("sugl-book-count"));
    count->setStyleSheet(
        QStringLiteral("color:%1;font-size:11px;").arg(palette::hex(palette::kSuggestionAmber)));
    row->addWidget(count);
    return entry;
}

QWidget* SuggestionListView::_paraCard(const SuggestionParaRow& row, QWidget* parent) {
    QPointer<SuggestionListView> self(this);
    auto* card = new TapFrame(
        [self, row] {
            if (self) self->_open(row);
        },
        parent);
    card->setObjectName(QStringLiteral("sugl-para-%1").arg(row.pid));
    card->setStyleSheet(
        QStringLiteral("QFrame#%1{background:white;border:1px solid #E8D9B5;border-radius:8px;}")
            .arg(card->objectName()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    if (const QString num = row.num.trimmed(); !num.isEmpty())
        first->addWidget(label(
            num, QStringLiteral("font-weight:700;color:%1;").arg(palette::hex(palette::kReaderInk)), card));
    first->addWidget(suggestionStatusChip(row.lastStatus, card));
    if (SugSeen::isNew(row)) first->addWidget(sugNewBadge(card));
    first->addStretch(1);
    if (row.nopen > 0) {
        auto* open = label(
            L10nService::instance().tF(QStringLiteral("New {0}"), {row.nopen}) + u' ',
            QStringLiteral("color:%1;font-size:11px;").arg(palette::hex(palette::kSuggestionAmber)), card);
        open->setObjectName(QStringLiteral("sugl-open-count"));
        first->addWidget(open);
    }
    auto* info = new QToolButton(card);
    info->setObjectName(QStringLiteral("sugl-info-%1").arg(row.pid));
    info->setText(row.ndone > 0 ? QStringLiteral("\u21BA %1").arg(row.ndone) : QStringLiteral("\u21BA"));
    info->setAutoRaise(true);
    info->setCursor(Qt::PointingHandCursor);
    connect(info, &QToolButton::clicked, this, [self, row] {
        if (self) (void)self->_info(row);
    });
    first->addWidget(info);
    first->addWidget(label(QStringLiteral("\u203A"), QStringLiteral("color:#9CA3AF;font-size:16px;"), card));
    column->addLayout(first);

    if (const QString whoWhen = sugWhoWhen(row); !whoWhen.isEmpty())
        column->addWidget(
            label(whoWhen,
                  QStringLiteral("color:%1;font-size:11px;").arg(palette::hex(palette::kCoolGrey500)), card));
    const int textWidth = std::max(60, _paraPane->viewport()->width() - 40);
    auto* text = label(
        QString(), QStringLiteral("color:%1;font-size:14px;").arg(palette::hex(palette::kReaderInk)), card);
    text->setObjectName(QStringLiteral("sugl-text"));
    const QString last = row.lastText.trimmed();
    setLines(text, last.isEmpty() ? QStringLiteral("\u2014") : last, 3, textWidth);
    column->addWidget(text);
    if (const QString en = row.en.trimmed(); !en.isEmpty()) {
        auto* english = label(QString(), QStringLiteral("color:#9CA3AF;font-size:11px;"), card);
        setLines(english, en, 2, textWidth);
        column->addWidget(english);
    }
    return card;
}

void SuggestionListView::_open(const SuggestionParaRow& row) {
    SugSeen::markSeen(row);
    std::optional<Book> book;
    try {
        book = ScriptureRepository::instance().getBook(row.bid);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        return;
    }
    if (!book) return;
    // Called last: the host may close this view.
    if (_openFn) _openFn(*book, row.pid);
}

QCoro::Task<> SuggestionListView::_info(SuggestionParaRow row) {
    QString current = ParagraphExtrasService::instance().userNoteOf(row.pid).trimmed();
    if (current.isEmpty()) current = row.ko;
    QPointer<SuggestionListView> self(this);
    QCoro::Task<bool> review = showSuggestionReview(this, current, row.num.trimmed(), row.pid, row.en);
    const bool changed = co_await std::move(review);
    if (self && changed) self->reload();
}

} // namespace zelvora
