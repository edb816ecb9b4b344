/*
 * Lays out research cards as a timeline, with years down the side and one column per track, then
 * paints the result and lets cards be opened or added and columns be dragged.
 * RsTimelineView::_build gathers the columns and the sorted cells, and calls tlLayout again only
 * when the key of its inputs has changed. The resulting RsTlModel is shared read-only with
 * RsTlGrid, which paints from it and finds clicks in it. Measured heights, sorted cells and the
 * scroll controller live in RsTlState and outlast single layouts. A dropped column header saves
 * the new order and asks the page state to rebuild.
 */
#include "ui/research/board/views/rs_timeline_view.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/research_cells.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_tracks.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/views/rs_grade_bar.h"
#include "ui/research/board/views/rs_hscroll_view.h"
#include "ui/research/board/views/rs_tl_order.h"
#include "ui/research/event_editor/event_editor.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

constexpr QRgb kTlAccent = 0xFF4A148C;
constexpr QRgb kTlBandTint = 0xFFF3EEF8;
constexpr int kBandH = 30;
constexpr int kAddH = 34;
constexpr int kTailH = 40;
// The least height of a year row, so that the year column fits even without tall cards: paintEvent
// puts the year at 6 and the era pill at 26 with a height of 17, which ends at 43.
constexpr int kRowMinH = 46;
constexpr int kCardGap = 6;
constexpr int kCardPad = 8;
constexpr int kImageH = 76;
// The data under this format is the dragged track's name in UTF-8. Header drags set it and
// RsTlColHeader::accepts looks for it, so drags of other content are refused.
const char* const kTlMime = "application/x-zelvora-track";

QColor tlHint(const QWidget* w) {
    QColor c = w->palette().color(QPalette::WindowText);
    c.setAlphaF(0.55f);
    return c;
}

QColor tlDivider() {
    return QColor::fromRgba(0xFFD5DCE4);
}

bool tlKo() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

// The size is set in pixels despite the parameter's name, and rounded to whole ones with halves
// going up: 11.5 becomes 12 and 10.5 becomes 11.
QFont tlFont(qreal pt, int weight) {
    QFont f = QApplication::font();
    f.setPixelSize(int(std::lround(pt)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The fonts of a card, made once: a layout of thousands of cards measures with them.
struct TlFonts {
    QFont head = tlFont(11, 800);
    QFont title = tlFont(13, 600);
    QFont note = tlFont(11.5, 400);
    QFont year = tlFont(13, 800);
    QFont tag = tlFont(11, 900);
    QFont tagSmall = tlFont(10, 700);
    QFont gap = tlFont(10.5, 500);
    QFont band = tlFont(12.5, 800);
};
// Made on the first call and not at load time, because QApplication::font() is read while the
// fonts are built.
const TlFonts& tlFonts() {
    static const TlFonts fonts;
    return fonts;
}

// A card leaves kCardGap free on both sides of its column, and its text keeps kCardPad from both
// card edges. Measuring and painting share these widths; if they differed, text would wrap
// differently from the height reserved for it.
constexpr int kCardW = RsTlModel::kColW - 2 * kCardGap;
constexpr int kTextW = kCardW - 2 * kCardPad;

// Notes and insights take at most two lines whatever their length; the painter cuts the rest with
// an ellipsis. This keeps the measuring to one width instead of a full word wrap.
int noteLines(const QFontMetrics& fm, const QString& text) {
    const int one = fm.horizontalAdvance(text);
    return one > kTextW ? 2 : 1;
}

// The card's height and its picture's box, from the top of the card.
int cardHeight(const ResearchEvent& e, QRect* image) {
    const TlFonts& f = tlFonts();
    static const QFontMetrics title(f.title);
    static const QFontMetrics note(f.note);
    int h = kCardPad + 18;
    const QString t = e.titleShown();
    // An empty title is measured as a single space, so the card still reserves one line for it.
    h += title.boundingRect(QRect(0, 0, kTextW, 1000), Qt::TextWordWrap, t.isEmpty() ? QStringLiteral(" ") : t).height();
    const QString n = e.noteShown();
    if (!n.trimmed().isEmpty()) h += 2 + note.lineSpacing() * noteLines(note, n);
    const QString in = e.insightShown();
    // 6 is the space above the tinted insight box, and 8 is its inner padding, 4 above and 4 below
    // the text.
    if (!in.trimmed().isEmpty()) h += 6 + 8 + note.lineSpacing() * noteLines(note, in);
    if (!e.images.isEmpty()) {
        h += 6;
        // The box is relative to the card's own corner, since the place of the card is not known
        // yet. tlLayout moves it there, and the same measurement can serve again when the card
        // lands elsewhere.
        if (image) *image = QRect(kCardPad, h, kTextW, kImageH);
        h += kImageH;
    } else if (image) {
        *image = QRect();
    }
    return h + kCardPad;
}

// Gap rows: 24 px next to a row without a year, else by the distance in years.
int gapHeight(qint64 prev, qint64 next) {
    if (prev == kRsNoYear || next == kRsNoYear) return 24;
    const double d = double(std::llabs(next - prev));
    const double h = 10.0 * std::log(d + 1.0) / std::log(2.0);
    return int(std::clamp(h, 6.0, 110.0));
}

// Sets what rows of every kind have; the year, gap and card fields keep their defaults until the
// caller fills them.
RsTlRow tlRow(RsTlRow::Kind kind, int y, int h, const QString& period) {
    RsTlRow r;
    r.kind = kind;
    r.y = y;
    r.h = h;
    r.period = period;
    return r;
}

// Walks the periods from top to bottom with one running y. Each row starts exactly where the one
// before it ends, and rowsIn depends on that for its binary search. The caller must have refreshed
// tl._sortedCache first and sets the model's key itself.
std::shared_ptr<RsTlModel> tlLayout(RsTlState& tl, const QStringList& columns, int anchorYear) {
    RsCellCache& cache = tl._sortedCache;
    const size_t sizesKey = qHash(L10nService::instance().uiLanguage()) ^ (size_t(researchStore().lastRawStamp()) * 0x9e3779b97f4a7c15ull);
    // Heights depend on the shown language and on the card contents, so a change of the language
    // or of the store's raw stamp drops them all. Column order is no part of this key: every
    // column is equally wide, so a reordering reuses the heights.
    if (sizesKey != tl._cardSizesKey) {
        tl._cardSizes.clear();
        tl._cardSizesKey = sizesKey;
    }
    auto m = std::make_shared<RsTlModel>();
    m->columns = columns;
    m->faithCount = int(std::count_if(columns.begin(), columns.end(), [](const QString& c) { return rsIsFaithTrack(c); }));
    m->width = RsTlModel::kYearW + RsTlModel::kColW * int(columns.size());
    // The width of the year column plus one column for each faith track. _build hands it to rsPinL
    // for both the header row and the grid, so the two are split at the same place.
    m->pinned = RsTlModel::kYearW + RsTlModel::kColW * m->faithCount;
    QStringList periods = kRsPhases();
    // The sort is stable, so periods of equal rank stay in the order in which kRsPhases gives
    // them.
    std::stable_sort(periods.begin(), periods.end(), [](const QString& a, const QString& b) { return rsPhaseRank(a) < rsPhaseRank(b); });
    m->periods = periods;
    int y = 0;
    for (const QString& period : periods) {
        m->rows.append(tlRow(RsTlRow::band, y, kBandH, period));
        y += kBandH;
        QList<const RsEventList*> cells;
        cells.reserve(columns.size());
        // The years of all columns in this period are merged into one sorted list without
        // duplicates. Each year then gets a single row, which lines its cards up across the
        // tracks. Cards whose year cannot be read share the value kRsNoYear and so one row.
        QList<qint64> years;
        for (const QString& c : columns) {
            const RsEventList& cell = cache.sortedIn(period, c);
            cells.append(&cell);
            for (const auto& e : cell) years.append(rsNum(e->year, kRsNoYear));
        }
        std::sort(years.begin(), years.end());
        years.erase(std::unique(years.begin(), years.end()), years.end());
        // The cards of each cell, in cell order, by year: one walk per cell.
        QList<QHash<qint64, QList<std::shared_ptr<ResearchEvent>>>> byYear(columns.size());
        for (qsizetype c = 0; c < columns.size(); ++c)
            for (const auto& e : *cells[c]) byYear[c][rsNum(e->year, kRsNoYear)].append(e);
        for (qsizetype i = 0; i < years.size(); ++i) {
            const qint64 yv = years[i];
            if (i > 0) {
                const qint64 prev = years[i - 1];
                const int h = gapHeight(prev, yv);
                // A label needs a gap at least 30 high with a known year on both sides. Ten years
                // give 34 and a label; five years give 25 and none, and gapYears stays 0, which
                // the painter reads as no text.
                const bool label = h >= 30 && prev != kRsNoYear && yv != kRsNoYear;
                RsTlRow gap = tlRow(RsTlRow::gap, y, h, period);
                gap.yearValue = yv;
                gap.prevYear = prev;
                gap.gapYears = label ? yv - prev : 0;
                m->rows.append(gap);
                y += h;
            }
            // The anchor is the first dated row at or after the anchor year in period order, and
            // later matches do not move it. It stays empty when every dated card is earlier, and
            // revealAnchor then returns false.
            if (!m->anchorY && yv != kRsNoYear && yv >= anchorYear) m->anchorY = y;
            RsTlRow row = tlRow(RsTlRow::year, y, 0, period);
            row.yearValue = yv;
            // The full era pill shows on the first year of a period and wherever the era differs
            // from the year above; the years between get the small tag.
            row.bigTag = i == 0 || rsEraIdx(years[i - 1]) != rsEraIdx(yv);
            // The cards of a row lie next to each other in m->cards, from firstCard for cardCount
            // entries. This holds because they are appended only here, row by row; hitAt and
            // paintEvent then need to look at one slice only.
            row.firstCard = int(m->cards.size());
            int tallest = kRowMinH;
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const auto it = byYear[c].constFind(yv);
                if (it == byYear[c].constEnd()) continue;
                int cy = y + kCardGap;
                for (const auto& e : *it) {
                    RsTlCard card;
                    card.event = e;
                    card.column = int(c);
                    // Kept by event id in the page's state, so a new layout measures only cards
                    // that are new or replaced.
                    RsTlState::Measured& size = tl._cardSizes[e->id];
                    // The same card object: an event replaced under the same id is measured anew.
                    if (size.event != e) {
                        size.event = e;
                        size.height = cardHeight(*e, &size.image);
                    }
                    const QRect image = size.image;
                    const int h = size.height;
                    card.box = QRect(m->columnX(int(c)) + kCardGap, cy, kCardW, h);
                    if (!image.isNull()) card.image = image.translated(card.box.topLeft());
                    m->cards.append(card);
                    cy += h + kCardGap;
                }
                // The row is as high as its fullest column, gaps included: cards of 60 and 80 in
                // one cell need 6 + 60 + 6 + 80 + 6 = 158. Columns with less simply leave space
                // below their cards.
                tallest = std::max(tallest, cy - y);
            }
            row.cardCount = int(m->cards.size()) - row.firstCard;
            // The height is known only after all cells are placed, which is why the row was
            // created with 0 and is appended after the loop.
            row.h = tallest;
            m->rows.append(row);
            y += tallest;
        }
        m->rows.append(tlRow(RsTlRow::add, y, kAddH, period));
        y += kAddH;
    }
    m->rows.append(tlRow(RsTlRow::tail, y, kTailH, {}));
    m->height = y + kTailH;
    return m;
}

void paintPill(QPainter& p, const QRect& box, const QColor& fill, const QColor& ink, const QString& text, const QFont& font,
               int radius) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    p.setPen(ink);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
}

// The pictures of the cards: loaded once per file, a failure remembered too.
const QPixmap& tlPicture(const QString& reference) {
    static QHash<QString, QPixmap> kept;
    const auto it = kept.constFind(reference);
    if (it != kept.constEnd()) return *it;
    QPixmap pm;
    const QString file = rsResolveImagePath(reference);
    // Kept at twice the height of the picture box, 152 for 76, so that it stays sharp on screens
    // with a higher pixel density without holding the full-size image.
    if (!file.isEmpty() && pm.load(file)) pm = pm.scaledToHeight(kImageH * 2, Qt::SmoothTransformation);
    return *kept.insert(reference, pm);
}

} // namespace

// Gives the half-open range of row indexes that meet the pixels from top up to but not including
// bottom. With a band at 0 to 30 and a year row at 30 to 76, rowsIn(30, 31) gives {1, 2}: the band
// ends at 30 and no longer counts. Both searches need rows sorted by y without overlaps. Below the
// last row both indexes equal the row count.
std::pair<int, int> RsTlModel::rowsIn(int top, int bottom) const {
    const auto first = std::upper_bound(rows.begin(), rows.end(), top, [](int v, const RsTlRow& r) { return v < r.y + r.h; });
    const auto last = std::lower_bound(first, rows.end(), bottom, [](const RsTlRow& r, int v) { return r.y < v; });
    return {int(first - rows.begin()), int(last - rows.begin())};
}

RsTlGrid::RsTlGrid(TavirResearchPageState* state, std::shared_ptr<const RsTlModel> model, QWidget* parent)
    : QWidget(parent), _state(state), _model(std::move(model)) {
    setObjectName(QStringLiteral("rsTlGrid"));
    // Qt does not clear the background of an opaque widget, so paintEvent must fill the whole
    // exposed area itself before drawing anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The size is taken from the model once. A grid never changes its model; _build makes a new
    // grid for a new layout.
    setFixedSize(_model->width, _model->height);
}

QSize RsTlGrid::sizeHint() const {
    return {_model->width, _model->height};
}

// Finds what lies under a point: a card, its picture, or an add cell with its period and track.
// Band, gap and tail rows, the year column and the space between cards give an empty hit.
RsTlHit RsTlGrid::hitAt(QPoint p) const {
    RsTlHit hit;
    const RsTlModel& m = *_model;
    const auto [first, last] = m.rowsIn(p.y(), p.y() + 1);
    for (int i = first; i < last; ++i) {
        const RsTlRow& r = m.rows[i];
        if (r.kind == RsTlRow::year) {
            for (int c = r.firstCard; c < r.firstCard + r.cardCount; ++c) {
                const RsTlCard& card = m.cards[c];
                if (!card.box.contains(p)) continue;
                hit.event = card.event;
                hit.onImage = card.image.contains(p);
                return hit;
            }
        } else if (r.kind == RsTlRow::add && p.x() >= RsTlModel::kYearW) {
            const int c = (p.x() - RsTlModel::kYearW) / RsTlModel::kColW;
            if (c < m.columns.size()) {
                hit.addPeriod = r.period;
                hit.addTrack = m.columns[c];
            }
        }
    }
    return hit;
}

void RsTlGrid::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    _pressed = hitAt(e->position().toPoint());
}

// A click counts only when press and release hit the same thing, so pressing on one card and
// letting go over another does nothing. Taking _pressed out with exchange leaves it empty, and a
// later release without its own press cannot match a card or an add cell.
void RsTlGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    const RsTlHit hit = hitAt(e->position().toPoint());
    const RsTlHit pressed = std::exchange(_pressed, RsTlHit{});
    if (hit.event != pressed.event || hit.onImage != pressed.onImage || hit.addTrack != pressed.addTrack ||
        hit.addPeriod != pressed.addPeriod)
        return;
    // A picture opens before the page state is looked at, so this also works in a grid without
    // one. onImage can only be true for a card whose picture box was set, which cardHeight does
    // only for events with images; that is why front() may be called.
    if (hit.event && hit.onImage) {
        (void)rsShowFullImage(this, hit.event->images.front());
        return;
    }
    if (!_state) return;
    RsEventDialogArgs args;
    args.books = _state->_books;
    // A hit card is opened for editing; an add cell opens the dialog for a new one with its period
    // and track filled in.
    if (hit.event) {
        args.edit = hit.event;
    } else if (!hit.addTrack.isEmpty()) {
        args.phase = hit.addPeriod;
        args.track = hit.addTrack;
    } else {
        return;
    }
    (void)_eventDialog(_state, std::move(args));
}

// Draws only the rows, cards and columns that meet the exposed area, all at the positions of the
// model. Only positions inside a card are worked out here, and they must follow cardHeight.
void RsTlGrid::paintEvent(QPaintEvent* e) {
    const RsTlModel& m = *_model;
    const QRect area = e->rect();
    QPainter p(this);
    const QColor page = palette().color(QPalette::Window);
    p.fillRect(area, page);
    const TlFonts& f = tlFonts();
    const QColor accent = QColor::fromRgba(kTlAccent);
    const QColor hint = tlHint(this);
    const QColor divider = tlDivider();
    const bool dark = page.lightness() < 128;
    const QColor cardColor = palette().color(QPalette::Base);
    const bool ko = tlKo();
    // The track columns that meet the area: a left edge at kYearW + 2 * kColW + 5 gives c0 = 2.
    // The limits keep both within the columns; without columns c1 is -1 and the loops over c do
    // not run.
    const int c0 = std::max(0, (area.left() - RsTlModel::kYearW) / RsTlModel::kColW);
    const int c1 = std::min(int(m.columns.size()) - 1, (area.right() - RsTlModel::kYearW) / RsTlModel::kColW);
    // QRect::bottom() is the last pixel inside the area, while rowsIn expects the first one
    // outside, hence the + 1.
    const auto [first, last] = m.rowsIn(area.top(), area.bottom() + 1);
    for (int i = first; i < last; ++i) {
        const RsTlRow& r = m.rows[i];
        const QRect yearCell(0, r.y, RsTlModel::kYearW, r.h);
        // Band and tail rows leave with continue and so get no grid lines; the other kinds break
        // out of the switch and reach the lines drawn at the end of the loop.
        switch (r.kind) {
        case RsTlRow::band:
            p.fillRect(QRect(0, r.y, m.width, r.h).intersected(area), QColor::fromRgba(kTlBandTint));
            p.setPen(accent);
            p.setFont(f.band);
            // The name as the period list has it, in every language.
            p.drawText(QRect(std::max(area.left(), 0) + 12, r.y, 600, r.h), Qt::AlignVCenter | Qt::AlignLeft, r.period);
            continue;
        case RsTlRow::tail:
            continue;
        case RsTlRow::gap:
            // The gap carries the colour of the year above it, so an era's strip runs on without a
            // break until the next dated row. A colour of 0 means no era and no strip.
            if (const quint32 era = rsEraColor(r.prevYear)) p.fillRect(QRect(0, r.y, 6, r.h), QColor::fromRgba(era));
            if (r.gapYears) {
                QColor ink = hint;
                ink.setAlphaF(ink.alphaF() * 0.7f);
                p.setPen(ink);
                p.setFont(f.gap);
                const QString label = ko ? QStringLiteral("… ") + QString::number(r.gapYears) + QStringLiteral("년")
                                         : L10nService::instance().tF(QStringLiteral("… {0} yrs"), {QString::number(r.gapYears)});
                p.drawText(yearCell.adjusted(9, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
            }
            break;
        case RsTlRow::year: {
            const bool real = r.yearValue != kRsNoYear;
            if (const quint32 era = rsEraColor(r.yearValue)) p.fillRect(QRect(0, r.y, 6, r.h), QColor::fromRgba(era));
            p.setPen(accent);
            p.setFont(f.year);
            p.drawText(QRect(9, r.y + 6, RsTlModel::kYearW - 11, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       real ? QString::number(r.yearValue) : QStringLiteral("?"));
            if (const int era = rsEraIdx(r.yearValue); era >= 0) {
                const RsEraRow& row = kRsEraTable[size_t(era)];
                const QString name = rsEraName(QString::fromUtf8(row.shortName));
                if (r.bigTag) {
                    // The pill is as wide as its name plus 12, but never wider than the year
                    // column allows; 11 is the 9 on the left and 2 kept free on the right.
                    const int w = std::min(RsTlModel::kYearW - 11, QFontMetrics(f.tag).horizontalAdvance(name) + 12);
                    paintPill(p, QRect(9, r.y + 26, w, 17), QColor::fromRgba(row.color), Qt::white, name, f.tag, 7);
                } else {
                    p.setPen(QColor::fromRgba(row.color));
                    p.setFont(f.tagSmall);
                    p.drawText(QRect(9, r.y + 26, RsTlModel::kYearW - 11, 15), Qt::AlignLeft | Qt::AlignVCenter, name);
                }
            }
            for (int k = r.firstCard; k < r.firstCard + r.cardCount; ++k) {
                const RsTlCard& card = m.cards[k];
                if (!card.box.intersects(area)) continue;
                const ResearchEvent& ev = *card.event;
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(QPen(divider, 1));
                p.setBrush(QColor::fromRgba(rsCardBg(dark, cardColor.rgba(), ev.track)));
                // Moving the outline in by half a pixel puts the one-pixel pen on whole pixels, so
                // the border is crisp and stays inside the card's box.
                p.drawRoundedRect(QRectF(card.box).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
                p.setRenderHint(QPainter::Antialiasing, false);
                const int x = card.box.left() + kCardPad;
                int y = card.box.top() + kCardPad;
                // Head: date, badges, then the counts at the right.
                p.setFont(f.head);
                p.setPen(accent);
                const QString date = rsLabel(ev.year, ev.mon, ev.day);
                p.drawText(QRect(x, y, kTextW, 16), Qt::AlignLeft | Qt::AlignVCenter, date);
                // hx is the left edge of the next badge. It moves on by 17 after a grade, 13 for
                // the square and 4 for the space, so the insight pill closes up when there is no
                // grade.
                int hx = x + QFontMetrics(f.head).horizontalAdvance(date) + 6;
                if (const int g = rsGradeOf(ev); g > 0) {
                    paintPill(p, QRect(hx, y + 2, 13, 13), QColor::fromRgba(rsGradeColor(g)), Qt::white, QString::number(g), f.tag, 3);
                    hx += 17;
                }
                if (!ev.insight().trimmed().isEmpty())
                    paintPill(p, QRect(hx, y + 1, 40, 15), QColor::fromRgba(0xFF8A5A00), Qt::white, rsInsightWord(), f.tagSmall, 7);
                // Two sources, one image and two links read "✓ 2 ▣ 3": images, videos and links
                // are counted together, and a count of zero is left out.
                QString counts;
                if (!ev.sources.isEmpty()) counts += QStringLiteral("✓ %1 ").arg(ev.sources.size());
                if (const qsizetype media = ev.images.size() + ev.videos.size() + ev.links.size(); media > 0)
                    counts += QStringLiteral("▣ %1").arg(media);
                if (!counts.isEmpty()) {
                    p.setPen(hint);
                    p.drawText(QRect(x, y, kTextW, 16), Qt::AlignRight | Qt::AlignVCenter, counts);
                }
                // The same 18 that cardHeight reserves for the head line.
                y += 18;
                p.setPen(palette().color(QPalette::WindowText));
                p.setFont(f.title);
                const QString title = ev.titleShown();
                // Wrapped with the same font, width and flag as in cardHeight, so the lines break
                // where they were measured.
                const QRect tr = p.boundingRect(QRect(x, y, kTextW, 1000), Qt::TextWordWrap, title);
                p.drawText(QRect(x, y, kTextW, tr.height()), Qt::TextWordWrap, title);
                y += tr.height();
                const QFontMetrics nm(f.note);
                // Draws a text on one or two lines at the current y and moves y past it; y is
                // captured by reference, so whatever follows starts below.
                const auto twoLines = [&](const QString& text, const QColor& ink, int left, int width) {
                    const int lines = nm.horizontalAdvance(text) > width ? 2 : 1;
                    p.setPen(ink);
                    p.setFont(f.note);
                    if (lines == 1) {
                        p.drawText(QRect(left, y, width, nm.lineSpacing()), Qt::AlignLeft, text);
                    } else {
                        // Two lines: the first as far as it goes, the rest cut with an ellipsis.
                        int cut = int(text.size());
                        while (cut > 1 && nm.horizontalAdvance(text.left(cut)) > width) cut = cut * 9 / 10;
                        p.drawText(QRect(left, y, width, nm.lineSpacing()), Qt::AlignLeft, text.left(cut));
                        p.drawText(QRect(left, y + nm.lineSpacing(), width, nm.lineSpacing()), Qt::AlignLeft,
                                   nm.elidedText(text.mid(cut), Qt::ElideRight, width));
                    }
                    y += nm.lineSpacing() * lines;
                };
                if (const QString note = ev.noteShown(); !note.trimmed().isEmpty()) {
                    y += 2;
                    twoLines(note, hint, x, kTextW);
                }
                if (const QString in = ev.insightShown(); !in.trimmed().isEmpty()) {
                    y += 6;
                    // The tinted box has to be filled before its text, so its line count is worked
                    // out here first.
                    const int lines = nm.horizontalAdvance(in) > kTextW ? 2 : 1;
                    const QRect box(x, y, kTextW, 8 + nm.lineSpacing() * lines);
                    p.fillRect(box, QColor::fromRgba(0x1A8A5A00));
                    p.fillRect(QRect(box.left(), box.top(), 3, box.height()), QColor::fromRgba(0xFF8A5A00));
                    y += 4;
                    twoLines(in, QColor::fromRgba(0xFF8A5A00), x + 8, kTextW - 12);
                    y += 4;
                }
                if (!card.image.isNull()) {
                    const QPixmap& pm = tlPicture(ev.images.front());
                    QPainterPath clip;
                    clip.addRoundedRect(QRectF(card.image), 5, 5);
                    // The rounded clip is only for the picture; without save and restore it would
                    // also cut off every card and grid line drawn afterwards.
                    p.save();
                    p.setClipPath(clip, Qt::IntersectClip);
                    // A picture that could not be loaded shows as a grey box with an icon and a
                    // stroke across it, and keeps its place in the layout.
                    if (pm.isNull()) {
                        p.fillRect(card.image, palette().color(QPalette::Midlight));
                        IconPainter::paint(p, IconFamily::line, QStringLiteral("photo_library"), hint,
                                           QRectF(card.image.center() - QPoint(11, 11), QSizeF(22, 22)));
                        p.setPen(QPen(hint, 1.6));
                        p.drawLine(card.image.center() + QPoint(-12, 12), card.image.center() + QPoint(12, -12));
                    } else {
                        // Scales the picture until it covers the box at double size, then takes
                        // the middle of it. If the box needs 300 px in width and the scaled
                        // picture has 400, src starts at (400 - 300) / 2 = 50, and the same amount
                        // is lost on the right.
                        const QPixmap fit = pm.scaled(card.image.size() * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                        const QRect src((fit.width() - card.image.width() * 2) / 2, (fit.height() - card.image.height() * 2) / 2,
                                        card.image.width() * 2, card.image.height() * 2);
                        p.drawPixmap(card.image, fit, src);
                    }
                    p.restore();
                }
            }
            break;
        }
        case RsTlRow::add: {
            QColor half = divider;
            half.setAlphaF(0.5f);
            p.setFont(f.note);
            const QString addText = L10nService::instance().tr(QStringLiteral("aiChatAddSnippet"));
            for (int c = c0; c <= c1; ++c) {
                const QRect cell(m.columnX(c), r.y, RsTlModel::kColW, r.h);
                p.fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), half);
                p.setPen(QPen(hint, 1.6));
                const QPoint mid(cell.left() + 18, cell.center().y());
                p.drawLine(mid - QPoint(5, 0), mid + QPoint(5, 0));
                p.drawLine(mid - QPoint(0, 5), mid + QPoint(0, 5));
                p.setPen(hint);
                p.drawText(cell.adjusted(30, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, addText);
            }
            break;
        }
        }
        // Grid lines of the band: after the year column and after every track column.
        p.fillRect(QRect(RsTlModel::kYearW - 1, r.y, 1, r.h), divider);
        for (int c = c0; c <= c1; ++c) p.fillRect(QRect(m.columnX(c) + RsTlModel::kColW - 1, r.y, 1, r.h), divider);
    }
}

namespace {

// A column's header: a drag source carrying its track and a target for the others.
class RsTlColHeader : public QWidget {
  public:
    RsTlColHeader(QString track, std::function<void(const QString& dragged, const QString& target)> onDrop, QWidget* parent)
        : QWidget(parent), _track(std::move(track)), _onDrop(std::move(onDrop)) {
        setObjectName(QStringLiteral("rsTlHead:") + _track);
        setFixedSize(RsTlModel::kColW, 34);
        setAcceptDrops(true);
        setCursor(Qt::OpenHandCursor);
        setToolTip(tavirTrackLabel(_track));
    }
    const QString& track() const { return _track; }
    bool highlighted() const { return _hot; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (_dragging) p.setOpacity(0.3);
        QColor tint = QColor::fromRgba(kTlAccent);
        tint.setAlphaF(_hot ? 0.28f : 0.10f);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.fillRect(rect(), tint);
        p.fillRect(QRect(width() - 1, 0, 1, height()), tlDivider());
        const QColor hint = tlHint(this);
        // The drag handle: two columns of dots.
        p.setPen(Qt::NoPen);
        p.setBrush(hint);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c) p.drawEllipse(QPointF(12 + c * 5, height() / 2.0 - 5 + r * 5), 1.3, 1.3);
        p.setPen(RsPageHost::_trackColor(_track));
        const QFont font = tlFont(12, 800);
        p.setFont(font);
        const QRect text = rect().adjusted(24, 0, -8, 0);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(font).elidedText(tavirTrackLabel(_track), Qt::ElideRight, text.width()));
    }
    // Only remembers where the button went down; the drag starts in mouseMoveEvent once the
    // pointer has moved far enough, so a plain click starts none.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) _pressAt = e->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || !_pressAt) return;
        if ((e->position().toPoint() - *_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
        const QPoint grab = *_pressAt;
        // Cleared so that one press starts at most one drag, even if more move events arrive while
        // the button is still down.
        _pressAt.reset();
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kTlMime), _track.toUtf8());
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        // Switched on just for render(), so the drag picture has the stronger tint of a
        // highlighted header; it is taken back before the widget itself is painted again.
        _hot = true;
        QPixmap image(size() * devicePixelRatioF());
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(Qt::transparent);
        render(&image, {}, {}, QWidget::DrawChildren);
        // Drawn again through a second pixmap so that the opacity applies to the finished image as
        // a whole.
        QPixmap faded(image.size());
        faded.setDevicePixelRatio(devicePixelRatioF());
        faded.fill(Qt::transparent);
        {
            QPainter p(&faded);
            p.setOpacity(0.9);
            p.drawPixmap(0, 0, image);
        }
        _hot = false;
        drag->setPixmap(faded);
        drag->setHotSpot(grab);
        _dragging = true;
        update();
        // exec() runs its own event loop until the drop, and the header can be deleted in that
        // time. The members may be touched afterwards only if the pointer is still set.
        QPointer<RsTlColHeader> self(this);
        drag->exec(Qt::MoveAction);
        if (!self) return;
        _dragging = false;
        update();
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (!accepts(e->mimeData())) return e->ignore();
        e->acceptProposedAction();
        _hot = true;
        update();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (accepts(e->mimeData())) e->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override {
        _hot = false;
        update();
    }
    void dropEvent(QDropEvent* e) override {
        // Qt sends no leave event after a drop, so the highlight has to be taken off here, also
        // when the drop is refused.
        _hot = false;
        update();
        if (!accepts(e->mimeData())) return e->ignore();
        e->acceptProposedAction();
        const QString dragged = QString::fromUtf8(e->mimeData()->data(QString::fromLatin1(kTlMime)));
        // The drop rebuilds the page and so this header: let the drag end first.
        QTimer::singleShot(0, parentWidget(), [onDrop = _onDrop, dragged, target = _track] { onDrop(dragged, target); });
    }

  private:
    // A header refuses its own track, so it neither lights up nor reports a move when a column is
    // dropped back on itself.
    bool accepts(const QMimeData* mime) const {
        return mime->hasFormat(QString::fromLatin1(kTlMime)) && QString::fromUtf8(mime->data(QString::fromLatin1(kTlMime))) != _track;
    }
    QString _track;
    std::function<void(const QString&, const QString&)> _onDrop;
    std::optional<QPoint> _pressAt;
    bool _hot = false;
    bool _dragging = false;
};

} // namespace

RsTimelineView::RsTimelineView(RsPageHost* page, std::shared_ptr<const RsEventList> events,
                               std::shared_ptr<const RsStoryList> stories, QWidget* parent)
    : QWidget(parent), _page(page), _events(std::move(events)), _stories(std::move(stories)) {
    setObjectName(QStringLiteral("rsTimeline"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (_page && _page->state()) {
        // The mover may be called at any later time, so it holds the view by a QPointer and does
        // nothing once the view is gone. It is registered under the name that _build passes to
        // _anchorOnce.
        QPointer<RsTimelineView> self(this);
        rsHoldAnchorMover(_page->state(), QStringLiteral("timeline"), this, [self] {
            if (self) self->revealAnchor();
        });
        connect(_page->state(), &TavirResearchPageState::rebuilt, this, &RsTimelineView::refresh);
    }
    _build();
}

RsTimelineView::~RsTimelineView() = default;

// Swaps the lists and builds again. This is cheap when nothing that matters changed: _build then
// replaces only the header and keeps the grid and its scroll position.
void RsTimelineView::setLists(std::shared_ptr<const RsEventList> events, std::shared_ptr<const RsStoryList> stories) {
    _events = std::move(events);
    _stories = std::move(stories);
    _build();
}

void RsTimelineView::refresh() {
    setLists(researchStore().events, researchStore().stories);
}

const QStringList& RsTimelineView::columns() const {
    // Gives callers something to refer to while there is no model, as the method returns a
    // reference.
    static const QStringList none;
    return _model ? _model->columns : none;
}

// Scrolls to the anchor row and returns whether there was one to go to. It can be called again at
// any time and does not change the model.
bool RsTimelineView::revealAnchor() {
    if (!_model || !_model->anchorY || !_bands) return false;
    // Every scroller around the marker: the bands down to it, the columns back to their start.
    QScrollBar* v = _bands->verticalScrollBar();
    const int vh = _bands->viewport()->height();
    // Leaves 2 % of the visible height above the anchor: with 600 px visible and the anchor at
    // 500, the bar goes to 500 - 12 = 488. The clamp keeps anchors near either end within the
    // bar's range.
    v->setValue(std::clamp(*_model->anchorY - int(std::lround(0.02 * vh)), 0, v->maximum()));
    _tl()->_tlHScroll->jumpTo(0);
    return true;
}

// One hook shared by all timeline views. While it is empty the header goes without these tools;
// once set, _header calls it on each build and adds the widget it returns to the row.
RsTimelineView::HeaderTools& RsTimelineView::yearJumpTools() {
    static HeaderTools tools;
    return tools;
}

// Uses the state kept with the page, so measured heights and the scroll controller survive this
// view. When there is none, the view makes its own once and owns it as a child.
RsTlState* RsTimelineView::_tl() {
    if (RsTlState* held = rsTlState(_page ? _page->state() : nullptr)) return held;
    if (!_ownTl) _ownTl = new RsTlState(this);
    return _ownTl;
}

// Brings the view up to date in three steps: it works out the columns and the key, lays out anew
// if the key changed, and then replaces the header and, if needed, the body. It may run any number
// of times.
void RsTimelineView::_build() {
    TavirResearchPageState* state = _page ? _page->state() : nullptr;
    RsTlState* tl = _tl();
    tl->_tlAnchorPlaced = false;
    if (state) state->_anchorOnce(QStringLiteral("timeline"));
    const RsEventList none;
    const RsEventList& events = _events ? *_events : none;
    // Two passes: the first gives the columns without a saved order, which _tlOrdered needs as its
    // input, and the second applies the order that comes back. Without a page state the second
    // pass gets an empty order.
    const QStringList plain = rsTlColumns(events, rsUserTracks(), {});
    const QStringList cols = rsTlColumns(events, rsUserTracks(), state ? _tlOrdered(state, plain) : QStringList{});
    RsTlState* keep = tl;
    // Has to come before the key and before tlLayout, as both read the cache. The grade sort and
    // the grade and kind filters are passed in, so a change of filter can lead to a new key.
    keep->_sortedCache.refresh(_events, {rsGradeSort(), rsView().gradeOn, rsView().kindOn});
    const int anchor = state ? state->_anchorYear : 1844;
    size_t key = keep->_sortedCache.key().value_or(0);
    // The key covers the sorted cells, the column order, the anchor year and the language;
    // anything else that comes to influence tlLayout must be added here, or an old layout stays on
    // screen. The separator keeps columns "ab", "c" apart from "a", "bc".
    key ^= qHash(cols.join(QChar(0x1F))) + 0x9e3779b9u + (key << 6);
    key ^= size_t(anchor) * 0x100000001b3ull;
    key ^= qHash(L10nService::instance().uiLanguage()) << 1;
    const bool same = _model && _model->key == key;
    if (!same) {
        auto model = tlLayout(*keep, cols, anchor);
        model->key = key;
        _model = model;
    }
    tl->_tlAnchorPlaced = _model->anchorY.has_value();
    // The header row holds the grade bar, which follows the filter: made again on every build.
    QWidget* header = _header();
    if (_headerW) {
        // replaceWidget hands back the old layout item, which the caller has to delete. The widget
        // itself goes through deleteLater, so it is still there if one of its own events led to
        // this build.
        delete layout()->replaceWidget(_headerW, header);
        _headerW->deleteLater();
    } else {
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, header);
    }
    _headerW = header;
    // With an unchanged model the grid is right as it stands; leaving here keeps both scroll
    // positions and saves building the widgets.
    if (same && _body) return;

    std::optional<int> keepY;
    // Read before _bands is pointed at the new area, as the position would otherwise be lost with
    // the old one.
    if (_bands) keepY = _bands->verticalScrollBar()->value();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("rsTlContent"));
    content->setFixedWidth(_model->width);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    RsHScrollCtl* ctl = tl->_tlHScroll;
    const std::shared_ptr<const RsTlModel> model = _model;
    // The column heads sit above the scroll area and not in it, so they stay visible while the
    // bands move up and down. They share the controller, the width and the pinned width with the
    // grid and so move sideways together with it.
    column->addWidget(rsPinL(ctl, [this](QWidget* parent) { return _headerRow(parent); }, model->width, model->pinned));
    _bands = new QScrollArea(content);
    _bands->setObjectName(QStringLiteral("rsTlBands"));
    _bands->setFrameShape(QFrame::NoFrame);
    // Sideways scrolling belongs to the RsHScrollView around the whole content; a second bar here
    // would move the grid away from its column heads.
    _bands->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _bands->setWidgetResizable(false);
    QWidget* pinned = rsPinL(ctl, [this](QWidget* parent) { return _grid0(parent); }, model->width, model->pinned);
    pinned->setFixedSize(model->width, model->height);
    // Found by the object name that the RsTlGrid constructor sets, so the two must be changed
    // together.
    _grid = pinned->findChild<RsTlGrid*>(QStringLiteral("rsTlGrid"));
    _bands->setWidget(pinned);
    column->addWidget(_bands, 1);
    auto* scroller = new RsHScrollView(ctl, content, {}, this);
    scroller->setObjectName(QStringLiteral("rsTlHScroll"));
    if (_body) {
        delete layout()->replaceWidget(_body, scroller);
        _body->deleteLater();
    } else {
        layout()->addWidget(scroller);
    }
    _body = scroller;
    // Comes last because a scroll bar cuts values to its range, and it has none for the new grid
    // until setWidget has run. If the new layout is shorter, the position ends at its bottom.
    if (keepY) _bands->verticalScrollBar()->setValue(*keepY);
}

// The state may be null; the grid then still paints and opens pictures, but a click on a card or
// an add cell does nothing.
QWidget* RsTimelineView::_grid0(QWidget* parent) {
    TavirResearchPageState* state = _page ? _page->state() : nullptr;
    return new RsTlGrid(state, _model, parent);
}

QWidget* RsTimelineView::_header() {
    TavirResearchPageState* state = _page ? _page->state() : nullptr;
    const L10nService& l10n = L10nService::instance();
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("rsTlHeader"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(14, 8, 14, 8);
    h->setSpacing(10);
    auto* title = new QLabel(l10n.tr(QStringLiteral("rsTimelineTitle")), row);
    title->setObjectName(QStringLiteral("rsTlTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:800;font-size:16px"));
    h->addWidget(title);
    auto* add = new QPushButton(QStringLiteral("+  ") + l10n.tr(QStringLiteral("rsAddEvent")), row);
    add->setObjectName(QStringLiteral("rsTlAdd"));
    add->setStyleSheet(QStringLiteral("QPushButton{background:#4A148C;color:white;border:none;border-radius:8px;padding:5px 12px;"
                                      "font-weight:700}"));
    QPointer<TavirResearchPageState> guard(state);
    // The state is held by a QPointer, as the button may be clicked after the state is gone; the
    // click is then ignored. The books are read at the click, so the dialog gets those of that
    // moment.
    connect(add, &QPushButton::clicked, row, [guard] {
        if (!guard) return;
        RsEventDialogArgs args;
        args.books = guard->_books;
        (void)_eventDialog(guard, std::move(args));
    });
    h->addWidget(add);
    if (yearJumpTools()) h->addWidget(yearJumpTools()(state, row));
    h->addWidget(_gradeBar(state, row));
    auto* hint = new QLabel(l10n.tr(QStringLiteral("rsBoardHint")), row);
    hint->setObjectName(QStringLiteral("rsTlHint"));
    QPalette pal = hint->palette();
    pal.setColor(QPalette::WindowText, tlHint(this));
    hint->setPalette(pal);
    hint->setMinimumWidth(0);
    // The ignored width lets a long hint be cut off in a narrow window instead of forcing the
    // whole row to be wider.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(hint, 1);
    return row;
}

QWidget* RsTimelineView::_headerRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("rsTlHeads"));
    row->setAutoFillBackground(true);
    row->setFixedHeight(34);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto* corner = new QLabel(tlKo() ? QStringLiteral("타비르 시대") : L10nService::instance().tE(QStringLiteral("Tavir Era")), row);
    // The corner is as wide as the year column and each head as wide as a track column, so with no
    // margins or spacing the heads stand exactly over their columns in the grid.
    corner->setFixedSize(RsTlModel::kYearW, 34);
    corner->setAlignment(Qt::AlignCenter);
    corner->setStyleSheet(QStringLiteral("color:#4A148C;font-weight:800;font-size:11px"));
    h->addWidget(corner);
    QPointer<RsTimelineView> self(this);
    // Runs from a timer after the drop, when the view or its model may have changed, so both are
    // checked first. It works on a copy of the columns, because the model is shared with the grid.
    // When rsTlMove reports no change, nothing is saved or rebuilt.
    const auto onDrop = [self](const QString& dragged, const QString& target) {
        if (!self || !self->_model) return;
        QStringList cols = self->_model->columns;
        if (!rsTlMove(cols, dragged, target)) return;
        TavirResearchPageState* state = self->_page ? self->_page->state() : nullptr;
        if (!state) return;
        // Saved before the rebuild, because _build reads the order back through _tlOrdered; the
        // other way round the columns would return to their old places.
        _tlSaveOrder(state, cols);
        state->rebuild();
    };
    for (const QString& c : _model->columns) h->addWidget(new RsTlColHeader(c, onDrop, row));
    h->addStretch(1);
    return row;
}

} // namespace zelvora
