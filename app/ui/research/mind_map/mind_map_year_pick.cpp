#include "ui/research/mind_map/mind_map_year_pick.h"

#include "services/research/board/research_columns.h"
#include "services/research/board/research_periods.h"
#include "services/settings/l10n_service.h"
#include "ui/common/drop_picker.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/theme/button_style.h"

#include <QApplication>
#include <QCheckBox>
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

const QString kMmTeal = QStringLiteral("#00897B");
const QString kMmPurple = QStringLiteral("#5E35B1");

// A year chip of the single mode: a press closes with the year, holding it starts multi-select.
class MmYearChip : public QPushButton {
  public:
    MmYearChip(const QString& text, std::function<void()> onTap, std::function<void()> onLong)
        : QPushButton(text), _tap(std::move(onTap)), _long(std::move(onLong)) {
        _timer.setSingleShot(true);
        _timer.setInterval(500);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] {
            _held = true;
            _long();
        });
        QObject::connect(this, &QPushButton::pressed, this, [this] {
            _held = false;
            _timer.start();
        });
        QObject::connect(this, &QPushButton::released, this, [this] { _timer.stop(); });
        QObject::connect(this, &QPushButton::clicked, this, [this] {
            if (!_held) _tap();
        });
    }

  private:
    std::function<void()> _tap;
    std::function<void()> _long;
    QTimer _timer;
    bool _held = false;
};

// The year chips' rules, for the list that holds them: outlined, or filled for 1844 in the single
// mode, and heavy for the map's own year or a picked one. In the theme's colours: the chips lie on
// the picker's list, which takes the theme's ground.
QString mmYearChipSheet() {
    const QColor line(0xB2, 0xDF, 0xDB);
    const QPalette colours = QApplication::palette();
    const QString chip = QStringLiteral("QPushButton#mmYear");
    QString sheet;
    for (const bool heavy : {false, true}) {
        const ButtonShape shape{10, QStringLiteral("2px 8px"), heavy ? QStringLiteral("font-weight: 800;") : QString()};
        const QString h = heavy ? QStringLiteral("[heavy=\"true\"]") : QString();
        sheet += toggleButtonSheet(colours, line, line, shape, QColor(), QColor(), chip + h);
        sheet += filledButtonSheet(QColor(0xE0, 0xF2, 0xF1), colours, shape, line, chip + QStringLiteral("[first=\"true\"]") + h);
    }
    return sheet;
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
    icon->setStyleSheet(QStringLiteral("color:%1;font-size:16pt;").arg(kMmTeal));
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
    QObject::connect(field, &QLineEdit::textEdited, picker, [picker, d](const QString& text) {
        d->filter = text.trimmed();
        picker->rebuild();
    });
    QObject::connect(field, &QLineEdit::returnPressed, picker, [picker, d, field] {
        const auto y = d->submit(field->text(), rsMindSubject().multi);
        if (y)
            picker->close(*y);
        else if (rsMindSubject().multi)
            picker->rebuild();
    });
    QTimer::singleShot(0, field, [field] {
        field->setFocus();
        field->end(false);
    });
    col->addLayout(head);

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
        const int n = int(d->selection.size());
        const int m = d->selectedCount();
        auto* sum = new QLabel(L10nService::instance().uiLanguage() == QLatin1String("ko")
                                   ? QStringLiteral("선택 %1해 · %2건").arg(n).arg(m)
                                   : L10nService::instance().tF(QStringLiteral("{0} years · {1} items selected"), {n, m}));
        sum->setObjectName(QStringLiteral("mmSummary"));
        auto* go = new QPushButton(rsKE(QStringLiteral("선택한 해로 마인드맵"), QStringLiteral("Mind map of the selected years")));
        go->setObjectName(QStringLiteral("mmGo"));
        go->setEnabled(n > 0);
        QObject::connect(go, &QPushButton::clicked, picker, [picker, d] { picker->close(mmSetValue(d->selection)); });
        row->addWidget(all);
        row->addWidget(none);
        row->addWidget(sum, 1);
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
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
    for (const QString& era : d->sections()) {
        const QList<int> ys = d->yearsOf(era);
        const bool open = d->isOpen(era);
        auto* sec = new QWidget;
        sec->setObjectName(QStringLiteral("mmEra"));
        sec->setProperty("era", era);
        auto* sv = new QVBoxLayout(sec);
        sv->setContentsMargins(0, 4, 0, 4);
        auto* hr = new QHBoxLayout;
        auto* fold = new QPushButton(open ? QStringLiteral("▾") : QStringLiteral("▸"));
        fold->setObjectName(QStringLiteral("mmFold"));
        fold->setFlat(true);
        fold->setToolTip(open ? rsKE(QStringLiteral("접기"), QStringLiteral("Collapse")) : rsKE(QStringLiteral("펴기"), QStringLiteral("Expand")));
        fold->setEnabled(d->filter.isEmpty());
        QObject::connect(fold, &QPushButton::clicked, picker, [picker, d, era] {
            if (!d->collapsed.remove(era)) d->collapsed.insert(era);
            picker->rebuild();
        });
        hr->addWidget(fold);
        const int s = int(std::count_if(ys.begin(), ys.end(), [&](int y) { return d->selection.contains(y); }));
        if (multi) {
            auto* box = new QCheckBox;
            box->setObjectName(QStringLiteral("mmEraCheck"));
            box->setTristate(true);
            box->setToolTip(rsKE(QStringLiteral("이 시대 해 모두 고르기/풀기"), QStringLiteral("Select / clear every year of this era")));
            const int c = d->eraCheck(era);
            box->setCheckState(c == 0 ? Qt::Unchecked : (c == 2 ? Qt::Checked : Qt::PartiallyChecked));
            QObject::connect(box, &QCheckBox::clicked, picker, [picker, d, era] {
                d->toggleEra(era);
                picker->rebuild();
            });
            hr->addWidget(box);
        }
        auto* chip = new QPushButton(rsPhaseShown(era) + QStringLiteral("  ·  ") + rsKE(QStringLiteral("시대 전체"), QStringLiteral("Whole era")) +
                                     QLatin1Char(' ') + QString::number(d->sums.value(era)));
        chip->setObjectName(QStringLiteral("mmEraChip"));
        chip->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border-radius:12px;padding:4px 10px;font-weight:700;}")
                                .arg(mindKey && *mindKey == era ? kMmTeal : kMmPurple));
        QObject::connect(chip, &QPushButton::clicked, picker, [picker, era] { picker->close(era); });
        hr->addWidget(chip);
        hr->addStretch(1);
        QString count;
        if (multi && s > 0)
            count = ko ? QStringLiteral("%1/%2해").arg(s).arg(ys.size())
                       : L10nService::instance().tF(QStringLiteral("{0}/{1} years"), {s, int(ys.size())});
        else
            count = ko ? QStringLiteral("%1해").arg(ys.size()) : L10nService::instance().tF(QStringLiteral("{0} years"), {int(ys.size())});
        auto* cl = new QLabel(count);
        cl->setObjectName(QStringLiteral("mmEraCount"));
        hr->addWidget(cl);
        sv->addLayout(hr);
        if (open) {
            auto* grid = new QWidget;
            auto* flow = new QGridLayout(grid);
            flow->setContentsMargins(24, 0, 0, 0);
            flow->setSpacing(4);
            int i = 0;
            for (int y : ys) {
                const QString text = QString::number(y) + QStringLiteral("  ") + QString::number(d->counts.value(y));
                QPushButton* yc = nullptr;
                const bool on = d->selection.contains(y);
                if (multi) {
                    yc = new QPushButton(text);
                    yc->setCheckable(true);
                    yc->setChecked(on);
                    QObject::connect(yc, &QPushButton::clicked, picker, [picker, d, y] {
                        if (!d->selection.remove(y)) d->selection.insert(y);
                        picker->rebuild();
                    });
                } else {
                    yc = new MmYearChip(
                        text, [picker, y] { picker->close(y); },
                        [picker, d, y] {
                            rsMindSubject().multi = true;
                            d->selection.insert(y);
                            picker->rebuild();
                        });
                }
                yc->setObjectName(QStringLiteral("mmYear"));
                yc->setProperty("year", y);
                // Styled by the list's one sheet through these two: a sheet of its own per chip
                // was parsed anew for every chip at every typed digit.
                yc->setProperty("heavy", multi ? on : (mindYear && *mindYear == y));
                yc->setProperty("first", !multi && y == 1844);
                flow->addWidget(yc, i / 6, i % 6);
                ++i;
            }
            sv->addWidget(grid);
        }
        rows->addWidget(sec);
    }
    rows->addStretch(1);
    list->setStyleSheet(mmYearChipSheet());
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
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
