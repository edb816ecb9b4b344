#include "ui/calendar/chrono_day_section.h"
#include "ui/calendar/calendar_tap_frame.h"

#include "platform/preferences.h"
#include "services/records/chrono_era.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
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

// Painted rather than styled: a style sheet per row made the day's rebuild several frames long.
class ChronoDayEraChip : public QLabel {
  public:
    ChronoDayEraChip(const QString& text, const QColor& colour, QWidget* parent) : QLabel(parent), _fill(colour) {
        _fill.setAlphaF(0.10);
        QColor ink = colour;
        ink.setAlphaF(0.85);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, ink);
        setPalette(p);
        QFont f = font();
        f.setPixelSize(10);
        setFont(f);
        setTextFormat(Qt::PlainText);
        setContentsMargins(3, 0, 3, 0);
        setText(text);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(_fill);
            painter.drawRoundedRect(QRectF(rect()), 3, 3);
        }
        QLabel::paintEvent(event);
    }

  private:
    QColor _fill;
};

// A category's block: a faint wash of its colour with a bar of it on the left.
class ChronoDayCatBlock : public QFrame {
  public:
    ChronoDayCatBlock(const QColor& colour, QWidget* parent) : QFrame(parent), _bar(colour), _wash(colour) { _wash.setAlphaF(0.06); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), _wash);
        painter.fillRect(QRect(0, 0, 3, height()), _bar);
    }

  private:
    QColor _bar, _wash;
};

void focusChronologyLater(std::optional<QString> id, std::optional<QString> query) {
    (void)ShellOpener::focusChronology(std::move(id), std::move(query));
}

} // namespace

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
        return about && entry.year() >= 1897 && entry.year() <= 1957 ? 3 : 5;
    }
    if (track == QStringLiteral("한국 타비르 역사")) return isKo ? 5 : -1;
    return -1;
}

QList<QList<ChronoDayPick>> ChronoDaySection::group(const QList<ChronoLite>& entries, const QDate& day, bool isKo) {
    QList<QList<ChronoDayPick>> out(cats().size());
    QSet<QString> seen;
    for (const ChronoLite& e : entries) {
        if (e.year() == ChronoLite::undatedYear || e.month() != day.month()) continue;
        if (e.day() != 0 && e.day() != day.day()) continue;
        const int cat = _catOf(e, isKo);
        if (cat < 0) continue;
        const QString key = e.date() + QLatin1Char('|') + e.title().trimmed();
        if (seen.contains(key)) continue;
        seen.insert(key);
        out[cat].append({&e, e.day() != 0});
    }
    for (QList<ChronoDayPick>& picks : out)
        std::stable_sort(picks.begin(), picks.end(), [](const ChronoDayPick& a, const ChronoDayPick& b) {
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
    row->addWidget(_openButton);
    outer->addWidget(header);

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("chronoDayBody"));
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(8, 0, 8, 8);
    _bodyLayout->setSpacing(8);
    outer->addWidget(_body);
    outer->addStretch(1);

    try {
        _folded = Preferences::instance().getBool(kFoldKey).value_or(false);
    } catch (const std::exception&) {
        _folded = false; // an unreadable preference leaves the section open
    }
    _rebuild();
    (void)_load();
}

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
    if (day == _day) return;
    _day = day;
    _expanded.clear();
    _rebuild();
}

void ChronoDaySection::_toggle() {
    _folded = !_folded;
    _rebuild();
    try {
        Preferences::instance().setBool(kFoldKey, _folded);
    } catch (const std::exception&) {
    }
}

void ChronoDaySection::_toggleExpanded(const QString& catId) {
    if (!_expanded.remove(catId)) _expanded.insert(catId);
    _rebuild();
}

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
        groups = group(*_entries, _day, isKo);
        for (const auto& g : groups) _count += int(g.size());
    }
    _countLabel->setText(_entries ? QStringLiteral("  %1").arg(_count) : QString());
    _countLabel->setVisible(bool(_entries));

    while (QLayoutItem* item = _bodyLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _body->setVisible(!_folded);
    if (_folded) return;

    auto* line = new QFrame(_body);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    _bodyLayout->addWidget(line);
    if (!_entries) {
        auto* spinner = new QProgressBar(_body);
        spinner->setObjectName(QStringLiteral("chronoDaySpinner"));
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumSize(48, 6);
        _bodyLayout->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (_count == 0) {
        QLabel* empty = chronoPlain(isKo ? QStringLiteral("이 날짜·이 달에 연대기 항목이 없습니다")
                                         : l10n.tE(QStringLiteral("No chronology entries for this day or month")),
                                    _body, 13, kChronoGrey);
        empty->setObjectName(QStringLiteral("chronoDayEmpty"));
        empty->setWordWrap(true);
        _bodyLayout->addWidget(empty);
        return;
    }
    for (int c = 0; c < groups.size(); ++c)
        if (!groups[c].isEmpty()) {
            QWidget* block = _catBlock(c, groups[c], hook, isKo);
            _bodyLayout->addWidget(block);
            block->show(); // at once, not on the layout's later turn, so the rebuild is whole when it returns
        }
}

QWidget* ChronoDaySection::_catBlock(int cat, const QList<ChronoDayPick>& picks, bool hook, bool isKo) {
    const L10nService& l10n = L10nService::instance();
    const ChronoDayCat& info = cats()[cat];
    auto* block = new ChronoDayCatBlock(info.colour, _body);
    block->setObjectName(QStringLiteral("chronoCat_") + info.id);
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(10, 6, 8, 6);
    col->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->addWidget(chronoPlain(isKo ? info.ko : l10n.tE(info.en), block, 13, info.colour, true), 1);
    head->addWidget(chronoPlain(QString::number(picks.size()), block, 12, info.colour));
    col->addLayout(head);

    const bool open = _expanded.contains(info.id);
    const int shown = open ? int(picks.size()) : std::min<int>(kShortRows, int(picks.size()));
    for (int i = 0; i < shown; ++i) {
        const ChronoLite& e = *picks[i].entry;
        const bool exact = picks[i].exact;
        const QColor ink = exact ? kChronoDark : kChronoGrey;
        std::function<void()> tap;
        if (hook) {
            const QString id = e.id();
            const QString title = e.title();
            tap = [id, title] { focusChronologyLater(id, title); };
        }
        auto* row = new CalendarTapFrame(block, tap);
        row->setObjectName(QStringLiteral("chronoRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);

        auto* dateCol = new QWidget(row);
        dateCol->setFixedWidth(74);
        auto* dl = new QVBoxLayout(dateCol);
        dl->setContentsMargins(0, 0, 0, 0);
        dl->setSpacing(2);
        dl->addWidget(chronoPlain(e.date(), dateCol, 12, ink, exact));
        const int eraIndex = ChronoEra::indexOf(e.year());
        const QColor eraColour = ChronoEra::all()[eraIndex].colour;
        QLabel* era = new ChronoDayEraChip(_eraShort(eraIndex), eraColour, dateCol);
        era->setObjectName(QStringLiteral("chronoEraChip"));
        era->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        dl->addWidget(era);
        dl->addStretch(1);
        line->addWidget(dateCol, 0, Qt::AlignTop);

        if (e.rs() == QLatin1String("new")) line->addWidget(researchChip(row), 0, Qt::AlignTop);

        QString text = e.title();
        if (!exact) text += QStringLiteral("  ") + (isKo ? QStringLiteral("(이 달)") : l10n.tE(QStringLiteral("(this month)")));
        auto* title = new ElidedLabel(text, 2, row);
        title->setObjectName(QStringLiteral("chronoRowTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QPalette p = title->palette();
        p.setColor(QPalette::WindowText, ink);
        title->setPalette(p);
        line->addWidget(title, 1);
        if (hook) {
            auto* chev = new QLabel(row);
            chev->setPixmap(IconPainter::pixmap(IconFamily::compact, QStringLiteral("chevron_right"), kChronoGrey, 14));
            line->addWidget(chev, 0, Qt::AlignVCenter);
        }
        col->addWidget(row);
    }

    if (picks.size() > kShortRows) {
        const int hidden = int(picks.size()) - kShortRows;
        auto* more = new QPushButton(block);
        more->setObjectName(QStringLiteral("chronoMore"));
        more->setFlat(true);
        more->setText(open ? (isKo ? QStringLiteral("접기") : l10n.tE(QStringLiteral("Less")))
                           : (isKo ? QStringLiteral("%1개 더 보기").arg(hidden) : l10n.tF(QStringLiteral("{0} more"), {hidden})));
        more->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-align: left; }").arg(info.colour.name()));
        const QString id = info.id;
        connect(more, &QPushButton::clicked, this, [this, id] { _toggleExpanded(id); });
        col->addWidget(more, 0, Qt::AlignLeft);
    }
    return block;
}

} // namespace zelvora
