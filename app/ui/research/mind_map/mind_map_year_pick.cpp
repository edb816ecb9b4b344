#include "ui/research/mind_map/mind_map_year_pick.h"

#include "ui/research/mind_map/mind_map_year_list.h"

#include "services/research/board/research_columns.h"
#include "services/research/board/research_periods.h"
#include "services/settings/l10n_service.h"
#include "ui/common/drop_picker.h"
#include "ui/research/board/page/research_page_state.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

RsMindSubject& rsMindSubject() {
    static RsMindSubject subject;
    return subject;
}

std::optional<QSet<int>> rsMmYearsFor(const std::optional<QString>& key) {
    const RsMindSubject& s = rsMindSubject();
    if (!key || !s.yearSet || !s.yearSetLabel || *s.yearSetLabel != *key) return std::nullopt;
    return s.yearSet;
}

std::optional<int> _mmYearOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 12) return std::nullopt;
    qsizetype i = (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) ? 1 : 0;
    if (i == t.size()) return std::nullopt;
    for (qsizetype j = i; j < t.size(); ++j)
        if (t[j] < QLatin1Char('0') || t[j] > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const int y = t.toInt(&ok);
    return ok ? std::optional<int>(y) : std::nullopt;
}

_MmPick _MmPick::open(const RsEventList& events, const QSet<QString>& kindOn, std::optional<int> mindYear,
                      const std::optional<QString>& mindKey) {
    _MmPick d;
    for (const auto& e : events) {
        if (!e || !kindOn.contains(rsKindOf(*e))) continue;
        if (const auto y = _mmYearOf(e->year)) ++d.counts[*y];
    }
    const QString before = kRsPhases().first();
    for (auto it = d.counts.constBegin(); it != d.counts.constEnd(); ++it) {
        QString era = rsPhaseForYmd(QString::number(it.key()), QString(), QString());
        if (era.isEmpty()) era = before;
        d.eras[era].append(it.key());
        d.sums[era] += it.value();
    }
    for (const QString& era : kRsPhases())
        if (d.eras.contains(era)) d.shown.append(era);
    QString cur;
    if (mindKey && d.eras.contains(*mindKey)) {
        cur = *mindKey;
    } else if (mindYear) {
        cur = rsPhaseForYmd(QString::number(*mindYear), QString(), QString());
        if (cur.isEmpty()) cur = before;
    }
    if (!d.eras.contains(cur)) cur = d.shown.isEmpty() ? QString() : d.shown.first();
    d.current = cur;
    if (d.counts.size() > 60)
        for (const QString& era : std::as_const(d.shown))
            if (era != cur) d.collapsed.insert(era);
    if (const auto set = rsMmYearsFor(mindKey)) d.selection = *set;
    if (mindYear && d.counts.contains(*mindYear)) d.selection.insert(*mindYear);
    return d;
}

bool _MmPick::matches(int year) const { return filter.isEmpty() || QString::number(year).startsWith(filter); }

QList<int> _MmPick::yearsOf(const QString& era) const {
    QList<int> out;
    for (int y : eras.value(era))
        if (matches(y)) out.append(y);
    return out;
}

QStringList _MmPick::sections() const {
    QStringList out;
    for (const QString& era : shown)
        if (!yearsOf(era).isEmpty()) out.append(era);
    return out;
}

int _MmPick::selectedCount() const {
    int m = 0;
    for (int y : selection) m += counts.value(y);
    return m;
}

void _MmPick::selectAll() {
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (matches(it.key())) selection.insert(it.key());
}

int _MmPick::eraCheck(const QString& era) const {
    const QList<int> ys = yearsOf(era);
    const auto s = std::count_if(ys.begin(), ys.end(), [this](int y) { return selection.contains(y); });
    return s == 0 ? 0 : (s == ys.size() ? 2 : 1);
}

void _MmPick::toggleEra(const QString& era) {
    const bool all = eraCheck(era) == 2;
    for (int y : yearsOf(era)) {
        if (all)
            selection.remove(y);
        else
            selection.insert(y);
    }
}

std::optional<int> _MmPick::submit(const QString& text, bool multi) {
    const auto y = _mmYearOf(text);
    if (!y || !counts.contains(*y)) return std::nullopt;
    if (!multi) return y;
    if (!selection.remove(*y)) selection.insert(*y);
    return std::nullopt;
}

QString _mmSetLabel(QList<int> years) {
    std::sort(years.begin(), years.end());
    QStringList first;
    for (qsizetype i = 0; i < std::min<qsizetype>(4, years.size()); ++i) first.append(QString::number(years[i]));
    QString list = first.join(QStringLiteral("·"));
    if (years.size() >= 5) list += QStringLiteral("…");
    if (L10nService::instance().uiLanguage() == QLatin1String("ko"))
        return QStringLiteral("선택한 %1해 (%2)").arg(years.size()).arg(list);
    return L10nService::instance().tF(QStringLiteral("{0} selected years ({1})"), {int(years.size()), list});
}

void _mmApply(const std::optional<QVariant>& result) {
    if (!result) return;
    auto& year = TavirResearchPageState::rsMvMindYear();
    auto& key = TavirResearchPageState::rsMvMindEra();
    if (result->typeId() == QMetaType::QVariantList) {
        QList<int> years;
        for (const QVariant& v : result->toList()) years.append(v.toInt());
        std::sort(years.begin(), years.end());
        years.erase(std::unique(years.begin(), years.end()), years.end());
        if (years.isEmpty()) return;
        if (years.size() == 1) {
            year = years.first();
            key.reset();
            return;
        }
        const QString label = _mmSetLabel(years);
        rsMindSubject().yearSet = QSet<int>(years.begin(), years.end());
        rsMindSubject().yearSetLabel = label;
        key = label;
        year.reset();
    } else if (result->typeId() == QMetaType::Int) {
        year = result->toInt();
        key.reset();
    } else if (result->typeId() == QMetaType::QString) {
        key = result->toString();
        year.reset();
    }
}

namespace {

QVariant mmSetValue(const QSet<int>& set) {
    QVariantList out;
    QList<int> sorted(set.begin(), set.end());
    std::sort(sorted.begin(), sorted.end());
    for (int y : sorted) out.append(y);
    return out;
}

QString mmSummaryText(const _MmPick& d) {
    const int n = int(d.selection.size());
    const int m = d.selectedCount();
    return L10nService::instance().uiLanguage() == QLatin1String("ko")
               ? QStringLiteral("선택 %1해 · %2건").arg(n).arg(m)
               : L10nService::instance().tF(QStringLiteral("{0} years · {1} items selected"), {n, m});
}

} // namespace

QWidget* _YearPickUi::_content(DropPicker* picker, std::shared_ptr<_MmPick> d) {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("mmPick"));
    auto* col = new QVBoxLayout(root);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(6);
    RsMindSubject& subj = rsMindSubject();
    const bool multi = subj.multi;
    const auto& mindKey = TavirResearchPageState::rsMvMindEra();
    const auto& mindYear = TavirResearchPageState::rsMvMindYear();

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("◉"));
    icon->setStyleSheet(QStringLiteral("color:%1;font-size:16pt;").arg(QStringLiteral("#00897B")));
    head->addWidget(icon);
    auto* title = new QLabel(rsKE(QStringLiteral("연도 고르기 — 그 해의 마인드맵"), QStringLiteral("Pick a year — its mind map")));
    title->setObjectName(QStringLiteral("mmPickTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:800;"));
    head->addWidget(title, 1);
    auto* multiChip = new QPushButton(rsKE(QStringLiteral("여러 해 고르기"), QStringLiteral("Pick several years")));
    multiChip->setObjectName(QStringLiteral("mmMulti"));
    multiChip->setCheckable(true);
    multiChip->setChecked(multi);
    multiChip->setToolTip(rsKE(QStringLiteral("여러 해를 골라 한 마인드맵으로 (칩을 길게 눌러도 켜짐)"),
                               QStringLiteral("Pick several years for one mind map (or long-press a chip)")));
    QObject::connect(multiChip, &QPushButton::clicked, picker, [picker] {
        rsMindSubject().multi = !rsMindSubject().multi;
        picker->rebuild();
    });
    head->addWidget(multiChip);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("mmYearField"));
    field->setFixedWidth(130);
    field->setPlaceholderText(rsKE(QStringLiteral("연도 입력"), QStringLiteral("Type a year")));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*[0-9]*\\s*")), field));
    field->setText(d->filter);
    head->addWidget(field);
    QTimer::singleShot(0, field, [field] {
        field->setFocus();
        field->end(false);
    });
    col->addLayout(head);

    QLabel* summary = nullptr;
    QPushButton* go = nullptr;
    if (multi) {
        auto* row = new QHBoxLayout;
        auto* all = new QPushButton(rsKE(QStringLiteral("모두 선택"), QStringLiteral("Select all")));
        all->setObjectName(QStringLiteral("mmSelectAll"));
        QObject::connect(all, &QPushButton::clicked, picker, [picker, d] {
            d->selectAll();
            picker->rebuild();
        });
        auto* none = new QPushButton(rsKE(QStringLiteral("모두 해제"), QStringLiteral("Clear all")));
        none->setObjectName(QStringLiteral("mmClearAll"));
        QObject::connect(none, &QPushButton::clicked, picker, [picker, d] {
            d->selection.clear();
            picker->rebuild();
        });
        summary = new QLabel(mmSummaryText(*d));
        summary->setObjectName(QStringLiteral("mmSummary"));
        go = new QPushButton(rsKE(QStringLiteral("선택한 해로 마인드맵"), QStringLiteral("Mind map of the selected years")));
        go->setObjectName(QStringLiteral("mmGo"));
        go->setEnabled(!d->selection.isEmpty());
        QObject::connect(go, &QPushButton::clicked, picker, [picker, d] { picker->close(mmSetValue(d->selection)); });
        row->addWidget(all);
        row->addWidget(none);
        row->addWidget(summary, 1);
        row->addWidget(go);
        col->addLayout(row);
    }
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    col->addWidget(line);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("mmList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new MmYearList(d, multi, mindYear, mindKey);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    // A change of the picked years shows in the list and in the multi mode's summary; the rest
    // of the content stands, so that a typed digit paints the list alone.
    const auto changed = [list, summary, go, d] {
        list->refresh();
        if (summary) summary->setText(mmSummaryText(*d));
        if (go) go->setEnabled(!d->selection.isEmpty());
    };
    list->onActivate = [picker, d, multi, changed](const MmYearItem& item) {
        switch (item.kind) {
        case MmYearItem::fold:
            if (!d->collapsed.remove(item.era)) d->collapsed.insert(item.era);
            break;
        case MmYearItem::eraCheck: d->toggleEra(item.era); break;
        case MmYearItem::eraChip: picker->close(item.era); return;
        case MmYearItem::eraCount: return;
        case MmYearItem::year:
            if (!multi) {
                picker->close(item.yearValue);
                return;
            }
            if (!d->selection.remove(item.yearValue)) d->selection.insert(item.yearValue);
            break;
        }
        changed();
    };
    list->onHold = [picker, d](int y) {
        rsMindSubject().multi = true;
        d->selection.insert(y);
        picker->rebuild();
    };
    QObject::connect(field, &QLineEdit::textEdited, list, [list, d](const QString& text) {
        d->filter = text.trimmed();
        list->refresh();
    });
    QObject::connect(field, &QLineEdit::returnPressed, picker, [picker, d, field, changed] {
        const auto y = d->submit(field->text(), rsMindSubject().multi);
        if (y)
            picker->close(*y);
        else if (rsMindSubject().multi)
            changed();
    });
    return root;
}

DropPicker* _YearPickUi::_pickMindYearX(QWidget* context, QWidget* anchor, const RsEventList& events,
                                        std::function<void()> applied) {
    auto d = std::make_shared<_MmPick>(_MmPick::open(events, TavirResearchPageState::rsKindOn(),
                                                     TavirResearchPageState::rsMvMindYear(),
                                                     TavirResearchPageState::rsMvMindEra()));
    DropPicker* picker = showDropPicker(context, anchor, [d](DropPicker* p) { return _content(p, d); }, QSize(600, 680));
    if (!picker) return nullptr;
    QObject::connect(picker, &DropPicker::closed, context, [applied = std::move(applied)](std::optional<QVariant> v) {
        if (!v) return;
        _mmApply(v);
        if (applied) applied();
    });
    return picker;
}

} // namespace zelvora
