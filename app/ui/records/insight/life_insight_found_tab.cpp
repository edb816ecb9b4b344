#include "ui/records/insight/life_insight_found_tab.h"

#include "ui/records/insight/life_insight_kit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

const QColor kFoundGreen(0x2E7D32);
const QColor kFoundGrey(0x6B7C86);

} // namespace

QWidget* _empty(const QString& text) {
    auto* l = lifeLabel(text, kFoundGrey);
    l->setObjectName(QStringLiteral("liEmpty"));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

LifeInsightFoundTab::LifeInsightFoundTab(LifeInsightHost* screen, const LinkReport& report) : _screen(screen) {
    setObjectName(QStringLiteral("liFoundTab"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    _foundTab(report);
}

void LifeInsightFoundTab::_foundTab(const LinkReport& r) {
    if (r.found.isEmpty()) {
        setWidget(_empty(_t(QStringLiteral("아직 찾아 둔 것이 없습니다. 보석글·책갈피·Scripture 「보내기」로 모아 보세요."),
                            QStringLiteral("Nothing collected yet — save gems, bookmarks or send cells."))));
        return;
    }
    QList<const FoundItem*> shown;
    for (const FoundItem& f : r.found) {
        if (_screen->_kindFilter != QLatin1String("all") && f.kind != _screen->_kindFilter) continue;
        if (_screen->_useFilter == QLatin1String("cited") && !f.cited()) continue;
        if (_screen->_useFilter == QLatin1String("unused") && f.cited()) continue;
        shown.append(&f);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const FoundItem* a, const FoundItem* b) { return a->citingDocs.size() > b->citingDocs.size(); });

    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* rates = new QWidget;
    auto* rv = new QVBoxLayout(rates);
    rv->setContentsMargins(0, 0, 0, 0);
    QStringList kinds;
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
    auto fchip = [&](const QString& value, const QString& label, const QString& current, bool kindChip) {
        auto* b = new QToolButton;
        b->setObjectName((kindChip ? QStringLiteral("liKind_") : QStringLiteral("liUse_")) + value);
        b->setText(label);
        b->setCheckable(true);
        b->setChecked(current == value);
        b->setAutoRaise(true);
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
    };
    fchip(QStringLiteral("all"), _t(QStringLiteral("전체"), QStringLiteral("All")), _screen->_useFilter, false);
    fchip(QStringLiteral("cited"), _t(QStringLiteral("인용됨"), QStringLiteral("Cited")), _screen->_useFilter, false);
    fchip(QStringLiteral("unused"), _t(QStringLiteral("아직 안 씀"), QStringLiteral("Unused")), _screen->_useFilter, false);
    ch->addSpacing(16);
    fchip(QStringLiteral("all"), _t(QStringLiteral("모든 종류"), QStringLiteral("All types")), _screen->_kindFilter, true);
    for (const QString& k : lifeFoundKinds()) fchip(k, lifeKindName(k), _screen->_kindFilter, true);
    ch->addStretch(1);
    col->addWidget(chips);

    auto* list = new QWidget;
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);
    for (int i = 0; i < std::min<int>(kRowCap, int(shown.size())); ++i) lv->addWidget(_foundRow(*shown[i]));
    const int n = int(shown.size());
    col->addWidget(_card(_tf(QStringLiteral("%1개").arg(n), QStringLiteral("{0} items"), {n}), list,
                                  n > kRowCap ? _t(QStringLiteral("위 150개만 보입니다(걸러 보세요)"), QStringLiteral("First 150 shown")) : QString()));
    col->addStretch(1);
    setWidget(inner);
}

QWidget* LifeInsightFoundTab::_foundRow(const FoundItem& item) {
    const QString key = QStringLiteral("f|") + item.kind + QLatin1Char('|') + item.id;
    const bool open = _screen->openRows().contains(key);
    QPointer<LifeInsightHost> screen(_screen);
    auto* row = lifeTapRow([screen, key] {
        if (screen) screen->toggleRow(key);
    });
    row->setObjectName(QStringLiteral("liFound"));
    row->setProperty("key", key);
    row->setProperty("open", open);
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->addWidget(lifeLabel(lifeKindIcon(item.kind), lifeKindColor(item.kind)), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* title = lifeLabel(item.title, {}, 0, true);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    auto* body = lifeLabel(QString(item.text).replace(QLatin1Char('\n'), QLatin1Char(' ')), {}, 9);
    body->setObjectName(QStringLiteral("liFoundText"));
    body->setWordWrap(open);
    body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    const int lines = open ? 8 : 1;
    body->setProperty("lines", lines);
    body->setMaximumHeight(body->fontMetrics().lineSpacing() * lines + 2);
    texts->addWidget(body);
    head->addLayout(texts, 1);
    const int n = int(item.citingDocs.size());
    if (item.cited())
        head->addWidget(_chip(_tf(QStringLiteral("인용 %1곳").arg(n), QStringLiteral("cited {0}"), {n}), {}, kFoundGreen, QStringLiteral("✔")), 0, Qt::AlignTop);
    else
        head->addWidget(_chip(_t(QStringLiteral("아직 안 씀"), QStringLiteral("unused")), {}, kFoundGrey), 0, Qt::AlignTop);
    if (open) {
        auto* copy = new QToolButton;
        copy->setObjectName(QStringLiteral("liCopy"));
        copy->setText(QStringLiteral("⧉"));
        copy->setAutoRaise(true);
        copy->setToolTip(_t(QStringLiteral("복사"), QStringLiteral("Copy")));
        const QString full = item.text;
        connect(copy, &QToolButton::clicked, copy, [full] { QGuiApplication::clipboard()->setText(full); });
        head->addWidget(copy, 0, Qt::AlignTop);
    }
    v->addLayout(head);
    if (open && item.cited()) {
        for (int i = 0; i < std::min(kDocCap, n); ++i) {
            const LinkDoc& d = *item.citingDocs[i];
            auto* line = new QWidget;
            line->setObjectName(QStringLiteral("liDoc"));
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(22, 0, 0, 0);
            const QColor c = lifeAreaColor(d.area);
            h->addWidget(lifeLabel(lifeAreaIcon(d.area) + QLatin1Char(' ') + _areaName(d.area) + QStringLiteral(" · "), c, 8, true));
            auto* t = lifeLabel(d.title, {}, 8);
            t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            h->addWidget(t, 1);
            if (d.at) h->addWidget(lifeLabel(_ymd(*d.at), kFoundGrey, 8));
            v->addWidget(line);
        }
        if (n > kDocCap) {
            auto* more = lifeLabel(_tf(QStringLiteral("… 외 %1곳").arg(n - kDocCap), QStringLiteral("… {0} more"), {n - kDocCap}), kFoundGrey, 8);
            more->setObjectName(QStringLiteral("liMore"));
            more->setContentsMargins(22, 0, 0, 0);
            v->addWidget(more);
        }
    }
    v->addWidget(lifeDivider());
    return row;
}

} // namespace zelvora
