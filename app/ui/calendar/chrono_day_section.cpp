/*
 * Shows the chronology entries that fall on one day or month, sorted into fixed categories, in a
 * section that folds. The constructor builds the widgets once, draws them without entries and
 * starts the load; when the entries arrive, they are kept and drawn. Changes of day, folding and
 * expanding each alter a field and then call _rebuild, which derives the header, the count and the
 * painted rows from those fields. Rows flow from group to the model, and the delegate paints them
 * from there; activating a row comes back through _activate. A category is passed around as its
 * index in cats(), so that order binds _catOf, group and the rows together.
 */
#include "ui/calendar/chrono_day_section.h"
#include "ui/calendar/calendar_tap_frame.h"

#include "platform/preferences.h"
#include "services/records/chrono_era.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "ui/common/painted_rows_view.h"
#include "ui/common/plain_label.h"
#include "ui/common/text/elided_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/records/research_chip.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace zelvora {

namespace {

const QColor kChronoDark(0x22, 0x22, 0x22);
const QColor kChronoGrey(0x88, 0x88, 0x88);

QLabel* chronoPlain(const QString& text, QWidget* parent, int px, const QColor& colour, bool bold = false) {
    QLabel* l = plainTintedLabel(parent, QString(), px, colour, bold);
    l->setWordWrap(false);
    l->setText(text);
    return l;
}

// Row heights; a block's first row carries the gap above it and the block's top padding.
constexpr int kHeadHeight = 26;
constexpr int kEntryHeight = 42;
constexpr int kMoreHeight = 26;
constexpr int kBlockGap = 8;
// Added inside the coloured block, above its first row and below its last one, whereas kBlockGap
// stays outside the colour.
constexpr int kBlockPad = 6;
const QColor kResearchInk(0x4A, 0x14, 0x8C);

// A category's rows on a faint wash of its colour with a bar of it on the left; painted, as
// widgets per row made a day's rebuild several frames long.
class ChronoDayDelegate : public QStyledItemDelegate {
  public:
    // The view owns the delegate as its parent. The model has to be the one the view shows,
    // because index.row() is used directly on its rows without a check.
    ChronoDayDelegate(PaintedRowsView* view, ChronoDayModel* model) : QStyledItemDelegate(view), _view(view), _model(model) {}

    // Gap and padding are added to the row that opens or closes a block, as there are no spacer
    // rows. The head of the topmost block takes 26 + 6 = 32 px, a later head 26 + 6 + 8 = 40, a
    // middle entry 42 and an entry that ends its block 48. paint() takes the same amounts off
    // again, so the two have to change together.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ChronoDayRow& r = _model->rows()[index.row()];
        int h = r.kind == ChronoDayRow::head ? kHeadHeight : r.kind == ChronoDayRow::more ? kMoreHeight : kEntryHeight;
        if (r.first) h += kBlockPad + (index.row() > 0 ? kBlockGap : 0);
        if (r.last) h += kBlockPad;
        return {option.rect.width(), h};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ChronoDayRow& r = _model->rows()[index.row()];
        const ChronoDayCat& cat = ChronoDaySection::cats()[r.cat];
        p->save();
        QRect block = option.rect;
        // The gap is left out of the wash and the bar, which is what separates two blocks; the
        // topmost block has none.
        if (r.first && index.row() > 0) block.setTop(block.top() + kBlockGap);
        QColor wash = cat.colour;
        // The stronger wash marks rows that respond to a click, as told by actsRole, so an entry
        // stays pale under the pointer when the chronology can't be opened.
        wash.setAlphaF(index == _view->hovered() && r.kind != ChronoDayRow::head && _model->data(index, PaintedRowsView::actsRole).toBool()
                           ? 0.14
                           : 0.06);
        p->fillRect(block, wash);
        p->fillRect(QRect(block.left(), block.top(), 3, block.height()), cat.colour);
        // The text area begins 10 px in, clear of the 3 px bar, and drops the padding only on the
        // rows for which sizeHint added it.
        QRect box = block.adjusted(10, r.first ? kBlockPad : 0, -8, r.last ? -kBlockPad : 0);
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(cat.colour, 1, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(QRectF(box).adjusted(-3.5, 0.5, 3.5, -0.5));
        }
        switch (r.kind) {
        case ChronoDayRow::head: {
            p->setPen(cat.colour);
            const QFont count = rowFont(option.font, 12);
            const QString n = QString::number(r.count);
            // The count is measured first, since the name is elided to the width left of it, less
            // 8 px.
            const int nw = QFontMetrics(count).horizontalAdvance(n);
            p->setFont(count);
            p->drawText(QRect(box.right() - nw, box.top(), nw + 1, box.height()), Qt::AlignRight | Qt::AlignVCenter, n);
            const QFont name = rowFont(option.font, 13, true);
            p->setFont(name);
            const QRect nameBox(box.left(), box.top(), box.width() - nw - 8, box.height());
            p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(name).elidedText(r.text, Qt::ElideRight, nameBox.width()));
            break;
        }
        case ChronoDayRow::more: {
            p->setPen(cat.colour);
            p->setFont(rowFont(option.font, 13));
            p->drawText(box.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, r.text);
            break;
        }
        case ChronoDayRow::entry: _paintEntry(*p, option, box, r); break;
        }
        p->restore();
    }

  private:
    // Lays an entry out in two columns: 74 px for the date with the era chip below it, then, after
    // 8 px, the title. An optional chip before the title and a chevron after it each narrow the
    // title's space. An entry known only by its month is drawn in grey with a date that isn't
    // bold.
    void _paintEntry(QPainter& p, const QStyleOptionViewItem& option, const QRect& box, const ChronoDayRow& r) const {
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = r.exact ? kChronoDark : kChronoGrey;
        const QFont dateFont = rowFont(option.font, 12, r.exact);
        const QFontMetrics dm(dateFont);
        p.setFont(dateFont);
        p.setPen(ink);
        p.drawText(QRect(box.left(), box.top() + 3, 74, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   dm.elidedText(r.date, Qt::ElideRight, 74));
        const QFont chipFont = rowFont(option.font, 10);
        const QFontMetrics cm(chipFont);
        const QString era = _eraShort(r.era);
        const QColor eraColour = ChronoEra::all()[r.era].colour;
        // The chip is 6 px wider than its text but is held to the date column: text of 60 px gives
        // 66, text of 80 px gives 74.
        const QRectF eraBox(box.left(), box.top() + 5 + dm.height(), std::min(74, cm.horizontalAdvance(era) + 6), cm.height());
        QColor fill = eraColour, eraInk = eraColour;
        fill.setAlphaF(0.10);
        eraInk.setAlphaF(0.85);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(eraBox, 3, 3);
        p.setFont(chipFont);
        p.setPen(eraInk);
        p.drawText(eraBox, Qt::AlignCenter, era);
        int x = box.left() + 74 + 8;
        if (r.research) {
            const QFont rf = rowFont(option.font, 10, true);
            const QString text = researchChipText();
            const QRectF chip(x, box.top() + 3, QFontMetrics(rf).horizontalAdvance(text) + 10, QFontMetrics(rf).height() + 2);
            p.setPen(Qt::NoPen);
            p.setBrush(kResearchInk);
            p.drawRoundedRect(chip, 4, 4);
            p.setFont(rf);
            p.setPen(Qt::white);
            p.drawText(chip, Qt::AlignCenter, text);
            // The title starts 8 px after the chip, on every line and not only the first, because
            // the whole text rectangle moves.
            x = int(chip.right()) + 8;
        }
        int right = box.right();
        if (_model->hook()) {
            IconPainter::paint(p, IconFamily::compact, QStringLiteral("chevron_right"), kChronoGrey,
                               QRectF(right - 14, box.center().y() - 7, 14, 14));
            // Room for the chevron is given up only when it is drawn; without the hook the title
            // runs to the edge of the box.
            right -= 14 + 8;
        }
        p.setPen(ink);
        paintElidedLines(p, QRectF(x, box.top() + 2, right - x, box.height() - 2), r.text, rowFont(option.font, 13), 2);
    }

    PaintedRowsView* _view;
    ChronoDayModel* _model;
};

// The arguments are taken by value, so they are copies of a row's strings and stay valid even if
// the rows are replaced during the call. The header button passes neither an id nor a query. The
// result is dropped.
void focusChronologyLater(std::optional<QString> id, std::optional<QString> query) {
    (void)ShellOpener::focusChronology(std::move(id), std::move(query));
}

} // namespace

// The order is both the order on screen and the meaning of the numbers that _catOf returns, so
// inserting or moving a category means renumbering there. The id is what _expanded remembers. The
// list is static, so references into it stay valid across rebuilds.
const QList<ChronoDayCat>& ChronoDaySection::cats() {
    static const QList<ChronoDayCat> list{
        {QStringLiteral("solvard"), QStringLiteral("솔바르의 생애"), QStringLiteral("Life of Solvard"), QColor(0x6E5F86)},
        {QStringLiteral("okeb"), QStringLiteral("오케브의 생애"), QStringLiteral("Life of the Okeb"), QColor(0x86705C)},
        {QStringLiteral("meronel"), QStringLiteral("메로넬의 생애"), QStringLiteral("Life of Meronel"), QColor(0x4F7F86)},
        {QStringLiteral("dannor"), QStringLiteral("단노르의 생애"), QStringLiteral("Life of Dannor"), QColor(0x5A6C86)},
        {QStringLiteral("heroes"), QStringLiteral("주요 인물"), QStringLiteral("Notable figures"), QColor(0x857A55)},
        {QStringLiteral("progress"), QStringLiteral("타비르 대업의 진척"), QStringLiteral("Progress of the Faith"), QColor(0x5F7F69)},
    };
    return list;
}

// The tracks are matched by their exact Korean text whatever the interface language; a track not
// named here gives -1 and the entry is left out.
int ChronoDaySection::_catOf(const ChronoLite& entry, bool isKo) {
    const QString track = entry.track();
    if (track == QStringLiteral("솔바르 생애") || track == QStringLiteral("솔바르의 저작")) return 0;
    if (track == QStringLiteral("오케브 생애")) return 1;
    if (track == QStringLiteral("메로넬 생애")) return 2;
    if (track == QStringLiteral("단노르 생애")) return 3;
    if (track == QStringLiteral("신앙의 영웅")) return 4;
    if (track == QStringLiteral("세계 타비르 역사")) {
        const QString dannor = QStringLiteral("단노르");
        const bool about = entry.people().contains(dannor) || entry.titleKo().contains(dannor);
        // An entry of this track goes to category 3 only if it names the figure, among its people
        // or in its Korean title, and its year lies in 1897 to 1957, both included. One from 1921
        // that names him gives 3; one from 1960, or one from 1921 without the name, gives 5.
        return about && entry.year() >= 1897 && entry.year() <= 1957 ? 3 : 5;
    }
    // Shown in the Korean interface only, so the same day can have a different count in another
    // language.
    if (track == QStringLiteral("한국 타비르 역사")) return isKo ? 5 : -1;
    return -1;
}

// The picks hold pointers into the list passed in, so they are valid only while that list lives
// unchanged. The result has one list per category, empty ones included, so that its positions
// match cats().
QList<QList<ChronoDayPick>> ChronoDaySection::group(const QList<ChronoLite>& entries, const QDate& day, bool isKo) {
    QList<QList<ChronoDayPick>> out(cats().size());
    QSet<QString> seen;
    for (const ChronoLite& e : entries) {
        if (e.year() == ChronoLite::undatedYear || e.month() != day.month()) continue;
        // Day 0 means that the entry gives only its month. For 21 April, entries of 21 April and
        // of April alone pass, and one of 20 April is skipped.
        if (e.day() != 0 && e.day() != day.day()) continue;
        const int cat = _catOf(e, isKo);
        if (cat < 0) continue;
        // Entries with the same date and title count once over all categories, and the first in
        // the list wins. The key is recorded after the category check, so an entry that belongs
        // nowhere doesn't hide a later twin that does.
        const QString key = e.date() + QLatin1Char('|') + e.title().trimmed();
        if (seen.contains(key)) continue;
        seen.insert(key);
        out[cat].append({&e, e.day() != 0});
    }
    for (QList<ChronoDayPick>& picks : out)
        std::stable_sort(picks.begin(), picks.end(), [](const ChronoDayPick& a, const ChronoDayPick& b) {
            // Exact picks of 1912 and 1863 and a month-only pick of 1850 come out as 1863, 1912,
            // 1850. The sort is stable, so picks of the same kind and year keep the order of the
            // source list.
            if (a.exact != b.exact) return a.exact;
            return a.entry->year() < b.entry->year();
        });
    return out;
}

ChronoDaySection::ChronoDaySection(const QDate& day, QWidget* parent) : QWidget(parent), _day(day) {
    setObjectName(QStringLiteral("chronoDaySection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The whole header folds the section. The open button inside it takes its own left clicks, so
    // pressing it doesn't fold.
    auto* header = new CalendarTapFrame(this, [this] { _toggle(); });
    header->setObjectName(QStringLiteral("chronoDayHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(6);
    _chevron = new QLabel(header);
    row->addWidget(_chevron);
    auto* icon = new QLabel(header);
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("history_edu"), kChronoGrey, 18));
    row->addWidget(icon);
    _title = new ElidedLabel(QString(), 1, header);
    _title->setObjectName(QStringLiteral("chronoDayTitle"));
    _title->setTextFormat(Qt::PlainText);
    QFont tf = _title->font();
    tf.setPixelSize(14);
    tf.setBold(true);
    _title->setFont(tf);
    // The title's own width is ignored by the layout, so a long title is shortened instead of
    // widening the section.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_title, 1);
    _countLabel = chronoPlain(QString(), header, 12, kChronoGrey);
    _countLabel->setObjectName(QStringLiteral("chronoDayCount"));
    row->addWidget(_countLabel);
    row->addStretch(0);
    _openButton = new QPushButton(header);
    _openButton->setObjectName(QStringLiteral("chronoDayOpen"));
    _openButton->setFlat(true);
    _openButton->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("open_in_new"), QColor(0x1D6073), 14));
    connect(_openButton, &QPushButton::clicked, this, [] { focusChronologyLater(std::nullopt, std::nullopt); });
    _openButton->setAccessibleName(L10nService::instance().tE(QStringLiteral("Chronology")));
    row->addWidget(_openButton);
    outer->addWidget(header);

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("chronoDayBody"));
    auto* bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(8, 0, 8, 8);
    bodyLayout->setSpacing(8);
    auto* line = new QFrame(_body);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    bodyLayout->addWidget(line);
    auto* spinner = new QProgressBar(_body);
    spinner->setObjectName(QStringLiteral("chronoDaySpinner"));
    // An equal minimum and maximum of 0 makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumSize(48, 6);
    bodyLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    _spinner = spinner;
    _empty = chronoPlain(QString(), _body, 13, kChronoGrey);
    _empty->setObjectName(QStringLiteral("chronoDayEmpty"));
    _empty->setWordWrap(true);
    bodyLayout->addWidget(_empty);
    _model = new ChronoDayModel(this);
    _view = new PaintedRowsView(_body);
    _view->setObjectName(QStringLiteral("chronoDayRows"));
    _view->setModel(_model);
    _view->setItemDelegate(new ChronoDayDelegate(_view, _model));
    // The row check covers an index that no longer fits the current rows. The lambda may use this,
    // as the view is a descendant of the section.
    _view->onActivate = [this](const QModelIndex& index, std::optional<QPoint>) {
        if (index.row() < _model->rows().size()) _activate(_model->rows()[index.row()]);
    };
    bodyLayout->addWidget(_view);
    outer->addWidget(_body);
    outer->addStretch(1);

    try {
        // Read before the first _rebuild, so a section stored as folded doesn't appear open first.
        _folded = Preferences::instance().getBool(kFoldKey).value_or(false);
    } catch (const std::exception&) {
        _folded = false; // an unreadable preference leaves the section open
    }
    // Draws the state before the entries are there. It comes after all widgets and the model
    // exist, as _rebuild uses them unchecked; the load below may itself reach _rebuild before the
    // constructor ends if its data is ready at once.
    _rebuild();
    (void)_load();
}

// The section may be deleted while the load is suspended, so after the wait it is reached only
// through the guarded pointer, which is null by then. A null list also ends the load, and the
// spinner stays because _entries is still empty.
QCoro::Task<> ChronoDaySection::_load() {
    QPointer<ChronoDaySection> self(this);
    ChronoLiteList entries;
    try {
        entries = co_await chronologyLite();
    } catch (const std::exception&) {
        co_return; // the spinner stays; the chronology says it never fails
    }
    if (!self || !entries) co_return;
    self->_entries = std::move(entries);
    self->_rebuild();
}

void ChronoDaySection::setDay(const QDate& day) {
    // Setting the same day again keeps the expanded categories as they are.
    if (day == _day) return;
    _day = day;
    _expanded.clear();
    _rebuild();
}

void ChronoDaySection::_toggle() {
    _folded = !_folded;
    // Drawn before it is saved, so a failed save costs only the memory of the fold and not the
    // fold itself.
    _rebuild();
    try {
        Preferences::instance().setBool(kFoldKey, _folded);
    } catch (const std::exception&) {
    }
}

void ChronoDaySection::_toggleExpanded(const QString& catId) {
    // QSet::remove tells whether the id was there, so one lookup serves as the toggle: a present
    // id is taken out, an absent one is put in.
    if (!_expanded.remove(catId)) _expanded.insert(catId);
    _rebuild();
}

// The row is a reference into the model's list, which expanding a category replaces through
// _rebuild. It must not be read after that call; the id passed on comes from the static cats() and
// survives it.
void ChronoDaySection::_activate(const ChronoDayRow& row) {
    if (row.kind == ChronoDayRow::more) {
        _toggleExpanded(cats()[row.cat].id);
    } else if (row.kind == ChronoDayRow::entry && _model->hook()) {
        focusChronologyLater(row.id, row.title);
    }
}

// Derives everything on show from the day, the entries, the fold and the expanded set, with the
// language and the chronology's availability read afresh. Callers change those fields first and
// then call this; it may run before the load, when there are no groups and the count is 0.
void ChronoDaySection::_rebuild() {
    const L10nService& l10n = L10nService::instance();
    const bool isKo = l10n.uiLanguage() == QLatin1String("ko");
    const bool hook = ShellOpener::offers(ShellReach::chronology);

    _chevron->setPixmap(IconPainter::pixmap(IconFamily::compact,
                                            _folded ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"),
                                            kChronoGrey, 18));
    _title->setFullText(isKo ? QStringLiteral("오늘의 타비르 역사 · %1월 %2일").arg(_day.month()).arg(_day.day())
                             : l10n.tF(QStringLiteral("This day in Tavir history · {0}/{1}"), {_day.month(), _day.day()}));
    _openButton->setText(isKo ? QStringLiteral("연대기") : l10n.tE(QStringLiteral("Chronology")));
    _openButton->setVisible(hook);

    QList<QList<ChronoDayPick>> groups;
    _count = 0;
    if (_entries) {
        // Done even when folded, since the header still shows the count.
        groups = group(*_entries, _day, isKo);
        for (const auto& g : groups) _count += int(g.size());
    }
    _countLabel->setText(_entries ? QStringLiteral("  %1").arg(_count) : QString());
    _countLabel->setVisible(bool(_entries));

    QList<ChronoDayRow> rows;
    if (!_folded && _entries)
        for (int c = 0; c < groups.size(); ++c) {
            const QList<ChronoDayPick>& picks = groups[c];
            if (picks.isEmpty()) continue;
            const ChronoDayCat& info = cats()[c];
            ChronoDayRow head;
            head.kind = ChronoDayRow::head;
            head.cat = c;
            head.text = isKo ? info.ko : l10n.tE(info.en);
            head.count = int(picks.size());
            head.first = true;
            rows << head;
            const bool open = _expanded.contains(info.id);
            // With seven picks a closed category gives the head, four entries and a row saying 3
            // more; expanded it gives the head, seven entries and the row that folds it. With four
            // or fewer there is no extra row.
            const int shown = open ? int(picks.size()) : std::min<int>(kShortRows, int(picks.size()));
            for (int i = 0; i < shown; ++i) {
                const ChronoLite& e = *picks[i].entry;
                ChronoDayRow row;
                row.cat = c;
                row.exact = picks[i].exact;
                row.id = e.id();
                row.title = e.title();
                row.text = e.title();
                // Only the shown text gets the suffix; title stays plain because _activate passes
                // it on as the search query.
                if (!row.exact) row.text += QStringLiteral("  ") + (isKo ? QStringLiteral("(이 달)") : l10n.tE(QStringLiteral("(this month)")));
                row.date = e.date();
                // Kept as an index, with which the delegate looks up the era's colour. Entries
                // without a year never get this far, as group drops them.
                row.era = ChronoEra::indexOf(e.year());
                row.research = e.rs() == QLatin1String("new");
                rows << row;
            }
            if (picks.size() > kShortRows) {
                const int hidden = int(picks.size()) - kShortRows;
                ChronoDayRow more;
                more.kind = ChronoDayRow::more;
                more.cat = c;
                more.text = open ? (isKo ? QStringLiteral("접기") : l10n.tE(QStringLiteral("Less")))
                                 : (isKo ? QStringLiteral("%1개 더 보기").arg(hidden) : l10n.tF(QStringLiteral("{0} more"), {hidden}));
                rows << more;
            }
            // The block ends with either its last entry or the more row, so this is set once both
            // are settled. It can't be a head, because empty categories were skipped.
            rows.last().last = true;
        }
    // A folded or unloaded section passes an empty list, which clears the old rows.
    _model->setRows(std::move(rows), hook);

    _body->setVisible(!_folded);
    _spinner->setVisible(!_entries);
    _empty->setVisible(_entries && _count == 0);
    // Nothing found is told apart from not loaded yet: the message needs the entries, while the
    // spinner shows only without them.
    if (_entries && _count == 0)
        _empty->setText(isKo ? QStringLiteral("이 날짜·이 달에 연대기 항목이 없습니다")
                             : l10n.tE(QStringLiteral("No chronology entries for this day or month")));
    _view->setVisible(_entries && _count > 0);
    // The rows' new height at once, so the section is whole when a change returns.
    if (!_folded) _body->layout()->activate();
    // Comes after the body's own layout, whose new size this one builds on; a folded body is
    // hidden and needs no pass.
    layout()->activate();
}

void ChronoDayModel::setRows(QList<ChronoDayRow> rows, bool hook) {
    beginResetModel();
    _rows = std::move(rows);
    // Set inside the reset together with the rows, so a view that reads them afterwards finds
    // actsRole in step with the rows on show.
    _hook = hook;
    endResetModel();
}

QVariant ChronoDayModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const ChronoDayRow& r = _rows[index.row()];
    switch (role) {
    case Qt::DisplayRole: return r.text;
    case Qt::AccessibleTextRole:
        // The count and the era are painted apart from the row's text, so they are joined to it
        // here: a head named X with five entries reads as X, 5.
        if (r.kind == ChronoDayRow::head) return r.text + QStringLiteral(", ") + QString::number(r.count);
        if (r.kind == ChronoDayRow::entry) return r.date + QStringLiteral(", ") + _eraShort(r.era) + QStringLiteral(", ") + r.text;
        return r.text;
    // Gives the full title of an entry, which the painted row may have shortened.
    case Qt::ToolTipRole: return r.kind == ChronoDayRow::entry ? plainToolTip(r.text) : QVariant();
    // States the same conditions under which _activate does something; if the two differ, a row
    // lights up under the pointer without responding, or responds without lighting up.
    case PaintedRowsView::actsRole: return r.kind == ChronoDayRow::more || (r.kind == ChronoDayRow::entry && _hook);
    case kindRole: return int(r.kind);
    case idRole: return r.id;
    case catRole: return ChronoDaySection::cats()[r.cat].id;
    }
    return {};
}

} // namespace zelvora
