#include "ui/records/insight/life_insight_search_tab.h"

#include "ui/records/insight/life_insight_found_tab.h"
#include "ui/records/insight/life_insight_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

const QColor kSearchTeal(0x1D6073);
const QColor kSearchGreen(0x2E7D32);
const QColor kSearchGrey(0x6B7C86);

} // namespace

LifeInsightSearchTab::LifeInsightSearchTab(LifeInsightHost* screen, const LinkReport& report) : _screen(screen), _report(report) {
    setObjectName(QStringLiteral("liSearchTab"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    _searchTab();
}

void LifeInsightSearchTab::_searchTab() {
    const LinkReport& r = _report;
    if (r.searches.isEmpty()) {
        setWidget(_empty(_t(QStringLiteral("아직 검색 기록이 없습니다. 스마트 서치·Deep Research 에서 찾으면 여기에 쌓입니다."),
                            QStringLiteral("No search history yet."))));
        return;
    }
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    QList<std::pair<QString, qint64>> months = r.byMonth.entries();
    std::sort(months.begin(), months.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (months.size() > kMonthCap) months = months.mid(months.size() - kMonthCap);
    qint64 scale = 1;
    for (const auto& m : months) scale = std::max(scale, m.second);
    auto* bars = new QWidget;
    auto* bh = new QHBoxLayout(bars);
    bh->setContentsMargins(0, 0, 0, 0);
    for (const auto& [key, count] : months) {
        auto* one = new QWidget;
        one->setObjectName(QStringLiteral("liMonth"));
        one->setProperty("month", key);
        one->setToolTip(key + QStringLiteral(" · ") + QString::number(count));
        auto* v = new QVBoxLayout(one);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addStretch(1);
        auto* n = lifeLabel(QString::number(count), kSearchGrey, 7);
        n->setAlignment(Qt::AlignHCenter);
        v->addWidget(n);
        QColor c = kSearchTeal;
        c.setAlphaF(0.75);
        auto* bar = new QWidget;
        bar->setObjectName(QStringLiteral("liMonthBar"));
        bar->setFixedHeight(int(double(count) / scale * 60 + 4));
        bar->setAutoFillBackground(true);
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, c);
        bar->setPalette(pal);
        v->addWidget(bar);
        auto* label = lifeLabel(key.mid(2), kSearchGrey, 7);
        label->setAlignment(Qt::AlignHCenter);
        v->addWidget(label);
        bh->addWidget(one, 1);
    }
    QStringList modes;
    for (const auto& [mode, count] : r.byMode.entries()) modes << _modeName(mode) + QLatin1Char(' ') + QString::number(count);
    const QString modeList = modes.join(QStringLiteral(" · "));
    bars->setMinimumHeight(100);
    col->addWidget(_card(_t(QStringLiteral("달별 검색"), QStringLiteral("Searches by month")), bars,
                                  _tf(QStringLiteral("방식: ") + modeList, QStringLiteral("Modes: {0}"), {modeList})));

    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("liQueryFilter"));
    field->setPlaceholderText(_t(QStringLiteral("검색어 걸러 보기"), QStringLiteral("Filter queries")));
    field->setClearButtonEnabled(true);
    field->setText(_screen->_queryFilter);
    QPointer<LifeInsightHost> screen(_screen);
    connect(field, &QLineEdit::textChanged, this, [this, screen](const QString& text) {
        if (!screen) return;
        screen->_queryFilter = text;
        _fillQueries();
    });
    col->addWidget(field);

    auto* list = new QWidget;
    _queries = new QVBoxLayout(list);
    _queries->setContentsMargins(0, 0, 0, 0);
    _queries->setSpacing(2);
    col->addWidget(_card(_t(QStringLiteral("많이 찾은 검색어 — 내 글에 얼마나 나오나"), QStringLiteral("Top queries — where they appear in my writings")),
                                  list,
                                  _t(QStringLiteral("오른쪽 숫자 = 그 검색어가 들어 있는 내 글 수(영역 칩 = 어디에)"),
                                     QStringLiteral("Right number = my writings containing the query (chips = where)"))));
    col->addStretch(1);
    setWidget(inner);
    _fillQueries();
}

void LifeInsightSearchTab::_fillQueries() {
    while (QLayoutItem* item = _queries->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QString needle = _screen->_queryFilter.trimmed().toLower();
    // Scaled by the largest count of all entries, so a filter does not stretch the rest.
    const qint64 maxCount = _report.searches.first().count;
    int kept = 0;
    for (const SearchStat& e : _report.searches) {
        if (!needle.isEmpty() && !e.q.toLower().contains(needle)) continue;
        if (++kept <= kRowCap) _queries->addWidget(_searchRow(e, maxCount));
    }
    if (kept > kRowCap) {
        auto* more = lifeLabel(_tf(QStringLiteral("… 그 밖에 %1개 (위 칸으로 걸러 보세요)").arg(kept - kRowCap), QStringLiteral("… {0} more (use the filter)"),
                                   {kept - kRowCap}),
                               kSearchGrey, 8);
        more->setObjectName(QStringLiteral("liQueryMore"));
        _queries->addWidget(more);
    }
}

QWidget* LifeInsightSearchTab::_searchRow(const SearchStat& e, qint64 maxCount) {
    const QString key = QStringLiteral("s|") + e.q + QLatin1Char('|') + e.mode;
    const bool open = _screen->openRows().contains(key);
    QPointer<LifeInsightHost> screen(_screen);
    auto* row = lifeTapRow([screen, key] {
        if (screen) screen->toggleRow(key);
    });
    row->setObjectName(QStringLiteral("liQuery"));
    row->setProperty("key", key);
    row->setProperty("open", open);
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(0, 2, 0, 2);
    auto* h = new QHBoxLayout;
    auto* q = lifeLabel(e.q, {}, 0, true);
    q->setObjectName(QStringLiteral("liQueryText"));
    q->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(q, 2);
    h->addWidget(_chip(_modeName(e.mode), {}, kSearchGrey));
    if (!e.cat.isEmpty()) h->addWidget(lifeLabel(e.cat, QColor(0x8D4F2B), 8));
    auto* bar = _bar(kSearchTeal, maxCount > 0 ? double(e.count) / maxCount : 0.0);
    bar->setObjectName(QStringLiteral("liQueryBar"));
    h->addWidget(bar, 1);
    h->addWidget(lifeLabel(QString::number(e.count)));
    auto* docs = e.docs > 0 ? lifeLabel(_tf(QStringLiteral("글 %1곳").arg(e.docs), QStringLiteral("{0} docs"), {e.docs}), kSearchGreen, 0, true)
                            : lifeLabel(_t(QStringLiteral("안 씀"), QStringLiteral("unused")), kSearchGrey);
    docs->setObjectName(QStringLiteral("liQueryDocs"));
    h->addWidget(docs);
    v->addLayout(h);
    if (open) {
        if (!e.byArea.isEmpty()) {
            auto* chips = new QWidget;
            auto* ch = new QHBoxLayout(chips);
            ch->setContentsMargins(0, 0, 0, 0);
            for (const auto& [area, n] : e.byArea.entries()) ch->addWidget(_chip(_areaName(area), QString::number(n), lifeAreaColor(area), lifeAreaIcon(area)));
            ch->addStretch(1);
            v->addWidget(chips);
        }
        if (e.at) {
            auto* last = lifeLabel(_tf(QStringLiteral("마지막 ") + _ymd(*e.at), QStringLiteral("Last {0}"), {_ymd(*e.at)}), kSearchGrey, 8);
            last->setObjectName(QStringLiteral("liQueryLast"));
            v->addWidget(last);
        }
    }
    return row;
}

} // namespace zelvora
