/*
 * Builds one scrolling page from its own copy of a report: a bar for each recent month, the counts
 * by mode, and a list of queries under a filter field. The constructor lays the page out once, and
 * after that a change of the filter refills only the rows and the line counting the rest. The
 * filter text and the set of open rows live on the host, so a tab made anew takes both back from
 * there. A toggled row goes out to the host through a queued call, and setOpen carries a state
 * into the list.
 */
#include "ui/records/insight/life_insight_search_tab.h"

#include "ui/records/insight/life_insight_found_tab.h"
#include "ui/records/insight/life_insight_kit.h"
#include "ui/records/insight/life_insight_query_list.h"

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
    // Neither _queries nor _more is made for an empty report. That is why setOpen tests the list,
    // and why _fillQueries, which takes the first search unasked, must not run here.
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
    // The keys sort as text, so the newest months stand last and the cap keeps the tail: of 15
    // months the first 3 are dropped.
    std::sort(months.begin(), months.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (months.size() > kMonthCap) months = months.mid(months.size() - kMonthCap);
    // Starting at 1 keeps the division for the bar height valid when the counts are all zero.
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
        // The stretch pushes number, bar and label to the bottom, so the bars stand on one base
        // line whatever their height.
        v->addStretch(1);
        auto* n = lifeLabel(QString::number(count), kSearchGrey, 7);
        n->setAlignment(Qt::AlignHCenter);
        v->addWidget(n);
        QColor c = kSearchTeal;
        c.setAlphaF(0.75);
        auto* bar = new QWidget;
        bar->setObjectName(QStringLiteral("liMonthBar"));
        // Heights run from 4 to 64 px: with a largest count of 40, a month of 10 gets 10 / 40 * 60
        // + 4 = 19, and a month of 0 still shows 4.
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
    // The text is set before the signal is connected: _queries is still null here, and a restored
    // filter would otherwise call _fillQueries too early.
    field->setText(_screen->_queryFilter);
    QPointer<LifeInsightHost> screen(_screen);
    connect(field, &QLineEdit::textChanged, this, [this, screen](const QString& text) {
        if (!screen) return;
        screen->_queryFilter = text;
        _fillQueries();
    });
    col->addWidget(field);

    auto* list = new QWidget;
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(2);
    _queries = new LifeInsightQueryList;
    // Queued, so the host's toggleRow runs only after the list's own handler has returned.
    _queries->onToggle = [screen](const QString& key) {
        QMetaObject::invokeMethod(
            screen,
            [screen, key] {
                if (screen) screen->toggleRow(key);
            },
            Qt::QueuedConnection);
    };
    lv->addWidget(_queries);
    _more = lifeLabel(QString(), kSearchGrey, 8);
    _more->setObjectName(QStringLiteral("liQueryMore"));
    lv->addWidget(_more);
    col->addWidget(_card(_t(QStringLiteral("많이 찾은 검색어 — 내 글에 얼마나 나오나"), QStringLiteral("Top queries — where they appear in my writings")),
                                  list,
                                  _t(QStringLiteral("오른쪽 숫자 = 그 검색어가 들어 있는 내 글 수(영역 칩 = 어디에)"),
                                     QStringLiteral("Right number = my writings containing the query (chips = where)"))));
    col->addStretch(1);
    setWidget(inner);
    // Comes last because it needs both _queries and _more.
    _fillQueries();
}

void LifeInsightSearchTab::_fillQueries() {
    const QString needle = _screen->_queryFilter.trimmed().toLower();
    // Scaled by the largest count of all entries, so a filter does not stretch the rest.
    const qint64 maxCount = _report.searches.first().count;
    // Counts the matches, not the rows: the loop goes on past the cap to learn how many are left
    // out. With 75 matches there are 60 rows and 15 in the line below.
    int kept = 0;
    QList<QueryRow> rows;
    for (const SearchStat& e : _report.searches) {
        if (!needle.isEmpty() && !e.q.toLower().contains(needle)) continue;
        if (++kept > kRowCap) continue;
        QueryRow row = lifeQueryRow(e, maxCount, false);
        row.open = _screen->openRows().contains(row.key);
        rows.append(std::move(row));
    }
    _queries->setRows(std::move(rows));
    _more->setText(_tf(QStringLiteral("… 그 밖에 %1개 (위 칸으로 걸러 보세요)").arg(kept - kRowCap), QStringLiteral("… {0} more (use the filter)"),
                       {kept - kRowCap}));
    // Under the cap the number just set is negative, 10 matches giving -50, so the label has to be
    // hidden then.
    _more->setVisible(kept > kRowCap);
}

void LifeInsightSearchTab::setOpen(const QString& key, bool open) {
    if (_queries) _queries->setOpen(key, open);
}

} // namespace zelvora
