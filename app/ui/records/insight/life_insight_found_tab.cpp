/*
 * Builds the page of found items: citation rates per kind, filter chips and the list. The widgets
 * are made once, and refilter then fills the list from the report. The filters and the set of open
 * rows are read from the screen; a click on a chip or row is posted to it, and the page shows the
 * change once refilter or setOpen is called. Listed rows point into the report's items, so those
 * must stay in place while shown.
 */
#include "ui/records/insight/life_insight_found_tab.h"

#include "ui/records/insight/life_insight_found_list.h"
#include "ui/records/insight/life_insight_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

const QColor kFoundGrey(0x6B7C86);

} // namespace

QWidget* _empty(const QString& text) {
    auto* l = lifeLabel(text, kFoundGrey);
    l->setObjectName(QStringLiteral("liEmpty"));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

LifeInsightFoundTab::LifeInsightFoundTab(LifeInsightHost* screen, const LinkReport& report) : _screen(screen), _report(report) {
    setObjectName(QStringLiteral("liFoundTab"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    _foundTab(report);
}

void LifeInsightFoundTab::_foundTab(const LinkReport& r) {
    // This path returns before a list exists, which is why refilter and setOpen test _list first.
    if (r.found.isEmpty()) {
        setWidget(_empty(_t(QStringLiteral("아직 찾아 둔 것이 없습니다. 보석글·책갈피·Scripture 「보내기」로 모아 보세요."),
                            QStringLiteral("Nothing collected yet — save gems, bookmarks or send cells."))));
        return;
    }
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* rates = new QWidget;
    auto* rv = new QVBoxLayout(rates);
    rv->setContentsMargins(0, 0, 0, 0);
    QStringList kinds;
    // A list rather than a set keeps the kinds in the order they first occur. Each one comes from
    // an item, so the total divided by below is at least 1.
    for (const FoundItem& f : r.found)
        if (!kinds.contains(f.kind)) kinds.append(f.kind);
    for (const QString& k : kinds) {
        int all = 0, cited = 0;
        for (const FoundItem& f : r.found)
            if (f.kind == k) {
                ++all;
                if (f.cited()) ++cited;
            }
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("liRate_") + k);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto* name = lifeLabel(lifeKindIcon(k) + QLatin1Char(' ') + lifeKindName(k), lifeKindColor(k));
        name->setFixedWidth(130);
        h->addWidget(name);
        // The cast keeps the fraction: 3 cited of 12 gives 0.25, where whole-number division would
        // give 0.
        h->addWidget(_bar(lifeKindColor(k), double(cited) / all), 1);
        auto* figure = lifeLabel(QStringLiteral("%1 / %2").arg(cited).arg(all), {}, 0, true);
        figure->setObjectName(QStringLiteral("liRateFigure"));
        h->addWidget(figure);
        rv->addWidget(line);
    }
    col->addWidget(_card(_t(QStringLiteral("종류별 인용률"), QStringLiteral("Citation rate by type")), rates,
                                  _t(QStringLiteral("내 글에 그 글의 한 토막이 그대로 들어 있으면 「인용됨」으로 셉니다."),
                                     QStringLiteral("Counted as cited when a passage of it appears verbatim in my writings."))));

    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("liFoundChips"));
    auto* ch = new QHBoxLayout(chips);
    ch->setContentsMargins(0, 0, 0, 0);
    QPointer<LifeInsightHost> screen(_screen);
    // Both groups hold an "all" chip, so the flag and not the value decides which filter a chip
    // sets, its object name and the list it joins.
    auto fchip = [&](const QString& value, const QString& label, bool kindChip) {
        auto* b = new QToolButton;
        b->setObjectName((kindChip ? QStringLiteral("liKind_") : QStringLiteral("liUse_")) + value);
        b->setProperty("value", value);
        b->setText(label);
        b->setCheckable(true);
        b->setAutoRaise(true);
        // Posted rather than called, so the click has finished before the filter changes. The
        // pointer is tested again on arrival because the screen may be gone by then.
        connect(b, &QToolButton::clicked, b, [screen, value, kindChip] {
            if (!screen) return;
            QMetaObject::invokeMethod(
                screen,
                [screen, value, kindChip] {
                    if (!screen) return;
                    if (kindChip) screen->setKindFilter(value);
                    else screen->setUseFilter(value);
                },
                Qt::QueuedConnection);
        });
        ch->addWidget(b);
        (kindChip ? _kindChips : _useChips).append(b);
    };
    fchip(QStringLiteral("all"), _t(QStringLiteral("전체"), QStringLiteral("All")), false);
    fchip(QStringLiteral("cited"), _t(QStringLiteral("인용됨"), QStringLiteral("Cited")), false);
    fchip(QStringLiteral("unused"), _t(QStringLiteral("아직 안 씀"), QStringLiteral("Unused")), false);
    ch->addSpacing(16);
    fchip(QStringLiteral("all"), _t(QStringLiteral("모든 종류"), QStringLiteral("All types")), true);
    for (const QString& k : lifeFoundKinds()) fchip(k, lifeKindName(k), true);
    ch->addStretch(1);
    col->addWidget(chips);

    _list = new LifeInsightFoundList;
    _list->onToggle = [screen](const QString& key) {
        // The screen may build this tab again; not from inside the list's own handler.
        QMetaObject::invokeMethod(
            screen,
            [screen, key] {
                if (screen) screen->toggleRow(key);
            },
            Qt::QueuedConnection);
    };
    // The sub-line shows only while the list is cut.
    QWidget* card = _card(QString(), _list, QStringLiteral("-"));
    _count = card->findChild<QLabel*>(QStringLiteral("liCardTitle"));
    _capped = card->findChild<QLabel*>(QStringLiteral("liCardSub"));
    _capped->setText(_t(QStringLiteral("위 150개만 보입니다(걸러 보세요)"), QStringLiteral("First 150 shown")));
    col->addWidget(card);
    col->addStretch(1);
    refilter();
    setWidget(inner);
}

void LifeInsightFoundTab::refilter() {
    if (!_list) return;
    // Qt flips a checkable button at a click by itself; the marks are set again here so that they
    // follow the screen's filter and not the click.
    for (QToolButton* b : std::as_const(_useChips)) b->setChecked(b->property("value").toString() == _screen->_useFilter);
    for (QToolButton* b : std::as_const(_kindChips)) b->setChecked(b->property("value").toString() == _screen->_kindFilter);
    QList<const FoundItem*> shown;
    for (const FoundItem& f : _report.found) {
        if (_screen->_kindFilter != QLatin1String("all") && f.kind != _screen->_kindFilter) continue;
        if (_screen->_useFilter == QLatin1String("cited") && !f.cited()) continue;
        if (_screen->_useFilter == QLatin1String("unused") && f.cited()) continue;
        shown.append(&f);
    }
    // Sorting comes before the cut, so the rows kept are the most cited; the stable sort leaves
    // items with equal counts in the report's order.
    std::stable_sort(shown.begin(), shown.end(), [](const FoundItem* a, const FoundItem* b) { return a->citingDocs.size() > b->citingDocs.size(); });
    QList<FoundRow> rows;
    const int n = int(shown.size());
    rows.reserve(std::min(kRowCap, n));
    for (int i = 0; i < std::min(kRowCap, n); ++i) {
        // The kind is part of the key, so items of two kinds may share an id. The screen's open
        // rows use the same keys, which keeps a row open across refills.
        const QString key = QStringLiteral("f|") + shown[i]->kind + QLatin1Char('|') + shown[i]->id;
        rows.append(FoundRow{shown[i], key, _screen->openRows().contains(key)});
    }
    _list->setRows(std::move(rows));
    // The count is taken before the cut: with a cap of 150, 200 matches still read as 200 items,
    // and the sub-line then appears.
    _count->setText(_tf(QStringLiteral("%1개").arg(n), QStringLiteral("{0} items"), {n}));
    _capped->setVisible(n > kRowCap);
}

// Changes one row without filtering or sorting again. A key that the filter or the cap has left
// out matches no row.
void LifeInsightFoundTab::setOpen(const QString& key, bool open) {
    if (_list) _list->setOpen(key, open);
}

} // namespace zelvora
