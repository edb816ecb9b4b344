/*
 * Runs the link analysis and shows its report under a header, a row of tabs and summary tiles. The
 * members hold the state, and _rebuild discards the body and makes a new one from them; most
 * actions change a member and then call it. Row toggles and filter changes go to the live tab when
 * it can take them, which avoids a full rebuild. _run lets one build run at a time, and _build, a
 * coroutine, stores the result and rebuilds when it resumes. Since the screen can be destroyed
 * while a build is suspended, a shared stop flag and a guarded pointer tie the two together.
 */
#include "ui/records/insight/life_insight_screen.h"

#include "ui/records/insight/life_insight_found_tab.h"
#include "ui/records/insight/life_insight_panel.h"
#include "ui/records/insight/life_insight_search_tab.h"
#include "util/run_logged.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QColor kScreenTeal(0x1D6073);
const QColor kScreenGreen(0x2E7D32);
const QColor kScreenGrey(0x6B7C86);

// A summary tile: tapping it tells the screen.
class InsightTile : public QFrame {
  public:
    // The open state is fixed for the tile's life; a change shows because _rebuild makes new
    // tiles.
    InsightTile(std::function<void()> onTap, const QColor& colour, bool open) : _onTap(std::move(onTap)), _colour(colour), _open(open) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    // Tinted with its colour; stronger, with a thicker border, while its list is open.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = _colour;
        fill.setAlphaF(_open ? 0.16 : 0.07);
        QColor border = _colour;
        border.setAlphaF(_open ? 1.0 : 0.3);
        const qreal w = _open ? 2 : 1;
        p.setPen(QPen(border, w));
        p.setBrush(fill);
        // The inset is half the pen's width, 1 for the open tile's border of 2, so the stroke is
        // not cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 10, 10);
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release, and only inside the tile, so dragging off cancels the tap. The callback
        // leads to _rebuild, which discards this very tile; that works because the deletion is
        // deferred until this handler has returned.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _onTap();
    }

  private:
    std::function<void()> _onTap;
    QColor _colour;
    bool _open;
};

} // namespace

LifeInsightScreen::Builder& LifeInsightScreen::builder() {
    // One builder for the whole process: assigning through the returned reference changes what
    // every later run of every screen uses, until it is set back.
    static Builder b = [](std::function<void(const QString&)> onStage, LinkBuildStop stop) {
        return buildLinkReport(std::move(onStage), std::move(stop));
    };
    return b;
}

LifeInsightScreen::LifeInsightScreen(QWidget* parent) : LifeInsightHost(parent) {
    setObjectName(QStringLiteral("lifeInsightScreen"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("liBack"));
    back->setText(QStringLiteral("←"));
    back->setAutoRaise(true);
    back->setToolTip(_t(QStringLiteral("닫기"), QStringLiteral("Close")));
    // The sheet around the screen closes on Esc; the arrow asks the same of it.
    connect(back, &QToolButton::clicked, this, [this] {
        // Looks up the parent chain for the sheet and closes the screen itself when there is none.
        // The sheet is hidden at once but deleted later, because the clicked button lives inside
        // it and is still emitting its signal.
        QWidget* w = this;
        while (w && w->objectName() != QLatin1String("rsInsightBarrier")) w = w->parentWidget();
        if (w) {
            w->hide();
            w->deleteLater();
        } else {
            close();
        }
    });
    head->addWidget(back);
    head->addWidget(lifeLabel(QStringLiteral("✦"), kScreenTeal, 14));
    auto* title = lifeLabel(_t(QStringLiteral("연구·연동 분석"), QStringLiteral("Research & Link Analysis")), {}, 15, true);
    title->setObjectName(QStringLiteral("liTitle"));
    head->addWidget(title, 1);
    _stageLabel = lifeLabel({}, kScreenGrey, 9);
    _stageLabel->setObjectName(QStringLiteral("liStage"));
    head->addWidget(_stageLabel);
    _ring = lifeLabel(QStringLiteral("◌"), kScreenTeal, 12);
    _ring->setObjectName(QStringLiteral("liRing"));
    head->addWidget(_ring);
    _rerun = new QToolButton;
    _rerun->setObjectName(QStringLiteral("liRerun"));
    _rerun->setText(QStringLiteral("⟳"));
    _rerun->setAutoRaise(true);
    _rerun->setToolTip(_t(QStringLiteral("다시 분석"), QStringLiteral("Re-analyze")));
    connect(_rerun, &QToolButton::clicked, this, &LifeInsightScreen::_run);
    head->addWidget(_rerun);
    column->addLayout(head);

    _tab = new QTabBar;
    _tab->setObjectName(QStringLiteral("liTabs"));
    _tab->setExpanding(false);
    _tab->setUsesScrollButtons(true);
    _tab->addTab(_t(QStringLiteral("검색 기록"), QStringLiteral("Search history")));
    _tab->addTab(_t(QStringLiteral("찾은 것 → 인용"), QStringLiteral("Found → cited")));
    _tab->addTab(_t(QStringLiteral("Life 연동"), QStringLiteral("Life links")));
    // Connected after the tabs are added: the first tab added to an empty bar becomes current and
    // emits currentChanged, which would run _rebuild before _body exists.
    connect(_tab, &QTabBar::currentChanged, this, [this] { _rebuild(); });
    column->addWidget(_tab);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    column->addWidget(line);

    _body = new QVBoxLayout;
    _body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_body, 1);
    // Needs the header widgets, the tab bar and _body in place, as _rebuild uses them without a
    // check.
    _rebuild();
    _run();
}

LifeInsightScreen::~LifeInsightScreen() {
    // A build still running stops at its next chunk and its result is dropped.
    if (_stop) _stop->store(true);
}

void LifeInsightScreen::_run() {
    // A request during a build is ignored, so _stop belongs to a single build and no two results
    // compete.
    if (_busy) return;
    _busy = true;
    _stage.clear();
    // Comes after _busy is set, since that flag makes _rebuild show the ring and hide the rerun
    // button. An earlier report stays on screen during the new build.
    _rebuild();
    runLogged(QStringLiteral("lifeInsight.build"), _build());
}

QCoro::Task<> LifeInsightScreen::_build() {
    // The screen may be destroyed while this coroutine is suspended. After the co_await, members
    // may be touched only once self has been checked.
    QPointer<LifeInsightScreen> self(this);
    _stop = std::make_shared<std::atomic<bool>>(false);
    // A local copy, because the member cannot be read once the screen is gone.
    LinkBuildStop stop = _stop;
    // Named, not temporaries of the awaited expression: g++ 12 destroys those twice.
    std::function<void(const QString&)> onStage = [self](const QString& label) {
        if (!self) return;
        // Kept as well as shown, because a _rebuild in the middle of a build, such as after a
        // change of tab, writes the label again from _stage.
        self->_stage = label;
        self->_stageLabel->setText(label);
    };
    std::optional<LinkReport> report;
    try {
        QCoro::Task<std::optional<LinkReport>> task = builder()(onStage, stop);
        report = co_await std::move(task);
    } catch (...) {
        // Clearing _busy brings the rerun button back, so a failed build can be tried again; a
        // report from an earlier build stays. The exception then goes on to runLogged.
        if (self) {
            self->_busy = false;
            self->_rebuild();
        }
        throw;
    }
    if (!self || stop->load()) co_return;
    _busy = false;
    // An empty result keeps the former report, if there is one; reportShown is emitted in either
    // case.
    if (report) _report = std::move(*report);
    _rebuild();
    Q_EMIT reportShown();
}

void LifeInsightScreen::tapTile(const QString& key) {
    // An empty optional equals no key. With "q" open, tapping "found" switches the list, and
    // tapping "found" again closes it.
    if (_panel == key) _panel.reset();
    else _panel = key;
    _rebuild();
}

void LifeInsightScreen::closePanel() {
    _panel.reset();
    _rebuild();
}

void LifeInsightScreen::toggleRow(const QString& key) {
    // remove returns true if the key was in the set. A row that was open is thereby taken out and
    // open is false; one that was closed is not found, so open is true and the key goes in.
    const bool open = !_openRows.remove(key);
    if (open) _openRows.insert(key);
    // A found row changes only itself.
    if (_foundTab && key.startsWith(QLatin1String("f|"))) return _foundTab->setOpen(key, open);
    if (_searchTab && key.startsWith(QLatin1String("s|"))) return _searchTab->setOpen(key, open);
    // Reached when the key's own tab is not showing or the key has another prefix; the whole body
    // is then made anew.
    _rebuild();
}

void LifeInsightScreen::setUseFilter(const QString& value) {
    _useFilter = value;
    // _foundTab is set only while the second tab is showing. It then applies the filter by itself,
    // and the rest of the body is kept.
    if (_foundTab) return _foundTab->refilter();
    _rebuild();
}

void LifeInsightScreen::setKindFilter(const QString& value) {
    _kindFilter = value;
    if (_foundTab) return _foundTab->refilter();
    _rebuild();
}

void LifeInsightScreen::_rebuild() {
    // Brings the header in line with _busy before the body is made, so both show the same state.
    _stageLabel->setText(_busy ? _stage : QString());
    _stageLabel->setVisible(_busy);
    _ring->setVisible(_busy);
    _rerun->setVisible(!_busy);
    _rerun->setEnabled(!_busy);
    // The call may come from a widget inside the old body, such as a tile, so deletion waits for
    // the event loop. Until then the old body is hidden, or it would stay visible along with the
    // new one.
    if (_bodyContent) {
        _body->removeWidget(_bodyContent);
        _bodyContent->hide();
        _bodyContent->deleteLater();
    }
    // These guarded pointers would turn null by themselves only when the old tab is really
    // deleted. Cleared now, they keep toggleRow and the filters from talking to a tab on its way
    // out.
    _foundTab = nullptr;
    _searchTab = nullptr;
    _bodyContent = new QWidget;
    auto* col = new QVBoxLayout(_bodyContent);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (!_report) {
        // Without a report the label is blank once no build is running, as after a failed first
        // build.
        auto* waiting = lifeLabel(_busy ? _t(QStringLiteral("분석하는 중…"), QStringLiteral("Analyzing…")) : QString(), kScreenGrey);
        waiting->setObjectName(QStringLiteral("liWaiting"));
        waiting->setAlignment(Qt::AlignCenter);
        col->addWidget(waiting, 1);
    } else {
        col->addWidget(_summary(*_report));
        if (_panel) {
            auto* panel = new LifeInsightPanel(this, *_report, *_panel);
            // About half the height, but at least 80 pixels: a height of 600 gives 312, while 100
            // would give 52 and is raised to 80.
            const int limit = std::max(80, int(height() * 0.52));
            panel->setMaximumHeight(limit);
            col->addWidget(panel);
            // Rebuilds caused by a tab change or a finished build keep the same list open, and the
            // comparison spares them a replay of the animation.
            if (_shownPanel != *_panel) {
                // Grows from the top whenever it opens or shows another list.
                auto* grow = new QPropertyAnimation(panel, "maximumHeight", panel);
                grow->setObjectName(QStringLiteral("liPanelGrow"));
                grow->setDuration(180);
                grow->setEasingCurve(QEasingCurve::OutCubic);
                grow->setStartValue(0);
                grow->setEndValue(limit);
                // The panel is the animation's parent, so if a rebuild discards the panel halfway,
                // the animation goes with it.
                grow->start(QAbstractAnimation::DeleteWhenStopped);
            }
        }
        // With no panel open this becomes empty, so opening the same list again after closing it
        // is animated.
        _shownPanel = _panel.value_or(QString());
        QWidget* tab = nullptr;
        // The numbers follow the order of the addTab calls in the constructor. The chained
        // assignment also records the live tab; the pointer of a tab not shown stays null.
        if (_tab->currentIndex() == 0) tab = _searchTab = new LifeInsightSearchTab(this, *_report);
        else if (_tab->currentIndex() == 1) tab = _foundTab = new LifeInsightFoundTab(this, *_report);
        else tab = _lifeTab(*_report);
        col->addWidget(tab, 1);
    }
    _body->addWidget(_bodyContent);
}

QWidget* LifeInsightScreen::_summary(const LinkReport& r) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("liSummary"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    // Makes one tile. Its key serves three ends: it is compared with _panel for the open look,
    // passed to tapTile, and from there given to LifeInsightPanel as the kind of list.
    auto tile = [&](const QString& key, const QString& value, const QString& caption, const QColor& colour) {
        const bool open = _panel == key;
        // The key is captured by value, as the tile outlives the string passed in.
        auto* t = new InsightTile([this, key] { tapTile(key); }, colour, open);
        t->setObjectName(QStringLiteral("liTile_") + key);
        t->setProperty("open", open);
        t->setToolTip(open ? _t(QStringLiteral("눌러서 목록 접기"), QStringLiteral("Tap to hide the list"))
                           : _t(QStringLiteral("눌러서 목록 보기"), QStringLiteral("Tap to see the list")));
        t->setToolTipDuration(-1);
        auto* v = new QVBoxLayout(t);
        v->setContentsMargins(10, 6, 8, 6);
        auto* top = new QHBoxLayout;
        auto* val = lifeLabel(value, colour, 16, true);
        val->setObjectName(QStringLiteral("liTileValue"));
        top->addWidget(val, 1);
        top->addWidget(lifeLabel(open ? QStringLiteral("▲") : QStringLiteral("▶"), colour, 9));
        v->addLayout(top);
        auto* cap = lifeLabel(caption, kScreenGrey, 8);
        cap->setMinimumWidth(10);
        // The layout disregards the caption's text width, so a long caption cannot widen its tile
        // or the row; the small minimum keeps it from vanishing.
        cap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        v->addWidget(cap);
        h->addWidget(t, 1);
    };
    const int items = int(r.found.size());
    const int cited = r.citedCount();
    tile(QStringLiteral("q"), QString::number(r.searches.size()),
         _tf(QStringLiteral("검색어 · 총 %1회").arg(r.totalSearches), QStringLiteral("queries · {0} searches"), {r.totalSearches}), kScreenTeal);
    tile(QStringLiteral("found"), QString::number(items),
         _t(QStringLiteral("찾은 것 (보석글·책갈피·보낸 셀)"), QStringLiteral("found (gems·bookmarks·cells)")), QColor(0x3B6FB6));
    // The last percent sign is literal: 3 cited items at 25 percent read "3 · 25%".
    tile(QStringLiteral("cited"), QStringLiteral("%1 · %2%").arg(cited).arg(lifeCitedPercent(cited, items)),
         _t(QStringLiteral("내 글에 인용된 것"), QStringLiteral("cited in my writings")), kScreenGreen);
    tile(QStringLiteral("areas"), QStringLiteral("%1/%2").arg(r.areasWithCite()).arg(r.linkedAreas()),
         _t(QStringLiteral("인용이 든 Life 영역 / 글이 있는 영역"), QStringLiteral("Life areas with citations / with writings")), QColor(0x8D4F2B));
    return row;
}

// Both maxima must be at least 1, since they are divisors; _lifeTab sees to that. The bars have
// separate scales: 6 writings of at most 12 fill half of the first bar, whatever the citations
// are.
QWidget* LifeInsightScreen::_areaRow(const AreaStat& a, int maxDocs, int maxCites) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("liArea_") + a.area);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    const QColor colour = lifeAreaColor(a.area);
    auto* name = lifeLabel(lifeAreaIcon(a.area) + QLatin1Char(' ') + _areaName(a.area), colour, 0, true);
    // The same 140 as the spacing at the start of the heading row in _lifeTab; changing one alone
    // shifts the headings off their bars.
    name->setFixedWidth(140);
    h->addWidget(name);
    QColor soft = colour;
    soft.setAlphaF(0.55);
    auto* docBar = _bar(soft, double(a.docs) / maxDocs);
    docBar->setObjectName(QStringLiteral("liDocBar"));
    h->addWidget(docBar, 1);
    auto* docs = lifeLabel(QString::number(a.docs));
    docs->setMinimumWidth(28);
    docs->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(docs);
    auto* citeBar = _bar(kScreenGreen, double(a.cites) / maxCites);
    citeBar->setObjectName(QStringLiteral("liCiteBar"));
    h->addWidget(citeBar, 1);
    auto* cites = lifeLabel(QString::number(a.cites), {}, 0, true);
    cites->setMinimumWidth(28);
    cites->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(cites);
    // Counts writings, not citations: 3 of 12 writings with a citation read "3 / 12". An area
    // without writings gets a dash instead of "0 / 0".
    auto* withCites = lifeLabel(a.docs > 0 ? QStringLiteral("%1 / %2").arg(a.citedDocs).arg(a.docs) : QStringLiteral("—"),
                                   a.citedDocs >= 1 ? kScreenGreen : kScreenGrey, 0, true);
    withCites->setObjectName(QStringLiteral("liAreaCited"));
    withCites->setMinimumWidth(56);
    withCites->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(withCites);
    return row;
}

QWidget* LifeInsightScreen::_lifeTab(const LinkReport& r) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("liLifeTab"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // The maxima start at 1, so when all counts are 0 the bars come out as 0 / 1, empty, with no
    // division by zero.
    int maxDocs = 1, maxCites = 1, notCited = 0;
    for (const AreaStat& a : r.areas) {
        maxDocs = std::max(maxDocs, a.docs);
        maxCites = std::max(maxCites, a.cites);
    }
    for (const FoundItem& f : r.found)
        if (!f.cited()) ++notCited;

    auto* table = new QWidget;
    auto* tv = new QVBoxLayout(table);
    tv->setContentsMargins(0, 0, 0, 0);
    auto* headRow = new QHBoxLayout;
    headRow->addSpacing(140);
    headRow->addWidget(lifeLabel(_t(QStringLiteral("글 수"), QStringLiteral("writings")), kScreenGrey, 8), 1);
    headRow->addWidget(lifeLabel(_t(QStringLiteral("인용 횟수"), QStringLiteral("citations")), kScreenGrey, 8), 1);
    auto* withHead = lifeLabel(_t(QStringLiteral("인용이 든 글"), QStringLiteral("with cites")), kScreenGrey, 8);
    withHead->setAlignment(Qt::AlignRight);
    headRow->addWidget(withHead);
    tv->addLayout(headRow);
    // Goes by lifeAreas(), as the list of gaps below does, so both name the areas in the same
    // order.
    for (const QString& key : lifeAreas()) tv->addWidget(_areaRow(r.area(key), maxDocs, maxCites));
    col->addWidget(_card(_t(QStringLiteral("나의 타비르 라이프 — 영역별 연동"), QStringLiteral("My Tavir Life — links by area")), table,
                         _t(QStringLiteral("글이 있는데 인용이 0이면 아직 찾은 것을 이 영역에 쓰지 않았다는 뜻입니다."),
                            QStringLiteral("Writings with 0 citations have not used anything you found yet."))));

    auto* gaps = new QWidget;
    auto* gv = new QVBoxLayout(gaps);
    gv->setContentsMargins(0, 0, 0, 0);
    auto* first = lifeLabel(_tf(QStringLiteral("· 찾아 두고 아직 어디에도 안 쓴 것: %1개 (찾은 것 → 「아직 안 씀」)").arg(notCited),
                                   QStringLiteral("· Found but unused: {0} (see \"Unused\")"), {notCited}));
    first->setObjectName(QStringLiteral("liGapUnused"));
    first->setWordWrap(true);
    gv->addWidget(first);
    for (const QString& key : lifeAreas()) {
        const AreaStat& a = r.area(key);
        QString text;
        // An area with 4 writings and no citations gets the first text, one without writings the
        // second. With 4 writings and 2 citations the text stays empty and the area is skipped.
        if (a.docs > 0 && a.cites == 0)
            text = _tf(QStringLiteral("· %1: 글 %2개에 인용 없음").arg(_areaName(key)).arg(a.docs), QStringLiteral("· {0}: {1} writings, no citations"),
                       {_areaName(key), a.docs});
        else if (a.docs == 0)
            text = _tf(QStringLiteral("· %1: 아직 글이 없음").arg(_areaName(key)), QStringLiteral("· {0}: no writings yet"), {_areaName(key)});
        if (text.isEmpty()) continue;
        auto* l = lifeLabel(text, kScreenGrey, 8);
        l->setObjectName(QStringLiteral("liGap"));
        l->setWordWrap(true);
        gv->addWidget(l);
    }
    col->addWidget(_card(_t(QStringLiteral("빈 곳 · 이어 볼 곳"), QStringLiteral("Gaps")), gaps));

    const QDateTime at = r.at.toLocalTime();
    // The two languages format the hour differently: five past nine is 09:05 in the Korean text
    // and 9:05 in the English one. The Korean text is filled in by arg, the English one from the
    // list, so a new value has to be added to both.
    auto* footer = lifeLabel(_tf(QStringLiteral("분석 시각 %1 · 글 %2개 대조 · 읽기 전용(내용은 바뀌지 않음)").arg(at.toString(QStringLiteral("HH:mm"))).arg(r.docCount),
                                    QStringLiteral("Analyzed {0} · {1} writings compared · read-only"), {at.toString(QStringLiteral("H:mm")), r.docCount}),
                                kScreenGrey, 8);
    footer->setObjectName(QStringLiteral("liFooter"));
    col->addWidget(footer);
    col->addStretch(1);
    // The scroll area takes ownership of inner; the scroll area itself gets its parent when
    // _rebuild adds it to the body's layout.
    scroll->setWidget(inner);
    return scroll;
}

} // namespace zelvora
