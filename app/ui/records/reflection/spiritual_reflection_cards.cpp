// The dashboard's record cards: the shared frame and figures, and the scripture reading, daily
// readings, gems, holy places, contributions and writings cards.
#include "ui/records/reflection/spiritual_reflection_screen.h"

#include "services/finance/biz_format.h"
#include "services/library/bilingual_text.h"
#include "services/reading/daily_reading_service.h"
#include "services/records/activity_log.h"
#include "services/records/reflection/reflection_figures.h"
#include "ui/common/plain_label.h"
#include "ui/common/text/elided_label.h"
#include "ui/icons/icon_painter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {
namespace {

// The fixed palette of the cards: ink for titles, values and names, grey for secondary text, and
// the border colour for both the panel outline and the divider lines.
const QColor kCardInk(0x26, 0x32, 0x38);
const QColor kCardGrey(0x6B, 0x7C, 0x85);
const QColor kCardBorder(0xE1, 0xE8, 0xE4);

// A white panel with round corners, a thin border and a faint shadow, painted rather than styled.
class ReflectCardFrame : public QFrame {
  public:
    explicit ReflectCardFrame(QWidget* parent = nullptr) : QFrame(parent) {
        setObjectName(QStringLiteral("reflectCard"));
        setAttribute(Qt::WA_StyledBackground, false);
    }

  protected:
    // Replaces QFrame's own painting entirely. The panel is inset by 1 at the left, top and right
    // and by 2 at the bottom, which leaves room for the shadow: in a frame 100 high the panel ends
    // at 98 and the shadow, moved down 1.5, ends at 99.5. The shadow goes first so that the white
    // panel covers all but its lower edge.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(r.translated(0, 1.5), 16, 16);
        p.setBrush(Qt::white);
        p.setPen(QPen(kCardBorder, 1));
        p.drawRoundedRect(r, 16, 16);
    }
};

QLabel* cardLabel(QWidget* parent, const QString& text, int px, const QColor& colour, bool bold = false,
                  const QString& name = {}) {
    QLabel* l = plainTintedLabel(parent, name, px, colour, bold);
    l->setText(text);
    return l;
}

// The single-line counterpart of cardLabel: it goes through _lineLabel, so line breaks are
// flattened. It serves text of unknown length, such as titles and book names, that must share a
// row with other widgets.
QLabel* cardLine(QWidget* parent, const QString& text, int px, const QColor& colour, bool bold = false,
                 const QString& name = {}) {
    return SpiritualReflectionScreen::_lineLabel(parent, text, 1, px, colour, bold, name);
}

QWidget* cardIcon(QWidget* parent, const QString& icon, const QColor& colour, int px) {
    auto* l = new QLabel(parent);
    l->setPixmap(IconPainter::icon(IconFamily::line, icon, colour, px, 2).pixmap(px, px));
    l->setFixedSize(px, px);
    return l;
}

// A plain HLine frame draws its line in the palette's WindowText colour, so the tint is set
// through that role.
QWidget* cardDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, kCardBorder);
    line->setPalette(pal);
    return line;
}

// A key outside the four known ones gets a neutral grey, so its highlights still take up their
// share of the colour bar.
QColor cardHlColour(const QString& key) {
    if (key == QLatin1String("y")) return QColor(0xF2, 0xC9, 0x4C);
    if (key == QLatin1String("g")) return QColor(0x6F, 0xCF, 0x97);
    if (key == QLatin1String("b")) return QColor(0x56, 0xCC, 0xF2);
    if (key == QLatin1String("p")) return QColor(0xF2, 0x9B, 0xC4);
    return QColor(0xBD, 0xBD, 0xBD);
}

// Sets the alpha rather than multiplying it, and works on a copy, so the caller's colour stays as
// it was.
QColor cardFaded(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

// A bar of `height` filled from the left to `fraction` of its width over `track`.
ReflectBlocks* cardBar(QWidget* parent, int height, double fraction, const QColor& fill, const QColor& track,
                       bool round) {
    // Keeps the fill inside the bar when the ratio exceeds 1: 5 of 4 gives 1.25 and draws as a
    // full bar. Callers must avoid a zero divisor themselves.
    const double f = std::clamp(fraction, 0.0, 1.0);
    // The lambda runs again whenever the width changes, long after this function has returned, so
    // it captures by value. The track is appended before the fill because blocks are painted in
    // list order. At width 200 and fraction 0.25 the fill is 50 wide. An invalid track colour
    // means no track at all.
    auto* bar = new ReflectBlocks(height, [=](int w, QList<ReflectBlocks::Block>& blocks, QList<ReflectBlocks::Text>&) {
        const qreal radius = round ? height / 2.0 : 0;
        if (track.isValid()) blocks.append({QRectF(0, 0, w, height), track, radius});
        if (f > 0) blocks.append({QRectF(0, 0, w * f, height), fill, radius});
        return 0;
    }, parent);
    return bar;
}

} // namespace

// Only stores the layout function; nothing is placed until a width is known. The height is fixed
// by the caller while the width expands to whatever the surrounding layout gives.
ReflectBlocks::ReflectBlocks(int height, Layout layout, QWidget* parent) : QWidget(parent), _layout(std::move(layout)) {
    setObjectName(QStringLiteral("reflectBlocks"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Rebuilds both lists from nothing for the given width. The width is recorded before the height
// may change, so a resize event set off by setFixedHeight finds it already placed and does not
// come back here. A layout function returns 0 to keep the current height, or a positive number to
// set a new one.
void ReflectBlocks::place(int width) {
    _blocks.clear();
    _texts.clear();
    _placedWidth = width;
    if (!_layout) return;
    const int h = _layout(width, _blocks, _texts);
    if (h > 0 && h != height()) setFixedHeight(h);
}

// Draws what place last produced and computes no positions itself, so place must have run for the
// current width. Blocks go first and texts on top, each in list order.
void ReflectBlocks::paintOn(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The clip rounds the outer corners of the whole figure, so square blocks that touch, as in
    // the highlight bar, keep straight joints inside and round ends outside.
    if (_clipRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, _placedWidth, height()), _clipRadius, _clipRadius);
        painter.setClipPath(clip);
    }
    for (const Block& b : _blocks) {
        painter.setBrush(b.c);
        if (b.radius > 0)
            painter.drawRoundedRect(b.r, b.radius, b.radius);
        else
            painter.drawRect(b.r);
    }
    QFont f = font();
    for (const Text& t : _texts) {
        f.setPixelSize(t.px);
        painter.setFont(f);
        painter.setPen(t.c);
        if (!t.fade) {
            painter.drawText(t.r, t.align, t.text);
            continue;
        }
        // Too long a label fades out at its box's end.
        const QFontMetricsF fm(f);
        if (fm.horizontalAdvance(t.text) <= t.r.width()) {
            painter.drawText(t.r, t.align, t.text);
            continue;
        }
        // The text colour stays solid over the first 70% of the box and reaches zero alpha at its
        // right edge: in a box 100 wide, fading starts at 70 and ends at 100.
        QLinearGradient g(t.r.topLeft(), t.r.topRight());
        g.setColorAt(0.7, t.c);
        g.setColorAt(1.0, cardFaded(t.c, 0));
        painter.setPen(QPen(QBrush(g), 1));
        // setClipRect replaces the current clip, so the state is saved and restored around it;
        // otherwise this label's box would cut off the texts drawn after it.
        painter.save();
        painter.setClipRect(t.r);
        // An overlong text is forced to the left, keeping its vertical alignment. Centred or
        // right-aligned, its beginning would be cut off and the fade would fall on the wrong part.
        painter.drawText(t.r, (t.align & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft, t.text);
        painter.restore();
    }
}

// Places the figure here if the current width has not been placed yet, so that blocks computed for
// another width are not painted.
void ReflectBlocks::paintEvent(QPaintEvent*) {
    if (_placedWidth != width()) place(width());
    QPainter p(this);
    paintOn(p);
}

// A change of height alone needs no new placement, because the layout function receives only the
// width.
void ReflectBlocks::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != _placedWidth) place(event->size().width());
}

// Builds an elided label of at most `lines` lines. Line breaks are flattened first, so "a\r\nb"
// becomes "a b". The plain text format shows any markup in stored text literally. The text is set
// last, once the font and colour are final.
QLabel* SpiritualReflectionScreen::_lineLabel(QWidget* parent, QString text, int lines, int px, const QColor& colour,
                                              bool bold, const QString& name) {
    text.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    auto* l = new ElidedLabel(QString(), lines, parent);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setFullText(text);
    // An explicit minimum width overrides the label's own minimum size hint, so a long text lets
    // its row shrink instead of pushing the card wider.
    l->setMinimumWidth(20);
    return l;
}

// Assembles a card from a header row and the given children, which must not be null. The card
// takes ownership of the children, but is itself returned without a parent, so the caller has to
// place it in a layout or delete it.
QWidget* SpiritualReflectionScreen::_card(const QList<QWidget*>& children, const QColor& accent, const QString& icon,
                                          const QString& title, const QString& action,
                                          std::function<QCoro::Task<>()> onAction) {
    auto* card = new ReflectCardFrame;
    card->setProperty("cardTitle", title);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(cardIcon(card, icon, accent, 18));
    head->addWidget(cardLine(card, title, 15, kCardInk, true, QStringLiteral("reflectCardTitle")), 1);
    // The button needs both a caption and a handler. Card builders can therefore pass a navigation
    // callback that may be unset, and the card simply appears without a button.
    if (!action.isEmpty() && onAction) {
        auto* button = new QPushButton(action, card);
        button->setObjectName(QStringLiteral("reflectCardAction"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        QPalette pal = button->palette();
        pal.setColor(QPalette::ButtonText, accent);
        button->setPalette(pal);
        QPointer<SpiritualReflectionScreen> self(this);
        connect(button, &QPushButton::clicked, this, [self, onAction]() {
            if (!self) return;
            // The coroutine lambda captures nothing and takes its values as parameters. Parameters
            // are copied into the coroutine's frame, whereas captures would live in this temporary
            // lambda, which is gone by the time the task resumes. `run` in the frame also keeps
            // the action's own captures alive while it is awaited.
            [](QPointer<SpiritualReflectionScreen> screen, std::function<QCoro::Task<>()> run) -> QCoro::Task<> {
                auto task = run();
                co_await std::move(task);
                // Reloads once the action has finished, so the cards pick up what was changed
                // there. The screen may have been destroyed during the wait, hence the check on
                // the guarded pointer.
                if (screen) co_await screen->_load(true);
            }(self, onAction);
        });
        head->addWidget(button);
    }
    column->addLayout(head);
    // Children may be built without a parent; setParent is what ties their lifetime to the card.
    for (QWidget* child : children) {
        child->setParent(card);
        column->addWidget(child);
    }
    return card;
}

QWidget* SpiritualReflectionScreen::_empty(const QString& text) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("reflectEmpty"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 10, 0, 10);
    QLabel* l = cardLabel(box, text, 13, kCardGrey, false, QStringLiteral("reflectEmptyText"));
    v->addWidget(l);
    return box;
}

// The properties keep the full strings, since the visible labels may be elided. The box has no
// parent until a row or card adopts it.
QWidget* SpiritualReflectionScreen::_stat(const QString& value, const QString& label) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("reflectStat"));
    box->setProperty("value", value);
    box->setProperty("label", label);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(cardLine(box, value, 20, kCardInk, true, QStringLiteral("reflectStatValue")));
    v->addWidget(cardLine(box, label, 11, kCardGrey, false, QStringLiteral("reflectStatLabel")));
    return box;
}

// Not static, unlike _dur, because the amount is formatted in the currency of the loaded data.
QString SpiritualReflectionScreen::_money(qint64 amount) const {
    return ReflectionFigures::money(amount, _data.currency);
}

QString SpiritualReflectionScreen::_dur(qint64 seconds) {
    return ReflectionFigures::dur(seconds);
}

namespace {

// Equal stretch gives each figure the same share of the width. The row's layout reparents the
// figures, so they are owned by the row.
QWidget* cardStatRow(const QList<QWidget*>& stats) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    for (QWidget* s : stats)
        h->addWidget(s, 1);
    return row;
}

} // namespace

QWidget* SpiritualReflectionScreen::_readingCard() {
    const QColor accent(0x7A, 0x5C, 0x8E);
    std::vector<std::pair<QString, int>> books;
    for (auto it = _data.marksByBook.constBegin(); it != _data.marksByBook.constEnd(); ++it)
        books.emplace_back(it.key(), it.value());
    // Most marked book first. The stable sort leaves books with equal counts in the order in which
    // the map yielded them.
    std::stable_sort(books.begin(), books.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // The highest count becomes the full bar: counts 8, 4 and 2 give fractions 1, 0.5 and 0.25.
    // The lower bound of 1 prevents a division by zero when all counts are 0.
    const int scale = books.empty() ? 1 : std::max(1, books.front().second);
    const auto period = _inFilter();
    // Both activity log calls below get this same predicate, so their figures cover the same
    // period. It refers to the local `period` and must not outlive this function.
    const auto in = [&period](const QDateTime& midnight) { return period(midnight); };

    QList<QWidget*> kids;
    kids << cardStatRow({_stat(QString::number(_data.bookmarks.size()), _t(QStringLiteral("책갈피"), QStringLiteral("Bookmarks"))),
                         _stat(QString::number(_data.hlCount), _t(QStringLiteral("하이라이트"), QStringLiteral("Highlights"))),
                         _stat(QString::number(books.size()), _t(QStringLiteral("읽은 책"), QStringLiteral("Books")))});
    kids << cardStatRow({_stat(_dur(activityLog().readSeconds(in)), _t(QStringLiteral("읽은 시간"), QStringLiteral("Reading time"))),
                         _stat(QString::number(activityLog().bookCount(in)), _t(QStringLiteral("연 책"), QStringLiteral("Books opened")))});
    if (_data.hlCount > 0) {
        QList<std::pair<QColor, int>> parts;
        qint64 sum = 0;
        for (auto it = _data.hlByColor.constBegin(); it != _data.hlByColor.constEnd(); ++it) {
            parts.append({cardHlColour(it.key()), std::max(0, it.value())});
            sum += std::max(0, it.value());
        }
        // Each colour gets a width in proportion to its count: 3 and 1 at width 200 give 150 and
        // 50, laid end to end through x. hlCount is a separate field, so a positive value does not
        // prove that the colours add up to more than 0; that is why sum is tested again.
        auto* bar = new ReflectBlocks(8, [parts, sum](int w, QList<ReflectBlocks::Block>& blocks, QList<ReflectBlocks::Text>&) {
            qreal x = 0;
            for (const auto& [c, n] : parts) {
                const qreal width = sum > 0 ? w * qreal(n) / qreal(sum) : 0;
                blocks.append({QRectF(x, 0, width, 8), c, 0});
                x += width;
            }
            return 0;
        });
        bar->setObjectName(QStringLiteral("reflectHlBar"));
        bar->setClipRadius(4);
        kids << bar;
    }
    if (books.empty())
        kids << _empty(_t(QStringLiteral("책갈피·하이라이트를 남기면 여기에 책별로 보입니다"),
                          QStringLiteral("Bookmarks and highlights appear here by book")));
    // Only the five most marked books get a row, while the figure above counts all of them. The
    // 5:4 stretch and the fixed width of the count keep the bars aligned from row to row.
    for (size_t i = 0; i < books.size() && i < 5; ++i) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("reflectBookRow"));
        row->setProperty("book", books[i].first);
        row->setProperty("fraction", double(books[i].second) / scale);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        h->addWidget(cardLine(row, books[i].first, 12, kCardInk), 5);
        h->addWidget(cardBar(row, 8, double(books[i].second) / scale, cardFaded(accent, 0.55), QColor(), true), 4);
        QLabel* count = cardLabel(row, QString::number(books[i].second), 12, kCardGrey);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        count->setFixedWidth(36);
        h->addWidget(count);
        kids << row;
    }
    if (!_data.bookmarks.isEmpty()) {
        kids << cardDivider(nullptr);
        for (qsizetype i = 0; i < _data.bookmarks.size() && i < 3; ++i)
            kids << _itemRow(_data.bookmarks[i], accent, QStringLiteral("chrome_reader_mode"));
    }
    QWidget* card = _card(kids, accent, QStringLiteral("menu_book"),
                          _t(QStringLiteral("나의 경전 읽기"), QStringLiteral("My scripture reading")));
    card->setProperty("card", QStringLiteral("reading"));
    return card;
}

QWidget* SpiritualReflectionScreen::_dailyCard() {
    const QColor accent(0xB0, 0x89, 0x3A);
    const auto& read = dailyReadingService().drRead();
    QList<QWidget*> kids;
    if (_data.readings.isEmpty()) {
        kids << _empty(_t(QStringLiteral("경전 문단에서 오늘의 말씀으로 잡으면 여기에 보입니다"),
                          QStringLiteral("Add a paragraph as a daily reading to see it here")));
    } else {
        // Counts over all readings, though only four are listed below. A reading without an event
        // id counts as chosen but never as read: six readings, two of them with ids in the read
        // set, give 2 of 6.
        int n = 0;
        for (qsizetype i = 0; i < _data.readings.size(); ++i)
            if (const auto id = _data.readings.eventId(i); id && read.contains(*id)) ++n;
        const int m = int(_data.readings.size());
        kids << cardLabel(nullptr,
                          koreanUi() ? QStringLiteral("읽음 %1 / 선정 %2").arg(n).arg(m)
                                     : L10nService::instance().tF(QStringLiteral("Read {0} / chosen {1}"), {n, m}),
                          12, kCardGrey, false, QStringLiteral("reflectDailySummary"));
        for (qsizetype i = 0; i < _data.readings.size() && i < 4; ++i) {
            const ReflectionItem r = _data.readings[i];
            const bool done = r.eventId && read.contains(*r.eventId);
            kids << _itemRow(r, accent, done ? QStringLiteral("checklist") : QStringLiteral("wb_sunny"));
        }
    }
    const auto open = nav.openDailyReading;
    QWidget* card = _card(kids, accent, QStringLiteral("wb_sunny"),
                          _t(QStringLiteral("나의 오늘의 말씀"), QStringLiteral("My daily readings")),
                          _t(QStringLiteral("모두 보기"), QStringLiteral("See all")), open);
    card->setProperty("card", QStringLiteral("daily"));
    return card;
}

QWidget* SpiritualReflectionScreen::_gemsCard() {
    const QColor accent(0x3B, 0x6F, 0xD8);
    QList<QWidget*> kids;
    if (_data.gems.isEmpty())
        kids << _empty(_t(QStringLiteral("좋아하는 글을 💎 보석글로 모으면 여기에 보입니다"),
                          QStringLiteral("Collect passages you love as gems")));
    for (qsizetype i = 0; i < _data.gems.size() && i < 4; ++i)
        kids << _itemRow(_data.gems[i], accent, QStringLiteral("diamond"));
    QWidget* card = _card(kids, accent, QStringLiteral("diamond"),
                          _t(QStringLiteral("나의 글모음 · 보석글"), QStringLiteral("My favorite passages · Gems")),
                          _t(QStringLiteral("모두 보기"), QStringLiteral("See all")), nav.openGems);
    card->setProperty("card", QStringLiteral("gems"));
    return card;
}

QWidget* SpiritualReflectionScreen::_writingsCard() {
    const QColor accent(0x4E, 0x8A, 0x84);
    QList<QWidget*> kids;
    if (_data.writings.isEmpty())
        kids << _empty(_t(QStringLiteral("성찰을 글로 남기면 여기에 보입니다"), QStringLiteral("Write your reflections to see them here")));
    for (qsizetype i = 0; i < _data.writings.size() && i < 5; ++i)
        kids << _itemRow(_data.writings[i], accent, QStringLiteral("description"));
    QWidget* card = _card(kids, accent, QStringLiteral("sticky_note_2"), _t(QStringLiteral("나의 글"), QStringLiteral("My writings")),
                          _t(QStringLiteral("모두 보기 · 새 글"), QStringLiteral("All · New")), nav.openWritings);
    card->setProperty("card", QStringLiteral("writings"));
    return card;
}

// With a known number of places the figure reads like 3/12 and the bar fills to 0.25. With a place
// count of 0 only the visit count is shown and the bar is left out, which also avoids dividing by
// zero.
QWidget* SpiritualReflectionScreen::_pilgrimCard() {
    const QColor accent(0x8C, 0x6D, 0x3F);
    const int v = int(_data.visits.size());
    const int t = _data.placeCount;
    QList<QWidget*> kids;
    kids << cardStatRow({_stat(t >= 1 ? QStringLiteral("%1/%2").arg(v).arg(t) : QString::number(v),
                               _t(QStringLiteral("방문한 곳"), QStringLiteral("Visited"))),
                         _stat(QString::number(_data.journalCount), _t(QStringLiteral("기록"), QStringLiteral("Notes")))});
    if (t > 0) {
        ReflectBlocks* bar = cardBar(nullptr, 7, double(v) / t, accent, QColor(0xF0, 0xE8, 0xDC), true);
        bar->setObjectName(QStringLiteral("reflectVisitBar"));
        bar->setProperty("fraction", double(v) / t);
        kids << bar;
    }
    const bool ko = koreanUi();
    const auto open = nav.openPilgrimage;
    for (int i = 0; i < v && i < 4; ++i) {
        const PlaceVisit& visit = _data.visits[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("reflectVisitRow"));
        row->setProperty("placeId", visit.p.id);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(8);
        h->addWidget(cardIcon(row, QStringLiteral("explore"), accent, 16));
        h->addWidget(cardLine(row, ko ? visit.p.nameKo : visit.p.nameEn, 13, kCardInk, false, QStringLiteral("reflectVisitName")), 1);
        h->addWidget(cardLabel(row, _date(visit.at), 11, kCardGrey));
        if (open) {
            // The id is copied because `visit` refers to data that may have been reloaded by the
            // time of the tap. The task is not awaited, so no reload follows a tap here, unlike
            // the header action.
            const QString id = visit.p.id;
            new ReflectTap(row, [open, id] { (void)open(id); });
        }
        kids << row;
    }
    // Adapts the callback, which takes an optional place id, to the parameterless action that
    // _card expects; std::nullopt opens it without a particular place. Without a callback the
    // action stays empty and _card adds no button.
    std::function<QCoro::Task<>()> action;
    if (open) action = [open]() -> QCoro::Task<> {
        auto task = open(std::nullopt);
        co_await std::move(task);
    };
    QWidget* card = _card(kids, accent, QStringLiteral("map"), _t(QStringLiteral("나의 성지 방문"), QStringLiteral("My holy place visits")),
                          _t(QStringLiteral("순례 및 방문"), QStringLiteral("Pilgrimage")), action);
    card->setProperty("card", QStringLiteral("pilgrim"));
    return card;
}

QWidget* SpiritualReflectionScreen::_finCard() {
    const QColor accent(0x0F, 0x76, 0x6E);
    const int year = QDate::currentDate().year();
    const ReflectionFigures::FinYear y = ReflectionFigures::finYear(_data.finRows, year);
    QList<QWidget*> kids;
    QLabel* total = cardLine(nullptr, y.total == 0 ? QStringLiteral("—") : _money(y.total), 22, accent, true,
                             QStringLiteral("reflectFinTotal"));
    kids << total;
    const auto months = y.months;
    const qint64 scale = y.scale;
    // Bars stand on a baseline at y 60, with 16 more below for the month numbers. At width 360
    // each column is 30 wide and its bar 24. A month equal to `scale` is 56 high and one of half
    // that is 28, spanning y 32 to 60. Months with nothing get a 2 high stub, so that all twelve
    // stay visible.
    auto* chart = new ReflectBlocks(60 + 16, [accent, months, scale](int w, QList<ReflectBlocks::Block>& blocks,
                                                                   QList<ReflectBlocks::Text>& texts) {
        const qreal col = w / 12.0;
        for (int m = 0; m < 12; ++m) {
            const qreal x = m * col + 3;
            const qreal bw = std::max<qreal>(1, col - 6);
            if (months[m] == 0) {
                blocks.append({QRectF(x, 58, bw, 2), QColor(0xE2, 0xEC, 0xEA), 1});
            } else {
                const qreal h = std::max<qreal>(0, double(months[m]) * 56.0 / double(scale));
                blocks.append({QRectF(x, 60 - h, bw, h), cardFaded(accent, 0.7), 2});
            }
            texts.append({QRectF(m * col, 62, col, 14), QString::number(m + 1), kCardGrey, 10});
        }
        return 0;
    });
    chart->setObjectName(QStringLiteral("reflectFinChart"));
    kids << chart;
    for (size_t i = 0; i < y.cats.size() && i < 4; ++i) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("reflectFinCat"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(cardLine(row, finCatLabel(y.cats[i].first), 12, kCardInk, false, QStringLiteral("reflectFinCatName")), 1);
        h->addWidget(cardLabel(row, _money(y.cats[i].second), 12, kCardGrey, false, QStringLiteral("reflectFinCatSum")));
        kids << row;
    }
    // Tests the rows rather than the total, so entries that add up to zero show the dash above but
    // not this hint.
    if (_data.finRows.isEmpty())
        kids << _empty(_t(QStringLiteral("헌금에 기록하면 여기에 모입니다"), QStringLiteral("Entries in Contribution appear here")));
    const QString title = koreanUi() ? QStringLiteral("나의 헌금 · %1년").arg(year)
                                     : L10nService::instance().tF(QStringLiteral("My contribution · {0}"), {year});
    QWidget* card = _card(kids, accent, QStringLiteral("account_balance_wallet"), title, _t(QStringLiteral("열기"), QStringLiteral("Open")),
                          nav.openFinance);
    card->setProperty("card", QStringLiteral("fin"));
    return card;
}

} // namespace zelvora
