/*
 * Shows the pilgrimage journal as one scrolling list of folding place groups, and runs the actions
 * that edit, delete, date and export it. The data lives in the shared PilgrimageStore; _rebuild
 * throws the whole content away and makes it anew from the store after a change or a fold. Cards
 * come late: _addCards leaves gaps of the right height, and _fillVisibleCards swaps those near the
 * view for real cards. The longer actions are coroutines that change the store, await its save and
 * rebuild, testing a QPointer before they touch the screen again, since it may be gone by then.
 */
#include "ui/pilgrimage/pilgrimage_journal_screen.h"

#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/records/pilgrimage_store.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/docs/docs_folder_screen.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/holy_place_screen.h"
#include "ui/pilgrimage/place_photo_viewer_screen.h"
#include "ui/pilgrimage/journey_cards.h"
#include "ui/pilgrimage/place_edit_screen.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/pilgrimage/place_photo.h"
#include "ui/pilgrimage/stamp.h"
#include "ui/shell/share_files.h"
#include "ui/theme/button_style.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"
#include "util/path_util.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

// Turns a region code into the heading its group is shown under. A `cat:` code carries its heading
// in itself, so `cat:Museums` gives `Museums`; a code that matches none of the tests falls into
// the 'Akká group.
QString pilMainLabel(const QString& region) {
    if (region == QLatin1String("haifa")) return _t("하이파 · 카멜산", "Haifa · Mount Carmel");
    if (region == QLatin1String("london")) return _t("런던", "London");
    if (region == QLatin1String("mine")) return _t("내가 넣은 곳", "My places");
    if (region.startsWith(QLatin1String("cat:"))) return region.mid(4);
    return _t("악카 · 바흐지", "'Akká · Bahjí");
}

// Groups are told apart by their shown label, and a new one is added at the end, so both groups
// and places keep the order in which they are first met. Two regions with the same label share one
// group.
void addToGroup(QList<PlaceGroup>& groups, const QString& label, const HolyPlace& place) {
    for (PlaceGroup& g : groups)
        if (g.label == label) {
            g.places << place;
            return;
        }
    groups << PlaceGroup{label, {place}};
}

// The share of visited places as a ring, the count inside.
class VisitRing : public QWidget {
  public:
    // The counts are fixed for the widget's life; _rebuild makes a new ring when they change. They
    // are also set as properties, so they can be read from outside without the class, which is
    // local to this file.
    VisitRing(int visited, int total, QWidget* parent) : QWidget(parent), _visited(visited), _total(total) {
        setFixedSize(78, 78);
        setObjectName(QStringLiteral("pilRing"));
        setProperty("visited", visited);
        setProperty("total", total);
        setProperty("value", value());
    }
    // A total of 0 gives an empty ring instead of a division by zero.
    double value() const { return _total > 0 ? double(_visited) / _total : 0.0; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 4 leaves room for half of the 6 pixel pen, which is drawn centred on the
        // ellipse; without it the stroke would be cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(QPen(QColor(0xE4, 0xEA, 0xEC), 6));
        p.drawEllipse(box);
        p.setPen(QPen(palette::kBrand, 6, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, from three o'clock and counterclockwise.
        // Starting at 90 * 16 puts the start at the top, and the minus sign runs the arc
        // clockwise: 3 of 12 visited is 0.25 * 360 * 16 = 1440, a quarter turn.
        p.drawArc(box, 90 * 16, -int(std::lround(value() * 360 * 16)));
        QFont big = font();
        big.setPixelSize(22);
        big.setBold(true);
        p.setFont(big);
        p.setPen(palette::kBrand);
        p.drawText(QRectF(0, 14, width(), 30), Qt::AlignCenter, QString::number(_visited));
        QFont small = font();
        small.setPixelSize(11);
        p.setFont(small);
        p.setPen(QColor(0x6B, 0x85, 0x90));
        p.drawText(QRectF(0, 44, width(), 16), Qt::AlignCenter, QStringLiteral("/ ") + QString::number(_total));
    }

  private:
    int _visited, _total;
};

// The place of one card in the list; the card comes when the slot scrolls near.
class PilCardSlot : public QWidget {
  public:
    QPointer<QWidget> card;
    using QWidget::QWidget;
    // Takes the card over as a child and sets it inside margins of 12 at the sides and 4 above and
    // below. The slot is made kCardHeight + 8 high, so the card gets exactly kCardHeight.
    void put(QWidget* c) {
        card = c;
        if (c->parentWidget() != this) c->setParent(this);
        c->setGeometry(12, 4, width() - 24, height() - 8);
        c->show();
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // The card is in no layout, so it has to be given the new width by hand.
        if (card) card->setGeometry(12, 4, width() - 24, height() - 8);
    }
};

// A row that answers a tap, and a long press (or the context menu) when asked to.
class PilTapRow : public QFrame {
  public:
    std::function<void()> onTap;
    std::function<void(QPoint)> onHold;

    explicit PilTapRow(QWidget* parent) : QFrame(parent) {
        _hold.setSingleShot(true);
        _hold.setInterval(550);
        // A hold fires while the button is still down. `_held` then tells the release that follows
        // not to count as a tap as well, which would open the place behind its menu.
        QObject::connect(&_hold, &QTimer::timeout, this, [this] {
            _held = true;
            if (onHold) onHold(mapToGlobal(_pressAt));
        });
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return QFrame::mousePressEvent(e);
        _held = false;
        _pressAt = e->position().toPoint();
        // Rows without onHold never start the timer, so a slow press on them remains a tap.
        if (onHold) _hold.start();
        // An accepted press stays with this row. The photo inside a card is a row of its own, so a
        // tap there opens the photo viewer and not also the card's place.
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return QFrame::mouseReleaseEvent(e);
        _hold.stop();
        // The release counts only inside the row, so a press can be called off by moving out of it
        // before letting go.
        if (!_held && rect().contains(e->position().toPoint()) && onTap) onTap();
        e->accept();
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (onHold) onHold(e->globalPos());
        e->accept();
    }

  private:
    QTimer _hold;
    QPoint _pressAt;
    bool _held = false;
};

} // namespace

// Splits the places into built-in groups and the user's own. A custom place with a `cat:` region
// goes under that category, and any other custom place under the heading for the user's places.
PilgrimageGroups pilgrimageGroups(const QList<HolyPlace>& all) {
    PilgrimageGroups out;
    const QString mine = _t("내가 넣은 곳", "My places");
    for (const HolyPlace& p : all) {
        if (!p.isCustom)
            addToGroup(out.main, pilMainLabel(p.region), p);
        else
            addToGroup(out.others, p.region.startsWith(QLatin1String("cat:")) ? p.region.mid(4) : mine, p);
    }
    // `order` strings the groups together just as the list shows them, main groups first. It is
    // the sequence handed to the place page and the photo viewer, so it must be built after the
    // grouping and not taken from `all`.
    for (const PlaceGroup& g : out.main) out.order += g.places;
    for (const PlaceGroup& g : out.others) out.order += g.places;
    return out;
}

// Counts over the places given, not over the size of `visited`, so an id whose place is not in the
// list is left out and the count cannot exceed the list's length.
int pilgrimageVisitedCount(const QList<HolyPlace>& places, const QHash<QString, qint64>& visited) {
    int n = 0;
    for (const HolyPlace& p : places)
        if (visited.contains(p.id)) ++n;
    return n;
}

QString pilgrimageStartLine(const PilgrimageStore& store, const QDate& today) {
    // Three cases: no start set gives the invitation to set one; a day number from the store gives
    // that number with month and day; a start without a day number for `today` gives the full date
    // with its year.
    if (!store.start) return _t("순례 시작일 정하기", "Set start date");
    // The start is held as a moment in time; its calendar day is read in local time, the way
    // _pickStart writes it.
    const QDate d = store.start->toLocalTime().date();
    if (const std::optional<int> n = store.dayOf(today)) {
        return _tf(QStringLiteral("순례 %1일째 · %2/%3 시작").arg(*n).arg(d.month()).arg(d.day()), "Day {0} · from {1}",
                   {*n, L10nService::instance().numMd(d)});
    }
    return _tf(QStringLiteral("%1-%2-%3 시작").arg(d.year()).arg(d.month()).arg(d.day()), "From {0}-{1}-{2}",
               {d.year(), d.month(), d.day()});
}

QString pilgrimageExportName() {
    const QString fallback = QStringLiteral("pilgrimage_journal");
    // The name comes from a translation table, which may hold separators, "..", or control marks.
    QString name = _journalKo() ? QStringLiteral("순례일지") : L10nService::instance().tE(fallback);
    QString kept;
    // Drops control characters and format characters, the latter being invisible marks such as
    // those that switch the writing direction.
    for (QChar c : name)
        if (!c.isNull() && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) kept += c;
    // Trimmed a second time because the cut at 80 characters may leave a space at the end. Leading
    // dots go next, as they would make the file hidden on Unix systems.
    kept = StandardFolders::safeFolderName(kept.trimmed()).left(80).trimmed();
    while (kept.startsWith(QLatin1Char('.'))) kept.remove(0, 1);
    // Last check on the finished name: if nothing is left, or it is still no plain path component,
    // the fixed name is used, so the result always has a stem before `.txt`.
    if (kept.isEmpty() || !isPlainPathComponent(kept, true)) kept = fallback;
    return kept + QStringLiteral(".txt");
}

PilgrimageJournalScreen::PilgrimageJournalScreen(std::optional<QString> placeId, QWidget* parent)
    : QWidget(parent), _placeId(std::move(placeId)) {
    setObjectName(QStringLiteral("pilgrimageJournal"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    layout->addWidget(_scroll);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _fillVisibleCards(); });
    connect(&PilgrimageStore::instance(), &PilgrimageStore::changed, this, [this] { _onRemote(); });
    // The folds have to be read before the first _rebuild, which looks them up. That rebuild gives
    // the screen content at once, and _init builds it again when the store has been loaded.
    _loadFold();
    _rebuild();
    (void)_init();
}

PilgrimageJournalScreen::~PilgrimageJournalScreen() = default;

// Loads the store, shows the journal and then opens the place the screen was made for, if one was
// given. A failed load is only logged; the screen still leaves its loading state and shows what
// the store holds.
QCoro::Task<> PilgrimageJournalScreen::_init() {
    QPointer<PilgrimageJournalScreen> self(this);
    try {
        co_await PilgrimageStore::instance().load();
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("[PIL] load: error=%1").arg(QString::fromUtf8(e.what())));
    }
    // The screen may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self) co_return;
    _loading = false;
    _rebuild();
    if (!_placeId) co_return;
    const QList<HolyPlace> all = PilgrimageStore::instance().all();
    const auto it = std::find_if(all.begin(), all.end(), [&](const HolyPlace& p) { return p.id == *_placeId; });
    // An unknown id shows just the journal.
    if (it == all.end()) co_return;
    const HolyPlace place = *it;
    // The push waits for the next turn of the event loop and is dropped if the screen has gone or
    // been closed by then. No order is passed, as the place was not picked from the list.
    QTimer::singleShot(0, this, [self, place] {
        if (self && !StillShownGuard::isClosed(self)) (void)self->_openPlace(place, std::nullopt);
    });
}

// Pushes the place's page and waits until it is left, then rebuilds, since entries, visits and
// counts may have changed there. The arguments are taken by value because the card that was tapped
// can be destroyed during the wait.
QCoro::Task<> PilgrimageJournalScreen::_openPlace(HolyPlace place, std::optional<QList<HolyPlace>> order) {
    QPointer<PilgrimageJournalScreen> self(this);
    DeskNavigator* nav = DeskNavigator::of(this);
    // Falls back to the desk's current navigator when this screen is not inside one; with neither,
    // nothing opens.
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    co_await nav->push(HolyPlaceScreen::page(std::move(place), std::move(order)));
    if (self) _rebuild();
}

void PilgrimageJournalScreen::_onRemote() {
    // The store can report a change after this screen has been closed but not yet destroyed;
    // rebuilding it then would be work for nothing.
    if (!StillShownGuard::isClosed(this)) _rebuild();
}

void PilgrimageJournalScreen::_loadFold() {
    const std::optional<QStringList> stored = Preferences::instance().getStringList(kFoldKey);
    _folded = stored.value_or(QStringList());
}

// A main group's key is its shown label, so a changed label starts out unfolded; the other two
// sections have constant keys.
void PilgrimageJournalScreen::_toggleFold(const QString& key) {
    if (_folded.contains(key))
        _folded.removeAll(key);
    else
        _folded << key;
    // The view changes before the setting is written. If the write throws, the fold still holds
    // for this screen and only the stored state stays behind.
    _rebuild();
    try {
        Preferences::instance().setStringList(kFoldKey, _folded);
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("[PIL] fold: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

// Makes the list anew from the store instead of patching it, so other methods only have to change
// the data and call this. The work stays small because a card is not made here but by
// _fillVisibleCards. While loading, a busy bar stands in for the list.
void PilgrimageJournalScreen::_rebuild() {
    // The pending gaps belong to the old layout, which goes away with the old content below;
    // keeping them would leave dangling pointers.
    _pending.clear();
    _cardsBuilt = 0;
    // Read before the content is swapped, since a new widget of another height can move the scroll
    // bar.
    const int scrollAt = _scroll->verticalScrollBar()->value();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("pilContent"));
    _list = new QVBoxLayout(content);
    _list->setContentsMargins(0, 0, 0, 24);
    _list->setSpacing(0);
    if (_loading) {
        auto* busy = new QProgressBar(content);
        busy->setObjectName(QStringLiteral("pilLoading"));
        busy->setRange(0, 0);
        busy->setMaximumWidth(160);
        _list->addStretch(1);
        _list->addWidget(busy, 0, Qt::AlignCenter);
        _list->addStretch(1);
    } else {
        const PilgrimageStore& store = PilgrimageStore::instance();
        _groups = pilgrimageGroups(store.all());
        // Entries are counted per place in one pass, so that _placeCard can look the number up
        // instead of going through the entries for every card.
        _entryCounts.clear();
        for (const JEntry& e : store.entries) ++_entryCounts[e.placeId];
        _list->addWidget(_header());
        for (const PlaceGroup& g : _groups.main) {
            const bool folded = _folded.contains(g.label);
            _list->addWidget(_groupHeader(g.label, pilgrimageVisitedCount(g.places, store.visited), int(g.places.size()),
                                          folded, g.label));
            if (!folded) _addCards(g.places);
        }
        if (!store.custom.isEmpty()) {
            const bool folded = _folded.contains(kOthersKey);
            // The -1 stands for no visited count, so the header shows just the total; the
            // subheadings below it carry their own counts.
            auto* head = _groupHeader(_t("기타 방문지", "Other places visited"), -1, int(store.custom.size()), folded,
                                      kOthersKey);
            head->setObjectName(QStringLiteral("pilOthersHeader"));
            _list->addWidget(head);
            if (!folded) {
                for (const PlaceGroup& g : _groups.others) {
                    auto* sub = pilLabel(g.label + QStringLiteral("  %1/%2")
                                                       .arg(pilgrimageVisitedCount(g.places, store.visited))
                                                       .arg(g.places.size()),
                                         content, 0.92, true, QColor(0x6B, 0x85, 0x90));
                    sub->setObjectName(QStringLiteral("pilSubHeader"));
                    sub->setContentsMargins(20, 10, 16, 4);
                    _list->addWidget(sub);
                    _addCards(g.places);
                }
            }
        }
        QPointer<PilgrimageJournalScreen> self(this);
        // The callback holds a QPointer, because the cards get no other tie to this screen's life.
        auto* journeys = new JourneyCards(_folded.contains(kJourneysKey), [self] {
            if (self) self->_toggleFold(kJourneysKey);
        }, content);
        _list->addWidget(journeys);
        auto* add = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("place"), palette::kBrand, 18),
                                    _t("장소 직접 넣기", "Add a place"), content);
        add->setObjectName(QStringLiteral("pilAddPlace"));
        add->setStyleSheet(outlinedButtonSheet(palette::kBrand, QApplication::palette(),
                                               {18, QStringLiteral("8px"), QStringLiteral("margin: 16px 16px 0 16px;")}));
        connect(add, &QPushButton::clicked, this, [this] { (void)_editPlace(std::nullopt); });
        _list->addWidget(add);
        auto* note = pilLabel(_t("일지는 이 폰 안에만 저장됩니다(서버로 보내지 않음).", "The journal is stored only on this phone."),
                              content, 0.85, false, QColor(0x8A, 0x99, 0xA0));
        note->setObjectName(QStringLiteral("pilNote"));
        note->setAlignment(Qt::AlignHCenter);
        note->setWordWrap(true);
        note->setContentsMargins(16, 16, 16, 8);
        _list->addWidget(note);
        _list->addStretch(1);
    }
    // The scroll area takes ownership of the new content and deletes the old one, with its cards,
    // headers and their callbacks. Nothing made in an earlier rebuild may be used after this.
    _scroll->setWidget(content);
    _content = content;
    // Place the slots now, so the cards in view are there in the same turn.
    content->resize(_scroll->viewport()->width(), qMax(content->sizeHint().height(), _scroll->viewport()->height()));
    // The layout would otherwise wait for a later event, and the gaps would have no positions for
    // _fillVisibleCards to read.
    content->layout()->activate();
    // Only after the content has its size, because a scroll bar cuts a value off at its current
    // range.
    _scroll->verticalScrollBar()->setValue(scrollAt);
    // A second pass after pending layout events, when the viewport may have another size than now;
    // cards made by the direct call below are no longer pending and are not made twice.
    QTimer::singleShot(0, this, [this] { _fillVisibleCards(); });
    _fillVisibleCards();
    Q_EMIT rebuilt();
}

QWidget* PilgrimageJournalScreen::_header() {
    const PilgrimageStore& store = PilgrimageStore::instance();
    // Made without a parent; adding it to the list's layout gives it to the content widget, which
    // then deletes it.
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pilHeader"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(8, 6, 16, 10);
    auto* top = new QHBoxLayout;
    auto* back = new QToolButton(panel);
    back->setObjectName(QStringLiteral("pilBack"));
    back->setAutoRaise(true);
    back->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), palette::kBrand, 24));
    connect(back, &QToolButton::clicked, this, [this] { (void)_back(); });
    top->addWidget(back);
    top->addStretch(1);
    auto* share = new QToolButton(panel);
    share->setObjectName(QStringLiteral("pilExport"));
    share->setAutoRaise(true);
    share->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("open_in_new"), palette::kBrand, 22));
    share->setToolTip(_t("일지 전체 내보내기", "Export journal"));
    connect(share, &QToolButton::clicked, this, [this] { (void)_export(); });
    top->addWidget(share);
    col->addLayout(top);

    auto* row = new QHBoxLayout;
    auto* block = new QVBoxLayout;
    auto* title = pilLabel(_t("나의 순례 및 방문", "My pilgrimage / travel"), panel, 1.35, true, palette::kBrand);
    title->setObjectName(QStringLiteral("pilTitle"));
    block->addWidget(title);
    auto* startLine = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("calendar_month"), palette::kBrand, 16),
                                      pilgrimageStartLine(store, QDate::currentDate()), panel);
    startLine->setObjectName(QStringLiteral("pilStart"));
    startLine->setFlat(true);
    startLine->setCursor(Qt::PointingHandCursor);
    startLine->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-decoration: underline; text-align: left; border: none; }")
                                 .arg(palette::kBrand.name()));
    connect(startLine, &QPushButton::clicked, this, [this] { (void)_pickStart(); });
    block->addWidget(startLine, 0, Qt::AlignLeft);
    auto* docs = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("folder_open"), palette::kBrand, 16),
                                 _t("여행 문서", "Travel documents") + QStringLiteral("  ") +
                                     _t("서신·등록·비행기표", "letters·registration·tickets"),
                                 panel);
    docs->setObjectName(QStringLiteral("pilDocs"));
    docs->setCursor(Qt::PointingHandCursor);
    docs->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #C9D6DA; border-radius: 14px; padding: 4px 10px; }"));
    connect(docs, &QPushButton::clicked, this, [this] { (void)_openPilgrimFolder(); });
    block->addWidget(docs, 0, Qt::AlignLeft);
    row->addLayout(block, 1);
    const QList<HolyPlace> all = store.all();
    // The ring counts all places, the user's own among them, unlike the counts in the headings,
    // which cover one group each.
    row->addWidget(new VisitRing(pilgrimageVisitedCount(all, store.visited), int(all.size()), panel), 0, Qt::AlignTop);
    col->addLayout(row);
    return panel;
}

// Makes a heading that folds its group. A negative `visited` leaves the share out: 3 of 12 shows
// `3/12`, and -1 with a total of 5 shows `5`. `key` is what _toggleFold stores and may differ from
// the label.
QWidget* PilgrimageJournalScreen::_groupHeader(const QString& label, int visited, int total, bool folded,
                                               const QString& key) {
    auto* head = new PilTapRow(nullptr);
    head->setObjectName(QStringLiteral("pilGroupHeader"));
    head->setProperty("foldKey", key);
    head->setProperty("folded", folded);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(16, 14, 16, 6);
    auto* bar = new QFrame(head);
    bar->setFixedSize(4, 16);
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(palette::kBrand.name()));
    row->addWidget(bar);
    auto* name = pilLabel(label, head, 1.05, true);
    name->setObjectName(QStringLiteral("pilGroupLabel"));
    row->addWidget(name, 1);
    auto* count = pilLabel(visited >= 0 ? QStringLiteral("%1/%2").arg(visited).arg(total) : QString::number(total), head,
                           0.92, false, QColor(0x6B, 0x85, 0x90));
    count->setObjectName(QStringLiteral("pilGroupCount"));
    row->addWidget(count);
    auto* arrow = new QLabel(head);
    arrow->setPixmap(IconPainter::pixmap(IconFamily::compact, folded ? QStringLiteral("chevron_left") : QStringLiteral("expand_more"),
                                         QColor(0x6B, 0x85, 0x90), 18));
    row->addWidget(arrow);
    QPointer<PilgrimageJournalScreen> self(this);
    head->onTap = [self, key] {
        // Folding rebuilds the content and so deletes this very row. Waiting one turn of the event
        // loop lets its mouse handler return first; run directly, the row would be destroyed
        // inside its own event.
        if (self) QTimer::singleShot(0, self, [self, key] { if (self) self->_toggleFold(key); });
    };
    return head;
}

void PilgrimageJournalScreen::_addCards(const QList<HolyPlace>& places) {
    for (const HolyPlace& place : places) {
        // A gap of the card's height keeps the list's length; the card comes as it scrolls in.
        auto* gap = new QSpacerItem(1, kCardHeight + 8, QSizePolicy::Minimum, QSizePolicy::Fixed);
        // The layout owns the gap from here on, and `_pending` only refers to it. The pair has to
        // leave `_pending` when its gap is deleted.
        _list->addItem(gap);
        _pending.append({gap, place});
    }
}

// Swaps gaps near the view for real cards. It runs on scrolling, resizing and rebuilding, and is
// cheap when there is nothing to do. Cards once made stay until the next rebuild.
void PilgrimageJournalScreen::_fillVisibleCards() {
    if (!_content || _pending.isEmpty()) return;
    const int top = _scroll->verticalScrollBar()->value();
    // The minimum of 400 gives a useful window while the viewport has no real height yet. The
    // window reaches half a view beyond each edge: with a view of 800 scrolled to 1000 it runs
    // from 600 to 2200, where the view itself ends at 1800.
    const int viewH = qMax(_scroll->viewport()->height(), 400);
    // One screen ahead, so a fling does not meet empty gaps.
    const QRect wanted(0, top - viewH / 2, 1, viewH * 2);
    // Brings the positions up to date before they are read; a gap's geometry is set by the layout
    // alone.
    _content->layout()->activate();
    for (qsizetype i = 0; i < _pending.size();) {
        QSpacerItem* gap = _pending[i].first;
        const QRect box(0, gap->geometry().y(), 1, gap->geometry().height());
        if (!box.intersects(wanted)) {
            // Moves on only past a gap that stays. When one is filled, removeAt shifts the next
            // pair to this index.
            ++i;
            continue;
        }
        const int at = _list->indexOf(gap);
        auto* slot = new PilCardSlot;
        slot->setObjectName(QStringLiteral("pilCardSlot"));
        // The same height as the gap it replaces, so nothing below moves. That keeps the scroll
        // position steady and the positions of the remaining gaps valid for the rest of this loop.
        slot->setFixedHeight(kCardHeight + 8);
        if (at >= 0) {
            // takeAt hands the item back to the caller, so it must be deleted here. `gap` is
            // dangling from this point, and its pair is removed at the end of the pass.
            delete _list->takeAt(at);
            _list->insertWidget(at, slot);
        }
        // Made in its slot: a card made apart and moved in has its style sheet worked out twice.
        slot->put(_placeCard(_pending[i].second, slot));
        slot->show();
        ++_cardsBuilt;
        _pending.removeAt(i);
    }
}

// Builds one card: photo, name, a line with city and entry count, and a stamp if the place was
// visited. It relies on `_entryCounts` and `_groups`, both filled by _rebuild. The callbacks hold
// copies of the place and order, so they do not depend on the store's lists staying as they are.
QWidget* PilgrimageJournalScreen::_placeCard(const HolyPlace& place, QWidget* parent) {
    const PilgrimageStore& store = PilgrimageStore::instance();
    auto* card = new PilTapRow(parent);
    card->setObjectName(QStringLiteral("pilCard"));
    card->setProperty("placeId", place.id);
    card->setFixedHeight(kCardHeight);
    card->setStyleSheet(QStringLiteral("#pilCard { background: white; border: 1px solid #E3E8EA; border-radius: 10px; }"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(10);
    auto* photoTap = new PilTapRow(card);
    photoTap->setObjectName(QStringLiteral("pilCardPhoto"));
    photoTap->setFixedWidth(88);
    auto* photoBox = new QVBoxLayout(photoTap);
    photoBox->setContentsMargins(0, 0, 0, 0);
    QWidget* photo = _placePhoto(place, kCardHeight, PlacePhoto::Fit::cover, photoTap);
    photo->setFixedWidth(88);
    // Lets the mouse through to `photoTap`, which holds the tap callback; the photo itself would
    // otherwise be the widget under the pointer.
    photo->setAttribute(Qt::WA_TransparentForMouseEvents);
    photoBox->addWidget(photo);
    row->addWidget(photoTap);
    auto* mid = new QVBoxLayout;
    mid->setSpacing(2);
    auto* name = pilLabel(_journalKo() ? place.nameKo : place.nameEn, card, 1.0, true);
    name->setObjectName(QStringLiteral("pilCardName"));
    name->setWordWrap(true);
    // Room for two wrapped lines and no more, as the card's height is fixed.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    name->setMinimumWidth(40);
    // A long name must not widen the card; with its own width ignored it wraps in the space left
    // between photo and stamp.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    mid->addStretch(1);
    mid->addWidget(name);
    const int n = _entryCounts.value(place.id);
    QString sub = place.cityShown();
    // The dot stands only between two parts. A city with 3 entries gives the city, the dot and `3
    // entries`; with one of them missing the other stands alone, and with neither the line is not
    // made.
    if (!sub.isEmpty() && n > 0) sub += QStringLiteral("  \u00B7  ");
    if (n > 0) sub += _tf(QStringLiteral("기록 %1").arg(n), "{0} entries", {n});
    if (!sub.isEmpty()) {
        auto* line = pilLabel(QString(), card, 0.88, false, QColor(0x6B, 0x85, 0x90));
        line->setObjectName(QStringLiteral("pilCardSub"));
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Cut at a fixed 220 pixels, because the label has no laid-out width yet at this point.
        // The full text remains in the tooltip.
        line->setText(line->fontMetrics().elidedText(sub, Qt::ElideRight, 220));
        line->setToolTip(sub);
        mid->addWidget(line);
    }
    mid->addStretch(1);
    row->addLayout(mid, 1);
    // One lookup serves both as the test for a visit and as the source of the value that the stamp
    // gets.
    if (const auto v = store.visited.constFind(place.id); v != store.visited.constEnd())
        row->addWidget(new Stamp(*v, 52, _ringOf(place), card), 0, Qt::AlignVCenter);
    QPointer<PilgrimageJournalScreen> self(this);
    const QList<HolyPlace> order = _groups.order;
    card->onTap = [self, place, order] {
        if (self) (void)self->_openPlace(place, order);
    };
    photoTap->onTap = [self, place, order] {
        if (!self) return;
        DeskNavigator* nav = DeskNavigator::of(self);
        if (!nav) nav = vqDeskNavKey().currentNavigator();
        // The viewer takes a position in `order`, not a place. If the id is not found there, it
        // opens at the first one.
        const auto at = std::find_if(order.begin(), order.end(), [&](const HolyPlace& h) { return h.id == place.id; });
        if (nav) (void)nav->push(PlacePhotoViewerScreen::page(order, at == order.end() ? 0 : int(at - order.begin())));
    };
    // Only the user's own places can be edited or deleted, so other cards get no onHold and with
    // it no menu.
    if (place.isCustom) {
        card->onHold = [self, place](QPoint at) {
            if (self) self->_placeMenu(place, at);
        };
    }
    return card;
}

void PilgrimageJournalScreen::_placeMenu(const HolyPlace& place, const QPoint& at) {
    if (!place.isCustom) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pilPlaceMenu"));
    // popup() returns at once and the menu lives on until it closes, so it is made on the heap and
    // deletes itself then.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* edit = menu->addAction(IconPainter::icon(IconFamily::line, QStringLiteral("description"), palette::kBrand, 18),
                                    _t("고치기", "Edit"));
    edit->setObjectName(QStringLiteral("pilEdit"));
    QAction* del = menu->addAction(IconPainter::icon(IconFamily::compact, QStringLiteral("trash"), QColor(0xC6, 0x28, 0x28), 18),
                                   _t("지우기(이곳의 기록도 함께)", "Delete (with its entries)"));
    del->setObjectName(QStringLiteral("pilDelete"));
    QPointer<PilgrimageJournalScreen> self(this);
    connect(edit, &QAction::triggered, this, [self, place] {
        if (self) (void)self->_editPlace(place);
    });
    connect(del, &QAction::triggered, this, [self, place] {
        if (self) (void)self->_deletePlace(place);
    });
    menu->popup(at);
}

// Removes a place with its entries, its visit and the files nothing else uses. All changes to the
// store happen before the first wait, so other code on this thread sees the place either whole or
// gone. `place` is a copy, as the menu and card it came from may be destroyed meanwhile.
QCoro::Task<> PilgrimageJournalScreen::_deletePlace(HolyPlace place) {
    QPointer<PilgrimageJournalScreen> self(this);
    PilgrimageStore& store = PilgrimageStore::instance();
    const QList<JEntry> gone = store.of(place.id);
    QSet<QString> goneIds;
    for (const JEntry& e : gone) goneIds.insert(e.id);
    store.entries.erase(std::remove_if(store.entries.begin(), store.entries.end(),
                                       [&](const JEntry& e) { return e.placeId == place.id && goneIds.contains(e.id); }),
                        store.entries.end());
    // Only plain names inside the journal folder are ever removed, and a file another entry or
    // place still uses stays.
    QSet<QString> stillUsed;
    // Gathered after the entries were erased, so just the remaining ones count; the place itself
    // is still in `custom` and is skipped by its id. If its cover `a.jpg` is also the file of
    // another place's entry, the file stays.
    for (const JEntry& e : store.entries)
        if (e.file) stillUsed.insert(*e.file);
    for (const HolyPlace& p : store.custom)
        if (p.id != place.id && !p.cover.isEmpty()) stillUsed.insert(p.cover);
    QStringList names;
    for (const JEntry& e : gone)
        if (e.file) names << *e.file;
    if (!place.cover.isEmpty()) names << place.cover;
    for (const QString& name : names) {
        if (stillUsed.contains(name)) continue;
        // A name for which the store gives no path, or whose path is no regular file, is passed
        // over, so a file that is already missing does not stop the deletion.
        if (const std::optional<QString> path = store.fileIn(name); path && QFileInfo(*path).isFile())
            QFile::remove(*path);
    }
    store.custom.erase(std::remove_if(store.custom.begin(), store.custom.end(),
                                      [&](const HolyPlace& p) { return p.id == place.id; }),
                       store.custom.end());
    store.visited.remove(place.id);
    try {
        co_await store.save();
    } catch (const std::exception& e) {
        // A failed save is shown but nothing is put back: the store in memory stays without the
        // place, and the rebuild below shows that state.
        if (self) self->_snack(QString::fromUtf8(e.what()));
    }
    if (self) self->_rebuild();
}

// Adds a place when `place` is empty and changes that one otherwise. The editor answers with a
// map, and any other result, such as that of a plain close, leaves the places alone.
QCoro::Task<> PilgrimageJournalScreen::_editPlace(std::optional<HolyPlace> place) {
    QPointer<PilgrimageJournalScreen> self(this);
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    PilgrimageStore& store = PilgrimageStore::instance();
    // A new category is saved as soon as the editor reports it, whether or not the place is kept
    // afterwards. The lambda captures nothing and takes the name by value, because a coroutine
    // lambda's captures live only as long as the lambda object, not as long as its waits.
    auto onNewCat = [](QString name) -> QCoro::Task<> {
        PilgrimageStore& s = PilgrimageStore::instance();
        if (s.cats.contains(name)) co_return;
        s.cats << name;
        co_await s.save();
    };
    const QVariant result = co_await nav->push(new PlaceEditScreen(place, store.cats, onNewCat));
    if (!self || result.typeId() != QMetaType::QVariantMap) co_return;
    const std::optional<HolyPlace> made = _placeFromEditor(place, result.toMap());
    if (!made) co_return;
    if (!place) {
        store.custom << *made;
    } else {
        // Replaced by id and in place, so it keeps its position in the list. If the place was
        // deleted while the editor was open, no id matches and it is not brought back.
        for (HolyPlace& p : store.custom)
            if (p.id == made->id) p = *made;
    }
    try {
        co_await store.save();
    } catch (const std::exception& e) {
        if (self) self->_snack(QString::fromUtf8(e.what()));
    }
    if (self) self->_rebuild();
}

// Builds the record through HolyPlace's own JSON constructor. It starts from an empty object, so
// apart from the id nothing of the old place is carried over: a field the place should keep must
// come from the editor's map. An empty name or a record the constructor refuses gives nullopt, and
// the caller then changes nothing.
std::optional<HolyPlace> PilgrimageJournalScreen::_placeFromEditor(const std::optional<HolyPlace>& place, const QVariantMap& r) {
    const QString name = r.value(QStringLiteral("name")).toString().trimmed();
    if (name.isEmpty()) return std::nullopt;
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // Entries and visits refer to a place by its id, so an edited place must keep the one it has.
    // A new place gets a fresh id behind `my_`.
    j["id"] = (place ? place->id : QStringLiteral("my_") + PilgrimageStore::newId()).toStdString();
    // The editor has one name and one description, which are stored for both languages so that the
    // place reads the same in either.
    j["name_en"] = name.toStdString();
    j["name_ko"] = name.toStdString();
    j["category"] = "related_site";
    j["city"] = r.value(QStringLiteral("city")).toString().trimmed().toStdString();
    const QString region = r.value(QStringLiteral("region")).toString();
    // An empty region becomes `mine`, which pilgrimageGroups shows under the user's own places; a
    // category arrives here as a `cat:` region.
    j["region"] = (region.isEmpty() ? QStringLiteral("mine") : region).toStdString();
    const QString desc = r.value(QStringLiteral("desc")).toString().trimmed();
    j["description_en"] = desc.toStdString();
    j["description_ko"] = desc.toStdString();
    // A coordinate that is not usable is left out altogether and not written as 0, which would be
    // a real position.
    for (const char* key : {"lat", "lng"}) {
        const QVariant v = r.value(QString::fromLatin1(key));
        // A position that is no finite number is no position.
        if (v.isValid() && !v.isNull() && std::isfinite(v.toDouble())) j[key] = v.toDouble();
    }
    j["custom"] = true;
    j["cover"] = r.value(QStringLiteral("cover")).toString().toStdString();
    try {
        return HolyPlace(j);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Asks for the start date in a dialog that does not block, stores it and saves. Cancelling leaves
// the store as it was.
QCoro::Task<> PilgrimageJournalScreen::_pickStart() {
    QPointer<PilgrimageJournalScreen> self(this);
    PilgrimageStore& store = PilgrimageStore::instance();
    const int year = QDate::currentDate().year();
    // In 2030 the range would run from 1 January 2025 to 1 January 2033.
    const QDate first(year - 5, 1, 1), last(year + 3, 1, 1);
    QDate initial = store.start ? store.start->toLocalTime().date() : QDate::currentDate();
    // A start from another device may lie anywhere; the picker opens inside its range.
    if (!initial.isValid() || initial < first) initial = first;
    if (initial > last) initial = last;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("pilStartPicker"));
    dialog->setWindowTitle(_t("순례 시작일", "Start of the pilgrimage"));
    auto* col = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("pilStartCalendar"));
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    col->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(_t("확인", "OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(_t("취소", "Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Choosing a day by double click or Enter accepts it without a press on OK.
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    col->addWidget(buttons);
    dialog->open();
    // Emitted once the dialog is open and before the wait, so a listener gets a dialog it can act
    // on.
    Q_EMIT startPickerShown(dialog);
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    // The dialog is a child of this screen and is destroyed with it, so after a wait that ended in
    // any other way neither dialog nor calendar may be read.
    if (co_await closed != SignalWait::End::signal || !self) co_return;
    // Result and date are read before the dialog is given up for deletion; this path covers Cancel
    // too, so the dialog is released either way.
    const bool accepted = dialog->result() == QDialog::Accepted;
    const QDate picked = calendar->selectedDate();
    dialog->deleteLater();
    if (!accepted || !picked.isValid()) co_return;
    // Midnight in local time, so that toLocalTime().date() gives the picked day back in the same
    // time zone.
    store.start = QDateTime(picked, QTime(0, 0));
    try {
        co_await store.save();
    } catch (const std::exception& e) {
        if (self) self->_snack(QString::fromUtf8(e.what()));
    }
    if (self) self->_rebuild();
}

// Writes the journal as a text file into the journal folder and offers it for sharing with the
// entries' files. Writing and sharing report separately: a failed share still tells where the text
// was saved.
QCoro::Task<> PilgrimageJournalScreen::_export() {
    QPointer<PilgrimageJournalScreen> self(this);
    const PilgrimageStore& store = PilgrimageStore::instance();
    if (!store.dir) {
        _snack(_t("일지 폴더가 없어 내보내지 못했습니다", "The journal folder is not there; nothing was exported"));
        co_return;
    }
    const QString path = QDir(*store.dir).filePath(pilgrimageExportName());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure part
    // way leaves an earlier export of the same name intact.
    QSaveFile file(path);
    const QByteArray bytes = store.exportText().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        _snack(_tf(QStringLiteral("일지를 쓰지 못했습니다: %1").arg(reason), "The journal could not be written: {0}", {reason}));
        co_return;
    }
    // The text comes first, then each entry's file once, even if several entries share it. Entries
    // whose file is not there are left out and do not stop the export.
    QStringList paths{path};
    for (const JEntry& e : store.entries) {
        if (!e.file) continue;
        if (const std::optional<QString> f = store.fileIn(*e.file); f && QFileInfo(*f).isFile() && !paths.contains(*f))
            paths << *f;
    }
    ShareOptions options;
    options.context = this;
    options.subject = _t("나의 순례 및 방문", "My pilgrimage / travel");
    // Whatever the sheet or the file manager does, the file stays: the user is told where it is.
    const QString shown = QDir::toNativeSeparators(path);
    const QString saved = _tf(QStringLiteral("일지를 저장했습니다: %1").arg(shown), "The journal is saved in {0}", {shown});
    QString said;
    try {
        QCoro::Task<ShareResult> sharing = shareFilesSafe(paths, options);
        const ShareResult result = co_await sharing;
        // Having nothing to show the files with is not taken as a failure of the export; the
        // message just adds it to the saved path.
        said = result.status == ShareStatus::Unavailable
                   ? saved + _t(" · 파일 관리자가 열리지 않았습니다", " · no file manager answered to show it")
                   : saved;
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        said = _tf(QStringLiteral("공유를 시작하지 못했습니다: %1").arg(reason), "Sharing could not start: {0}", {reason}) +
               QStringLiteral(" · ") + saved;
    }
    // The message is put together before this test, and is dropped if the screen went away while
    // the share was open.
    if (self) self->_snack(said);
}

QCoro::Task<> PilgrimageJournalScreen::_openPilgrimFolder() {
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return;
    DocsFolderScreen::Config config;
    config.photoAlbum = false;
    // The folder's name is the same in every language, unlike the heading and the seed folders, so
    // switching the language leads to the same documents.
    config.folderName = QStringLiteral("Pilgrim");
    config.heading = _t("여행 문서", "Travel documents");
    config.seedFolders = _journalKo() ? QStringList{QStringLiteral("서신"), QStringLiteral("등록"), QStringLiteral("비행기표")}
                                     : QStringList{QStringLiteral("Letters"), QStringLiteral("Registration"),
                                                   QStringLiteral("Flight tickets")};
    co_await nav->push(new DocsFolderScreen(config));
}

QCoro::Task<> PilgrimageJournalScreen::_back() {
    // There is no fallback to the desk's current navigator as there is for opening pages: closing
    // concerns just the navigator this screen sits in, and another one might pop a page that is
    // not this.
    if (DeskNavigator* nav = DeskNavigator::of(this)) co_await nav->maybePop();
}

void PilgrimageJournalScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        (void)_back();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PilgrimageJournalScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Left to the next turn of the event loop, when the scroll area has passed the new size on to
    // its viewport; a taller view may uncover gaps without any scrolling.
    QTimer::singleShot(0, this, [this] { _fillVisibleCards(); });
}

void PilgrimageJournalScreen::_snack(const QString& message) {
    // Shown in the window and not in this widget, so the message does not go away with the content
    // that _rebuild replaces.
    TimedSnackBar::showIn(window(), message);
}

} // namespace zelvora
