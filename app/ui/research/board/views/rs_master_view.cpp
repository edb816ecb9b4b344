/*
 * Builds the master view of the research page: a header with search, filter and mode controls
 * above or beside one body widget that shows the records. Controls write to state held outside the
 * view (page state, rsView(), the static filter values) and ask the page state for a rebuild.
 * refresh() then reads that state again, refilters events and stories, refills the header's slots
 * and lets _chooseBody() keep or replace the body. Widgets that are swapped out are deleted
 * through the event loop, and callbacks hold guarded pointers, because a rebuild can remove the
 * control that started it. The free functions above the class turn stored events into cards,
 * choose a mind map's events and run the database dialog.
 */
#include "ui/research/board/views/rs_master_view.h"

#include "services/reading/search_history.h"
#include "services/records/json_list_store.h"
#include "services/research/board/card_pictures.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_tracks.h"
#include "services/research/board/rs_master_filter.h"
#include "services/research/tree/my_research_store.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/page/db_link_led.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_col_chips.h"
#include "ui/research/board/views/rs_grade_bar.h"
#include "ui/research/board/views/rs_master_full.h"
#include "ui/research/board/cards/rs_pill.h"
#include "ui/research/board/views/rs_board_view.h"
#include "ui/research/board/views/rs_spectrum_view.h"
#include "ui/research/board/views/rs_table_view.h"
#include "ui/research/board/views/rs_year_line_view.h"
#include "ui/research/board/views/rs_year_jump.h"
#include "ui/research/board/cards/rs_card_tile.h"
#include "ui/research/mind_map/mind_map_year_pick.h"
#include "ui/research/mind_map/rs_mind_map.h"
#include "ui/research/orbit/rs_orbit_view.h"
#include "ui/research/research_db_panel.h"
#include "ui/research/board/page/rs_page_host.h"
#include "ui/study/mr_widgets.h"
#include "ui/study/my_research_tree.h"
#include "ui/theme/app_theme.h"

#include <QAction>
#include <QEasingCurve>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvora {

namespace {

// The top byte is alpha and these values are read with QColor::fromRgba, so a colour entered
// without 0xFF in front would be drawn fully transparent. The accent is also spelled out in the
// style sheets below, as #4A148C and as rgba(74,20,140,...), and has to be changed there too.
constexpr QRgb kMvAccent = 0xFF4A148C;
constexpr QRgb kMvMenuGrey = 0xFF37474F;
constexpr QRgb kMvMindTeal = 0xFF00897B;
constexpr QRgb kMvOrbitOff = 0xFF5E4B8B;
constexpr QRgb kMvGeneralGrey = 0xFF616A73;

QString mvTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// The names are alternatives for one picture, passed on as a list, so a call can offer a second
// name besides the preferred one.
QIcon mvIcon(const QStringList& names, const QColor& color, int px) {
    return rsCcIcon(names, color, px);
}

// The first of the names the line icons know, for the bar buttons that take one name.
QString mvIconName(const QStringList& names) {
    for (const QString& n : names)
        if (IconPainter::knows(IconFamily::line, n)) return n;
    // When no name is known the first is returned anyway, so the caller still gets a name. The
    // list must not be empty, since first() needs an element.
    return names.first();
}

// Mixes 55 % of the text colour with 45 % of the background, so hint text follows the widget's
// palette. Black on white gives 0.45 in each channel, a grey of about 115 out of 255. The result
// is computed once: a label coloured with it keeps that colour if the palette changes later.
QColor mvHint(const QWidget* w) {
    const QColor text = w->palette().color(QPalette::WindowText);
    const QColor back = w->palette().color(QPalette::Window);
    return QColor::fromRgbF(0.55f * text.redF() + 0.45f * back.redF(), 0.55f * text.greenF() + 0.45f * back.greenF(),
                            0.55f * text.blueF() + 0.45f * back.blueF());
}

QFrame* mvLine(QWidget* parent, const QString& name) {
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color:#D5DCE4"));
    return line;
}

// One segment of the mode switch. The value is what gets stored as the mode and also ends the
// button's object name, the key is looked up for the visible text, and the icons are alternatives
// in order of preference.
struct MvMode {
    const char* value;
    const char* key;
    QStringList icons;
};

// The order here is the order on screen, and _headerRows() rounds the outer corners of the first
// and last entry by index. A new mode also needs a branch in _chooseBody(), where an unknown value
// falls through to the spectrum.
const QList<MvMode>& mvModes() {
    static const QList<MvMode> modes = {
        {"board", "rsBoard", {QStringLiteral("view_column"), QStringLiteral("grid_view")}},
        {"spectrum", "rsSpectrum", {QStringLiteral("timeline"), QStringLiteral("view_list")}},
        {"hline", "rsTimeline", {QStringLiteral("linear_scale"), QStringLiteral("route")}},
        {"table", "rsTable", {QStringLiteral("table_rows"), QStringLiteral("table_chart")}},
    };
    return modes;
}

QStringList mvKindIcons(const QString& kind) {
    static const QHash<QString, QString> stand = {{QStringLiteral("event"), QStringLiteral("calendar_month")},
                                                  {QStringLiteral("story"), QStringLiteral("menu_book")},
                                                  {QStringLiteral("insight"), QStringLiteral("lightbulb")},
                                                  {QStringLiteral("person"), QStringLiteral("people")},
                                                  {QStringLiteral("photo"), QStringLiteral("photo_library")}};
    return {rsKindIcon(kind), stand.value(kind, QStringLiteral("circle"))};
}

// A fixed place in a row whose content is replaced at each rebuild.
QWidget* mvSlot(QWidget* parent, const QString& name) {
    // The slot is created once and keeps its position in the surrounding flow layout. mvSwapIn()
    // exchanges the one widget inside it, so a rebuilt control does not move to the end of the
    // row.
    auto* slot = new QWidget(parent);
    slot->setObjectName(name);
    auto* row = new QHBoxLayout(slot);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return slot;
}

// A wrapping bar inside a wrapping row asks for its narrowest width; it gets the width of one line.
void mvOneLine(QWidget* w) {
    // Adds up the size hints of the non-empty items, the gaps between them and the margins, plus 2
    // pixels to spare. Three items of 50 with spacing 5 and no margins give 150 + 10 + 2 = 162. A
    // layout that reports a negative spacing is counted with 6.
    QLayout* layout = w->layout();
    if (!layout) return;
    const QMargins m = layout->contentsMargins();
    int width = m.left() + m.right();
    int n = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->isEmpty()) continue;
        width += item->sizeHint().width();
        ++n;
    }
    const int gap = layout->spacing() >= 0 ? layout->spacing() : 6;
    width += gap * std::max(0, n - 1) + 2;
    // The larger value wins, so a minimum width set earlier is not reduced.
    w->setMinimumWidth(std::max(w->minimumWidth(), width));
}

void mvSwapIn(QWidget* slot, QPointer<QWidget>& current, QWidget* next) {
    // The old widget is hidden at once but deleted through the event loop, because the swap may
    // run while one of its own signals is still being handled. The guarded pointer is empty on the
    // first call and also if the widget was destroyed elsewhere, and then there is nothing to
    // remove.
    if (current) {
        slot->layout()->removeWidget(current);
        current->hide();
        current->deleteLater();
    }
    next->setParent(slot);
    slot->layout()->addWidget(next);
    next->show();
    current = next;
}

} // namespace

QList<MrCard> rsMrCards() {
    // Builds one card per stored event, sorted by date. The sort runs on pairs of parsed date and
    // list index, so each date is parsed once and the store's own list keeps its order.
    const RsEventList& events = *researchStore().events;
    QList<std::pair<RsYmd, qsizetype>> order;
    order.reserve(events.size());
    for (qsizetype i = 0; i < events.size(); ++i)
        order.append({rsYmd(events[i]->year, events[i]->mon, events[i]->day), i});
    // Year, month and day are compared in turn. The stable sort leaves events with equal dates in
    // the order in which the store holds them.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        if (a.first.y != b.first.y) return a.first.y < b.first.y;
        if (a.first.m != b.first.m) return a.first.m < b.first.m;
        return a.first.d < b.first.d;
    });
    QList<MrCard> cards;
    cards.reserve(order.size());
    for (const auto& [ymd, i] : order) {
        const std::shared_ptr<ResearchEvent> e = events[i];
        MrCard c;
        c.id = e->id;
        const QString shown = e->titleShown();
        // A shown title that is empty or just blanks falls back to the event's own title.
        c.title = shown.trimmed().isEmpty() ? e->title : shown;
        c.note = e->noteShown();
        c.dateLabel = rsLabel(e->year, e->mon, e->day);
        c.trackLabel = rsColLabel(e->track);
        c.dateTrack = c.dateLabel + QStringLiteral(" · ") + c.trackLabel;
        c.kind = rsKindOf(*e);
        c.kindLabel = MrCard::kindLabelOf(c.kind);
        c.kindColor = QColor::fromRgba(rsKindColor(c.kind));
        c.trackColor = rsChipColor(_rsColOf(e->track));
        c.group = rsIsOther(_rsColOf(e->track)) ? QStringLiteral("other") : QStringLiteral("tavir");
        // An event without a readable year gets 0. Other years are clamped to the int range before
        // the cast, so an extreme value ends at the limit instead of wrapping round.
        c.year = ymd.y == kRsNoYear ? 0 : int(std::clamp<qint64>(ymd.y, INT_MIN, INT_MAX));
        c.sources = e->sources;
        c.people = e->people;
        c.places = e->places;
        c.links = e->links;
        // Image paths are resolved when the card asks for them, not while the list is built. The
        // lambda holds a shared pointer to the event, which keeps the event alive as long as the
        // card does.
        c.images = [e] {
            QStringList paths;
            for (const QString& ref : e->images)
                paths.append(rsResolveImagePath(ref));
            return paths;
        };
        cards.append(std::move(c));
    }
    return cards;
}

std::shared_ptr<RsEventList> rsMvMindEvents(const RsEventList& events, const QSet<QString>& kindOn, int year,
                                            const std::optional<QString>& era) {
    // Returns a new list that shares the event objects with the store. An event has to pass the
    // kind filter first; after that a given era decides alone and the year argument is ignored.
    auto out = std::make_shared<RsEventList>();
    // An era may stand for a set of years. If rsMmYearsFor() yields one, an event belongs when its
    // year is in that set; if it yields none, the event's own era is compared with the given one.
    // Without an era the year must match exactly, and an event with no usable year is left out.
    const std::optional<QSet<int>> picked = era ? rsMmYearsFor(era) : std::nullopt;
    for (const auto& e : events) {
        if (!kindOn.contains(rsKindOf(*e))) continue;
        bool in = false;
        if (!era) {
            const std::optional<int> y = _mmYearOf(e->year);
            in = y && *y == year;
        } else if (picked) {
            const std::optional<int> y = _mmYearOf(e->year);
            in = y && picked->contains(*y);
        } else {
            in = rsEraOf(*e) == *era;
        }
        if (in) out->append(e);
    }
    return out;
}

int rsMvMindYearOf(std::optional<int> year, const std::optional<QString>& era) {
    // An explicit year wins. Otherwise the first run of four digits in the era text is used, so
    // "1840-1844" gives 1840. With neither a year nor such digits the result is 1844, so the map
    // has a year to work with in each case.
    if (year) return *year;
    if (era) {
        static const QRegularExpression fourDigits(QStringLiteral("[0-9]{4}"));
        const QRegularExpressionMatch m = fourDigits.match(*era);
        if (m.hasMatch()) return m.captured(0).toInt();
    }
    return 1844;
}

QString rsMvMindId(std::optional<int> year, const std::optional<QString>& era) {
    // Identifies what a mind map shows, so that _chooseBody() can tell whether the present map
    // still fits. The era goes before the year here: year 1844 alone gives "mm_1844", while a set
    // era gives "mm_" followed by the era text.
    return QStringLiteral("mm_") + (era ? *era : year ? QString::number(*year) : QString());
}

QString rsMindBtnLabel() {
    const RsViewState& v = rsView();
    L10nService& l10n = L10nService::instance();
    // The era is tested before the year, the same precedence as in rsMvMindId(), so the button
    // names the map that is on screen.
    if (v.mindEra) return rsPhaseShown(*v.mindEra) + QLatin1Char(' ') + rsKE(QStringLiteral("마인드맵"), QStringLiteral("mind map"));
    if (v.mindYear) {
        // Korean puts the counter directly behind the number: 1844 becomes "1844년 마인드맵". Other
        // interface languages go through the template, whose {0} takes the year.
        if (l10n.uiLanguage() == QLatin1String("ko")) return QString::number(*v.mindYear) + QStringLiteral("년 마인드맵");
        return l10n.tF(QStringLiteral("{0} mind map"), {*v.mindYear});
    }
    return rsKE(QStringLiteral("연도 마인드맵"), QStringLiteral("Year mind map"));
}

RsDbManager& rsMvDbManager() {
    // Returned by reference, so another function can be assigned in place of the real dialog.
    // rsMvResearchDb() looks it up at each call.
    static RsDbManager manager = [](QWidget* screen) { return showResearchDbManager(screen); };
    return manager;
}

QCoro::Task<> rsMvResearchDb(QPointer<TavirResearchPageState> state) {
    // The pointer is taken by value because the coroutine outlives the call that started it. The
    // page may go away during either wait, so the state is tested here and again before the
    // rebuild.
    if (!state || !state->mounted()) co_return;
    auto asking = rsMvDbManager()(state->page());
    const bool changed = co_await std::move(asking);
    // A dialog that reports no change ends the run here, without reading the store again.
    if (!changed) co_return;
    ResearchStore& store = researchStore();
    // The flag is cleared before load(), so the store does not still count as loaded when the new
    // read starts. The store is reloaded even if the page has closed meanwhile; just the rebuild
    // depends on the page.
    store.loaded = false;
    auto loading = store.load();
    co_await std::move(loading);
    if (state && state->mounted()) state->rebuild();
}

// --- flip card ---------------------------------------------------------------------------------

// Paints the turning face over the card while the flip runs; the faces stay live beneath it.
class RsFlipCover : public QWidget {
  public:
    explicit RsFlipCover(RsFlipCard* card) : QWidget(card), _card(card) {
        // The cover is a picture on top of live widgets. Letting mouse events through means a
        // click during the turn reaches the face beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAutoFillBackground(false);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The background is painted first because the turning picture is shorter than the card,
        // and the live face would otherwise show above and below it.
        p.fillRect(rect(), palette().color(QPalette::Window));
        const double a = _card->_angle;
        // The angle runs from 0 (front) to pi (back), and the picture changes at pi/2, where the
        // card is edge-on and has no visible height.
        const bool showBack = a > std::numbers::pi / 2;
        const QPixmap& shot = showBack ? _card->_backShot : _card->_frontShot;
        if (shot.isNull()) return;
        // The back is drawn at its angle minus pi, so it turns from -pi/2 up to 0 and ends upright
        // instead of upside down. At an angle of 3pi/4 the back is therefore drawn at -pi/4, about
        // 0.71 of its full height before perspective.
        const double turn = showBack ? a - std::numbers::pi : a;
        // Rotation about the horizontal axis with a perspective of 0.0012 per pixel.
        const double c = std::cos(turn), s = std::sin(turn);
        const QTransform flip(1, 0, 0, 0, c, -0.0012 * s, 0, 0, 1);
        const QPointF mid(width() / 2.0, height() / 2.0);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Qt applies the left factor first: the centre moves to the origin, the turn is applied,
        // and the centre moves back. Without the two shifts the card would turn about its top
        // edge.
        p.setTransform(QTransform::fromTranslate(-mid.x(), -mid.y()) * flip * QTransform::fromTranslate(mid.x(), mid.y()));
        p.drawPixmap(QPointF(0, 0), shot);
    }

  private:
    RsFlipCard* _card;
};

// The starting angle and the current face both follow backShown, so a card created with its back
// shown appears that way without a turn. The cover is a child of the card but not a page of the
// stacked layout, which is why its geometry is set by hand.
RsFlipCard::RsFlipCard(QWidget* front, QWidget* back, bool backShown, QWidget* parent)
    : QWidget(parent), _front(front), _backW(back), _angle(backShown ? std::numbers::pi : 0), _back(backShown) {
    setObjectName(QStringLiteral("rsMvFlip"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(front);
    _stack->addWidget(back);
    _stack->setCurrentWidget(backShown ? back : front);
    _cover = new RsFlipCover(this);
    _cover->hide();
    _anim = new QVariantAnimation(this);
    _anim->setDuration(kFlipMs);
    _anim->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _angle = v.toDouble();
        _cover->update();
    });
    // The snapshots are full-size pixmaps and of no use once the turn has ended, so they are
    // released here.
    connect(_anim, &QVariantAnimation::finished, this, [this] {
        _cover->hide();
        _frontShot = _backShot = QPixmap();
    });
}

bool RsFlipCard::animating() const {
    return _anim->state() == QAbstractAnimation::Running;
}

void RsFlipCard::setBack(QWidget* back) {
    // Passing the face that is already in place does nothing, which also keeps it from being
    // deleted below.
    if (back == _backW) return;
    // This has to be read before the removal, because taking the current page out of the stacked
    // layout makes it choose another one. If the old back was showing, the new one is made current
    // again at the end.
    const bool current = _stack->currentWidget() == _backW;
    _stack->removeWidget(_backW);
    _backW->hide();
    _backW->deleteLater();
    _backW = back;
    _stack->addWidget(back);
    if (current) _stack->setCurrentWidget(back);
}

void RsFlipCard::setBackShown(bool back) {
    if (back == _back) return;
    _back = back;
    const double target = back ? std::numbers::pi : 0.0;
    // Nobody would see a turn on a hidden card, so the angle and the face jump straight to the
    // target. A later turn then starts from the right angle.
    if (!isVisible()) {
        _anim->stop();
        _angle = target;
        _stack->setCurrentWidget(back ? _backW : _front);
        return;
    }
    // The stacked layout may have left the hidden face at an older size. Both faces are brought to
    // the card's size first, so that the two snapshots match the cover.
    _front->resize(size());
    _backW->resize(size());
    _frontShot = _front->grab();
    _backShot = _backW->grab();
    // The target face becomes current at the start of the turn, not at its end, so it is already
    // in place when the cover disappears. The cover is raised after this step because the layout
    // brings the new current page to the front.
    _stack->setCurrentWidget(back ? _backW : _front);
    _cover->setGeometry(rect());
    _cover->show();
    _cover->raise();
    _anim->stop();
    // The turn starts from the present angle rather than from 0 or pi. Reversing at angle 2.0, for
    // instance, runs from 2.0 back to 0 without a jump, and takes the full duration.
    _anim->setStartValue(_angle);
    _anim->setEndValue(target);
    _anim->start();
}

void RsFlipCard::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _cover->setGeometry(rect());
}

// --- master view -------------------------------------------------------------------------------

RsMasterView::RsMasterView(RsPageHost* page, bool full, QWidget* parent)
    : QWidget(parent), _page(page), _state(page->state()), _full(full) {
    // Sets up the parts that last as long as the view: the header rows, the slots, the flip card
    // or the side panel, and the layout that receives the body. Contents that depend on state come
    // from refresh(), which must run last because it uses the slots, labels and layouts made
    // before it.
    setObjectName(QStringLiteral("rsMasterView"));
    setFocusPolicy(Qt::ClickFocus);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    const bool my = TavirResearchPageState::rsMvMyResearch();
    auto* headerBox = new QWidget(this);
    headerBox->setObjectName(QStringLiteral("rsHeader"));
    auto* headerRow = new QBoxLayout(full ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, headerBox);
    headerRow->setContentsMargins(10, 6, 10, 6);
    headerRow->setSpacing(8);
    _mySlot = mvSlot(headerBox, QStringLiteral("rsMvMySlot"));
    headerRow->addWidget(_mySlot, 0, Qt::AlignTop);
    // Built in both layouts, as refresh() works on the search field, mode buttons and slots inside
    // it even while the preset face is showing.
    _headerW = _headerRows();
    if (full) {
        // No flip in full screen: the face below the button follows the mode.
        _fullFace = new QWidget(headerBox);
        _fullColumn = new QVBoxLayout(_fullFace);
        _fullColumn->setContentsMargins(0, 0, 0, 0);
        _headerW->setParent(_fullFace);
        _fullColumn->addWidget(_headerW);
        headerRow->addWidget(_fullFace, 1);
    } else {
        _flip = new RsFlipCard(_headerW, _presetFace(), my, headerBox);
        headerRow->addWidget(_flip, 1);
    }
    if (full) {
        // The header moves into a resizable panel at the left of the view.
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("rsMvFullRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        _side = new QScrollArea(row);
        _side->setObjectName(QStringLiteral("rsMvSidePanel"));
        // The body of the scroll area follows the panel's width, so with horizontal scrolling off
        // the flow rows wrap to fit and just the height scrolls.
        _side->setWidgetResizable(true);
        _side->setFrameShape(QFrame::NoFrame);
        _side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* sideBody = new QWidget;
        sideBody->setObjectName(QStringLiteral("rsMvSideBody"));
        auto* sideColumn = new QVBoxLayout(sideBody);
        sideColumn->setContentsMargins(0, 0, 0, 24);
        sideColumn->addWidget(headerBox);
        sideColumn->addStretch(1);
        _side->setWidget(sideBody);
        QPalette sp = _side->palette();
        sp.setColor(QPalette::Window, QColor::fromRgba(mobileTheme().scheme.surface));
        _side->setPalette(sp);
        // The viewport paints the surface colour and the body above it stays unpainted, so the
        // panel has one even background, also below the last control.
        _side->viewport()->setPalette(sp);
        _side->viewport()->setAutoFillBackground(true);
        sideBody->setAutoFillBackground(false);
        rowLayout->addWidget(_side);
        // The handle's callback guards the page state separately, and a drag that arrives after
        // the state is gone is ignored. The new width is stored inside a rebuild, and the panel
        // takes it when refresh() sets its fixed width.
        QPointer<TavirResearchPageState> s(_state);
        _sideHandle = rsResizeHandle([s](double dx) {
            if (!s) return;
            s->rebuild([dx] { rsMvSideW() = rsSideWAfterDrag(rsMvSideW(), dx); });
        }, row);
        rowLayout->addWidget(_sideHandle);
        _column->addWidget(row, 1);
        // In full screen the body is added to this row, to the right of the panel and its handle.
        // In the normal layout it goes into the main column below the divider. _chooseBody() uses
        // _bodyBox without having to know which of the two it is.
        _bodyBox = rowLayout;
    } else {
        _column->addWidget(headerBox);
        _column->addWidget(mvLine(this, QStringLiteral("rsMvDivider")));
        _bodyBox = _column;
    }
    refresh();
}

QWidget* RsMasterView::_myButton() {
    // Icon, text and colour depend on the current setting, so refresh() makes a new button instead
    // of restyling the old one. The click flips the setting inside the delayed rebuild.
    const bool my = TavirResearchPageState::rsMvMyResearch();
    QPointer<RsMasterView> self(this);
    MrBarButtonOptions o;
    o.key = QStringLiteral("rsMyResearch");
    o.color = my ? QColor::fromRgba(kMvMenuGrey) : QColor::fromRgba(kMvAccent);
    QPushButton* button = mrBarButton(my ? QStringLiteral("tune") : QStringLiteral("bolt"), mvTr(my ? "rsMvMenu" : "rsMvMyResearch"),
                                      [self] {
                                          if (!self) return;
                                          self->_later([s = self->_state] {
                                              s->rebuild([] { TavirResearchPageState::rsMvMyResearch() = !TavirResearchPageState::rsMvMyResearch(); });
                                          });
                                      },
                                      o, nullptr);
    button->setToolTip(mvTr("rsMvMyResearchTip"));
    return button;
}

void RsMasterView::_later(std::function<void()> step) {
    // A control must not be deleted in its own click: rebuild after it returns.
    QPointer<RsMasterView> self(this);
    // The timer is bound to this view, so the step is dropped if the view is destroyed first. That
    // lets the callers capture the page state taken from a live view.
    QTimer::singleShot(0, this, [self, step = std::move(step)] {
        if (self) step();
    });
}

QWidget* RsMasterView::_headerRows() {
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("rsMvRows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* row1 = new QWidget(rows);
    _row1 = new FlowLayout(row1, 6, 6);
    _row1->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(mvTr("rsMasterViewer"), row1);
    title->setObjectName(QStringLiteral("rsMvTitle"));
    QFont tf = title->font();
    tf.setPixelSize(15);
    tf.setWeight(QFont::ExtraBold);
    title->setFont(tf);
    _row1->addWidget(title);

    auto* modes = new QWidget(row1);
    modes->setObjectName(QStringLiteral("rsMvModes"));
    _modesW = modes;
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    QPointer<RsMasterView> self(this);
    // The segments are separate checkable buttons without a button group. Which one is checked is
    // decided by _refreshModes() from the stored mode, not by the buttons among themselves.
    for (int i = 0; i < mvModes().size(); ++i) {
        const MvMode& m = mvModes()[i];
        auto* seg = new QToolButton(modes);
        const QString value = QString::fromLatin1(m.value);
        seg->setObjectName(QStringLiteral("rsMvMode-") + value);
        seg->setCheckable(true);
        seg->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        seg->setIcon(mvIcon(m.icons, QColor::fromRgba(kMvAccent), 14));
        seg->setText(mvTr(m.key));
        seg->setFixedHeight(28);
        // In the header panel the segments share what the panel's width leaves them.
        if (_full) seg->setMinimumWidth(24);
        const QString radius = i == 0 ? QStringLiteral("border-top-left-radius:14px;border-bottom-left-radius:14px;")
                               : i == mvModes().size() - 1
                                   ? QStringLiteral("border-top-right-radius:14px;border-bottom-right-radius:14px;")
                                   : QString();
        seg->setStyleSheet(QStringLiteral("QToolButton{border:1px solid #B9A6D3;padding:0 8px;font-size:11px;%1}"
                                          "QToolButton:checked{background:rgba(74,20,140,0.14);color:#4A148C;font-weight:bold}")
                               .arg(radius));
        connect(seg, &QToolButton::clicked, this, [self, value] {
            if (!self) return;
            if (TavirResearchPageState::rsMvMode() == value) {
                // Pressing the chosen segment again leaves it chosen.
                self->_refreshModes();
                return;
            }
            self->_later([s = self->_state, value] { s->rebuild([value] { TavirResearchPageState::rsMvMode() = value; }); });
        });
        modeRow->addWidget(seg);
        _modes.append(seg);
    }
    _row1->addWidget(modes);

    _search = new QLineEdit(row1);
    _search->setObjectName(QStringLiteral("rsMvSearch"));
    _search->setFixedSize(240, 28);
    _search->setPlaceholderText(mvTr("rsSearchAll"));
    _search->setStyleSheet(QStringLiteral("QLineEdit#rsMvSearch{border:1px solid #B0BEC5;border-radius:13px;padding:0 6px;font-size:11px}"));
    // The plain hexadecimal value works here because QColor's QRgb constructor ignores alpha and
    // makes the colour opaque, unlike the fromRgba calls used with the constants above.
    _search->addAction(mvIcon({QStringLiteral("search"), QStringLiteral("travel_explore")}, QColor(0x607D8B), 15), QLineEdit::LeadingPosition);
    RsTextCtl* ctl = _state->_mvQueryCtl();
    // The text holder belongs to the page state. When it is still empty it is filled from the
    // stored query, so a newly made view shows the search that is in force.
    if (ctl->text().isEmpty() && !TavirResearchPageState::rsMvQuery().isEmpty()) ctl->setText(TavirResearchPageState::rsMvQuery());
    _search->setText(ctl->text());
    // textEdited fires for typing but not for setText(), so the field can be updated from
    // refresh() or the history menu without starting another rebuild. The rebuild can run directly
    // here, without _later(), because refresh() does not replace this field.
    connect(_search, &QLineEdit::textEdited, this, [self](const QString& text) {
        if (!self) return;
        TavirResearchPageState* s = self->_state;
        s->_mvQueryCtl()->setText(text);
        s->rebuild([text] { TavirResearchPageState::rsMvQuery() = text; });
        s->_rsHistLater(text);
    });
    // Typing passes the text to _rsHistLater(), while Return hands it to _rsHistNow() at once.
    connect(_search, &QLineEdit::returnPressed, this, [self] {
        if (self) self->_state->_rsHistNow(self->_search->text());
    });
    _row1->addWidget(_search);
    _row1->addWidget(_histBtn());
    _row1->addWidget(_researchDbBtn());
    _row1->addWidget(rsAnchorBtn(_state, row1));
    // The year jump, the kind bar and the grade bar are rebuilt at each refresh. Their slots are
    // added empty here and hold the place in the row.
    _yjSlot = mvSlot(row1, QStringLiteral("rsMvYjSlot"));
    _row1->addWidget(_yjSlot);
    _row1->addWidget(_resetBtn());
    _counts = new QLabel(row1);
    _counts->setObjectName(QStringLiteral("rsMvCounts"));
    QFont cf = _counts->font();
    cf.setPixelSize(11);
    _counts->setFont(cf);
    QPalette cp = _counts->palette();
    cp.setColor(QPalette::WindowText, mvHint(this));
    _counts->setPalette(cp);
    _row1->addWidget(_counts);
    column->addWidget(row1);

    auto* row2 = new QWidget(rows);
    row2->setObjectName(QStringLiteral("rsMvRow2"));
    _row2 = new FlowLayout(row2, 5, 5);
    _row2->setContentsMargins(0, 0, 0, 0);
    _kindSlot = mvSlot(row2, QStringLiteral("rsMvKindSlot"));
    _row2->addWidget(_kindSlot);
    _gradeSlot = mvSlot(row2, QStringLiteral("rsMvGradeSlot"));
    _row2->addWidget(_gradeSlot);
    column->addWidget(row2);
    return rows;
}

QToolButton* RsMasterView::_histBtn() {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("rsMvHist"));
    button->setIcon(mvIcon({QStringLiteral("history"), QStringLiteral("schedule")}, QColor(0x607D8B), 16));
    button->setToolTip(mvTr("rsMvHistTip"));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    _histMenu = new QMenu(button);
    _histMenu->setObjectName(QStringLiteral("rsMvHistMenu"));
    button->setMenu(_histMenu);
    // The entries are made each time the menu is about to open, so searches added since the last
    // opening are included.
    connect(_histMenu, &QMenu::aboutToShow, this, &RsMasterView::_fillHistory);
    return button;
}

void RsMasterView::_fillHistory() {
    _histMenu->clear();
    JsonListStore& history = searchHistory();
    history.load();
    const QList<RsHistRow> rows = rsMvHistoryRows(history.items());
    if (rows.isEmpty()) {
        QAction* none = _histMenu->addAction(mvTr("rsMvHistEmpty"));
        none->setObjectName(QStringLiteral("rsMvHistEmpty"));
        // The notice is a disabled entry, so the menu still opens and says something but offers
        // nothing to choose.
        none->setEnabled(false);
        return;
    }
    const QIcon icon = mvIcon({QStringLiteral("history"), QStringLiteral("schedule")}, QColor(0x9E9E9E), 14);
    const QFontMetrics fm(_histMenu->font());
    QPointer<RsMasterView> self(this);
    for (const RsHistRow& r : rows) {
        // Line breaks become spaces and the text is cut with an ellipsis at 260 pixels, for
        // display alone. The entry's data and the handler keep the complete query, so a shortened
        // entry still runs the whole search.
        const QString shown = fm.elidedText(QString(r.q).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, 260);
        QAction* a = _histMenu->addAction(icon, shown + QStringLiteral("   ×") + QString::number(r.count));
        a->setData(r.q);
        const QString q = r.q;
        connect(a, &QAction::triggered, this, [self, q] {
            if (!self) return;
            // setText() does not emit textEdited, so the handler has to do the rest itself: update
            // the text holder, store the query inside a rebuild and record the search in the
            // history.
            self->_search->setText(q);
            TavirResearchPageState* s = self->_state;
            s->_mvQueryCtl()->setText(q);
            s->rebuild([q] { TavirResearchPageState::rsMvQuery() = q; });
            s->_rsHistNow(q);
        });
    }
}

QWidget* RsMasterView::_researchDbBtn() {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("rsMvDbBtn"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(mvIcon({QStringLiteral("storage"), QStringLiteral("database")}, QColor::fromRgba(kMvAccent), 14));
    button->setText(mvTr("rsMvResearchDbs"));
    button->setFixedHeight(28);
    button->setStyleSheet(QStringLiteral("QToolButton#rsMvDbBtn{border:1px solid #4A148C;border-radius:6px;padding:0 8px;color:#4A148C;font-size:11px}"
                                         "QToolTip{background:#263238;color:white;border:none;border-radius:8px;padding:6px}"));
    // Kept because refresh() sets this button's tooltip again from the current database state.
    _dbBtn = button;
    QPointer<TavirResearchPageState> s(_state);
    // The returned task is not awaited. The coroutine carries its own guarded pointer to the page
    // state and ends quietly if the page has gone.
    connect(button, &QToolButton::clicked, this, [s] { (void)rsMvResearchDb(s); });
    return button;
}

QWidget* RsMasterView::_resetBtn() {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("rsMvReset"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(mvIcon({QStringLiteral("restart_alt"), QStringLiteral("settings_backup_restore")}, QColor(0x37474F), 15));
    // "&" is no mnemonic here.
    button->setText(mvTr("rsMvReset").replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setToolTip(mvTr("rsMvResetTip"));
    button->setFixedHeight(28);
    button->setStyleSheet(QStringLiteral("QToolButton#rsMvReset{border:1px solid #CFD8DC;border-radius:8px;padding:0 8px;"
                                         "font-size:11.5px;font-weight:bold}"));
    QPointer<RsMasterView> self(this);
    connect(button, &QToolButton::clicked, this, [self] {
        if (!self) return;
        // Fonts and sizes are reset in the settings right away. The two zoom factors belong to the
        // page state, so they go back to 1 inside the delayed rebuild, and just if the page is
        // still mounted.
        appSettings().resetFonts();
        appSettings().resetSizes();
        self->_later([s = self->_state] {
            if (!s->mounted()) return;
            s->rebuild([s] {
                s->_hlZoom = 1;
                s->_bdZoom = 1;
            });
        });
    });
    return button;
}

QWidget* RsMasterView::_kindBar() {
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("rsMvKindBar"));
    bar->setMinimumHeight(28);
    bar->setStyleSheet(QStringLiteral("QFrame#rsMvKindBar{border:1px solid #E6E9EE;border-radius:14px}"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(3);
    const QHash<QString, int>& counts = _state->_mvFilter.kindCounts(researchStore());
    const QSet<QString>& on = TavirResearchPageState::rsKindOn();
    QPointer<RsMasterView> self(this);
    for (const QString& kind : kRsKinds()) {
        const int n = counts.value(kind);
        // Kinds without a record get no pill, so the bar shows what can actually be filtered.
        if (n <= 0) continue;
        const bool isOn = on.contains(kind);
        const QColor color = QColor::fromRgba(rsKindColor(kind));
        auto* icon = new QLabel;
        QColor ic = color;
        if (!isOn) ic.setAlphaF(0.7f);
        icon->setPixmap(mvIcon(mvKindIcons(kind), ic, 13).pixmap(13, 13));
        RsPill::Fields f;
        f.on = isOn;
        f.color = color;
        f.leading = icon;
        f.label = MrCard::kindLabelOf(kind) + QStringLiteral("  ") + QString::number(n);
        f.onTap = [self, kind] {
            if (!self) return;
            self->_later([s = self->_state, kind] {
                s->rebuild([kind] {
                    QSet<QString>& kinds = TavirResearchPageState::rsKindOn();
                    // remove() reports whether the kind was in the set. If it was, it is now
                    // switched off; if not, it is added. The last remaining kind can be switched
                    // off as well, which leaves the set empty.
                    if (!kinds.remove(kind)) kinds.insert(kind);
                });
            });
        };
        auto* pill = new RsPill(f, bar);
        pill->setObjectName(QStringLiteral("rsMvKind-") + kind);
        row->addWidget(pill);
    }
    return bar;
}

QWidget* RsMasterView::_presetFace() {
    // Reads the outline once; the face is made again when it changes.
    (void)MyResearchStore::instance().load();
    QWidget* face = _presetFace0();
    QPointer<RsMasterView> self(this);
    // The face is the context object, so the connection ends when the face is deleted and replaced
    // faces stop reacting. It also fires just once per face: several quick changes lead to one
    // rebuild from it, and a newly made face connects anew.
    connect(&MyResearchStore::instance(), &MyResearchStore::changed, face, [self] {
        if (self) self->_later([s = self->_state] { s->rebuild(); });
    }, Qt::SingleShotConnection);
    _face = face;
    return face;
}

QWidget* RsMasterView::_presetFace0() {
    auto* face = new QWidget;
    face->setObjectName(QStringLiteral("rsMvPresetFace"));
    auto* flow = new FlowLayout(face, 8, 8);
    flow->setContentsMargins(4, 12, 16, 10);
    QPointer<RsMasterView> self(this);
    const RsViewState& v = rsView();

    MrBarButtonOptions mindO;
    mindO.key = QStringLiteral("rsMvMindBtn");
    mindO.color = QColor::fromRgba(kMvMindTeal);
    QPushButton* mind = mrBarButton(mvIconName({QStringLiteral("hub"), QStringLiteral("account_tree")}), rsMindBtnLabel(), {}, mindO, face);
    // The page state remembers this button so that the year picker can be placed at it, also when
    // the picker is opened from the mind map. The button gets an empty callback and is connected
    // separately, since the pointer is needed first.
    _state->_mindYearBtnKey = mind;
    connect(mind, &QPushButton::clicked, this, [self] {
        if (!self) return;
        TavirResearchPageState* s = self->_state;
        QPointer<TavirResearchPageState> held(s);
        _YearPickUi::_pickMindYearX(self, s->_mindYearBtnKey, *researchStore().events, [held] {
            if (held && held->mounted()) held->rebuild();
        });
    });
    flow->addWidget(mind);

    // The close button exists just while a year or an era is chosen. Clearing both is what takes
    // _chooseBody() out of the mind map.
    if (v.mindYear || v.mindEra) {
        QToolButton* close = mrBarIconButton([self] {
            if (!self) return;
            self->_later([s = self->_state] {
                s->rebuild([] {
                    rsView().mindYear.reset();
                    rsView().mindEra.reset();
                });
            });
        }, rsKE(QStringLiteral("마인드맵 닫기"), QStringLiteral("Close mind map")), face);
        close->setObjectName(QStringLiteral("rsMvMindClose"));
        flow->addWidget(close);
    }

    const bool orbit = v.mode == QLatin1String("orbit");
    MrBarButtonOptions orbO;
    orbO.key = QStringLiteral("rsMvOrbitBtn");
    orbO.color = QColor::fromRgba(orbit ? kMvAccent : kMvOrbitOff);
    flow->addWidget(mrBarButton(mvIconName({QStringLiteral("blur_circular"), QStringLiteral("blur_on"), QStringLiteral("radio_button_checked")}),
                                rsKE(QStringLiteral("1844 궤도"), QStringLiteral("Orbit 1844")),
                                [self] {
                                    if (!self) return;
                                    self->_later([s = self->_state] {
                                        s->rebuild([] {
                                            QString& mode = rsView().mode;
                                            // Leaving the orbit leads to the board, whichever view
                                            // was open before: from "table" one press gives
                                            // "orbit" and the next gives "board".
                                            mode = mode == QLatin1String("orbit") ? QStringLiteral("board") : QStringLiteral("orbit");
                                        });
                                    });
                                },
                                orbO, face));

    // A collection chosen or made shows the board with it.
    const auto changed = [self] {
        RsViewState& v = rsView();
        // _chooseBody() ranks a mind map and the orbit above the tree, so both are cleared here or
        // the chosen collection would stay hidden behind them. The state changes even if this view
        // is gone; the rebuild needs the view.
        v.mindYear.reset();
        v.mindEra.reset();
        if (v.mode == QLatin1String("orbit")) v.mode = QStringLiteral("board");
        if (self) self->_later([s = self->_state] { s->rebuild(); });
    };
    for (QWidget* w : myResearchChips(face, changed))
        flow->addWidget(w);
    return face;
}

void RsMasterView::_refreshModes() {
    // The buttons are matched by object name, so the names given in _headerRows() must keep ending
    // in the mode value.
    const QString& mode = TavirResearchPageState::rsMvMode();
    for (QToolButton* seg : _modes)
        seg->setChecked(seg->objectName() == QStringLiteral("rsMvMode-") + mode);
}

void RsMasterView::_refreshCounts() {
    const ResearchStore& store = researchStore();
    const RsDistinctCounts d = rsDistinctCounts(store);
    // The placeholders come in pairs, filtered number first and total second, for stories and then
    // events. The people, places and pictures are distinct counts over the whole store and do not
    // follow the filter. _stories and _events must be set before this runs.
    _counts->setText(L10nService::instance().t(QStringLiteral("rsCounts"), {{QStringLiteral("a0"), int(_stories->size())},
                                                                            {QStringLiteral("a1"), int(store.stories->size())},
                                                                            {QStringLiteral("a2"), int(_events->size())},
                                                                            {QStringLiteral("a3"), int(store.events->size())},
                                                                            {QStringLiteral("a4"), d.people},
                                                                            {QStringLiteral("a5"), d.places},
                                                                            {QStringLiteral("a6"), d.pictures}}));
}

void RsMasterView::refresh() {
    const QString& query = TavirResearchPageState::rsMvQuery();
    // The lists come first because the counts and the body further down read them.
    _events = _state->_mvEvents(query);
    _stories = _state->_mvStories(query);
    const bool my = TavirResearchPageState::rsMvMyResearch();

    mvSwapIn(_mySlot, _myBtn, _myButton());
    // The text is written just when it differs, since setText() moves the cursor to the end and
    // would disturb someone typing in the middle of the query.
    if (_search->text() != _state->_mvQueryCtl()->text()) _search->setText(_state->_mvQueryCtl()->text());
    _refreshModes();
    _refreshCounts();
    // The research databases' state as it is now.
    if (_dbBtn) _dbBtn->setToolTip(_rdbLedSpan());

    // The year-jump label follows the last pick.
    mvSwapIn(_yjSlot, _yjW, rsYearJumpBox(_state, nullptr));
    mvSwapIn(_kindSlot, _kindBarW, _kindBar());
    QWidget* grades = _gradeBar(_state, nullptr);
    mvOneLine(grades);
    mvSwapIn(_gradeSlot, _gradeW, grades);
    rsColControlsInto(_state, _row2);

    if (!my) _face = nullptr;
    if (_flip) {
        // The new back is put in before the card is told to turn, so the snapshot taken for the
        // turn shows the current state. If the card already shows its back, the face is exchanged
        // without a turn.
        if (my) _flip->setBack(_presetFace());
        _flip->setBackShown(my);
    } else if (_fullFace) {
        QWidget* face = my ? _presetFace() : _headerW.data();
        // The loop runs backwards because removing an entry shifts the ones behind it. The header
        // rows are just hidden, as their search field, labels and slots are used again at the next
        // refresh, while an old preset face is made anew when needed and can be deleted.
        for (int i = _fullColumn->count() - 1; i >= 0; --i) {
            QWidget* w = _fullColumn->itemAt(i)->widget();
            if (!w || w == face) continue;
            _fullColumn->removeWidget(w);
            if (w == _headerW) {
                w->hide();
            } else {
                w->hide();
                w->deleteLater();
            }
        }
        if (_fullColumn->indexOf(face) < 0) _fullColumn->addWidget(face);
        face->setParent(_fullFace);
        face->show();
    }
    if (_side) {
        // While the orbit has the page to itself, the panel and its handle are hidden. The width
        // is still set, so the panel is right when it returns.
        const bool orbit = rsOrbOnly(_state);
        _side->setVisible(!orbit);
        _sideHandle->setVisible(!orbit);
        const int side = int(std::lround(rsMvSideW()));
        _side->setFixedWidth(side);
        // Limits the mode switch to 40 pixels less than the panel: a panel of 320 leaves it 280.
        // The lower limit of 0 keeps a very narrow panel from producing a negative width.
        _modesW->setMaximumWidth(std::max(0, side - 40));
    }
    _chooseBody();
}

void RsMasterView::_chooseBody() {
    // The tests are ordered by rank: an open mind map beats everything, then comes the collection
    // tree unless the orbit is chosen, and then the mode itself. With year 1844 set and mode
    // "orbit", for example, the mind map is shown.
    const RsViewState& v = rsView();
    QString kind;
    if (v.mindYear || v.mindEra)
        kind = QStringLiteral("mind");
    else if (v.myResearch && v.mode != QLatin1String("orbit"))
        kind = QStringLiteral("tree");
    else if (v.mode == QLatin1String("orbit"))
        kind = QStringLiteral("orbit");
    else if (v.mode == QLatin1String("board"))
        kind = QStringLiteral("board");
    else if (v.mode == QLatin1String("hline") || v.mode == QLatin1String("table"))
        kind = v.mode;
    else
        kind = QStringLiteral("spectrum");

    if (kind != QLatin1String("orbit")) _orbitEvents.reset();
    // The orbit takes every column and kind; the views below take the master filter's lists.
    if (kind == QLatin1String("orbit"))
        _orbitEvents = _state->_mvEventsFor({TavirResearchPageState::rsMvQuery(), {}, QSet<QString>(kRsKinds().cbegin(), kRsKinds().cend()),
                                             TavirResearchPageState::rsGradeOn(), false});
    const QString mindId = kind == QLatin1String("mind") ? rsMvMindId(v.mindYear, v.mindEra) : QString();
    // The present body is kept when it still fits, so a rebuild passes it new data instead of
    // making it again. A mind map must also have the same id, and an orbit the same full-screen
    // setting, because that setting is fixed when the orbit is made.
    bool same = kind == _bodyKind && _body;
    if (same && kind == QLatin1String("mind")) same = mindId == _mindId;
    if (same && kind == QLatin1String("orbit")) {
        auto* orbit = qobject_cast<RsOrbitView*>(_body.data());
        same = orbit && orbit->state().params.fullScreen == rsPage().full;
    }
    if (same) {
        // The body has one concrete type, so at most one of these casts succeeds. _refreshSlot()
        // covers the orbit and the mind map, which take their events in another way.
        if (auto* spectrum = qobject_cast<RsSpectrumView*>(_body.data())) spectrum->setLists(_events, _stories);
        if (auto* board = qobject_cast<RsBoardView*>(_body.data())) board->setLists(_events, _stories);
        if (auto* line = qobject_cast<RsYearLineView*>(_body.data())) line->setLists(_events, _stories);
        if (auto* table = qobject_cast<RsTableView*>(_body.data())) table->setLists(_events, _stories);
        _refreshSlot();
        return;
    }
    QWidget* next = nullptr;
    _tree = nullptr;
    if (kind == QLatin1String("tree")) {
        // The tree receives a function rather than a finished list, so the cards are built from
        // the store when it calls for them.
        _tree = new MyResearchTree([] { return rsMrCards(); }, this);
        next = _tree;
    } else if (kind == QLatin1String("board")) {
        next = new RsBoardView(_page, _events, _stories, this);
    } else if (kind == QLatin1String("spectrum")) {
        next = new RsSpectrumView(_page, _events, _stories, this);
    } else if (kind == QLatin1String("hline")) {
        next = new RsYearLineView(_page, _events, _stories, this);
    } else if (kind == QLatin1String("table")) {
        next = new RsTableView(_page, _events, _stories, this);
    } else if (kind == QLatin1String("orbit")) {
        next = _orbitBody();
    } else {
        next = _mindBody();
    }
    // The old body is taken out after the new one has been made. It is hidden at once and deleted
    // later, as the request for the change may have come from inside it.
    if (_body) {
        _bodyBox->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    _body = next;
    _bodyKind = kind;
    _mindId = mindId;
    _bodyBox->addWidget(next, 1);
    next->show();
}

QWidget* RsMasterView::_orbitBody() {
    RsPageRef page(_page);
    RsOrbitViewParams p;
    // The orbit only reads the list: the filter's own object keeps the orbit's caches keyed on it.
    p.events = std::const_pointer_cast<RsEventList>(_orbitEvents);
    p.colorOf = [](const QString& track) { return RsPageHost::_trackColor(track); };
    p.onOpen = [page](const std::shared_ptr<ResearchEvent>& e) {
        // The page reference is tested at each use, since the orbit may call back after the page
        // has gone. The card callback below returns null in that case.
        if (page) rsOpenEventEditor(page, e);
    };
    p.pivotYear = 1817;
    p.cardOf = [page](const std::shared_ptr<ResearchEvent>& e) -> QWidget* { return page ? _mvEventCard(page, e, nullptr) : nullptr; };
    p.pickable = true;
    // The orbit's own button leaves the full screen while it is up, else enters it; after its
    // click, since either way the orbit is made again.
    p.onFullScreen = [page] {
        if (!page) return;
        QTimer::singleShot(0, page.widget(), [page] {
            if (!page) return;
            if (rsPage().full)
                rsCloseFull();
            else
                (void)rsEnterFull(page);
        });
    };
    p.fullScreen = rsPage().full;
    return new RsOrbitView(std::move(p), this);
}

QWidget* RsMasterView::_mindBody() {
    const RsViewState& v = rsView();
    RsPageRef page(_page);
    QPointer<RsMasterView> self(this);
    RsMindMapParams p;
    // The map needs a number even when just an era is chosen, so the year may come from the era's
    // text or the default. The event selection two lines on still goes by the era if there is one.
    p.year = rsMvMindYearOf(v.mindYear, v.mindEra);
    p.era = v.mindEra;
    p.events = rsMvMindEvents(*researchStore().events, v.kindOn, p.year, v.mindEra);
    p.colorOf = [](const QString& name) {
        return rsIsGeneralCol(name) ? QColor::fromRgba(kMvGeneralGrey) : RsPageHost::_trackColor(name);
    };
    // Both track lists are joined, so the map gets the fixed tracks followed by the visible ones.
    p.trackList = kRsTracks() + kRsVisibleTracks();
    p.onOpen = [page](const std::shared_ptr<ResearchEvent>& e) {
        if (page) rsOpenEventEditor(page, e);
    };
    // The map's own controls call these: the page is rebuilt after their click.
    p.onYear = [self](int year) {
        if (self) self->_later([s = self->_state, year] { s->rebuild([year] { rsView().mindYear = year; }); });
    };
    p.onPickYear = [self] {
        if (!self) return;
        QPointer<TavirResearchPageState> held(self->_state);
        // The picker opens at the header's mind map button if that exists and is visible.
        // Otherwise, for example with the other header face showing, it opens at the map itself.
        QWidget* anchor = self->_state->_mindYearBtnKey && self->_state->_mindYearBtnKey->isVisible() ? self->_state->_mindYearBtnKey.data()
                                                                                                     : self->_body.data();
        _YearPickUi::_pickMindYearX(self, anchor, *researchStore().events, [held] {
            if (held && held->mounted()) held->rebuild();
        });
    };
    p.onClose = [self] {
        if (!self) return;
        self->_later([s = self->_state] {
            s->rebuild([] {
                rsView().mindYear.reset();
                rsView().mindEra.reset();
            });
        });
    };
    p.cardOf = [page](const std::shared_ptr<ResearchEvent>& e) -> QWidget* { return page ? _mvEventCard(page, e, nullptr) : nullptr; };
    return new RsMindMap(std::move(p), this);
}

void RsMasterView::_refreshSlot() {
    if (auto* orbit = qobject_cast<RsOrbitView*>(_body.data())) {
        const auto list = std::const_pointer_cast<RsEventList>(_orbitEvents);
        // The list objects are compared, not their contents. If the filter hands back the same
        // object nothing has changed for the orbit, and the costly build is skipped.
        if (orbit->state().params.events == list) return;
        orbit->state().params.events = list;
        orbit->build();
        return;
    }
    auto* map = qobject_cast<RsMindMap*>(_body.data());
    if (!map) return;
    // The same map: a kind switched on or off or a changed board gives it other events.
    const RsViewState& v = rsView();
    RsMindMapParams& p = map->state().p;
    std::shared_ptr<RsEventList> events = rsMvMindEvents(*researchStore().events, v.kindOn, p.year, v.mindEra);
    // rsMvMindEvents() returns a new list on each call, so comparing the objects as for the orbit
    // would always find a difference. The contents are compared instead, and the map is rebuilt
    // when other events belong to it or their order differs.
    if (*events == *p.events) return;
    p.events = std::move(events);
    map->build();
}

// --- call to action ------------------------------------------------------------------------------

QWidget* rsNoDbCta(TavirResearchPageState* state, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("rsNoDbCta"));
    auto* column = new QVBoxLayout(box);
    // This stretch and the one at the end share the free height equally, which keeps the icon,
    // texts and button in the middle of the box.
    column->addStretch(1);
    auto* icon = new QLabel(box);
    icon->setPixmap(mvIcon({QStringLiteral("storage"), QStringLiteral("database")}, QColor::fromRgba(kMvAccent), 52).pixmap(52, 52));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(mvTr("rsMvNoDbTitle"), box);
    title->setObjectName(QStringLiteral("rsNoDbTitle"));
    QFont f = title->font();
    f.setPixelSize(18);
    f.setWeight(QFont::ExtraBold);
    title->setFont(f);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(mvTr("rsMvNoDbHint"), box);
    hint->setObjectName(QStringLiteral("rsNoDbHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    QPalette hp = hint->palette();
    // The hint colour is mixed from the palette of the box, so it has to be computed after the box
    // exists.
    hp.setColor(QPalette::WindowText, mvHint(box));
    hint->setPalette(hp);
    column->addWidget(hint);
    auto* open = new QPushButton(mvIcon({QStringLiteral("file_open"), QStringLiteral("folder_open")}, QColor(Qt::white), 16),
                                 mvTr("rsMvNoDbOpen"), box);
    open->setObjectName(QStringLiteral("rsNoDbOpen"));
    open->setStyleSheet(QStringLiteral("QPushButton#rsNoDbOpen{background:#4A148C;color:white;border:none;border-radius:18px;"
                                       "padding:8px 18px;font-weight:bold}"));
    QPointer<TavirResearchPageState> s(state);
    // Starts the same dialog as the header's database button. With the box as context object the
    // connection ends when the box is deleted, and the guarded pointer covers a page state that
    // goes away first.
    QObject::connect(open, &QPushButton::clicked, box, [s] { (void)rsMvResearchDb(s); });
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

} // namespace zelvora
