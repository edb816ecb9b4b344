/*
 * Builds the research page and swaps its parts in place. build() either shows a lone detail view
 * or creates the dock host and scaffold once, then replaces the top bar and rail on each full-page
 * pass, while the main area is kept and refreshed as long as its key stays the same. _mainKey()
 * and _viewKey() derive that key from the page state, and _mainArea() turns it into a widget. Rail
 * clicks change the state on a later turn of the event loop, so a button is not replaced during
 * its own signal. A separate sheet slides in over the window from the right.
 */
#include "ui/research/tavir_research_page.h"

#include "services/glossary/lexicon/lexicon_db.h"
#include "services/research/board/research_store.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/common/flow_layout.h"
#include "ui/glossary/lexicon_editor_host.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/page/db_link_led.h"
#include "ui/research/board/page/research_page_frame.h"
#include "ui/research/board/page/rs_dock_host.h"
#include "ui/research/board/page/rs_side_panel.h"
#include "ui/research/board/views/rs_master_full.h"
#include "ui/research/board/views/rs_master_view.h"
#include "ui/research/board/views/rs_photo_board.h"
#include "ui/research/board/views/rs_story_board.h"
#include "ui/research/board/views/rs_story_split.h"
#include "ui/research/board/views/rs_tag_board.h"
#include "ui/research/board/views/rs_timeline_view.h"
#include "ui/research/board/views/rs_video_board.h"
#include "ui/study/mr_widgets.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace zelvora {

namespace {

constexpr QRgb kRsAccent = 0xFF4A148C;
constexpr QRgb kRsLexGreen = 0xFF1F5E52;
constexpr QRgb kRsSaveRed = 0xFFC62828;
constexpr int kRailWidth = 84;

// `view` is the number written to the page's view on a press; it also picks the label and forms
// the entry's object name, so it is independent of the position in the table.
struct RsRailView {
    int view;
    const char* icon;
    // Drawn when the icon set has no glyph of that name.
    const char* fallback;
};

// The rail's order; view 1 opens from a story and no control selects view 2.
const RsRailView kRsRailViews[] = {
    {0, "dashboard_customize", "public"},
    {3, "group", "people"},
    {4, "place", "map"},
    {5, "photo_library", "photo_library"},
    {7, "ondemand_video", "smart_toy"},
    {6, "auto_awesome", "auto_awesome"},
};

// `role` is the key for the lexicon lookup, the object names and the main area's key. `ko` and
// `title` are read as UTF-8, the other texts as Latin-1, so those must stay plain ASCII.
struct RsLexEntry {
    const char* role;
    const char* icon;
    const char* fallback;
    const char* ko;
    const char* en;
    const char* title;
};
const RsLexEntry kRsLexEntries[] = {
    {"glossary", "menu_book_outlined", "menu_book", "용어집", "Glossary", "타비르 기본 용어집"},
    {"translit", "translate", "translate", "음차집", "Translit", "타비르 음차 규칙"},
};

// Only the first name is checked against the icon set; the fallback is passed on as it is, so it
// has to be a name the set can draw.
QPixmap rsGlyph(const char* name, const char* fallback, const QColor& color, int px) {
    const QString n = QString::fromLatin1(name);
    const QString use = IconPainter::knows(IconFamily::line, n) ? n : QString::fromLatin1(fallback);
    return IconPainter::pixmap(IconFamily::line, use, color, px);
}

QColor rsHint(const QWidget* w) {
    return rsHintTone(w);
}

QFrame* rsDivider(QWidget* parent, QFrame::Shape shape, const QString& name = {}) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color:#D5DCE4"));
    if (!name.isEmpty()) line->setObjectName(name);
    return line;
}

// The alpha inside `rgb` is ignored in favour of the second argument: 0xFFC62828 with 0.08 gives
// "rgba(198,40,40,0.08)".
QString rsRgba(QRgb rgb, double alpha) {
    const QColor c = QColor::fromRgba(rgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The progress ring of the loading text and the detail-only view.
class RsBusyRing : public QWidget {
  public:
    explicit RsBusyRing(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("rsBusyRing"));
        setFixedSize(36, 36);
        auto* spin = new QVariantAnimation(this);
        spin->setStartValue(0.0);
        spin->setEndValue(360.0);
        spin->setDuration(1100);
        // A loop count of -1 repeats without end; the animation is a child of the ring and stops
        // when the ring is destroyed.
        spin->setLoopCount(-1);
        connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _angle = v.toDouble();
            update();
        });
        spin->start();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgba(kRsAccent), 3.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // drawArc() counts in sixteenths of a degree and anticlockwise, so the negated start angle
        // turns the ring clockwise. The span of 270 * 16 leaves a quarter open, and the 4 px inset
        // keeps the thick pen inside the widget.
        p.drawArc(QRectF(4, 4, width() - 8, height() - 8), int(-_angle * 16), 270 * 16);
    }

  private:
    double _angle = 0;
};

// The items may come without a parent: the box adopts them here and deletes them with itself. The
// stretches above and below hold the group in the middle.
QWidget* rsCentred(QWidget* parent, const QString& name, const QList<QWidget*>& items) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    for (QWidget* w : items) {
        w->setParent(box);
        // A wrapped text takes the whole width and centres itself; aligned it would get no width.
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->wordWrap())
            column->addWidget(w);
        else
            column->addWidget(w, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

// Replaces the widget in `slot` and leaves `slot` pointing at the new one. The old widget leaves
// the layout first, so `index` counts without it.
void rsSwap(QLayout* layout, QPointer<QWidget>& slot, QWidget* next, int index) {
    if (slot) {
        layout->removeWidget(slot);
        slot->hide();
        // The swap can be running on behalf of a child of the old widget, so it is hidden at once
        // but deleted only when control is back in the event loop.
        slot->deleteLater();
    }
    slot = next;
    // Index 0 gets no stretch, which suits the top bar and the rail; the main area at index 2 gets
    // 1 and takes the spare width. In a layout that is not a box layout the new widget is not
    // inserted.
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) box->insertWidget(index, next, index == 0 ? 0 : 1);
}

} // namespace

// --- insight sheet -------------------------------------------------------------------------------

RsInsightSheet::RsInsightSheet(QWidget* host, QWidget* content) : QWidget(host), _host(host) {
    setObjectName(QStringLiteral("rsInsightBarrier"));
    setAccessibleName(QStringLiteral("close"));
    // The barrier paints only a translucent shade, so the page beneath must stay visible through
    // it.
    setAttribute(Qt::WA_NoSystemBackground);
    // Together with setFocus() below this brings key presses to the barrier, which Escape needs to
    // close the sheet.
    setFocusPolicy(Qt::StrongFocus);
    _sheet = new QWidget(this);
    _sheet->setObjectName(QStringLiteral("rsInsightSheet"));
    // The background comes from eventFilter(), which rounds the left corners; an automatic fill
    // would paint them square.
    _sheet->setAutoFillBackground(false);
    _sheet->installEventFilter(this);
    auto* column = new QVBoxLayout(_sheet);
    column->setContentsMargins(0, 0, 0, 0);
    // Without content the sheet still opens, just empty. Given content belongs to the sheet from
    // here on and is deleted with it.
    if (content) {
        content->setParent(_sheet);
        column->addWidget(content);
    }
    // The barrier is not in a layout of the host, so it has to follow the host's resizes itself.
    host->installEventFilter(this);
    setGeometry(host->rect());
    const int w = TavirResearchPage::insightSheetWidth(host->width());
    // The sheet starts just beyond the right edge. In a host 1280 px wide it is 614 px wide and
    // slides from x = 1280 to x = 666.
    _sheet->setGeometry(host->width(), 0, w, host->height());
    _slide = new QPropertyAnimation(_sheet, "pos", this);
    _slide->setDuration(kOpenMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    _slide->setStartValue(QPoint(host->width(), 0));
    _slide->setEndValue(QPoint(host->width() - w, 0));
    show();
    raise();
    setFocus();
    _slide->start();
}

// Called from the barrier's own mouse and key handlers, so the object must outlive the call; it
// disappears at once and is deleted later.
void RsInsightSheet::close() {
    hide();
    deleteLater();
}

void RsInsightSheet::_place() {
    if (!_host) return;
    setGeometry(_host->rect());
    const int w = TavirResearchPage::insightSheetWidth(_host->width());
    // The slide's end point was worked out for the old width, so a slide still running would carry
    // the sheet to the wrong place. It is stopped and the sheet jumps to its final position.
    _slide->stop();
    _sheet->setGeometry(_host->width() - w, 0, w, _host->height());
}

bool RsInsightSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host && event->type() == QEvent::Resize) _place();
    // The filter runs before the sheet handles its own paint event, so this shape lies beneath
    // whatever the sheet and its children draw. The event is not consumed and goes on as usual.
    if (watched == _sheet && event->type() == QEvent::Paint) {
        // The sheet's two left corners are rounded.
        QPainter p(_sheet);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = _sheet->rect();
        const qreal k = 16;
        QPainterPath path;
        path.moveTo(r.right() + 1, r.top());
        path.lineTo(r.left() + k, r.top());
        path.quadTo(r.left(), r.top(), r.left(), r.top() + k);
        path.lineTo(r.left(), r.bottom() + 1 - k);
        path.quadTo(r.left(), r.bottom() + 1, r.left() + k, r.bottom() + 1);
        path.lineTo(r.right() + 1, r.bottom() + 1);
        path.closeSubpath();
        p.fillPath(path, _sheet->palette().color(QPalette::Window));
    }
    return QWidget::eventFilter(watched, event);
}

void RsInsightSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // 0.18 * 255 = 45.9, rounded to an alpha of 46.
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.18 * 255))));
}

void RsInsightSheet::mousePressEvent(QMouseEvent* event) {
    // A press that the sheet's content ignores travels up to the barrier as well, so the position
    // decides: only one outside the sheet closes it.
    if (!_sheet->geometry().contains(event->position().toPoint())) {
        event->accept();
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void RsInsightSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

int TavirResearchPage::insightSheetWidth(int screenWidth) {
    // Below 700 px the sheet covers the full width, and a negative width becomes 0. Above that it
    // takes 48 % within limits: 1000 gives 480 and is raised to 560, 1500 gives 720, and 2000
    // gives 960 and is cut to 900.
    if (screenWidth < 700) return std::max(0, screenWidth);
    return std::clamp(int(std::lround(0.48 * screenWidth)), 560, 900);
}

// Returned by reference so that other code can install the factory. While it is empty, the top bar
// leaves out the insights button and openInsightSheet() does nothing.
TavirResearchPage::ContentFactory& TavirResearchPage::insightContent() {
    static ContentFactory factory;
    return factory;
}

// The hook starts out as rsEnterFullFrom and can be replaced; if it is emptied, the full-screen
// button is left out.
std::function<void(QWidget* from)>& TavirResearchPage::enterFull() {
    static std::function<void(QWidget*)> open = &rsEnterFullFrom;
    return open;
}

void TavirResearchPage::openInsightSheet() {
    const ContentFactory& make = insightContent();
    if (!make || !window()) return;
    // The parent is the whole window, so the barrier covers more than this page. The window owns
    // the sheet, which otherwise deletes itself in close().
    new RsInsightSheet(window(), make());
}

// --- build -------------------------------------------------------------------------------------

void TavirResearchPage::rebuild() {
    // A late signal or timer can still ask for a rebuild after the page was disposed of; it must
    // not create widgets any more.
    if (_disposed) return;
    build();
}

void TavirResearchPage::build() {
    if (detailOnly()) {
        if (_dockHost) {
            _root->removeWidget(_dockHost);
            _dockHost->hide();
            _dockHost->deleteLater();
            _dockHost = nullptr;
            // These widgets live inside the dock host, which is deleted only later. Until then the
            // pointers would still look valid, so they are cleared by hand, and the emptied key
            // makes the next full page build its main area anew.
            _topBarW = _railW = _mainW = nullptr;
            _master = nullptr;
            _timeline = nullptr;
            _mainWKey.clear();
        }
        QWidget* next = _detailOnlyView();
        rsSwap(_root, _detailW, next, 0);
        return;
    }
    // The way back from the detail-only view: it leaves the root layout before the dock host takes
    // its place.
    if (_detailW) {
        _root->removeWidget(_detailW);
        _detailW->hide();
        _detailW->deleteLater();
        _detailW = nullptr;
    }
    RsDockState& dock = rsDock();
    dock._rsDockOn = true;
    _rsDockWLoad();
    // The frame is made once and survives later builds, which is what lets the main area stay
    // alive while the bar and the rail are replaced.
    if (!_dockHost) {
        _scaffold = new QWidget;
        _scaffold->setObjectName(QStringLiteral("rsScaffold"));
        _scaffoldColumn = new QVBoxLayout(_scaffold);
        _scaffoldColumn->setContentsMargins(0, 0, 0, 0);
        _scaffoldColumn->setSpacing(0);
        _scaffoldColumn->addWidget(rsDivider(_scaffold, QFrame::HLine, QStringLiteral("rsTopDivider")));
        auto* body = new QWidget(_scaffold);
        _bodyRow = new QHBoxLayout(body);
        _bodyRow->setContentsMargins(0, 0, 0, 0);
        _bodyRow->setSpacing(0);
        _bodyRow->addWidget(rsDivider(body, QFrame::VLine));
        _scaffoldColumn->addWidget(body, 1);
        _dockHost = new RsDockHost(_scaffold, this);
        _root->addWidget(_dockHost, 1);
    }
    // The new bar is built before rsSwap() removes the old one, and _topBar() relies on that to
    // move the light across. Inserted at 0, the bar stands above the divider, and the rail
    // likewise stands before its own.
    rsSwap(_scaffoldColumn, _topBarW, _topBar(), 0);
    rsSwap(_bodyRow, _railW, _rail(), 0);
    // The main area keeps its slot after the rail and the divider.
    _placeMain(_bodyRow, 2, _mainW, _mainWKey, _mainKey(), false);
    _dockHost->setDockShown(!rsPage().full);
}

// The slot and its key come in by reference, so a caller can keep a main area of its own with this
// same logic.
void TavirResearchPage::_placeMain(QBoxLayout* row, int index, QPointer<QWidget>& current, QString& currentKey, const QString& key,
                                   bool full) {
    // A new key, or a widget that was deleted meanwhile, leads to a fresh build. Otherwise the
    // widget stays and only reads its data again; a kept widget that matches no branch below is
    // left untouched.
    if (key != currentKey || !current) {
        // _mainArea() sets these two again only when it creates such a view; left alone they would
        // point to a widget about to be deleted.
        _master = nullptr;
        _timeline = nullptr;
        currentKey = key;
        rsSwap(row, current, _mainArea(key, full), index);
    } else if (key == QLatin1String("view:0") && _master) {
        _master->refresh();
    } else if (key == QLatin1String("view:1")) {
        if (auto* board = qobject_cast<RsStoryBoard*>(current.data())) board->refresh();
    } else if (key == QLatin1String("story")) {
        if (auto* split = qobject_cast<RsStorySplit*>(current.data())) split->refresh();
    } else if (key == QLatin1String("view:2") && _timeline) {
        const ResearchStore& store = researchStore();
        _timeline->setLists(store.events, store.stories);
    } else if (auto* tags = qobject_cast<RsTagBoard*>(current.data())) {
        tags->refresh();
    }
}

QString TavirResearchPage::_mainKey() const {
    // Full screen goes before every other state, an open lexicon editor included, so the page's
    // own slot stays empty meanwhile.
    if (rsPage().full) return QStringLiteral("full");
    return _viewKey();
}

QString TavirResearchPage::_viewKey() const {
    // The order matters: an open lexicon wins over the database states, so it can be edited with
    // no research database at all, and "no database" is tested before "still loading".
    if (_state->_lexRole) return QStringLiteral("lex:") + *_state->_lexRole;
    const ResearchStore& store = researchStore();
    if (store.noDb) return QStringLiteral("nodb");
    if (!store.loaded) return QStringLiteral("loading");
    const int v = rsPage().view;
    // View 1 has two keys, so opening or closing a story exchanges the widget. Views 0 to 5 and 7
    // otherwise get their own key, and any other number, such as 6, ends at "ai".
    if (v == 1 && _openStory()) return QStringLiteral("story");
    if (v >= 0 && v <= 5) return QStringLiteral("view:%1").arg(v);
    if (v == 7) return QStringLiteral("view:7");
    return QStringLiteral("ai");
}

QWidget* TavirResearchPage::_mainArea(const QString& key, bool full) {
    if (key == QLatin1String("full")) {
        // The full-screen copy shows the main area while it is open.
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("rsMainEmpty"));
        return empty;
    }
    if (key.startsWith(QLatin1String("lex:"))) {
        QPointer<TavirResearchPage> self(this);
        // The key is formed from the role, so the role is set whenever this branch runs, and
        // changing from one lexicon to the other changes the key and builds a new editor.
        auto* editor = new LexiconEditorHost(*_state->_lexRole, _state->_lexTitle, [self] {
            if (!self) return;
            // Closing from the editor's own button: rebuild after it returns.
            QTimer::singleShot(0, self, [self] {
                // Without a role, _viewKey() falls back to the view that was selected before the
                // editor opened.
                if (self) self->_state->rebuild([s = self->_state] { s->_lexRole.reset(); });
            });
        });
        editor->setObjectName(QStringLiteral("rsLexEditor-") + *_state->_lexRole);
        return editor;
    }
    if (key == QLatin1String("loading")) return _loadingView();
    if (key == QLatin1String("ai")) return _aiBoard();
    if (key == QLatin1String("view:0")) {
        // Remembered so that _placeMain() can refresh it and tree() and masterView() can hand it
        // out.
        _master = new RsMasterView(this, full);
        return _master;
    }
    if (key == QLatin1String("nodb")) return rsNoDbCta(_state);
    if (key == QLatin1String("view:1")) return new RsStoryBoard(this);
    if (key == QLatin1String("story")) return new RsStorySplit(this);
    if (key == QLatin1String("view:2")) {
        // No control of the page selects this section yet; it is reached by setting the view.
        const ResearchStore& store = researchStore();
        _timeline = new RsTimelineView(this, store.events, store.stories);
        return _timeline;
    }
    // Both views use one class; the flag is true for view 3 and false for view 4.
    if (key == QLatin1String("view:3") || key == QLatin1String("view:4")) return new RsTagBoard(this, key == QLatin1String("view:3"));
    if (key == QLatin1String("view:5")) return _mediaBoard(_state);
    if (key == QLatin1String("view:7")) return _videoBoard(this, _state);
    // Reached only with a key that neither _mainKey() nor _viewKey() produces.
    return _notYetView();
}

QWidget* TavirResearchPage::_notYetView() {
    auto* note = new QLabel(L10nService::instance().tr(QStringLiteral("homePlainNotYet")));
    note->setObjectName(QStringLiteral("rsNotYet"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setContentsMargins(24, 24, 24, 24);
    return note;
}

QWidget* TavirResearchPage::_loadingView() {
    auto* text = new QLabel(mrText(QStringLiteral("리서치 DB 읽는 중…"), QStringLiteral("Loading research databases…")));
    text->setObjectName(QStringLiteral("rsLoadingText"));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, rsHint(this));
    text->setPalette(pal);
    return rsCentred(nullptr, QStringLiteral("rsLoading"), {new RsBusyRing(nullptr), text});
}

QWidget* TavirResearchPage::_aiBoard() {
    auto* icon = new QLabel;
    icon->setPixmap(rsGlyph("auto_awesome", "auto_awesome", QColor::fromRgba(kRsAccent), 40));
    auto* title = new QLabel(L10nService::instance().tr(QStringLiteral("rsAiTools")));
    title->setObjectName(QStringLiteral("rsAiTools"));
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(16);
    title->setFont(f);
    auto* hint = new QLabel(L10nService::instance().tr(QStringLiteral("rsAiPlaceholder")));
    hint->setObjectName(QStringLiteral("rsAiPlaceholder"));
    hint->setAlignment(Qt::AlignCenter);
    // The wrapping also makes rsCentred() add this label without alignment, so that it gets the
    // full width.
    hint->setWordWrap(true);
    QPalette pal = hint->palette();
    pal.setColor(QPalette::WindowText, rsHint(this));
    hint->setPalette(pal);
    return rsCentred(nullptr, QStringLiteral("rsAiBoard"), {icon, title, hint});
}

QWidget* TavirResearchPage::_detailOnlyView() {
    TavirResearchPageState& s = *_state;
    // Loading starts only once the store is loaded and while the last loaded id differs from this
    // page's event. It is put off to the event loop because the view is still being built here,
    // and the page may be gone by then.
    if (researchStore().loaded && s._detailLoadedId != _eventId) {
        QPointer<TavirResearchPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->_state->mounted()) self->_loadDetailOnly();
        });
    }
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("rsDetail"));
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Base));
    box->setPalette(pal);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // A builder wins over the missing flag; with neither, the load has not finished and the ring
    // turns.
    if (s._detailBuilder) {
        column->addWidget(s._detailBuilder(box), 1);
    } else if (s._detailMissing) {
        auto* text = new QLabel(mrText(QStringLiteral("사건을 찾을 수 없습니다"), QStringLiteral("Event not found")), box);
        text->setObjectName(QStringLiteral("rsDetailMissing"));
        text->setAlignment(Qt::AlignCenter);
        QPalette hp = text->palette();
        hp.setColor(QPalette::WindowText, rsHint(this));
        text->setPalette(hp);
        column->addWidget(text, 1);
    } else {
        column->addStretch(1);
        column->addWidget(new RsBusyRing(box), 0, Qt::AlignCenter);
        column->addStretch(1);
    }
    return box;
}

// --- top bar -----------------------------------------------------------------------------------

QWidget* TavirResearchPage::_topBar() {
    L10nService& l10n = L10nService::instance();
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("rsTopBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 10, 6);
    row->setSpacing(8);

    auto* exit = new QToolButton(bar);
    exit->setObjectName(QStringLiteral("rsExit"));
    exit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    exit->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("arrow_back"), QColor(0x263238), 18));
    exit->setText(l10n.tr(QStringLiteral("rsExit")));
    exit->setStyleSheet(QStringLiteral("QToolButton#rsExit{border:1px solid #B0BEC5;border-radius:6px;padding:2px 8px}"));
    connect(exit, &QToolButton::clicked, this, &TavirResearchPage::_leave);
    row->addWidget(exit);

    auto* glyph = new QLabel(bar);
    glyph->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("travel_explore"), QColor::fromRgba(kRsAccent), 22));
    row->addWidget(glyph);
    auto* title = new QLabel(l10n.tE(QStringLiteral("Deep Research")), bar);
    title->setObjectName(QStringLiteral("rsPageTitle"));
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(16);
    title->setFont(f);
    row->addWidget(title);
    auto* subtitle = new QLabel(l10n.tr(QStringLiteral("rsTitle")), bar);
    subtitle->setObjectName(QStringLiteral("rsPageSubtitle"));
    QPalette pal = subtitle->palette();
    pal.setColor(QPalette::WindowText, rsHint(this));
    subtitle->setPalette(pal);
    row->addWidget(subtitle);
    QPointer<TavirResearchPage> self(this);
    // One light for the page's life: the manager it opened reports to it even when the bar was
    // rebuilt meanwhile (the hub's own changes rebuild it).
    if (!_led) {
        _led = new DbLinkLed([self] {
            if (self) (void)self->_reloadBoard();
        }, bar);
    } else {
        // This takes the light out of the old bar while that bar still exists; rsSwap() deletes
        // the old bar afterwards and would delete the light with it.
        _led->setParent(bar);
        _led->rebuild();
    }
    row->addWidget(_led);
    // Giving a widget a new parent hides it, so a reused light has to be shown again.
    _led->show();
    row->addStretch(1);

    // Needs both a linked database and an installed factory; the hub's state is read at build
    // time, so the button appears or goes with the next build.
    if (ResearchDbHub::instance().linked() && insightContent()) {
        auto* insights = new QToolButton(bar);
        insights->setObjectName(QStringLiteral("rsInsights"));
        insights->setAutoRaise(true);
        insights->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("lightbulb"), QColor::fromRgba(kRsAccent), 20));
        insights->setToolTip(mrText(QStringLiteral("연구·연동 분석"), QStringLiteral("Research & Link Analysis")));
        connect(insights, &QToolButton::clicked, this, &TavirResearchPage::openInsightSheet);
        row->addWidget(insights);
    }
    if (rsPage().view == 0 && !rsPage().full && enterFull()) {
        auto* full = new QToolButton(bar);
        full->setObjectName(QStringLiteral("rsFullScreen"));
        full->setAutoRaise(true);
        full->setIcon(QIcon(rsGlyph("fullscreen", "chrome_reader_mode", QColor(0x37474F), 20)));
        full->setToolTip(mrText(QStringLiteral("전체 화면 (메뉴는 왼쪽 세로로)"), QStringLiteral("Full screen (menu on the left)")));
        connect(full, &QToolButton::clicked, this, [self] {
            // The hook is tested again at the press, since it can be replaced or emptied after the
            // bar was built.
            if (self && enterFull()) enterFull()(self.data());
        });
        row->addWidget(full);
    }
    if (!listDbSyncService().isReady()) {
        // Without a bound list store nothing the page changes could be stored.
        auto* held = new QLabel(l10n.tr(QStringLiteral("rsSaveHeld")), bar);
        held->setObjectName(QStringLiteral("rsSaveHeld"));
        held->setStyleSheet(QStringLiteral("QLabel#rsSaveHeld{color:#C62828;background:%1;border:1px solid #C62828;"
                                           "border-radius:6px;padding:3px 8px}")
                                .arg(rsRgba(kRsSaveRed, 0.08)));
        row->addWidget(held);
    }
    return bar;
}

// --- rail --------------------------------------------------------------------------------------

QWidget* TavirResearchPage::_rail() {
    // The entries keep their height and the rail scrolls where the window is too low for them all:
    // squeezed, their icons and labels would be drawn over each other.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("rsRailScroll"));
    scroll->setFixedWidth(kRailWidth);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the rail grow to the height of the viewport, so that the stretch at its end has room to
    // push the entries to the top.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rail = new QWidget;
    rail->setObjectName(QStringLiteral("rsRail"));
    rail->setAutoFillBackground(false);
    scroll->setWidget(rail);
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(2);
    const QColor hint = rsHint(this);
    const QColor accent = QColor::fromRgba(kRsAccent);
    QPointer<TavirResearchPage> self(this);
    const QStringList labels = rsRailLabels();
    for (const RsRailView& v : kRsRailViews) {
        // While a lexicon is open no view is marked, although the page keeps its view number for
        // the return.
        const bool selected = !_state->_lexRole && rsPage().view == v.view;
        auto* entry = new QToolButton(rail);
        entry->setObjectName(QStringLiteral("rsRail-%1").arg(v.view));
        entry->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // The list is indexed by view number and not by rail position, so it must reach at least
        // index 7.
        entry->setText(labels.at(v.view));
        entry->setIcon(QIcon(rsGlyph(v.icon, v.fallback, selected ? accent : hint, 24)));
        entry->setIconSize(QSize(24, 24));
        entry->setProperty("selected", selected);
        entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        entry->setMinimumHeight(60);
        entry->setStyleSheet(selected ? QStringLiteral("QToolButton{background:%1;border:none;border-left:3px solid #4A148C;"
                                                       "color:#4A148C;font-weight:bold}")
                                            .arg(rsRgba(kRsAccent, 0.08))
                                      : QStringLiteral("QToolButton{background:transparent;border:none;border-left:3px solid transparent;"
                                                       "color:%1}")
                                            .arg(hint.name()));
        const int view = v.view;
        connect(entry, &QToolButton::clicked, this, [self, view] {
            if (!self) return;
            // The rebuild replaces the whole rail, the pressed button included, so it waits until
            // the click has been delivered. The page can be destroyed in between, hence the second
            // test.
            QTimer::singleShot(0, self, [self, view] {
                if (!self) return;
                // Leaving the stories view keeps what was typed in the open story.
                if (view != rsPage().view) _saveOpenStory(self->_state, false);
                self->_state->rebuild([s = self->_state, view] {
                    // A press on the entry of the current view matters too: clearing the role
                    // closes an open lexicon editor and shows that view again.
                    s->_lexRole.reset();
                    rsPage().view = view;
                });
            });
        });
        column->addWidget(entry);
    }
    LexiconDb& lex = LexiconDb::instance();
    bool divided = false;
    for (const RsLexEntry& e : kRsLexEntries) {
        const QString role = QString::fromLatin1(e.role);
        const std::optional<LexFile> file = lex.anyFor(role);
        // A lexicon without a file gets no entry, and the divider is added only before the first
        // entry that exists, so with no lexicon at all there is no stray line.
        if (!file) continue;
        if (!divided) {
            column->addWidget(rsDivider(rail, QFrame::HLine, QStringLiteral("rsRailLexDivider")));
            divided = true;
        }
        // Compares the version last applied under this uuid with the file's own: 3 applied against
        // 4 in the file gives the orange dot, equal versions the green one.
        const bool stale = lex.applied().value(file->uuid) != file->version;
        const QColor dot = QColor::fromRgba(stale ? kRsLexDotOrange : kRsLexDotGreen);
        QPixmap icon = rsGlyph(e.icon, e.fallback, QColor::fromRgba(kRsLexGreen), 24);
        {
            // The painter lives in its own block so that it has finished with the pixmap before
            // the icon is made from it.
            QPainter p(&icon);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            const qreal dpr = icon.devicePixelRatio();
            // The pixmap's width counts device pixels but the painter draws in logical ones. A 48
            // px pixmap at a ratio of 2 gives a side of 24, so the dot spans x = 16 to 24 in the
            // top right corner.
            const qreal side = icon.width() / dpr;
            p.drawEllipse(QRectF(side - 8, 0, 8, 8));
        }
        auto* entry = new QToolButton(rail);
        entry->setObjectName(QStringLiteral("rsLex-") + role);
        entry->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        entry->setText(mrText(QString::fromUtf8(e.ko), QString::fromLatin1(e.en)));
        entry->setIcon(QIcon(icon));
        entry->setIconSize(QSize(24, 24));
        entry->setProperty("dot", dot.name());
        // An unset role equals no string, so no lexicon entry is marked while a normal view is
        // open.
        const bool open = _state->_lexRole == role;
        entry->setProperty("selected", open);
        entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        entry->setMinimumHeight(56);
        entry->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:none;color:#1F5E52}")
                                 .arg(open ? rsRgba(kRsLexGreen, 0.1) : QStringLiteral("transparent")));
        const QString title = QString::fromUtf8(e.title);
        connect(entry, &QToolButton::clicked, this, [self, role, title] {
            if (!self) return;
            QTimer::singleShot(0, self, [self, role, title] {
                if (!self) return;
                // Only the role and title change; the view number is left alone, so closing the
                // editor leads back to the same view.
                self->_state->rebuild([s = self->_state, role, title] {
                    s->_lexRole = role;
                    s->_lexTitle = title;
                });
            });
        });
        column->addWidget(entry);
    }
    column->addStretch(1);
    return scroll;
}

// --- master view ------------------------------------------------------------------------------

MyResearchTree* TavirResearchPage::tree() const {
    // Null whenever no master view is held, for example while loading or in another view, so
    // callers must check the result.
    return _master ? _master->tree() : nullptr;
}

RsMasterView* TavirResearchPage::masterView() const {
    return _master;
}

// Null unless the timeline is the main area; the next change of the main area's key clears it, so
// the pointer should not be kept.
RsTimelineView* TavirResearchPage::timeline() const {
    return _timeline;
}

QList<MrCard> TavirResearchPage::_mrCards() const {
    return rsMrCards();
}

} // namespace zelvora
