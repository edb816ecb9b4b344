/*
 * Lets the user choose what the research mind map shows: one year, a whole era or a set of years.
 * Opening the picker counts the events per year into one _MmPick, which the content widgets and
 * the painted MmYearList then share. A click, key or typed year either changes that shared pick,
 * after which the list must be refreshed because its items are a laid-out copy, or closes the
 * picker with a QVariant. The type of that value tells _mmApply whether to store a year, an era or
 * a set in the page state. The several-years flag and the last set live in rsMindSubject(), so
 * they outlast a rebuild and the picker itself.
 */
#include "ui/research/mind_map/mind_map_year_pick.h"

#include "services/research/board/research_columns.h"
#include "services/research/board/research_periods.h"
#include "services/settings/l10n_service.h"
#include "ui/common/drop_picker.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/mind_map/mind_plane.h"
#include "ui/theme/button_style.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zelvora {

// One instance for the whole process, made at the first call. The reference is to the shared
// object itself, so a write through it is seen by the next reader.
RsMindSubject& rsMindSubject() {
    static RsMindSubject subject;
    return subject;
}

// The stored set counts only while the page's key is the very label saved with it. If the key has
// since become an era name, the old set is still stored but this returns nothing.
std::optional<QSet<int>> rsMmYearsFor(const std::optional<QString>& key) {
    const RsMindSubject& s = rsMindSubject();
    if (!key || !s.yearSet || !s.yearSetLabel || *s.yearSetLabel != *key) return std::nullopt;
    return s.yearSet;
}

// Reads a whole number with an optional sign and refuses everything else: " -44 " gives -44, while
// "1844a", an empty text and "99999999999" (beyond int) give nothing.
std::optional<int> _mmYearOf(const QString& text) {
    // A view: trimming a copy of every event's year costs the picker's opening more than its count.
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty() || t.size() > 12) return std::nullopt;
    const bool minus = t[0] == QLatin1Char('-');
    qsizetype i = (minus || t[0] == QLatin1Char('+')) ? 1 : 0;
    // A sign with no digits after it would otherwise pass the loop untouched and be read as year
    // 0.
    if (i == t.size()) return std::nullopt;
    // At most twelve characters: the digits' value fits a 64-bit number before its range is checked.
    qint64 v = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c - u'0');
    }
    if (minus) v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return int(v);
}

// Builds the pick in steps that lean on each other: counts per year, then the eras made from those
// years, then the era to start in, then which eras are folded and which years are picked.
_MmPick _MmPick::open(const RsEventList& events, const QSet<QString>& kindOn, std::optional<int> mindYear,
                      const std::optional<QString>& mindKey) {
    _MmPick d;
    // Counted in place for the years most texts hold, and in a hash for the rest; both in order
    // once: a map looked up per event costs more than the count.
    constexpr int kNear = 4096;
    std::vector<int> near(kNear, 0);
    QHash<int, int> far;
    // Null events and events whose kind is switched off are not counted, nor are those whose year
    // text does not parse.
    for (const auto& e : events) {
        if (!e || !kindOn.contains(rsKindOf(*e))) continue;
        if (const auto y = _mmYearOf(e->year)) {
            if (*y >= 0 && *y < kNear)
                ++near[std::size_t(*y)];
            else
                ++far[*y];
        }
    }
    // The hash has no order, so its years are sorted and then merged around the near ones:
    // negative years first, then 0 to 4095, then 4096 and up. Keys thus reach the map in ascending
    // order.
    QList<int> farYears = far.keys();
    std::sort(farYears.begin(), farYears.end());
    auto f = farYears.cbegin();
    // The end of the map is the right hint only because keys come in rising order; with it each
    // insert avoids a search.
    for (; f != farYears.cend() && *f < 0; ++f) d.counts.insert(d.counts.cend(), *f, far.value(*f));
    for (int y = 0; y < kNear; ++y)
        if (near[std::size_t(y)]) d.counts.insert(d.counts.cend(), y, near[std::size_t(y)]);
    for (; f != farYears.cend(); ++f) d.counts.insert(d.counts.cend(), *f, far.value(*f));
    // Years for which no phase is found go to the first phase, so that they still get a section.
    const QString before = kRsPhases().first();
    // Walking the map in key order leaves each era's year list ascending, which the list's layout
    // and yearsOf() pass on as it is.
    for (auto it = d.counts.constBegin(); it != d.counts.constEnd(); ++it) {
        QString era = rsPhaseForYmd(QString::number(it.key()), QString(), QString());
        if (era.isEmpty()) era = before;
        d.eras[era].append(it.key());
        d.sums[era] += it.value();
    }
    // Sections follow the order of kRsPhases(), and a phase without counted events gets none.
    for (const QString& era : kRsPhases())
        if (d.eras.contains(era)) d.shown.append(era);
    QString cur;
    // An era key wins over a year. A key that is the label of a year set is no era here, so it
    // falls through to the year, if there is one.
    if (mindKey && d.eras.contains(*mindKey)) {
        cur = *mindKey;
    } else if (mindYear) {
        cur = rsPhaseForYmd(QString::number(*mindYear), QString(), QString());
        if (cur.isEmpty()) cur = before;
    }
    // The wanted era may have no events under the present kinds; the first shown era then takes
    // its place, or an empty name when nothing was counted.
    if (!d.eras.contains(cur)) cur = d.shown.isEmpty() ? QString() : d.shown.first();
    d.current = cur;
    // The limit is on different years, not events: with 61 of them only the current era starts
    // unfolded, with 60 every era does.
    if (d.counts.size() > 60)
        for (const QString& era : std::as_const(d.shown))
            if (era != cur) d.collapsed.insert(era);
    // Starts from the set the map shows now, if the key names one, and adds the current year when
    // it has events.
    if (const auto set = rsMmYearsFor(mindKey)) d.selection = *set;
    if (mindYear && d.counts.contains(*mindYear)) d.selection.insert(*mindYear);
    return d;
}

// The filter is matched from the start of the number: "18" keeps 1844 and 1810 but not 1918.
// Digits never match a negative year, whose text begins with the minus; an empty filter keeps all.
bool _MmPick::matches(int year) const { return filter.isEmpty() || QString::number(year).startsWith(filter); }

// Years of one era that pass the filter, folded or not. An unknown era gives an empty list.
QList<int> _MmPick::yearsOf(const QString& era) const {
    QList<int> out;
    for (int y : eras.value(era))
        if (matches(y)) out.append(y);
    return out;
}

// An era whose years are all filtered out loses its whole section, header included.
QStringList _MmPick::sections() const {
    QStringList out;
    for (const QString& era : shown)
        if (!yearsOf(era).isEmpty()) out.append(era);
    return out;
}

// Adds up events, not years: with 1844 holding 12 and 1850 holding 3, picking both gives 15. A
// picked year without counted events adds 0.
int _MmPick::selectedCount() const {
    int m = 0;
    for (int y : selection) m += counts.value(y);
    return m;
}

// Adds to the selection what the filter lets through, folded eras included; years picked earlier
// stay picked even when the filter hides them.
void _MmPick::selectAll() {
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (matches(it.key())) selection.insert(it.key());
}

// Gives 0 for none, 1 for some and 2 for all, judged on the years that pass the filter: two picked
// out of three shown is 1. An empty era gives 0, because the zero test comes before the comparison
// with the size.
int _MmPick::eraCheck(const QString& era) const {
    const QList<int> ys = yearsOf(era);
    const auto s = std::count_if(ys.begin(), ys.end(), [this](int y) { return selection.contains(y); });
    return s == 0 ? 0 : (s == ys.size() ? 2 : 1);
}

// A partly picked era becomes fully picked, and only a full one is cleared. Years hidden by the
// filter are left as they are.
void _MmPick::toggleEra(const QString& era) {
    // Read once before the loop, since the loop changes the selection this answer is drawn from.
    const bool all = eraCheck(era) == 2;
    for (int y : yearsOf(era)) {
        if (all)
            selection.remove(y);
        else
            selection.insert(y);
    }
}

// In single mode, returns the typed year if it has events, for the caller to close with. In multi
// mode the year is toggled in place and nothing is returned, the same answer as for a refused
// text, so the caller must look at the mode as well.
std::optional<int> _MmPick::submit(const QString& text, bool multi) {
    const auto y = _mmYearOf(text);
    if (!y || !counts.contains(*y)) return std::nullopt;
    if (!multi) return y;
    // remove() reports whether the year was there, so a year that was not picked is added and a
    // picked one is dropped.
    if (!selection.remove(*y)) selection.insert(*y);
    return std::nullopt;
}

// Takes its own copy because it sorts it. At most four years are spelled out: 1852, 1844, 1850,
// 1846 and 1848 become "5 selected years (1844·1846·1848·1850…)". The text also serves as the key
// that rsMmYearsFor() compares.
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

// Writes the picker's result to the page state. Year and era key exclude each other: whichever is
// set, the other is reset. No result, or a value of another type, leaves the state alone.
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
        // A set of one is stored as a plain year, so it gives the same state as picking that year
        // in single mode.
        if (years.size() == 1) {
            year = years.first();
            key.reset();
            return;
        }
        // The set, its label and the page's key must be written together with the same text; if
        // key and label differ, rsMmYearsFor() no longer finds the set.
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

// QSet has no fixed order, so the years are sorted to give the same list for the same set. The
// list type is what sends _mmApply to its set branch, even for a single year.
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

// Makes the widgets afresh for the picker. Whatever must last over a rebuild is therefore kept in
// d or in rsMindSubject(), not in the widgets made here.
QWidget* _YearPickUi::_content(DropPicker* picker, std::shared_ptr<_MmPick> d) {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("mmPick"));
    auto* col = new QVBoxLayout(root);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(6);
    RsMindSubject& subj = rsMindSubject();
    // Fixed for the life of these widgets. Handlers that flip the shared flag rebuild the content,
    // so the rows, the list and this copy change together.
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
    // Lets through digits with spaces around them, and an empty field, so no minus sign can be
    // typed. The field owns the validator.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*[0-9]*\\s*")), field));
    // Puts the filter back after a rebuild. setText() does not emit textEdited, so this cannot set
    // off the filter handler.
    field->setText(d->filter);
    head->addWidget(field);
    // Runs once control is back in the event loop, when the content has been handed over. The
    // cursor goes to the end without selecting, so after a rebuild the next digit extends the
    // filter instead of replacing it. With the field as context, the call is dropped if the field
    // is gone by then.
    QTimer::singleShot(0, field, [field] {
        field->setFocus();
        field->end(false);
    });
    col->addLayout(head);

    // Both stay null in single mode, which is why the changed handler tests them.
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
        // Kept in step with the selection here and in the changed handler, so an empty set is not
        // sent.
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
    // Folding, an era's check box and a year in multi mode alter d and then refresh the view. An
    // era chip in either mode, or a year in single mode, closes the picker instead and returns at
    // once, skipping the refresh.
    list->onActivate = [picker, d, multi, changed](const MmYearItem& item) {
        switch (item.kind) {
        case MmYearItem::fold:
            if (!d->collapsed.remove(item.era)) d->collapsed.insert(item.era);
            break;
        case MmYearItem::eraCheck: d->toggleEra(item.era); break;
        // Closes with the era's name as a string, and _mmApply stores that as the key. In multi
        // mode the years picked so far are not part of the result.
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
    // A long press switches to multi mode with the held year already picked. A refresh would not
    // do, since the multi row and the list's mode are set when the content is built.
    list->onHold = [picker, d](int y) {
        rsMindSubject().multi = true;
        d->selection.insert(y);
        picker->rebuild();
    };
    // Typing changes which years are listed but not which are picked, so the summary and the go
    // button need no update.
    QObject::connect(field, &QLineEdit::textEdited, list, [list, d](const QString& text) {
        d->filter = text.trimmed();
        list->refresh();
    });
    // In single mode a year without events leaves the picker open. In multi mode the text stays in
    // the field, so pressing Enter again takes the same year out.
    QObject::connect(field, &QLineEdit::returnPressed, picker, [picker, d, field, changed] {
        const auto y = d->submit(field->text(), rsMindSubject().multi);
        if (y)
            picker->close(*y);
        else if (rsMindSubject().multi)
            changed();
    });
    return root;
}

// The events are counted once, at opening; the picker works on that count until it closes. Returns
// null, with no callback bound, when no picker was made.
DropPicker* _YearPickUi::_pickMindYearX(QWidget* context, QWidget* anchor, const RsEventList& events,
                                        std::function<void()> applied) {
    auto d = std::make_shared<_MmPick>(_MmPick::open(events, TavirResearchPageState::rsKindOn(),
                                                     TavirResearchPageState::rsMvMindYear(),
                                                     TavirResearchPageState::rsMvMindEra()));
    DropPicker* picker = showDropPicker(context, anchor, [d](DropPicker* p) { return _content(p, d); }, QSize(600, 680));
    if (!picker) return nullptr;
    // With context as the receiver, the result is applied only while that widget lives. The page
    // state is written before applied() runs, so the callback already reads the new choice; a
    // dismissal reaches neither.
    QObject::connect(picker, &DropPicker::closed, context, [applied = std::move(applied)](std::optional<QVariant> v) {
        if (!v) return;
        _mmApply(v);
        if (applied) applied();
    });
    return picker;
}

namespace {

const QColor kYlTeal(0x00, 0x89, 0x7B);
const QColor kYlPurple(0x5E, 0x35, 0xB1);
const QColor kYlLine(0xB2, 0xDF, 0xDB);
const QColor kYlFirstFill(0xE0, 0xF2, 0xF1);

// Left margin of the year chips under their era header; the column width is worked out from what
// remains beside it.
constexpr int kYlIndent = 24;
constexpr int kYlGap = 4;
constexpr int kYlFoldSide = 22;

bool ylKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

} // namespace

// A name for the item that survives a new layout, where its index may change. The first letter
// keeps the items of one era apart; a year needs only its number, such as "y1844", because it lies
// in a single era.
QString MmYearItem::key() const {
    switch (kind) {
    case fold: return QStringLiteral("f") + era;
    case eraCheck: return QStringLiteral("c") + era;
    case eraChip: return QStringLiteral("e") + era;
    case eraCount: return QStringLiteral("n") + era;
    case year: break;
    }
    return QStringLiteral("y%1").arg(yearValue);
}

// For the fold button, checked means open, so the tip names what a click will do, not the present
// state.
QString MmYearItem::tip() const {
    switch (kind) {
    case fold:
        return checked ? rsKE(QStringLiteral("접기"), QStringLiteral("Collapse")) : rsKE(QStringLiteral("펴기"), QStringLiteral("Expand"));
    case eraCheck:
        return rsKE(QStringLiteral("이 시대 해 모두 고르기/풀기"), QStringLiteral("Select / clear every year of this era"));
    default: return {};
    }
}

// The fold button shows just an arrow and the check box no text, so their spoken names join the
// action with the era. The others are read by their painted text.
QString MmYearItem::accessibleName() const {
    switch (kind) {
    case fold: return tip() + QLatin1Char(' ') + rsPhaseShown(era);
    case eraCheck: return tip() + QLatin1Char(' ') + rsPhaseShown(era);
    default: return text;
    }
}

QAccessible::Role MmYearItem::role() const {
    switch (kind) {
    case eraCheck: return QAccessible::CheckBox;
    case eraCount: return QAccessible::StaticText;
    default: return QAccessible::Button;
    }
}

namespace {

// One item of the list as assistive tools read it.
RsPaintedItem mmPainted(const MmYearList& list, int i) {
    const MmYearItem& item = list.items()[i];
    RsPaintedItem out;
    out.name = item.accessibleName();
    out.description = item.tip();
    out.role = item.role();
    // Assistive tools expect screen coordinates, while the layout is in those of the list.
    out.rect = QRect(list.mapToGlobal(item.rect.topLeft()), item.rect.size());
    out.pressable = item.takesFocus();
    QAccessible::State& st = out.state;
    st.disabled = !item.enabled;
    st.focusable = item.takesFocus();
    // The focus index is kept when the widget loses focus, so it alone does not mean that the item
    // has it.
    st.focused = list.hasFocus() && list.focusIndex() == i;
    // Splits the values of _MmPick::eraCheck(): 2 is checked, 1 is mixed, 0 is neither.
    if (item.kind == MmYearItem::eraCheck) {
        st.checkable = true;
        st.checked = item.check == 2;
        st.checkStateMixed = item.check == 1;
    } else if (item.kind == MmYearItem::year && item.checked) {
        st.checkable = true;
        st.checked = true;
    }
    if (item.kind == MmYearItem::fold) {
        st.expandable = true;
        st.expanded = item.checked;
        st.collapsed = !item.checked;
    }
    return out;
}

// Presents the painted items as children of a list. They are no widgets, so without this a screen
// reader would find one empty area. A child's index is its index in items().
class MmListAccessible : public QAccessibleWidget {
  public:
    explicit MmListAccessible(MmYearList* list) : QAccessibleWidget(list, QAccessible::List) {}
    int childCount() const override { return int(list()->items().size()); }
    QAccessibleInterface* child(int index) const override { return list()->accessibleItem(index); }
    // Compares pointers, so it relies on accessibleItem() handing back the same interface for the
    // same item.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (list()->accessibleItem(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const int i = list()->itemAt(list()->mapFromGlobal(QPoint(x, y)));
        return i >= 0 ? list()->accessibleItem(i) : nullptr;
    }

  private:
    MmYearList* list() const { return static_cast<MmYearList*>(widget()); }
};

} // namespace

MmYearList::MmYearList(std::shared_ptr<_MmPick> data, bool multi, std::optional<int> mindYear, std::optional<QString> mindKey,
                       QWidget* parent)
    : QWidget(parent), _d(std::move(data)), _multi(multi), _mindYear(mindYear), _mindKey(std::move(mindKey)) {
    rsInstallAccessible<MmYearList, MmListAccessible>();
    setObjectName(QStringLiteral("mmYearList"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth(), as the number of pixels a row of chips takes up depends
    // on the font and the fold state, not on a fixed size.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _hold.setSingleShot(true);
    _hold.setInterval(kHoldMs);
    // Fires when a press has lasted kHoldMs. The held mark makes the later release do nothing, so
    // one long press is not also a click.
    connect(&_hold, &QTimer::timeout, this, [this] {
        if (_pressed < 0 || _pressed >= _items.size()) return;
        _held = true;
        // The year is copied out and the handler called last, because it rebuilds the content this
        // list belongs to; nothing of the list is read after it.
        const int y = _items[_pressed].yearValue;
        if (onHold) onHold(y);
    });
    refresh();
}

MmYearList::~MmYearList() = default;

// Works out the items for a given width without changing the list, so heightForWidth() can try
// widths freely. Each section adds fold, check box (multi mode), chip, count and then its years;
// the arrow keys step through the items in this order.
QList<MmYearItem> MmYearList::_lay(int width) const {
    QList<MmYearItem> out;
    const QFont base = font();
    QFont bold = base, heavy = base;
    bold.setWeight(QFont::Bold);
    heavy.setWeight(QFont::ExtraBold);
    const QFontMetrics fm(base), fmBold(bold);
    const int chipH = fm.height() + 8;
    const int eraH = fmBold.height() + 10;
    // The header is as high as its tallest part, and the lower parts are centred in it.
    const int headH = std::max({eraH, kYlFoldSide, chipH});
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    // Columns share the width left after the indent and gaps, but stay wide enough for a sample
    // text. With six columns at 560 pixels and gaps of 4, that is (560 - 24 - 20) / 6 = 86. In a
    // narrow list the minimum wins and the row runs past the edge.
    const int colW = std::max(fm.horizontalAdvance(QStringLiteral("8888  888")) + 18, (width - kYlIndent - (kColumns - 1) * kYlGap) / kColumns);
    const bool ko = ylKo();
    const QString whole = rsKE(QStringLiteral("시대 전체"), QStringLiteral("Whole era"));
    int y = 0;
    for (const QString& era : _d->sections()) {
        const QList<int> ys = _d->yearsOf(era);
        const bool open = _d->isOpen(era);
        y += 4;
        int x = 0;
        MmYearItem fold;
        fold.kind = MmYearItem::fold;
        fold.era = era;
        fold.text = open ? QStringLiteral("▾") : QStringLiteral("▸");
        fold.checked = open;
        // Folding is off while a filter is typed.
        fold.enabled = _d->filter.isEmpty();
        fold.rect = QRect(x, y + (headH - kYlFoldSide) / 2, kYlFoldSide, kYlFoldSide);
        out.append(fold);
        x += kYlFoldSide + 6;
        // Counts picked years among those the filter shows, so the "2/5 years" text and the check
        // box describe the same years.
        const int s = int(std::count_if(ys.begin(), ys.end(), [&](int v) { return _d->selection.contains(v); }));
        if (_multi) {
            MmYearItem check;
            check.kind = MmYearItem::eraCheck;
            check.era = era;
            check.check = _d->eraCheck(era);
            check.rect = QRect(x, y + (headH - box) / 2, box, box);
            out.append(check);
            x += box + 6;
        }
        MmYearItem chip;
        chip.kind = MmYearItem::eraChip;
        chip.era = era;
        // The number is the era's full event count, since choosing the chip takes the whole era;
        // the filter does not lower it.
        chip.text = rsPhaseShown(era) + QStringLiteral("  ·  ") + whole + QLatin1Char(' ') + QString::number(_d->sums.value(era));
        chip.heavy = _mindKey && *_mindKey == era;
        chip.rect = QRect(x, y + (headH - eraH) / 2, fmBold.horizontalAdvance(chip.text) + 22, eraH);
        out.append(chip);
        MmYearItem count;
        count.kind = MmYearItem::eraCount;
        count.era = era;
        if (_multi && s > 0)
            count.text = ko ? QStringLiteral("%1/%2해").arg(s).arg(ys.size())
                            : L10nService::instance().tF(QStringLiteral("{0}/{1} years"), {s, int(ys.size())});
        else
            count.text = ko ? QStringLiteral("%1해").arg(ys.size()) : L10nService::instance().tF(QStringLiteral("{0} years"), {int(ys.size())});
        const int cw = fm.horizontalAdvance(count.text) + 2;
        // Set against the right edge, unless the chip reaches that far; then it starts just after
        // the chip rather than covering it.
        count.rect = QRect(std::max(chip.rect.right() + 8, width - cw), y, cw, headH);
        out.append(count);
        y += headH;
        if (open && !ys.isEmpty()) {
            y += 6;
            int i = 0;
            for (int v : ys) {
                MmYearItem yc;
                yc.kind = MmYearItem::year;
                yc.era = era;
                yc.yearValue = v;
                yc.text = QString::number(v) + QStringLiteral("  ") + QString::number(_d->counts.value(v));
                const bool on = _d->selection.contains(v);
                yc.checked = _multi && on;
                // Bold marks a picked year in multi mode, and the year the map shows now in single
                // mode.
                yc.heavy = _multi ? on : (_mindYear && *_mindYear == v);
                // Limited to single mode, because in multi mode a filled chip stands for a picked
                // year.
                yc.first = !_multi && v == 1844;
                // Fills row by row: with six columns, the item at index 8 lands in column 2 of row
                // 1, both counted from 0.
                yc.rect = QRect(kYlIndent + (i % kColumns) * (colW + kYlGap), y + (i / kColumns) * (chipH + kYlGap), colW, chipH);
                out.append(yc);
                ++i;
            }
            // Rounds up, so a part-filled row counts: 13 years in six columns give (13 + 5) / 6 =
            // 3 rows. The gap after the last row is taken off again.
            const int rows = (i + kColumns - 1) / kColumns;
            y += rows * (chipH + kYlGap) - kYlGap;
        }
        y += 4 + 6;
    }
    return out;
}

// Lays the items out again from the shared pick. Must run after each change to the filter, folds
// or selection, as the items hold copies of that state.
void MmYearList::refresh() {
    // The focus is remembered by key before the items are replaced, for the same item may get
    // another index or vanish.
    const QString focused = _focus >= 0 && _focus < _items.size() ? _items[_focus].key() : QString();
    _items = _lay(width());
    _byKey.clear();
    _byKey.reserve(_items.size());
    for (int i = 0; i < _items.size(); ++i) _byKey.insert(_items[i].key(), i);
    // QRect::bottom() is the last row inside the rectangle, so adding 11 leaves 10 free pixels: an
    // item from 0 to 29 gives a height of 40.
    _height = _items.isEmpty() ? 0 : std::max_element(_items.cbegin(), _items.cend(), [](const auto& a, const auto& b) {
                                          return a.rect.bottom() < b.rect.bottom();
                                      })->rect.bottom() + 11;
    _focus = focused.isEmpty() ? -1 : _byKey.value(focused, -1);
    if (_focus >= 0 && !_items[_focus].takesFocus()) _focus = -1;
    // These indexes point into the old items. Dropping them, along with the running hold timer,
    // also means that a press begun before the refresh activates nothing on release.
    _hover = -1;
    _pressed = -1;
    _hold.stop();
    // The scroll area reads the height for the width from here.
    setMinimumHeight(_height);
    updateGeometry();
    update();
}

// The current width is answered from the last refresh. Another width costs a full layout, whose
// items are thrown away.
int MmYearList::heightForWidth(int w) const {
    if (w == width()) return _height;
    const QList<MmYearItem> laid = _lay(w);
    int bottom = -1;
    for (const MmYearItem& item : laid) bottom = std::max(bottom, item.rect.bottom());
    return laid.isEmpty() ? 0 : bottom + 11;
}

QSize MmYearList::sizeHint() const { return {560, _height}; }

// Gives -1 between items and outside them.
int MmYearList::itemAt(const QPoint& at) const {
    for (int i = 0; i < _items.size(); ++i)
        if (_items[i].rect.contains(at)) return i;
    return -1;
}

int MmYearList::indexOfKey(const QString& key) const { return _byKey.value(key, -1); }

// The one way in for mouse, keys and assistive tools. An index of -1, as given for a key no longer
// shown, is ignored, and so are items that take no focus.
void MmYearList::activate(int index) {
    if (index < 0 || index >= _items.size() || !_items[index].takesFocus()) return;
    // The handler may lay the list out again or close the picker: it gets its own copy.
    const MmYearItem item = _items[index];
    if (onActivate) onActivate(item);
}

QAccessibleInterface* MmYearList::accessibleItem(int index) const {
    if (index < 0 || index >= _items.size()) return nullptr;
    // Keyed by era or year, so the interface outlives a refresh and goes invalid once its item is
    // no longer shown.
    const QString key = _items[index].key();
    // The accessor is const but the interface must be able to activate an item, which needs the
    // list itself.
    auto* self = const_cast<MmYearList*>(this);
    return _accessible.get(key, [self, &key] {
        // Both handlers look the key up at each use instead of keeping an index, which a refresh
        // would make wrong.
        return new RsPaintedAccessible(
            self, key,
            [self](const QString& k) -> std::optional<RsPaintedItem> {
                const int i = self->indexOfKey(k);
                if (i < 0) return std::nullopt;
                return mmPainted(*self, i);
            },
            [self](const QString& k) { self->activate(self->indexOfKey(k)); });
    });
}

// Finds the item's index so that hover, press and focus show; an item not in the list is drawn
// without them.
void MmYearList::paintItem(QPainter& p, const MmYearItem& item, bool withText) const {
    paintItem(p, item, withText, indexOfKey(item.key()));
}

void MmYearList::paintItem(QPainter& p, const MmYearItem& item, bool withText, int index) const {
    const QPalette& pal = palette();
    // Moved in by half a pixel so that a one-pixel outline falls on whole pixels and stays inside
    // the item.
    const QRectF r = QRectF(item.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool hover = index >= 0 && index == _hover && item.takesFocus();
    // The pressed look needs the pointer still on the item, matching the release, which does
    // nothing elsewhere.
    const bool down = index >= 0 && index == _pressed && hover;
    QColor ink;
    QFont f = font();
    switch (item.kind) {
    case MmYearItem::fold: {
        if (hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x80, 0x80, 0x80, down ? 70 : 40));
            p.drawRoundedRect(r, 4, 4);
        }
        ink = pal.color(item.enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
        break;
    }
    // Drawn by the widget style so that it looks like the platform's other check boxes; its
    // part-picked state uses State_NoChange.
    case MmYearItem::eraCheck: {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = item.rect;
        opt.state = QStyle::State_Enabled;
        opt.state |= item.check == 2 ? QStyle::State_On : (item.check == 1 ? QStyle::State_NoChange : QStyle::State_Off);
        if (hover) opt.state |= QStyle::State_MouseOver;
        if (down) opt.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, this);
        break;
    }
    case MmYearItem::eraChip: {
        QColor fill = item.heavy ? kYlTeal : kYlPurple;
        // A factor below 100 makes lighter() darken: pressing dims the chip slightly, while
        // hovering brightens it.
        if (hover) fill = fill.lighter(down ? 95 : 112);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 12, 12);
        ink = Qt::white;
        f.setWeight(QFont::Bold);
        break;
    }
    case MmYearItem::eraCount: ink = pal.color(QPalette::WindowText); break;
    case MmYearItem::year: {
        const QColor ground = pal.color(QPalette::Window);
        QColor fill = item.checked ? kYlLine : (item.first ? kYlFirstFill : QColor(Qt::transparent));
        // The text colour is chosen against what lies behind it: the chip's fill, or the window
        // when the chip has none.
        ink = fill.alpha() ? onColourOf(fill, pal, ground) : onColourOf(ground, pal);
        p.setPen(QPen(kYlLine, 1));
        p.setBrush(fill.alpha() ? QBrush(fill) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(r, 10, 10);
        // A see-through layer over the chip, so that the fill of a picked year still shows
        // beneath.
        if (hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(kYlTeal.red(), kYlTeal.green(), kYlTeal.blue(), down ? 60 : 28));
            p.drawRoundedRect(r, 10, 10);
        }
        if (item.heavy) f.setWeight(QFont::ExtraBold);
        break;
    }
    }
    if (withText && !item.text.isEmpty() && item.kind != MmYearItem::eraCheck) {
        p.setPen(ink);
        p.setFont(f);
        const int align = item.kind == MmYearItem::eraCount ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter;
        p.drawText(item.rect, align, item.text);
    }
    // Drawn last so that neither fill nor text covers the ring, and only while the widget itself
    // has the focus.
    if (index >= 0 && index == _focus && hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(item.rect).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void MmYearList::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < _items.size(); ++i) {
        const MmYearItem& item = _items[i];
        if (!item.rect.intersects(dirty)) continue;
        const bool chip = item.kind == MmYearItem::year || item.kind == MmYearItem::eraChip;
        // The remaining kinds are drawn directly on the widget and take no room in the picture
        // store.
        if (!chip) {
            paintItem(p, item);
            continue;
        }
        // A chip's rounded outline and text cost most of a frame drawn anew: each look of each
        // chip is drawn once and copied after.
        const int look = (i == _hover ? 1 : 0) | (i == _pressed ? 2 : 0) | (i == _focus && hasFocus() ? 4 : 0) |
                         (item.heavy ? 8 : 0) | (item.checked ? 16 : 0) | (item.first ? 32 : 0);
        // Names one look of one chip, such as "y1844|1844  12|9|86x24", where 9 is hover (1) plus
        // heavy (8). Palette and font are not part of it; changeEvent() empties the store when
        // they change.
        const QString key = item.key() + QLatin1Char('|') + item.text + QLatin1Char('|') + QString::number(look) +
                            QLatin1Char('|') + QString::number(item.rect.width()) + QLatin1Char('x') +
                            QString::number(item.rect.height());
        auto it = _pictures.constFind(key);
        if (it == _pictures.cend()) {
            // Keeps the store from growing without end. It is emptied before the new picture goes
            // in, so the iterator used below stays valid.
            if (_pictures.size() > 4096) _pictures.clear();
            // Sized in device pixels but drawn in logical ones: a chip of 86x24 at a ratio of 2
            // gets a 172x48 picture, sharp on a dense screen.
            QPixmap picture(item.rect.size() * dpr);
            picture.setDevicePixelRatio(dpr);
            // A new pixmap's content is undefined, and the area outside the rounded corners is not
            // painted over.
            picture.fill(Qt::transparent);
            QPainter pp(&picture);
            pp.setRenderHint(QPainter::Antialiasing);
            MmYearItem at = item;
            // The picture has its own origin, so the copy is moved to the corner; the chip's place
            // in the list matters only when the picture is copied out.
            at.rect.moveTopLeft(QPoint(0, 0));
            paintItem(pp, at, true, i);
            // The painter must let go of the picture before it is copied into the store.
            pp.end();
            it = _pictures.insert(key, picture);
        }
        p.drawPixmap(item.rect.topLeft(), *it);
    }
}

// New colours only make the stored pictures stale, whereas a new font or style also changes sizes
// and so needs a new layout.
void MmYearList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        _pictures.clear();
        if (event->type() != QEvent::PaletteChange) refresh();
    }
    QWidget::changeEvent(event);
}

void MmYearList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the width shapes the layout. The height changes as a result of refresh() itself, so
    // answering that too would lay everything out again for nothing.
    if (event->size().width() != event->oldSize().width()) refresh();
}

// Repaints a little more than the item, for edges smoothed over its border. An index of -1 is
// ignored, so callers need not test for it.
void MmYearList::_updateItem(int index) {
    if (index >= 0 && index < _items.size()) update(_items[index].rect.adjusted(-2, -2, 2, 2));
}

// Repaints both the item left and the one entered. The hand cursor appears only over items that
// can be activated.
void MmYearList::_setHover(int index) {
    if (index == _hover) return;
    _updateItem(_hover);
    _hover = index;
    _updateItem(_hover);
    if (index >= 0 && _items[index].takesFocus())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void MmYearList::_setFocusIndex(int index) {
    if (index == _focus) return;
    _updateItem(_focus);
    _focus = index;
    _updateItem(_focus);
    if (index < 0) return;
    // Looks upward for the nearest scroll area and brings the whole item into view: the margins
    // are half its size plus 4 pixels around its centre.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            const QRect r = _items[index].rect;
            area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 4, r.height() / 2 + 4);
            break;
        }
    // Focus moves between painted items without a Qt focus change, so assistive tools have to be
    // told here.
    if (QAccessible::isActive() && hasFocus()) {
        QAccessibleEvent ev(accessibleItem(index), QAccessible::Focus);
        QAccessible::updateAccessibility(&ev);
    }
}

void MmYearList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int i = itemAt(event->position().toPoint());
    if (i < 0 || !_items[i].takesFocus()) return;
    _pressed = i;
    _held = false;
    // The pressed look also asks for hover, so a press that comes with no mouse move before it
    // still shows.
    _hover = i;
    _updateItem(i);
    // In multi mode a plain click already toggles a year, so the long press has a use only in
    // single mode.
    if (!_multi && _items[i].kind == MmYearItem::year) _hold.start();
}

void MmYearList::mouseMoveEvent(QMouseEvent* event) {
    _setHover(itemAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void MmYearList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    _hold.stop();
    // Taken and cleared before activating, because the handler may refresh the list or close the
    // picker.
    const int pressed = std::exchange(_pressed, -1);
    _updateItem(pressed);
    // A click counts only when it ends on the item where it began and the hold has not already
    // been acted on.
    if (!_held && pressed >= 0 && itemAt(event->position().toPoint()) == pressed) activate(pressed);
}

void MmYearList::leaveEvent(QEvent* event) {
    _setHover(-1);
    QWidget::leaveEvent(event);
}

void MmYearList::keyPressEvent(QKeyEvent* event) {
    // Walks the items in the given direction past those that take no focus, and gives -1 at either
    // end.
    const auto step = [this](int from, int dir) {
        for (int i = from + dir; i >= 0 && i < _items.size(); i += dir)
            if (_items[i].takesFocus()) return i;
        return -1;
    };
    // The nearest item of the next row above or below, by its middle.
    const auto vertical = [this](int from, bool down) {
        const QPoint c = _items[from].rect.center();
        int best = -1, bestRow = 0, bestDx = 0;
        for (int i = 0; i < _items.size(); ++i) {
            if (!_items[i].takesFocus()) continue;
            const QPoint o = _items[i].rect.center();
            const int dy = down ? o.y() - c.y() : c.y() - o.y();
            // An item must lie more than half this one's height away, which rules out neighbours
            // in the same row.
            if (dy <= _items[from].rect.height() / 2) continue;
            const int dx = std::abs(o.x() - c.x());
            // Rows within 2 pixels count as one, where the smaller sideways distance wins;
            // otherwise the nearer row does. From a chip, one 28 below and 90 aside beats one 56
            // below and straight under it.
            if (best < 0 || dy < bestRow - 2 || (std::abs(dy - bestRow) <= 2 && dx < bestDx)) best = i, bestRow = dy, bestDx = dx;
        }
        return best;
    };
    const int cur = _focus;
    // -2 means the key is not for moving and goes to the base class; -1 means there is nowhere to
    // go, so the key is used up and the focus stays.
    int next = -2;
    switch (event->key()) {
    // With no item focused yet, each arrow key starts at the first one that can take focus.
    case Qt::Key_Right: next = cur < 0 ? step(-1, 1) : step(cur, 1); break;
    case Qt::Key_Left: next = cur < 0 ? step(-1, 1) : step(cur, -1); break;
    case Qt::Key_Down: next = cur < 0 ? step(-1, 1) : vertical(cur, true); break;
    case Qt::Key_Up: next = cur < 0 ? step(-1, 1) : vertical(cur, false); break;
    case Qt::Key_Home: next = step(-1, 1); break;
    case Qt::Key_End: next = step(int(_items.size()), -1); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cur >= 0) {
            activate(cur);
            return;
        }
        break;
    default: break;
    }
    if (next == -2) return QWidget::keyPressEvent(event);
    if (next >= 0) _setFocusIndex(next);
}

void MmYearList::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The first entry lands on the first item that can take focus; coming back finds the item that
    // had it before.
    if (_focus < 0)
        for (int i = 0; i < _items.size(); ++i)
            if (_items[i].takesFocus()) {
                _setFocusIndex(i);
                break;
            }
    // The ring depends on the widget's focus, so the item is repainted even when its index has not
    // changed.
    _updateItem(_focus);
}

// Keeps the focus index and only repaints the item without its ring.
void MmYearList::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    _updateItem(_focus);
}

// The items are no widgets and have no tooltips of their own, so the tip is looked up by position.
bool MmYearList::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = itemAt(help->pos());
        const QString tip = i >= 0 ? _items[i].tip() : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Giving the item's rectangle makes the tip go away once the pointer leaves that item,
            // not only the list.
            QToolTip::showText(help->globalPos(), tip, this, _items[i].rect);
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace zelvora
