/*
 * Builds the insight panel for one of four views of the link report: search terms, found items by
 * kind, cited items, or Life areas. The constructor hands over to `_sumPanel`, which sets up the
 * head and the scrolling list and then fills the list through one row builder per sort of row.
 * Which found rows are open is kept by the screen, not here: a row reads it while being built, and
 * a tap asks the screen to toggle it. A changed open state therefore shows only in rows built
 * afterwards.
 */
#include "ui/records/insight/life_insight_panel.h"

#include "ui/records/insight/life_insight_kit.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

// Green and grey have the same values as the kit's, which are local to that file; change both
// places to keep the tabs and the panel alike.
const QColor kPanelGreen(0x2E7D32);
const QColor kPanelGrey(0x6B7C86);
const QColor kPanelDark(0x1F2A30);

} // namespace

// The object name is what the style sheet in `_sumPanel` selects on; under another name the panel
// would lose its border. The report is passed on for building and not stored here.
LifeInsightPanel::LifeInsightPanel(LifeInsightHost* screen, const LinkReport& report, const QString& kind) : _screen(screen) {
    setObjectName(QStringLiteral("liPanel"));
    _sumPanel(report, kind);
}

QSize LifeInsightPanel::sizeHint() const {
    // The list takes the height of its rows, up to the limit the screen sets.
    QSize s = QFrame::sizeHint();
    // The scroll area does not ask for the full height of its content, so the list's is added: a
    // frame of 180 with a list of 100 asks for 280, while a list of 900 under a limit of 560 asks
    // for 560 and scrolls. The check covers a call made before the list exists.
    if (_list) s.setHeight(std::min(maximumHeight(), s.height() + _list->sizeHint().height()));
    return s;
}

// Runs once, from the constructor. The kind is chosen twice, first for the head and then for the
// rows, so a new view needs a branch in both and a place in the check below.
void LifeInsightPanel::_sumPanel(const LinkReport& r, const QString& kindIn) {
    // A kind that is not one of the three named ones becomes "areas", so the last branch of both
    // chains stands for exactly that view, and the "view" property holds the name after this step.
    const QString kind = (kindIn == QLatin1String("q") || kindIn == QLatin1String("found") || kindIn == QLatin1String("cited")) ? kindIn
                                                                                                                                  : QStringLiteral("areas");
    setProperty("view", kind);
    const int items = int(r.found.size());
    const int cited = r.citedCount();
    const int percent = lifeCitedPercent(cited, items);
    QString icon, title, sub;
    QColor accent;
    if (kind == QLatin1String("q")) {
        icon = QStringLiteral("🔍");
        accent = QColor(0x1D6073);
        title = _t(QStringLiteral("검색어 목록"), QStringLiteral("Search terms"));
        sub = _tf(QStringLiteral("검색어 %1개 · 총 %2회 · 많이 찾은 순").arg(r.searches.size()).arg(r.totalSearches),
                  QStringLiteral("{0} terms · {1} searches · most searched first"), {int(r.searches.size()), r.totalSearches});
    } else if (kind == QLatin1String("found")) {
        icon = QStringLiteral("🔖");
        accent = QColor(0x3B6FB6);
        title = _t(QStringLiteral("찾은 것 — 종류별"), QStringLiteral("Found items — by type"));
        sub = _tf(QStringLiteral("모두 %1개 · 줄을 누르면 본문 전체").arg(items), QStringLiteral("{0} in all · tap a row for the full text"), {items});
    } else if (kind == QLatin1String("cited")) {
        icon = QStringLiteral("❝");
        accent = kPanelGreen;
        title = _t(QStringLiteral("내 글에 인용된 것"), QStringLiteral("Cited in my writings"));
        // The figures stand in a different order in the two languages: Korean names the total
        // first, English the cited ones. With 3 of 12 cited, the English arguments are 3, 12 and
        // 25.
        sub = _tf(QStringLiteral("찾은 것 %1개 중 %2개(%3%)가 내 글에 인용됨").arg(items).arg(cited).arg(percent),
                  QStringLiteral("{0} of {1} found items ({2}%) are cited in my writings"), {cited, items, percent});
    } else {
        icon = QStringLiteral("▦");
        accent = QColor(0x8D4F2B);
        title = _t(QStringLiteral("Life 영역"), QStringLiteral("Life areas"));
        // The total is a written-out 9, the number of entries in the kit's area table. It stands
        // once for each language, so a new area means changing both.
        sub = _tf(QStringLiteral("인용이 든 영역 %1개 · 글이 있는 영역 %2개 · 전체 %3개").arg(r.areasWithCite()).arg(r.linkedAreas()).arg(9),
                  QStringLiteral("{0} areas with citations · {1} with writings · {2} in all"), {r.areasWithCite(), r.linkedAreas(), 9});
    }
    QColor border = accent;
    border.setAlphaF(0.4);
    // HexArgb is needed to keep the transparency, as the default name drops the alpha: green at
    // 0.4 becomes #662e7d32. The selector limits the frame to the panel itself, so its children do
    // not get a border too.
    setStyleSheet(QStringLiteral("#liPanel { background: white; border: 1px solid %1; border-radius: 12px; }").arg(border.name(QColor::HexArgb)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->addWidget(lifeLabel(icon, accent, 13));
    auto* texts = new QVBoxLayout;
    auto* t = lifeLabel(title, {}, 0, true);
    t->setObjectName(QStringLiteral("liPanelTitle"));
    texts->addWidget(t);
    auto* s = lifeLabel(sub, kPanelGrey, 8);
    s->setObjectName(QStringLiteral("liPanelSub"));
    s->setWordWrap(true);
    // Room for two wrapped lines: at a line spacing of 14 that is 30 px, and a longer text is cut
    // off there instead of pushing the list down.
    s->setMaximumHeight(s->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(s);
    head->addLayout(texts, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("liPanelClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setToolTip(_t(QStringLiteral("닫기"), QStringLiteral("Close")));
    // Queued, so that the click has finished before the screen closes the panel; a direct call
    // could delete the button inside its own signal.
    connect(close, &QToolButton::clicked, _screen, &LifeInsightHost::closePanel, Qt::QueuedConnection);
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(lifeDivider());

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("liPanelScroll"));
    // Lets the list follow the width of the view. Without it the list would keep its own size, and
    // the wrapping texts would not adapt.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _list = new QWidget;
    // The layout is in place before setWidget, as QScrollArea requires; rows can still be added to
    // it later. The scroll area then owns the list.
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(2);
    scroll->setWidget(_list);
    column->addWidget(scroll, 1);

    if (kind == QLatin1String("q")) {
        if (r.searches.isEmpty()) _rows->addWidget(_panelEmpty(_t(QStringLiteral("아직 검색 기록이 없습니다."), QStringLiteral("No search history yet."))));
        // The rank is simply the position plus one, so the report has to deliver the searches
        // already sorted; nothing is sorted here.
        for (int i = 0; i < r.searches.size(); ++i) _rows->addWidget(_pSearchRow(i + 1, r.searches[i]));
    } else if (kind == QLatin1String("found")) {
        if (r.found.isEmpty()) _rows->addWidget(_panelEmpty(_t(QStringLiteral("아직 찾아 둔 것이 없습니다."), QStringLiteral("Nothing collected yet."))));
        // Goes by the fixed list of kinds, not by the kinds met in the report, so the groups keep
        // their order. A new kind has to be added to that list to get a group.
        for (const QString& k : lifeFoundKinds()) {
            const int n = int(std::count_if(r.found.begin(), r.found.end(), [&](const FoundItem& f) { return f.kind == k; }));
            // A kind without items gets no heading either.
            if (n == 0) continue;
            _rows->addWidget(_pGroupHead(lifeKindIcon(k), lifeKindName(k), n, lifeKindColor(k)));
            for (const FoundItem& f : r.found)
                if (f.kind == k) _rows->addWidget(_pFoundRow(f, false));
        }
    } else if (kind == QLatin1String("cited")) {
        // Pointers into the report, so sorting moves no items. They are used only while the rows
        // are built.
        QList<const FoundItem*> list;
        for (const FoundItem& f : r.found)
            if (f.cited()) list.append(&f);
        // Most citing documents first. The stable sort keeps the report's order among equals: A
        // with 2, B with 5 and C with 2 come out as B, A, C.
        std::stable_sort(list.begin(), list.end(), [](const FoundItem* a, const FoundItem* b) { return a->citingDocs.size() > b->citingDocs.size(); });
        if (list.isEmpty())
            _rows->addWidget(
                _panelEmpty(_t(QStringLiteral("아직 내 글에 인용된 것이 없습니다."), QStringLiteral("Nothing found has been cited in my writings yet."))));
        for (const FoundItem* f : list) _rows->addWidget(_pFoundRow(*f, true));
    } else {
        auto* headRow = new QHBoxLayout;
        // Pushes the column labels to the right edge, where the rows below have their figures.
        headRow->addStretch(1);
        for (const QString& label : {_t(QStringLiteral("글 수"), QStringLiteral("writings")), _t(QStringLiteral("인용이 든 글"), QStringLiteral("with cites")),
                                     _t(QStringLiteral("인용 횟수"), QStringLiteral("citations"))}) {
            auto* l = lifeLabel(label, kPanelGrey, 8);
            // The same 70 px as the figures in `_pAreaRow`; the two widths must change together or
            // the headings no longer stand over their columns.
            l->setFixedWidth(70);
            l->setAlignment(Qt::AlignRight);
            headRow->addWidget(l);
        }
        _rows->addLayout(headRow);
        // Each area gets a row, even one without writings, so this view needs no notice for an
        // empty list.
        for (const QString& key : lifeAreas()) _rows->addWidget(_pAreaRow(r.area(key)));
    }
    // Takes up the spare height, so a few rows stay together at the top. A row added after this
    // would land below the gap.
    _rows->addStretch(1);
}

// Stands in the list as an ordinary row, so the head and its close button stay usable in an empty
// view.
QWidget* LifeInsightPanel::_panelEmpty(const QString& text) {
    auto* l = lifeLabel(text, kPanelGrey);
    l->setObjectName(QStringLiteral("liPanelEmpty"));
    l->setAlignment(Qt::AlignCenter);
    l->setContentsMargins(0, 14, 0, 14);
    return l;
}

QWidget* LifeInsightPanel::_pSearchRow(int rank, const SearchStat& e) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("liPSearch"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 1, 0, 1);
    auto* rk = lifeLabel(QString::number(rank), kPanelGrey, 8);
    rk->setObjectName(QStringLiteral("liPRank"));
    rk->setFixedWidth(30);
    h->addWidget(rk);
    auto* q = lifeLabel(e.q, {}, 0, true);
    q->setObjectName(QStringLiteral("liPQuery"));
    // With the width ignored, a long query cannot widen the row beyond the view; it is cut off,
    // and the stretch gives it what the other columns leave.
    q->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(q, 1);
    h->addWidget(_chip(_modeName(e.mode), {}, kPanelGrey));
    if (!e.cat.isEmpty()) h->addWidget(lifeLabel(e.cat, QColor(0x8D4F2B), 8));
    auto* c = lifeLabel(_tf(QStringLiteral("%1회").arg(e.count), QStringLiteral("{0}×"), {e.count}), {}, 0, true);
    c->setObjectName(QStringLiteral("liPCount"));
    c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(c);
    // A term without a time gets a dash instead of no label, so that the fixed-width column stays
    // in line from row to row.
    auto* at = lifeLabel(e.at ? _ymd(*e.at) : QStringLiteral("—"), kPanelGrey, 8);
    at->setObjectName(QStringLiteral("liPAt"));
    at->setFixedWidth(72);
    at->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(at);
    return row;
}

QWidget* LifeInsightPanel::_pGroupHead(const QString& icon, const QString& name, int count, const QColor& colour) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("liPGroup"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 2);
    h->addWidget(lifeLabel(icon + QLatin1Char(' ') + name, colour, 0, true));
    auto* n = lifeLabel(QString::number(count), kPanelGrey, 0, true);
    n->setObjectName(QStringLiteral("liPGroupCount"));
    h->addWidget(n);
    QColor soft = colour;
    soft.setAlphaF(0.25);
    // The line stretches over the rest of the row, in a fainter shade of the kind's colour.
    h->addWidget(lifeDivider(soft), 1);
    return row;
}

// Used by both the found and the cited view. `withDocuments` adds the list of citing documents,
// while the chip with their number appears in both.
QWidget* LifeInsightPanel::_pFoundRow(const FoundItem& item, bool withDocuments) {
    // For example "p|gem|42". The key does not contain the view, so an item opened under "found"
    // is also open under "cited". The kind is part of it, so equal ids in two kinds do not clash.
    const QString key = QStringLiteral("p|") + item.kind + QLatin1Char('|') + item.id;
    const bool open = _screen->openRows().contains(key);
    // The tap arrives on a later turn, when the screen may be gone; the QPointer is null by then
    // and the tap does nothing. The key is captured by value because the item need not live that
    // long.
    QPointer<LifeInsightHost> screen(_screen);
    auto* row = lifeTapRow([screen, key] {
        if (screen) screen->toggleRow(key);
    });
    row->setObjectName(QStringLiteral("liPFound"));
    row->setProperty("key", key);
    row->setProperty("open", open);
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(0, 3, 0, 0);
    v->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->addWidget(lifeLabel(lifeKindIcon(item.kind), lifeKindColor(item.kind)), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* title = lifeLabel(item.title, {}, 0, true);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    // Line breaks become spaces in a copy of the text, so that short lines do not use up the two
    // visible ones. The item itself keeps its breaks.
    auto* body = lifeLabel(QString(item.text).replace(QLatin1Char('\n'), QLatin1Char(' ')), kPanelDark, 9);
    body->setObjectName(QStringLiteral("liPFoundText"));
    body->setWordWrap(true);
    body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    const int lines = open ? 12 : 2;
    body->setProperty("lines", lines);
    // Only the height is limited, not the text: at a line spacing of 15 a closed row shows up to
    // 32 px and an open one up to 182 px. The label already has its 9 pt font here, which the
    // measure depends on.
    body->setMaximumHeight(body->fontMetrics().lineSpacing() * lines + 2);
    texts->addWidget(body);
    head->addLayout(texts, 1);
    if (item.cited())
        head->addWidget(_chip(_tf(QStringLiteral("인용 %1곳").arg(item.citingDocs.size()), QStringLiteral("cited {0}"), {int(item.citingDocs.size())}), {},
                              kPanelGreen, QStringLiteral("✔")),
                        0, Qt::AlignTop);
    if (open) {
        auto* copy = new QToolButton;
        copy->setObjectName(QStringLiteral("liPCopy"));
        copy->setText(QStringLiteral("⧉"));
        copy->setAutoRaise(true);
        copy->setToolTip(_t(QStringLiteral("복사"), QStringLiteral("Copy")));
        // The button keeps its own copy of the text, with the original line breaks, so it does not
        // rely on the report after the build.
        const QString full = item.text;
        connect(copy, &QToolButton::clicked, copy, [full] { QGuiApplication::clipboard()->setText(full); });
        head->addWidget(copy, 0, Qt::AlignTop);
    }
    v->addLayout(head);
    if (withDocuments) {
        // A closed row lists at most four documents, an open one the full list.
        const int shown = open ? int(item.citingDocs.size()) : std::min<int>(4, int(item.citingDocs.size()));
        for (int i = 0; i < shown; ++i) {
            // The entries are pointers and are followed unchecked, so the report must not hold a
            // null among them.
            const LinkDoc& d = *item.citingDocs[i];
            auto* line = new QWidget;
            line->setObjectName(QStringLiteral("liPDoc"));
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(22, 0, 0, 0);
            const QColor c = lifeAreaColor(d.area);
            h->addWidget(lifeLabel(lifeAreaIcon(d.area) + QLatin1Char(' ') + _areaName(d.area) + QStringLiteral(" · "), c, 8, true));
            auto* t = lifeLabel(d.title, {}, 8);
            t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            h->addWidget(t, 1);
            if (d.at) h->addWidget(lifeLabel(_ymd(*d.at), kPanelGrey, 8));
            v->addWidget(line);
        }
        // With 7 documents a closed row shows 4 and then "3 more"; with exactly 4 this line is
        // left out.
        if (!open && item.citingDocs.size() > 4) {
            const int more = int(item.citingDocs.size()) - 4;
            auto* l = lifeLabel(_tf(QStringLiteral("… 외 %1곳 (눌러서 모두)").arg(more), QStringLiteral("… {0} more (tap to show all)"), {more}), kPanelGrey, 8);
            l->setObjectName(QStringLiteral("liPMore"));
            l->setContentsMargins(22, 0, 0, 0);
            v->addWidget(l);
        }
    }
    v->addWidget(lifeDivider());
    return row;
}

// One line of the areas view: icon, name, state and three figures in fixed columns.
QWidget* LifeInsightPanel::_pAreaRow(const AreaStat& a) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("liPArea_") + a.area);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 1, 0, 1);
    h->addWidget(lifeLabel(lifeAreaIcon(a.area), lifeAreaColor(a.area)));
    h->addWidget(lifeLabel(_areaName(a.area), a.docs > 0 ? kPanelDark : kPanelGrey), 1);
    QString state;
    QColor stateColour;
    // The order matters: an area with citations also has writings, so the citations are checked
    // first. With 5 writings and none cited the second case applies.
    if (a.citedDocs >= 1) {
        state = QStringLiteral("✔ ") + _t(QStringLiteral("인용 있음"), QStringLiteral("has citations"));
        stateColour = kPanelGreen;
    } else if (a.docs >= 1) {
        state = QStringLiteral("✎ ") + _t(QStringLiteral("글만 있음"), QStringLiteral("writings only"));
        stateColour = QColor(0xB0893A);
    } else {
        state = QStringLiteral("⊖ ") + _t(QStringLiteral("글 없음"), QStringLiteral("no writings"));
        stateColour = kPanelGrey;
    }
    auto* st = lifeLabel(state, stateColour, 8);
    st->setObjectName(QStringLiteral("liPAreaState"));
    h->addWidget(st);
    // Captures by reference, which is fine because it is called only within this method. The calls
    // below must keep the order of the headings in `_sumPanel`: writings, writings with citations,
    // citations.
    auto figure = [&](const QString& name, const QString& text, const QColor& colour) {
        auto* l = lifeLabel(text, colour, 0, true);
        l->setObjectName(name);
        l->setFixedWidth(70);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(l);
    };
    // Tells two cases apart: a dash means there are no writings that could cite anything, a 0
    // means there are writings but none of them cites.
    const bool none = a.docs == 0;
    figure(QStringLiteral("liPAreaDocs"), QString::number(a.docs), a.docs > 0 ? kPanelDark : kPanelGrey);
    figure(QStringLiteral("liPAreaCited"), none ? QStringLiteral("—") : QString::number(a.citedDocs), a.citedDocs >= 1 ? kPanelGreen : kPanelGrey);
    figure(QStringLiteral("liPAreaCites"), none ? QStringLiteral("—") : QString::number(a.cites), a.cites >= 1 ? kPanelDark : kPanelGrey);
    return row;
}

} // namespace zelvora
