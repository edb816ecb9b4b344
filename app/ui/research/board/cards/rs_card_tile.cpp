/*
 * Builds the event and story tiles of a research board and answers their taps, tooltips and
 * accessibility queries. Most of a card is not made of child widgets: the builders fill a `Face`
 * with parts, `Face::lay` gives those parts boxes at a width, and sizing, painting, hit testing
 * and accessibility read the same boxes, so a changed part must reset `laidW`. `_paintFace` does
 * the painting, straight to the screen or into an image that is drawn again later; `forget` drops
 * those images once something they were painted from changes. The outer builders then wrap the
 * finished card in hover tools and link controls. Measured texts sit in static hashes without a
 * lock, so this code belongs to the GUI thread.
 */
#include "ui/research/board/cards/rs_card_tile.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/place_geocode.h"
#include "services/research/board/research_books.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_store.h"
#include "services/research/board/source_links.h"
#include "services/research/board/translit_names.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/cards/rs_box_pieces.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/cards/rs_card_links.h"
#include "ui/research/board/cards/rs_hover_tools.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/board/page/rs_side_panel.h"
#include "ui/research/board/cards/source_link_chips.h"
#include "ui/research/event_editor/event_editor.h"
#include "ui/research/board/page/rs_page_host.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

namespace zelvora {

namespace {

// Type under this many device pixels to the em cannot be read.
constexpr qreal kReadablePx = 4;

// The em of `font` in the painter's units.
qreal emOf(const QPainter& p, const QFont& font) {
    // A font set in points reports a pixel size of -1, so its em comes from the resolution of the
    // device: 10 pt at 96 dpi is 10 * 96 / 72 = 13.3 units.
    if (font.pixelSize() > 0) return font.pixelSize();
    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    return font.pointSizeF() * dpi / 72.0;
}

} // namespace

// The square root of the determinant is the scale of a length, whatever the rotation or mirroring.
// A 10 px font at scale 0.5 has 5 device pixels to the em and is drawn as text; at scale 0.3 it
// has 3 and callers draw its shape instead.
bool rsReadable(const QPainter& p, const QFont& font) {
    return emOf(p, font) * std::sqrt(std::abs(p.deviceTransform().determinant())) >= kReadablePx;
}

// Stands in for a line of text too small to read: one bar, as long as the text but cut at the box.
// With an em of 10 the bar is 5 high and starts 1.7 above the middle of the box.
void rsPaintLineShape(QPainter& p, const QRectF& box, qreal advance, const QFont& font, const QColor& ink) {
    const qreal em = emOf(p, font);
    const qreal w = std::min(advance, box.width());
    // Written as a negation so that a NaN width stops here too, along with zero and negative ones.
    if (!(w > 0)) return;
    // As high as the small letters, a little below the box's middle, where they stand.
    const qreal h = 0.5 * em;
    QColor bar = ink;
    // Scales the ink's own alpha, so an ink that is already faint gives a fainter bar.
    bar.setAlphaF(float(bar.alphaF() * 0.4));
    p.fillRect(QRectF(box.left(), box.center().y() - h / 2 + 0.08 * em, w, h), bar);
}

namespace {

constexpr QRgb kTileAccent = 0xFF4A148C;
constexpr QRgb kPersonInk = 0xFF00695C;
constexpr QRgb kPlaceInk = 0xFFEF6C00;
// `_mvEventCard0` compares this text exactly with an event's stored track to choose the writing
// card, so it must stay as the data has it and not follow the interface language.
const QString kWritingsTrack = QStringLiteral(u"솔바르의 저작");

bool isKo() {
    return L10nService::instance().uiLanguage() == u"ko";
}

// Multiplies the alpha the colour already has instead of replacing it: a colour at 0.5 taken by
// 0.45 ends at 0.225.
QColor alpha(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

// A card built without a page has no palette to ask, hence the fixed grey.
QColor tileHintOf(const QWidget* w) {
    return w ? w->palette().color(QPalette::PlaceholderText) : QColor(0x80, 0x80, 0x80);
}

// One painted line of marks: filled chips and icon-and-text runs, laid out left to right.
struct TileMark {
    // Callers pass these by position, and five of them are plain ints, so two swapped sizes still
    // compile.
    TileMark(QString text, QFont font, QColor ink, QColor ground = Qt::transparent, int radius = 0, int padX = 0,
             int padY = 0, QString icon = {}, int iconPx = 0, int gapBefore = 0)
        : text(std::move(text)), font(std::move(font)), ink(std::move(ink)), ground(std::move(ground)), radius(radius),
          padX(padX), padY(padY), icon(std::move(icon)), iconPx(iconPx), gapBefore(gapBefore) {}
    QString text;
    QFont font;
    QColor ink;
    QColor ground = Qt::transparent;
    int radius = 0;
    int padX = 0;
    int padY = 0;
    QString icon;
    int iconPx = 0;
    // Lies outside the mark's own box and ground; `marksSize` and `paintMarks` both add it before
    // the mark, the first one included.
    int gapBefore = 0;
    // The text's advance and line height, once measured.
    mutable std::optional<QSizeF> measured;
};

// A text's advance and line height in `font`.
QSizeF measuredText(const QFont& font, const QString& text) {
    // A board's cards repeat a few track names and dates: each text is measured once per font.
    static QHash<QString, QSizeF> measured;
    // The separator keeps font key and text apart, so that two different pairs cannot run together
    // into the same key.
    const QString key = rsFontKey(font) + QChar(0x1f) + text;
    auto it = measured.constFind(key);
    if (it == measured.cend()) {
        // Bounds the cache by emptying it whole, and before the insert, so the iterator read below
        // is still good. Texts still in use are simply measured again.
        if (measured.size() >= 8192) measured.clear();
        const QFontMetricsF fm(font);
        it = measured.insert(key, QSizeF(fm.horizontalAdvance(text), fm.height()));
    }
    return *it;
}

// The first call stores the text's measure in the mark, and `paintMarks` relies on it being there;
// text and font must not change afterwards. A text 30.2 wide and 13.4 high with an 11 px icon, no
// side padding and 2 above and below gives 31 + 11 = 42 by 14 + 4 = 18.
QSize markSize(const TileMark& m) {
    if (!m.measured) m.measured = measuredText(m.font, m.text);
    const QSizeF text = *m.measured;
    const int w = int(std::ceil(text.width())) + m.iconPx + 2 * m.padX;
    const int h = int(std::ceil(std::max<qreal>(text.height(), m.iconPx))) + 2 * m.padY;
    return {w, h};
}

// An icon too small to see: a spot of its ink.
void paintIconShape(QPainter& p, const QRectF& box, const QColor& ink) {
    // A centred spot 0.54 of the box on each side: 0.27 goes to either side of the centre, so a 10
    // px icon becomes a square of 5.4.
    p.fillRect(QRectF(box.center() - QPointF(box.width() * 0.27, box.height() * 0.27), box.size() * 0.54), alpha(ink, 0.45));
}

// A rounded box in the painter's pen and brush; plain where its corners are a fraction of a
// device pixel, which its rounding would not show.
void drawBox(QPainter& p, const QRectF& box, qreal radius) {
    // A radius of 10 at scale 0.04 is 0.4 of a device pixel, so the corners are drawn square.
    if (radius * std::sqrt(std::abs(p.deviceTransform().determinant())) < 0.5) p.drawRect(box);
    else p.drawRoundedRect(box, radius, radius);
}

// A rounded box in bands `band` rows tall where the device pixels are whole: the raster engine
// hands a fill of more spans than a few dozen rows of a card, or than half a chip's rows, make to
// its thread pool and waits for it, which costs more than the fill itself and most under load. A
// band's clip meets the next one's on a pixel boundary, so every pixel is painted once, as by the
// box painted whole. Bands that miss `exposed` (a paint event's rect, in the same coordinates) would
// paint nothing the frame shows and are left out; an invalid `exposed` paints them all.
void drawBandedBox(QPainter& p, const QRectF& box, qreal radius, const QRect& bounds, int band,
                   const QRect& exposed = {}) {
    // Bands need a plain shift by whole device pixels. Under a scale or a fractional shift a
    // band's edge would fall inside a pixel, so the box is then drawn in one go.
    const QTransform t = p.deviceTransform();
    const bool whole = t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
    if (!whole || bounds.height() <= band) {
        drawBox(p, box, radius);
        return;
    }
    // The last band takes what is left: 100 rows in bands of 24 start at 0, 24, 48, 72 and 96, and
    // the last one is 4 rows tall.
    for (int y = bounds.top(); y <= bounds.bottom(); y += band) {
        // `bottom()` is the last row inside the rect, while `y + band` is the first row after the
        // band, hence the strict test on one side and the loose one on the other.
        if (exposed.isValid() && (y > exposed.bottom() || y + band <= exposed.top())) continue;
        p.save();
        // Intersecting keeps the clip already set on the painter, such as a paint event's region;
        // replacing it would let a band paint outside.
        p.setClipRect(QRect(bounds.left(), y, bounds.width(), std::min(band, bounds.bottom() + 1 - y)), Qt::IntersectClip);
        drawBox(p, box, radius);
        p.restore();
    }
}

// A solid ground's rows make fewer spans than a tinted or shaded one's: its bands may be taller.
constexpr int kCardBand = 24;
constexpr int kSolidCardBand = 48;
constexpr int kChipBand = 12;
// How far a text's glyphs may reach out of the box it is laid in (accents, descenders, a clipped
// line's cut): more than any card font's line.
constexpr int kPartInk = 24;

// Counts the gap before the first mark as well, just as `paintMarks` leaves it. A right-aligned
// run that begins with a gap of 6 is therefore placed 6 further left and still ends at the edge.
QSize marksSize(const QList<TileMark>& marks) {
    int w = 0;
    int h = 0;
    for (const TileMark& m : marks) {
        const QSize s = markSize(m);
        w += m.gapBefore + s.width();
        h = std::max(h, s.height());
    }
    return {w, h};
}

// Trimming drops the leading space that some marks carry to stand clear of their icon. A mark with
// an icon alone adds an empty name.
QString marksName(const QList<TileMark>& marks) {
    QStringList names;
    for (const TileMark& m : marks) names << m.text.trimmed();
    return names.join(QLatin1Char(' '));
}

// A run of marks from `left`, each centred in a line `height` tall from `top`.
// Over a ground of one opaque colour (`behind`, when valid) a mark's box is drawn from its pieces.
void paintMarks(QPainter& p, const QList<TileMark>& marks, qreal left, qreal top, qreal height,
                const QColor& behind = {}) {
    p.setRenderHint(QPainter::Antialiasing);
    qreal x = left;
    for (const TileMark& m : marks) {
        x += m.gapBefore;
        // Must come before the mark is drawn: it fills `measured`, which the shape of the text
        // below reads without a check.
        const QSize s = markSize(m);
        const QRectF box(x, top + (height - s.height()) / 2.0, s.width(), s.height());
        if (m.ground.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(m.ground);
            if (!rsDrawBoxPieces(p, box, m.radius, box.toAlignedRect(), behind)) drawBox(p, box, m.radius);
        }
        // Icon and text follow each other with no space between them, so a mark that wants one
        // puts it at the start of its text.
        qreal tx = box.left() + m.padX;
        const bool shapes = !rsReadable(p, m.font);
        if (!m.icon.isEmpty()) {
            const QRectF icon(tx, box.center().y() - m.iconPx / 2.0, m.iconPx, m.iconPx);
            if (shapes) paintIconShape(p, icon, m.ink);
            else IconPainter::paint(p, IconFamily::glyph, m.icon, m.ink, icon);
            tx += m.iconPx;
        }
        const QRectF line(tx, box.top() + m.padY, box.right() - m.padX - tx, box.height() - 2 * m.padY);
        if (shapes) {
            rsPaintLineShape(p, line, m.measured->width(), m.font, m.ink);
        } else {
            p.setFont(m.font);
            p.setPen(m.ink);
            rsDrawLine(p, line, m.text);
        }
        x += s.width();
    }
}

// The advance of each laid-out line.
QList<qreal> lineAdvances(const RsLaidText& laid, const QFont& font) {
    QList<qreal> out;
    out.reserve(laid.lines.size());
    const QFontMetricsF fm(font);
    for (const QString& line : laid.lines) out << fm.horizontalAdvance(line);
    return out;
}

// Laid-out lines from (`left`, `top`), `width` wide. Too small to read, their shapes, which take
// the lines' advances: measured here, once into `advances` when given (read text needs none).
void paintLines(QPainter& p, const RsLaidText& laid, const QFont& font, const QColor& ink, qreal left, qreal top,
                qreal width, std::optional<QList<qreal>>* advances = nullptr) {
    // With a slot, the advances are measured on the first unreadable paint and reused, so the slot
    // has to be reset together with the text; `Laid` sees to that by holding both. Without a slot
    // they are measured at every such paint.
    if (!rsReadable(p, font)) {
        const QList<qreal> measured = advances ? QList<qreal>() : lineAdvances(laid, font);
        if (advances && !*advances) *advances = lineAdvances(laid, font);
        const QList<qreal>& a = advances ? **advances : measured;
        for (qsizetype i = 0; i < laid.lines.size() && i < a.size(); ++i)
            rsPaintLineShape(p, QRectF(left, top + i * laid.lineHeight, width, laid.lineHeight), a[i], font, ink);
        return;
    }
    p.setFont(font);
    p.setPen(ink);
    qreal y = top;
    for (const QString& line : laid.lines) {
        rsDrawLine(p, QRectF(left, y, width, laid.lineHeight), line);
        y += laid.lineHeight;
    }
}

// Marks as a widget, for the places where a layout arranges them. Its size is fixed at
// `marksSize`, and presses fall through to the widget beneath.
class TileMarks : public QWidget {
  public:
    TileMarks(QList<TileMark> marks, QWidget* parent) : QWidget(parent), _marks(std::move(marks)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(marksName(_marks));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    const QList<TileMark>& marks() const { return _marks; }
    QSize sizeHint() const override { return marksSize(_marks); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintMarks(p, _marks, 0, 0, height());
    }

  private:
    QList<TileMark> _marks;
};

// Wrapped text cut to a number of lines, painted; the pointer passes through to the card.
class TileText : public QWidget {
  public:
    TileText(QString text, QFont font, QColor ink, std::optional<int> lines, qreal lineFactor, int above,
             QWidget* parent)
        : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _ink(std::move(ink)), _lines(lines),
          _factor(lineFactor), _above(above) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        setAccessibleName(_text);
    }
    const QString& text() const { return _text; }
    QStringList shownLines() const { return laid(width()).lines; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const RsLaidText& l = laid(w);
        // The space above counts as part of the height: 2 lines of 15.4 with 3 above give 3 + 31 =
        // 34.
        return _above + int(std::ceil(l.lines.size() * l.lineHeight));
    }
    // 264 is the room inside a 284 wide card with the default `Face::pad` of 10 on either side.
    QSize sizeHint() const override { return {264, heightForWidth(264)}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintLines(p, laid(width()), _font, _ink, 0, _above, width());
    }

  private:
    // Layouts ask for the height at a width several times a pass; the text is laid out once.
    const RsLaidText& laid(int w) const {
        // Width alone is the key, because text, font, factor and line limit are set by the
        // constructor and stay. Asking at another width replaces the result, so the returned
        // reference is good only until the next call.
        if (w != _laidW) {
            _laid = rsLayText(_text, _font, w, _factor, _lines);
            _laidW = w;
        }
        return _laid;
    }
    mutable int _laidW = -1;
    mutable RsLaidText _laid;
    QString _text;
    QFont _font;
    QColor _ink;
    std::optional<int> _lines;
    qreal _factor;
    int _above;
};

using TileCard = RsTileCard;

// The first picture of a card, or nothing when it cannot be read.
QWidget* tilePicture(const QStringList& images, QWidget* parent) {
    // Returns null for a card without pictures or whose first file is not there, and callers then
    // add no part at all. Later pictures in the list are not tried.
    if (images.isEmpty()) return nullptr;
    const QString file = rsResolveImagePath(images.first());
    if (file.isEmpty() || !QFileInfo(file).isFile()) return nullptr;
    auto* fit = rsFitImage(file, 192, 264, [](QWidget* p) {
        auto* none = new QWidget(p);
        none->setFixedSize(0, 0);
        return none;
    });
    // The opener is given the reference as stored, not the resolved path that the small picture is
    // read from. The 7 is the space above the picture, which counts as part of the tile's height.
    return new RsPictureOpener(fit, images.first(), 7, parent);
}

// Chips for people first, then places. With `showableOnly`, names that fail `rsNameShowable` are
// left out, so the result can be empty even when the lists are not.
QList<RsChip> entityChips(RsPageHost* page, const QStringList& people, const QStringList& places,
                          bool showableOnly) {
    QList<RsChip> chips;
    RsPageRef guard(page);
    const auto add = [&](const QString& name, const QString& icon, QRgb ink) {
        if (showableOnly && !rsNameShowable(name)) return;
        // The label may be translated or romanized, but the action and the tip keep the stored
        // name, since `rsOccurrencesOf` looks for that one. The guard is tested at the tap, as the
        // page may have gone by then. The discarded task still runs to its end.
        chips << RsChip{icon, rsChipName(name), QColor::fromRgba(ink), [guard, name] {
                            if (guard) (void)_showEntity(guard, name);
                        },
                        name};
    };
    for (const QString& n : people) add(n, QStringLiteral("people"), kPersonInk);
    for (const QString& n : places) add(n, QStringLiteral("map"), kPlaceInk);
    return chips;
}

// The empty action is what lets a press on a book chip count as a press on the card. Without a
// page the labels are made from an empty book list.
QList<RsChip> bookChips(RsPageHost* page, const QList<qint64>& ids, QColor ink) {
    QList<RsChip> chips;
    const QList<Book> books = page && page->state() ? page->state()->_books : QList<Book>{};
    for (const qint64 id : ids) chips << RsChip{QStringLiteral("book"), _bookLabel(books, id), ink, {}, {}};
    return chips;
}


bool isGoogleMapsLink(const QString& link) {
    QString host = QUrl(appSettings().mapSiteBase()).host();
    if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
    if (host.isEmpty()) host = QStringLiteral("google.com");
    return link.contains(host + QLatin1String("/maps"), Qt::CaseInsensitive);
}

} // namespace

// Takes the picture in as its child and makes it transparent to the mouse, so that presses arrive
// here and not at the picture.
RsPictureOpener::RsPictureOpener(QWidget* picture, QString reference, int top, QWidget* parent)
    : QWidget(parent), _reference(std::move(reference)) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, top, 0, 0);
    picture->setParent(this);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(picture);
    setCursor(Qt::PointingHandCursor);
}

// Accepting the press keeps it from the card beneath, whose tap would open the editor or the
// story, and makes this widget the one that gets the release.
void RsPictureOpener::mousePressEvent(QMouseEvent* e) {
    e->accept();
}

void RsPictureOpener::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) (void)rsShowFullImage(this, _reference);
}

// The page is tested here so that callers can hand over a guard that has gone empty since the card
// was built.
void rsOpenEventEditor(RsPageHost* page, const std::shared_ptr<ResearchEvent>& event) {
    if (!page || !page->state()) return;
    RsEventDialogArgs args;
    args.edit = event;
    args.books = page->state()->_books;
    (void)_eventDialog(page->state(), std::move(args));
}

// --- chips ---------------------------------------------------------------------------------------

namespace {
constexpr int kChipGap = 4;
constexpr int kChipIcon = 10;

// Measuring and painting both take their font here. If the two differed, labels would be cut or
// chips would be too wide.
QFont chipFont() {
    return rsMarkFont(10, 600);
}
} // namespace

RsChipFlow::RsChipFlow(QList<RsChip> chips, QWidget* parent) : QWidget(parent), _chips(std::move(chips)) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over a chip that can be tapped.
    setMouseTracking(true);
    QStringList names;
    for (const RsChip& c : _chips) names << c.label;
    setAccessibleName(names.join(QStringLiteral(", ")));
}

QSize RsChipFlow::chipSize(const RsChip& chip) {
    // Every tile of a board measures its chips, mostly the same names: each once per font.
    static QHash<QString, QSize> sizes;
    const QFont font = chipFont();
    const QString key = rsFontKey(font) + QChar(0x1f) + chip.label;
    if (const auto it = sizes.constFind(key); it != sizes.cend()) return *it;
    if (sizes.size() >= 8192) sizes.clear();
    const QFontMetricsF fm(font);
    const qreal text = fm.horizontalAdvance(chip.label);
    return *sizes.insert(key, QSize(int(std::ceil(6 + kChipIcon + 3 + text + 6)),
                                    int(std::ceil(std::max<qreal>(fm.height(), kChipIcon) + 4))));
}

namespace {

// Chips wrapped at `width` inside the margins, 4 apart both ways.
QList<QRect> layChips(const QList<RsChip>& chips, int width, const QMargins& m) {
    QList<QRect> out;
    out.reserve(chips.size());
    // Keeps at least 1 for widths smaller than the margins, so that no chip gets a negative width.
    const int inner = std::max(1, width - m.left() - m.right());
    int x = 0;
    int y = 0;
    int line = 0;
    for (const RsChip& c : chips) {
        QSize s = RsChipFlow::chipSize(c);
        // A chip wider than the row is cut to it and so takes a row of its own.
        s.setWidth(std::min(s.width(), inner));
        // The first chip of a row stays there whatever its width, or an empty row would come
        // before it. With 264 to fill, chips of 100, 100 and 80 put the third at 208; 208 + 80 =
        // 288 is too much, so it starts the next row.
        if (x > 0 && x + s.width() > inner) {
            x = 0;
            y += line + kChipGap;
            line = 0;
        }
        out << QRect(m.left() + x, m.top() + y, s.width(), s.height());
        x += s.width() + kChipGap;
        line = std::max(line, s.height());
    }
    return out;
}

// The height of laid chips: their bottom and the bottom margin, none for no chips.
int chipsHeight(const QList<QRect>& rects, const QMargins& m) {
    // `QRect::bottom()` is the last row inside the chip, hence the + 1. An empty list gives 0 even
    // with margins set, so a row without chips takes no room.
    int bottom = m.top();
    for (const QRect& r : rects) bottom = std::max(bottom, r.bottom() + 1);
    return rects.isEmpty() ? 0 : bottom + m.bottom();
}

// A chip paints inside its rect; one that misses `exposed` (when valid) is left out.
// Over a ground of one opaque colour (`behind`, when valid) a chip's box is drawn from its pieces.
void paintChips(QPainter& p, const QList<RsChip>& chips, const QList<QRect>& rects, int pressed,
                const QRect& exposed = {}, const QColor& behind = {}) {
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = chipFont();
    p.setFont(font);
    // One test serves the whole row, since its chips share a font.
    const bool shapes = !rsReadable(p, font);
    for (int i = 0; i < rects.size() && i < chips.size(); ++i) {
        if (exposed.isValid() && !rects[i].intersects(exposed)) continue;
        const RsChip& c = chips[i];
        // Moved in by half a pixel so that the one-pixel outline falls on whole pixels and stays
        // inside the chip's rect.
        const QRectF box = QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(alpha(c.color, 0.35), 1));
        p.setBrush(alpha(c.color, i == pressed ? 0.18 : 0.07));
        if (!rsDrawBoxPieces(p, box, 10, rects[i], behind, exposed)) drawBandedBox(p, box, 10, rects[i], kChipBand, exposed);
        const QRectF icon(box.left() + 6, box.center().y() - kChipIcon / 2.0, kChipIcon, kChipIcon);
        // Leaves 5 at the right where `chipSize` counted 6, so the label has a little slack: a
        // chip 66 wide gives 66 - 24 = 42 to a label of 40.3.
        const QRectF text(rects[i].left() + 6 + kChipIcon + 3, rects[i].top(), rects[i].width() - (6 + kChipIcon + 3 + 5),
                          rects[i].height());
        if (shapes) {
            paintIconShape(p, icon, c.color);
            // The chip is as wide as its label, unless cut at the row's width.
            rsPaintLineShape(p, text, rects[i].width() - (6 + kChipIcon + 3 + 6), font, c.color);
            continue;
        }
        IconPainter::paint(p, IconFamily::glyph, c.icon, c.color, icon);
        p.setPen(c.color);
        rsDrawLine(p, text, c.label, true);
    }
}

} // namespace

QList<QRect> RsChipFlow::_layout(int width) const {
    // Margins belong to the key because they move and wrap the chips just as the width does. One
    // layout is kept, so a height asked for at another width replaces the one used for painting
    // and hit tests, which is then made again.
    if (width == _laidW && contentsMargins() == _laidMargins) return _laid;
    _laid = layChips(_chips, width, contentsMargins());
    _laidW = width;
    _laidMargins = contentsMargins();
    return _laid;
}

QRect RsChipFlow::chipRect(int i) const {
    const QList<QRect> rects = _layout(width());
    return i >= 0 && i < rects.size() ? rects[i] : QRect();
}

int RsChipFlow::heightForWidth(int width) const {
    return chipsHeight(_layout(width), contentsMargins());
}

// The width with the chips in a single row: 66 and 50 give 70 + 54 - 4 = 120, plus the margins.
// The lower bound matters for an empty list, which would otherwise come to -4.
QSize RsChipFlow::sizeHint() const {
    int w = 0;
    for (const RsChip& c : _chips) w += chipSize(c).width() + kChipGap;
    w = std::max(0, w - kChipGap) + contentsMargins().left() + contentsMargins().right();
    return {w, heightForWidth(w)};
}

// The width of 0 lets a layout squeeze the row until its chips wrap; the height is what the
// present width needs.
QSize RsChipFlow::minimumSizeHint() const {
    return {0, heightForWidth(std::max(1, width()))};
}

int RsChipFlow::_chipAt(const QPoint& pos) const {
    const QList<QRect> rects = _layout(width());
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(pos)) return i;
    return -1;
}

// The tooltip event is claimed even with nothing to show. Otherwise it would go on to the parent,
// whose own tip would appear over the chip.
bool RsChipFlow::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int i = _chipAt(help->pos());
        if (i >= 0 && !_chips[i].tip.isEmpty()) QToolTip::showText(help->globalPos(), _chips[i].tip, this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void RsChipFlow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    paintChips(p, _chips, _layout(width()), _pressed, event->rect());
}

void RsChipFlow::mousePressEvent(QMouseEvent* e) {
    const int i = _chipAt(e->position().toPoint());
    if (i >= 0 && _chips[i].onTap) {
        _pressed = i;
        update();
        e->accept();
        return;
    }
    // Chips without an action let the card take the press.
    e->ignore();
}

void RsChipFlow::mouseReleaseEvent(QMouseEvent* e) {
    // The pressed chip is taken and cleared first, so the row is back to rest before an action
    // runs.
    const int pressed = _pressed;
    _pressed = -1;
    update();
    if (pressed < 0) {
        e->ignore();
        return;
    }
    // Letting go over another chip or beside the row drops the tap.
    if (_chipAt(e->position().toPoint()) == pressed) {
        // The action may rebuild what holds this widget.
        const auto tap = _chips[pressed].onTap;
        tap();
    }
}

void RsChipFlow::mouseMoveEvent(QMouseEvent* e) {
    const int i = _chipAt(e->position().toPoint());
    setCursor(i >= 0 && _chips[i].onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    e->ignore();
}

// A single chip fixed at its own measured size, so a layout can neither stretch it nor cut its
// label.
QWidget* _miniTag(const QString& icon, const QString& label, const QColor& color, std::function<void()> onTap,
                  QWidget* parent) {
    auto* w = new RsChipFlow({RsChip{icon, label, color, std::move(onTap), {}}}, parent);
    w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    w->setFixedSize(RsChipFlow::chipSize(w->chips().first()));
    return w;
}


// --- the painted card ----------------------------------------------------------------------------

struct RsTileCard::Face {
    // One row of the card; rows stack from top to bottom in the order they were added. `kind`
    // decides which of the fields are read.
    struct Part {
        enum Kind { Head, Text, Chips, Child };
        Kind kind = Text;
        QString name;
        // A head: marks from the left, and at the right a widget, then marks or a one-line text.
        QList<TileMark> left;
        // Placed just left of the right-hand marks or text and centred in the head's height. The
        // face only sets its geometry; it paints itself.
        QWidget* middle = nullptr;
        QList<TileMark> right;
        QString rightName;
        // Text, and a head's right text.
        QString text;
        QFont font;
        QColor ink;
        std::optional<int> lines;
        qreal factor = 1;
        // Space over the row's content, counted in its height. It is read for text and chip rows,
        // and as rows otherwise touch, it is what keeps them apart.
        int above = 0;
        // The width set aside for the right-hand text, whether or not the text fills it.
        int rightMaxW = 0;
        QList<RsChip> chips;
        // A widget of its own, laid at the card's inner width.
        QWidget* child = nullptr;
    };
    // What `lay` worked out for the part at the same index, in the card's coordinates. After `lay`
    // this list is as long as `parts`.
    struct Laid {
        QRect box;
        RsLaidText text;
        QList<QRect> chips;
        QRect middle;
        // The text's lines' advances, measured when they are first drawn as shapes.
        mutable std::optional<QList<qreal>> advances;
    };

    // The painted card at a small scale, placed at a fraction of a device pixel.
    struct Picture {
        QSize size;
        double scale = 0;
        QPointF offset;
        QImage image;
    };

    // The card painted whole over the ground behind it, at one size and in one look.
    struct Kept {
        QImage image;
        QColor behind;
        std::optional<std::pair<QColor, QColor>> stops;
        int logicalDpiX = 0;
        int logicalDpiY = 0;
        QFont font;
    };

    QMargins pad{10, 10, 10, 10};
    QList<Part> parts;
    // The width that `laid` and `height` hold for; -1 makes the next `lay` start over. These are
    // mutable because const size hints and painting fill them.
    mutable int laidW = -1;
    mutable QList<Laid> laid;
    mutable int height = 0;
    mutable QList<Picture> pictures;
    mutable std::optional<Kept> kept;
    // Painted once as it is: a face is kept from the second paint on, so that a card painted once
    // (a column's jump passing by) costs no more than its painting.
    mutable bool paintedOnce = false;

    // What was painted from the parts is painted again.
    void forget() const {
        pictures.clear();
        dropKept();
    }
    // Leaves the small pictures alone: they are painted on a transparent ground, so a new colour
    // behind the card does not spoil them.
    void dropKept() const {
        kept.reset();
        paintedOnce = false;
    }
    // The reference is good until the next `add`, which may move the list, so a part has to be
    // filled before another is added. Its layout must not be asked for in between either, since
    // filling it resets nothing.
    Part& add(Part::Kind kind, const QString& name) {
        parts.append(Part{});
        parts.last().kind = kind;
        parts.last().name = name;
        laidW = -1;
        forget();
        return parts.last();
    }
    // A head answers to both of its names with the same index, so both lead to the same box. The
    // first match wins, so names have to differ within a card.
    int find(const QString& name) const {
        for (int i = 0; i < parts.size(); ++i)
            if (parts[i].name == name || (parts[i].kind == Part::Head && parts[i].rightName == name)) return i;
        return -1;
    }
    static int childHeight(QWidget* w, int width) {
        return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    }
    // Stacks the parts at `width` and records their boxes. A card 284 wide leaves 264 inside; a
    // head 18 high takes rows 10 to 27, the next part starts at 28, and the bottom padding is
    // added after the last one.
    void lay(int width) const {
        // Changed parts do not show in the width, so whoever changes one has to set `laidW` to -1
        // to get past this line.
        if (width == laidW) return;
        laid.clear();
        const int inner = std::max(1, width - pad.left() - pad.right());
        int y = pad.top();
        for (const Part& part : parts) {
            Laid l;
            int h = 0;
            switch (part.kind) {
            case Part::Head: {
                const QSize ls = marksSize(part.left);
                const QSize rs = marksSize(part.right);
                h = std::max(ls.height(), rs.height());
                int rightW = rs.width();
                if (!part.text.isEmpty()) {
                    // `_paintFace` works out this same width again to place the text, so the two
                    // must stay alike.
                    l.text = rsLayText(part.text, part.font, std::min(part.rightMaxW, inner), part.factor, part.lines);
                    h = std::max(h, int(std::ceil(l.text.lines.size() * l.text.lineHeight)));
                    rightW = std::min(part.rightMaxW, inner);
                }
                if (part.middle) {
                    const QSize ms = part.middle->sizeHint();
                    h = std::max(h, ms.height());
                    // Its right edge meets the left edge of the right side: with 264 inside, 80
                    // taken at the right and a widget 16 wide, it starts at 10 + 264 - 80 - 16 =
                    // 178.
                    l.middle = QRect(pad.left() + inner - rightW - ms.width(), 0, ms.width(), ms.height());
                }
                // Centred only now, when the tallest of the left marks, right side and middle
                // widget has settled the height.
                l.middle.moveTop(y + (h - l.middle.height()) / 2);
                break;
            }
            case Part::Text:
                l.text = rsLayText(part.text, part.font, inner, part.factor, part.lines);
                // Three lines of 15.4 with 3 above give 3 + 47 = 50.
                h = part.above + int(std::ceil(l.text.lines.size() * l.text.lineHeight));
                break;
            case Part::Chips: {
                const QMargins m(0, part.above, 0, 0);
                l.chips = layChips(part.chips, inner, m);
                h = chipsHeight(l.chips, m);
                // Moved to card coordinates after `chipsHeight` has measured them, because that
                // counts from the row's own top.
                for (QRect& r : l.chips) r.translate(pad.left(), y);
                break;
            }
            case Part::Child:
                h = childHeight(part.child, inner);
                break;
            }
            l.box = QRect(pad.left(), y, inner, h);
            y += h;
            laid << l;
        }
        height = y + pad.bottom();
        laidW = width;
    }
};

namespace {

// The painted parts as accessibility sees them: a text each, a chip row's chips as buttons.
class TileCardPartAccess : public QAccessibleInterface {
  public:
    // Identifies a part by name and chip index rather than by pointer, so it reads the card's
    // present state at each query. A `chip` of -1 stands for the part as one text.
    TileCardPartAccess(RsTileCard* card, QString part, int chip) : _card(card), _part(std::move(part)), _chip(chip) {}
    bool isValid() const override { return _card; }
    // There is no object behind a painted part, so Qt cannot find this interface by itself;
    // `TileCardAccess::cached` registers it and its destructor deletes it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _card ? _card->window()->windowHandle() : nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_card.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!_card) return {};
        if (_chip < 0) return t == QAccessible::Name ? _card->partText(_part) : QString();
        const RsChip& c = _card->chipsOf(_part).at(_chip);
        if (t == QAccessible::Name) return c.label;
        if (t == QAccessible::Description) return c.tip;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!_card) return {};
        const QRect r = _chip < 0 ? _card->partRect(_part) : _card->chipRect(_part, _chip);
        // Accessibility expects screen coordinates, while the card keeps its own.
        return QRect(_card->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return _chip < 0 ? QAccessible::StaticText : QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!_card || !_card->isVisible()) st.invisible = true;
        return st;
    }

  private:
    QPointer<RsTileCard> _card;
    QString _part;
    int _chip;
};

// Lists the painted parts first and the card's real child widgets after them. With 3 painted
// entries, index 3 is the first child widget, and both directions of the lookup shift by that
// count.
class TileCardAccess : public QAccessibleWidget {
  public:
    explicit TileCardAccess(RsTileCard* card) : QAccessibleWidget(card, QAccessible::Grouping) {}
    int childCount() const override { return int(entries().size()) + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        const auto list = entries();
        if (index >= 0 && index < list.size()) {
            const auto& [part, chip] = list[index];
            return cached(part, chip);
        }
        return QAccessibleWidget::child(index - int(list.size()));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto list = entries();
        for (int i = 0; i < list.size(); ++i)
            if (cached(list[i].first, list[i].second) == child) return i;
        const int widgetIndex = QAccessibleWidget::indexOfChild(child);
        return widgetIndex < 0 ? -1 : widgetIndex + int(list.size());
    }

  private:
    RsTileCard* card() const { return static_cast<RsTileCard*>(widget()); }
    // A chip row is replaced by its chips and has no entry of its own, while a row without chips
    // counts as one text. The list is made afresh on each call, so it follows the parts.
    QList<std::pair<QString, int>> entries() const {
        QList<std::pair<QString, int>> out;
        for (const QString& part : card()->partNames()) {
            const QList<RsChip>& chips = card()->chipsOf(part);
            if (chips.isEmpty()) out << std::pair{part, -1};
            for (int i = 0; i < chips.size(); ++i) out << std::pair{part, i};
        }
        return out;
    }
    // One interface per entry for the life of the card: accessibility compares them by pointer.
    QAccessibleInterface* cached(const QString& part, int chip) const {
        const QString key = part + QLatin1Char('#') + QString::number(chip);
        // The id is looked up again because accessibility may have deleted the interface in the
        // meantime; a new one is then made under the same key.
        if (const auto it = _made.constFind(key); it != _made.cend() && QAccessible::accessibleInterface(*it))
            return QAccessible::accessibleInterface(*it);
        auto* made = new TileCardPartAccess(card(), part, chip);
        _made.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    mutable QHash<QString, QAccessible::Id> _made;

  public:
    // The interfaces were registered by hand and have no object whose end would remove them, so
    // they go with the card's own.
    ~TileCardAccess() override {
        for (const QAccessible::Id id : std::as_const(_made)) QAccessible::deleteAccessibleInterface(id);
    }
};

// The class name must match the one in the meta-object, namespace included, so it has to follow a
// rename of the class. Returning null lets Qt ask the next factory.
QAccessibleInterface* tileCardAccessFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("zelvora::RsTileCard") && object && object->isWidgetType())
        return new TileCardAccess(static_cast<RsTileCard*>(object));
    return nullptr;
}

} // namespace

RsTileCard::RsTileCard(QColor ground, QColor border, qreal borderW, int radius, std::function<void()> onTap,
                       QWidget* parent)
    : QWidget(parent), _face(std::make_unique<Face>()), _ground(std::move(ground)), _border(std::move(border)),
      _borderW(borderW), _radius(radius), _onTap(std::move(onTap)) {
    // The static runs once per process, at the first card made, so the factory is not installed
    // again for each one.
    static const bool factory = [] {
        QAccessible::installFactory(tileCardAccessFactory);
        return true;
    }();
    (void)factory;
    setFixedWidth(284);
    setCursor(Qt::PointingHandCursor);
}

// Defined here, where `Face` is complete: the `unique_ptr` cannot delete a type that is merely
// declared.
RsTileCard::~RsTileCard() = default;

QStringList RsTileCard::partNames() const {
    QStringList out;
    for (const Face::Part& part : _face->parts) {
        if (!part.name.isEmpty()) out << part.name;
        if (part.kind == Face::Part::Head && !part.rightName.isEmpty() && !part.right.isEmpty()) out << part.rightName;
    }
    return out;
}

QString RsTileCard::partText(const QString& name) const {
    const int i = _face->find(name);
    if (i < 0) return {};
    const Face::Part& part = _face->parts[i];
    if (part.kind == Face::Part::Head) {
        if (part.rightName == name) return part.text.isEmpty() ? marksName(part.right) : part.text;
        return marksName(part.left);
    }
    if (part.kind == Face::Part::Chips) {
        QStringList names;
        for (const RsChip& c : part.chips) names << c.label;
        return names.join(QStringLiteral(", "));
    }
    return part.text;
}

QRect RsTileCard::partRect(const QString& name) const {
    const int i = _face->find(name);
    if (i < 0) return {};
    // Parts may have changed since the last paint, or none may have happened yet, so the boxes are
    // brought up to date before being read.
    _face->lay(width());
    return _face->laid[i].box;
}

const QList<RsChip>& RsTileCard::chipsOf(const QString& name) const {
    // Gives the reference something to point at for unknown names and for parts that are not chip
    // rows, so callers can loop over the result unchecked.
    static const QList<RsChip> none;
    const int i = _face->find(name);
    return i >= 0 && _face->parts[i].kind == Face::Part::Chips ? _face->parts[i].chips : none;
}

QRect RsTileCard::chipRect(const QString& name, int chip) const {
    const int i = _face->find(name);
    if (i < 0 || _face->parts[i].kind != Face::Part::Chips) return {};
    _face->lay(width());
    const QList<QRect>& rects = _face->laid[i].chips;
    return chip >= 0 && chip < rects.size() ? rects[chip] : QRect();
}

// A point in the gaps of a chip row gives the row's name with -1; a point in the card's padding
// gives an empty name with -1. Callers test the chip index before using the part.
std::pair<QString, int> RsTileCard::partAt(const QPoint& pos) const {
    _face->lay(width());
    for (int i = 0; i < _face->parts.size(); ++i) {
        const Face::Laid& l = _face->laid[i];
        if (!l.box.contains(pos)) continue;
        const Face::Part& part = _face->parts[i];
        if (part.kind == Face::Part::Chips) {
            for (int c = 0; c < l.chips.size(); ++c)
                if (l.chips[c].contains(pos)) return {part.name, c};
        }
        return {part.name, -1};
    }
    return {{}, -1};
}

// A card without parts is arranged by an ordinary layout, as the writing card is, and leaves
// sizing to `QWidget`. The size methods below make the same split.
bool RsTileCard::hasHeightForWidth() const {
    return _face->parts.isEmpty() ? QWidget::hasHeightForWidth() : true;
}

int RsTileCard::heightForWidth(int width) const {
    if (_face->parts.isEmpty()) return QWidget::heightForWidth(width);
    _face->lay(width);
    return _face->height;
}

QSize RsTileCard::sizeHint() const {
    if (_face->parts.isEmpty()) return QWidget::sizeHint();
    return {284, heightForWidth(284)};
}

QSize RsTileCard::minimumSizeHint() const {
    if (_face->parts.isEmpty()) return QWidget::minimumSizeHint();
    return {284, heightForWidth(std::max(1, width()))};
}

// A card with parts has no layout, so this is what gives its child widgets their places.
void RsTileCard::_place() {
    if (_face->parts.isEmpty()) return;
    _face->lay(width());
    for (int i = 0; i < _face->parts.size(); ++i) {
        const Face::Part& part = _face->parts[i];
        const Face::Laid& l = _face->laid[i];
        if (part.child) part.child->setGeometry(l.box);
        if (part.middle) part.middle->setGeometry(l.middle);
    }
}

void RsTileCard::resizeEvent(QResizeEvent*) {
    // `lay` notices a new width by itself, but the images show the border at the old size and have
    // to go.
    _face->forget();
    _place();
}

void RsTileCard::changeEvent(QEvent* e) {
    // The card's colours and fonts may follow the palette and font it is given.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        _face->forget();
    QWidget::changeEvent(e);
}

bool RsTileCard::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && !_face->parts.isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(e);
        const auto [part, chip] = partAt(help->pos());
        const QList<RsChip>& chips = chipsOf(part);
        // A chip's own tip comes first, then the card's. With neither, a tip still showing from
        // the last chip is taken down.
        if (chip >= 0 && !chips[chip].tip.isEmpty()) QToolTip::showText(help->globalPos(), chips[chip].tip, this);
        else if (!toolTip().isEmpty()) QToolTip::showText(help->globalPos(), toolTip(), this);
        else QToolTip::hideText();
        return true;
    }
    if (e->type() == QEvent::LayoutRequest && !_face->parts.isEmpty()) {
        // A child part (a picture read late) changed its size: the card measures again.
        _face->laidW = -1;
        _face->forget();
        // The children get their new boxes from a fresh `lay`, which needs the reset above;
        // `updateGeometry` then makes the outer layout ask for the new height.
        _place();
        updateGeometry();
        update();
    }
    // Parts added since the last resize have not been placed yet, so their widgets get their boxes
    // before the card appears.
    if (e->type() == QEvent::Show) _place();
    // A card out of sight holds no picture of itself: a board keeps many cards hidden or dropped.
    if (e->type() == QEvent::Hide) _face->dropKept();
    return QWidget::event(e);
}

namespace {

// Below this scale a card is at most a few dozen pixels wide: a frame of the whole line draws
// thousands of them, each from its picture, and the pictures of all of them stay small.
constexpr double kTilePictureScale = 0.125;
// Per card: when a fourth combination of scale and fraction comes up, the picture made first is
// dropped.
constexpr int kTilePicturesKept = 3;

bool tilePicturesOn = true;
bool tileFacesOn = true;

// The tolerance is relative, so it holds for tiny scales too. A mirrored axis has a negative
// factor and does not pass as equal.
bool sameTileScale(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(a, b);
}

} // namespace

// Switches the small pictures for all cards at once. Those already made stay in their cards and
// are used again when this is turned back on.
void RsTileCard::_setPictures(bool on) {
    tilePicturesOn = on;
}

void RsTileCard::_setFaces(bool on) {
    tileFacesOn = on;
}

// The caller vouches that nothing but the ground of `backing` lies behind the card, since that
// colour is painted into the kept image, corners included.
void RsTileCard::setFaceBacking(QWidget* backing) {
    if (_faceBacking == backing) return;
    _faceBacking = backing;
    _face->dropKept();
}

bool RsTileCard::hasKeptFace() const {
    return _face->kept.has_value();
}

// Takes the first of three ways that fits: the small picture, the kept face, or painting straight
// to the screen. The first two are passed over while a chip is pressed, as their images show the
// card at rest.
void RsTileCard::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QTransform t = p.deviceTransform();
    const double s = t.m11();
    if (tilePicturesOn && _pressedChip.first < 0 && t.type() <= QTransform::TxScale && s > 0 &&
        s <= kTilePictureScale && sameTileScale(s, t.m22())) {
        // Drawn from its picture at this scale, made by the same painting on the first frame
        // there; whole device pixels apart, so the picture keeps the painting's fraction.
        const QPointF at = t.map(QPointF(0, 0));
        // Splits the position into whole device pixels and a fraction: a card at 100.3 is drawn at
        // 100 from a picture painted with an offset of 0.3. Another fraction would smooth the
        // edges differently, so it needs its own picture.
        const QPointF whole(std::floor(at.x()), std::floor(at.y()));
        const QPointF offset = at - whole;
        auto& kept = _face->pictures;
        auto pic = std::find_if(kept.begin(), kept.end(), [&](const Face::Picture& k) {
            return k.size == size() && sameTileScale(k.scale, s) && std::abs(k.offset.x() - offset.x()) < 1e-6 &&
                   std::abs(k.offset.y() - offset.y()) < 1e-6;
        });
        if (pic == kept.end()) {
            Face::Picture made{size(), s, offset, {}};
            // The scaled size with the fraction, rounded up, and one pixel more: a card 284 wide
            // at scale 0.1 with an offset of 0.3 gives 28.7, so 29 + 1 = 30.
            made.image = QImage(int(std::ceil(offset.x() + width() * s)) + 1,
                                int(std::ceil(offset.y() + height() * s)) + 1, QImage::Format_ARGB32_Premultiplied);
            made.image.fill(Qt::transparent);
            // Point sizes turn into pixels at the resolution of what it is drawn on.
            made.image.setDotsPerMeterX(int(std::lround(p.device()->logicalDpiX() / 0.0254)));
            made.image.setDotsPerMeterY(int(std::lround(p.device()->logicalDpiY() / 0.0254)));
            QPainter ip(&made.image);
            // Scales first and shifts after, so the offset stays in device pixels.
            ip.setTransform(QTransform::fromScale(s, s) * QTransform::fromTranslate(offset.x(), offset.y()));
            ip.setFont(p.font());
            _paintFace(ip, rect());
            ip.end();
            if (kept.size() >= kTilePicturesKept) kept.removeFirst();
            kept.append(std::move(made));
            // Appending may move the list, so the iterator is taken again.
            pic = kept.end() - 1;
        }
        // Cancels the whole transform, leaving one unit to a device pixel, so that the picture is
        // copied without being scaled a second time.
        p.setWorldTransform(t.inverted() * p.worldTransform());
        p.drawImage(whole, pic->image);
        return;
    }
    // Unscaled and on whole pixels, over a ground of one opaque colour that nothing else paints
    // on: the card's pixels are those of its painting over that colour, which is kept and drawn
    // again at every repaint until something the painting reads changes.
    const QBrush behind = _faceBacking ? _faceBacking->palette().brush(_faceBacking->backgroundRole()) : QBrush();
    if (tileFacesOn && _faceBacking && _faceBacking->autoFillBackground() && behind.style() == Qt::SolidPattern &&
        behind.color().alpha() == 255 && _pressedChip.first < 0 && t.type() <= QTransform::TxTranslate &&
        t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy()) && !size().isEmpty()) {
        const int dpiX = p.device()->logicalDpiX();
        const int dpiY = p.device()->logicalDpiY();
        auto& kept = _face->kept;
        if (kept && (kept->image.size() != size() || kept->behind != behind.color() || kept->stops != gradientStops ||
                     kept->logicalDpiX != dpiX || kept->logicalDpiY != dpiY || kept->font != p.font()))
            _face->dropKept();
        // A face is made whole: from a paint that shows the whole card, whose cost it then is.
        if (!kept && (!std::exchange(_face->paintedOnce, true) || !event->rect().contains(rect()))) {
            // Painted directly on the first paint, which sets `paintedOnce`, and afterwards for as
            // long as only a strip is exposed. The first later paint that shows the whole card
            // goes on to make the image.
            _paintFace(p, event->rect(), behind.color());
            return;
        }
        if (!kept) {
            // Needs no alpha channel, since the opaque colour behind is filled in before the card
            // is painted.
            Face::Kept made{QImage(size(), QImage::Format_RGB32), behind.color(), gradientStops, dpiX, dpiY,
                            p.font()};
            made.image.fill(behind.color());
            // Point sizes turn into pixels at the resolution of what it is drawn on.
            made.image.setDotsPerMeterX(int(std::lround(dpiX / 0.0254)));
            made.image.setDotsPerMeterY(int(std::lround(dpiY / 0.0254)));
            QPainter ip(&made.image);
            ip.setRenderHints(p.renderHints());
            ip.setFont(p.font());
            _paintFace(ip, rect(), behind.color());
            ip.end();
            kept = std::move(made);
        }
        // Copies the exposed part from the same place in the image, one pixel to one.
        const QRect exposed = event->rect() & rect();
        p.drawImage(exposed.topLeft(), kept->image, exposed);
        return;
    }
    // A scrolled board exposes a strip of a card at a time: what lies wholly outside it is left out.
    _paintFace(p, event->rect());
}

// Paints for the screen and for both kinds of image, so all of them look alike. `exposed` lets
// parts outside it be skipped; `behind` is valid only when the colour under the card is known and
// opaque.
void RsTileCard::_paintFace(QPainter& p, const QRect& exposed, const QColor& behind) const {
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so half its width is taken off on each side to keep the
    // border inside the widget.
    const QRectF box = QRectF(rect()).adjusted(_borderW / 2, _borderW / 2, -_borderW / 2, -_borderW / 2);
    if (gradientStops) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, gradientStops->first);
        g.setColorAt(1, gradientStops->second);
        p.setBrush(g);
    } else {
        p.setBrush(_ground);
    }
    p.setPen(QPen(_border, _borderW));
    if (gradientStops || !rsDrawBoxPieces(p, box, _radius, rect(), behind, exposed))
        drawBandedBox(p, box, _radius, rect(), !gradientStops && _ground.alpha() == 255 ? kSolidCardBand : kCardBand,
                      exposed);
    // Chips and marks lie inside the border, on the ground alone where it is opaque.
    const QColor chipsOn = behind.isValid() && !gradientStops && _ground.alpha() == 255 ? _ground : QColor();
    // A card arranged by a layout has only its ground painted here; its child widgets draw the
    // rest.
    if (_face->parts.isEmpty()) return;
    _face->lay(width());
    for (int i = 0; i < _face->parts.size(); ++i) {
        const Face::Part& part = _face->parts[i];
        const Face::Laid& l = _face->laid[i];
        // Glyphs may reach a little past their line's box: a part is left out only well clear of it.
        if (part.kind != Face::Part::Chips && !l.box.adjusted(-kPartInk, -kPartInk, kPartInk, kPartInk).intersects(exposed))
            continue;
        switch (part.kind) {
        case Face::Part::Head: {
            paintMarks(p, part.left, l.box.left(), l.box.top(), l.box.height(), chipsOn);
            if (!part.text.isEmpty()) {
                const int w = std::min(part.rightMaxW, l.box.width());
                const qreal textH = l.text.lines.size() * l.text.lineHeight;
                paintLines(p, l.text, part.font, part.ink, l.box.right() + 1 - w, l.box.top() + (l.box.height() - textH) / 2, w,
                           &l.advances);
            } else if (!part.right.isEmpty()) {
                // `QRect::right()` is the last column inside the box, hence the + 1 to end flush
                // with it.
                paintMarks(p, part.right, l.box.right() + 1 - marksSize(part.right).width(), l.box.top(), l.box.height(),
                           chipsOn);
            }
            break;
        }
        case Face::Part::Text:
            paintLines(p, l.text, part.font, part.ink, l.box.left(), l.box.top() + part.above, l.box.width(),
                       &l.advances);
            break;
        case Face::Part::Chips:
            // Chip rows were not tested against `exposed` above, because `paintChips` does that
            // for each chip.
            paintChips(p, part.chips, l.chips, _pressedChip.first == i ? _pressedChip.second : -1, exposed, chipsOn);
            break;
        // A child is a real widget that paints itself, in the box `_place` gave it.
        case Face::Part::Child:
            break;
        }
    }
}

// A press belongs either to a chip with an action or to the card. `_down` marks the second case
// and is cleared when a chip takes the press, so one release cannot set off both.
void RsTileCard::mousePressEvent(QMouseEvent* e) {
    _down = e->button() == Qt::LeftButton;
    _pressedChip = {-1, -1};
    if (_down && !_face->parts.isEmpty()) {
        const auto [part, chip] = partAt(e->position().toPoint());
        const int i = _face->find(part);
        // A chip without an action lets the card take the press.
        if (chip >= 0 && _face->parts[i].chips[chip].onTap) {
            // Holds the part's index, not its name, as `_paintFace` compares it with the row it is
            // painting.
            _pressedChip = {i, chip};
            _down = false;
            update();
        }
    }
    e->accept();
}

void RsTileCard::mouseReleaseEvent(QMouseEvent* e) {
    const auto pressed = _pressedChip;
    // Cleared before anything runs, so the card is at rest if the action rebuilds the board. The
    // repaint is asked for before the tap for the same reason: the card may be gone after it.
    _pressedChip = {-1, -1};
    if (pressed.first >= 0) {
        update();
        const auto [part, chip] = partAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton && _face->find(part) == pressed.first && chip == pressed.second) {
            // The action may rebuild what holds this card.
            const auto tap = _face->parts[pressed.first].chips[chip].onTap;
            tap();
        }
        // A press that began on a chip ends here even when let go elsewhere, so it does not open
        // the card.
        return;
    }
    const bool tap = _down && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    _down = false;
    if (tap && _onTap) _onTap();
}

// --- texts ---------------------------------------------------------------------------------------

QString _shortOf(const QString& link) {
    // A known name for the link comes first. Otherwise a link under 25 characters is shown whole,
    // and a longer one by what follows its last slash.
    if (const auto name = rsLinkName(link)) return *name;
    QString s = link.trimmed();
    if (s.size() < 25) return s;
    const qsizetype slash = s.lastIndexOf(QLatin1Char('/'));
    // A link that ends in a slash has nothing after it, so it keeps its full text and goes on to
    // be cut.
    if (slash >= 0 && slash < s.size() - 1) s = s.mid(slash + 1);
    if (s.size() < 25) return s;
    // 22 characters and the ellipsis make 23, within the limit of 24 that uncut links have.
    return s.left(22) + QStringLiteral("…");
}

// Adds the first place that is not blank to a map link holding coordinates. Other links, and cards
// without a place, get the link back unchanged.
QString rsNamedMapLink(const QString& link, const QStringList& places) {
    if (!isGoogleMapsLink(link)) return link;
    const auto place = std::find_if(places.begin(), places.end(), [](const QString& p) { return !p.trimmed().isEmpty(); });
    if (place == places.end() || !rsLatLngIn(link)) return link;
    return rsNamedMap(*place, link);
}

// Korean shows the name as stored. Other languages take a known English name when there is one and
// a romanization of the name otherwise.
QString rsChipName(const QString& name) {
    if (isKo()) return name;
    if (const auto en = rsNameEnOf(name); en && !en->isEmpty()) return *en;
    return rsRomanize(tavirName(name));
}

// --- cards ---------------------------------------------------------------------------------------

QWidget* rsWritingCard(const std::shared_ptr<ResearchEvent>& event, std::function<void()> onTap, QWidget* parent) {
    auto* card = new TileCard(QColor::fromRgba(0xFFE8EFF7), QColor::fromRgba(0xFF2B5C8F), 1.1, 8, std::move(onTap),
                              parent);
    card->setObjectName(QStringLiteral("rsWritingCard"));
    // These stops take the place of the ground colour given above, and a gradient is not drawn
    // from pieces in `_paintFace`.
    card->gradientStops = std::pair{QColor::fromRgba(0xFFE8EFF7), QColor::fromRgba(0xFFD6E3F1)};
    // This card has no face parts: a layout holds child widgets, so its sizes come from the
    // layout.
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(8, 6, 8, 6);
    col->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(new TileMarks({TileMark{{}, rsMarkFont(12, 800), QColor::fromRgba(0xFF2B5C8F), Qt::transparent,
                                           0, 0, 0, QStringLiteral("book"), 14, 0}},
                                 card),
                   0, Qt::AlignTop);
    row->addSpacing(5);
    row->addWidget(new TileText(event->titleShown(), rsMarkFont(12, 800), QColor::fromRgba(0xFF14304F), 2, 1.0, 0, card), 1);
    if (!event->year.trimmed().isEmpty()) {
        row->addSpacing(4);
        row->addWidget(new TileMarks({TileMark{rsLabel(event->year, event->mon, event->day), rsMarkFont(12, 900),
                                               Qt::white, QColor::fromRgba(0xFF2B5C8F), 7, 5, 1, {}, 0, 0}},
                                     card),
                       0, Qt::AlignTop);
    }
    col->addLayout(row);
    if (!event->places.isEmpty()) {
        QStringList names;
        for (const QString& p : event->places) names << tavirName(p);
        auto* line = new TileText(QStringLiteral(u"📍 ") + names.join(QStringLiteral(" · ")), rsMarkFont(10.5, 400),
                                  QColor::fromRgba(0xFF3E5A78), 1, 1.0, 2, card);
        line->setContentsMargins(19, 0, 0, 0);
        auto* indent = new QHBoxLayout;
        // 19 is the 14 of the icon and the 5 after it, which puts the places under the title.
        indent->setContentsMargins(19, 0, 0, 0);
        indent->addWidget(line);
        col->addLayout(indent);
    }
    return card;
}

// Adds the rows from top to bottom and leaves out those with nothing to show. `page` may be null:
// the card then takes the default palette and the grey hint, and a tap does nothing.
QWidget* _mvEventCard0(RsPageHost* page, const std::shared_ptr<ResearchEvent>& event, QWidget* parent) {
    RsPageRef guard(page);
    const auto open = [guard, event] { rsOpenEventEditor(guard, event); };
    if (event->track == kWritingsTrack) return rsWritingCard(event, open, parent);

    const QColor track = RsPageHost::_trackColor(event->track);
    const QPalette pal = page ? page->hostWidget()->palette() : QPalette();
    // Judged by the page's own window colour, so the card follows that palette and not a global
    // setting.
    const bool dark = pal.color(QPalette::Window).lightness() < 128;
    const QColor ground = QColor::fromRgba(rsCardBg(dark, pal.color(QPalette::Base).rgba(), event->track));
    auto* card = new RsTileCard(ground, alpha(track, 0.45), 1, 9, open, parent);
    card->setObjectName(QStringLiteral("rsEventCard"));
    card->setAccessibleName(event->titleShown());
    const QColor hint = tileHintOf(page ? page->hostWidget() : nullptr);
    RsTileCard::Face& face = card->face();
    using Part = RsTileCard::Face::Part;

    // `head` points into the face's list, so all of its fields are set before the next part is
    // added.
    Part& head = face.add(Part::Head, QStringLiteral("rsTileTrack"));
    head.left = {TileMark{tavirTrackLabel(event->track), rsMarkFont(10, 800), track, alpha(track, 0.12), 10, 6, 2, {}, 0, 0}};
    if (!event->insight().trimmed().isEmpty()) head.middle = rsInsightMark(card);
    // The count's text starts with a space because a mark leaves none after its icon.
    if (!event->sources.isEmpty())
        head.right << TileMark{QStringLiteral(" %1").arg(event->sources.size()), rsMarkFont(10, 400), hint, Qt::transparent,
                               0, 0, 0, QStringLiteral("check"), 11, 0};
    if (!event->year.trimmed().isEmpty()) {
        QString date = rsLabel(event->year, event->mon, event->day);
        // Looks in the stored title, not the shown one, so the prefix appears whatever language
        // the title is displayed in.
        if (event->title.contains(QStringLiteral(u"출생"))) date = rsKE(QStringLiteral(u"출생 "), QStringLiteral("Born ")) + date;
        // The gap of 6 parts the date from the source count. Without sources it remains in front
        // of the date, and the date still ends at the card's inner edge.
        head.right << TileMark{date, rsMarkFont(10.5, 900), Qt::white, track, 8, 6, 1, {}, 0, 6};
    }
    head.rightName = QStringLiteral("rsTileMeta");

    const auto text = [&face](const QString& name, const QString& shown, QFont font, QColor ink, int lines, qreal factor,
                              int above) {
        Part& t = face.add(Part::Text, name);
        t.text = shown;
        t.font = std::move(font);
        t.ink = std::move(ink);
        t.lines = lines;
        t.factor = factor;
        t.above = above;
    };
    text(QStringLiteral("rsTileTitle"), event->titleShown(), rsMarkFont(13, 700), pal.color(QPalette::WindowText), 2, 1.0, 4);
    if (!event->note.trimmed().isEmpty())
        text(QStringLiteral("rsTileNote"), event->noteShown(), rsMarkFont(11, 400), hint, 3, 1.4, 3);
    if (const QString insight = event->insightShown(); !event->insight().trimmed().isEmpty())
        face.add(Part::Child, QStringLiteral("rsTileInsight")).child = rsInsightBox(insight, 3, card);
    if (QWidget* picture = tilePicture(event->images, card)) face.add(Part::Child, QStringLiteral("rsTilePicture")).child = picture;

    const auto chips = [&face](const QString& name, QList<RsChip> list) {
        // `entityChips` can filter out everything it was given. An empty row would take no height,
        // but accessibility would still list it as a text.
        if (list.isEmpty()) return;
        Part& row = face.add(Part::Chips, name);
        row.chips = std::move(list);
        row.above = 6;
    };
    if (!event->people.isEmpty() || !event->places.isEmpty())
        chips(QStringLiteral("rsTileNames"), entityChips(page, event->people, event->places, true));
    if (!event->videos.isEmpty() || !event->links.isEmpty()) {
        QList<RsChip> links;
        for (const QString& v : event->videos)
            links << RsChip{QStringLiteral("movie"), _shortOf(v), track, [card, v] { rsOpenLink(card, v); }, v};
        // Copied for the actions below, so that a tap names the map link by the places the card
        // was built with.
        const QStringList places = event->places;
        for (const QString& l : event->links)
            links << RsChip{QStringLiteral("link"), _shortOf(l), track,
                            [card, l, places] { rsOpenLink(card, rsNamedMapLink(l, places)); }, l};
        chips(QStringLiteral("rsTileLinks"), links);
    }
    if (!event->bookIds.isEmpty())
        chips(QStringLiteral("rsTileBooks"), bookChips(page, event->bookIds, QColor::fromRgba(kTileAccent)));
    return card;
}

namespace {

// A tile of a page gets its link controls; one shown outside a page has no links to join.
QWidget* rsLinkable(RsPageHost* page, const QString& key, QWidget* tile, QWidget* parent) {
    // The key passed in is the tile's identity among the page's links, so it has to be the same
    // each time the tile is built.
    RsCardLinks* links = page ? RsCardLinks::of(page->state()) : nullptr;
    if (!links) {
        tile->setParent(parent);
        return tile;
    }
    return links->_clCardWrap(key, tile, parent);
}

} // namespace

QWidget* _mvEventCard(RsPageHost* page, const std::shared_ptr<ResearchEvent>& event, QWidget* parent) {
    // Made without a parent, since the card goes into the hover tools and those into the link
    // wrap; just the outermost widget is given `parent`.
    QWidget* body = _mvEventCard0(page, event, nullptr);
    auto* tile = new RsHoverActions(event, body, nullptr);
    tile->setObjectName(QStringLiteral("rsEventTile"));
    // No wider than the card, so tools placed at its right edge sit on it.
    tile->setMaximumSize(body->maximumSize());
    return rsLinkable(page, event->id, tile, parent);
}

// --- occurrence panel ----------------------------------------------------------------------------

RsOccurrences rsOccurrencesOf(const QString& name) {
    RsOccurrences out;
    // Every text contains the empty string, so an empty name would otherwise match each story and
    // event in the store.
    if (name.isEmpty()) return out;
    const ResearchStore& store = researchStore();
    for (const auto& s : *store.stories)
        if (s->people.contains(name) || s->places.contains(name) || s->body.contains(name)) out.stories << s;
    for (const auto& e : *store.events)
        if (e->people.contains(name) || e->places.contains(name) || e->note.contains(name) || e->title.contains(name))
            out.events << e;
    return out;
}

namespace {

// One line of the occurrence list. Its icon and texts are transparent to the mouse, so the row
// gets the press wherever it lands.
class OccurrenceRow : public QWidget {
  public:
    OccurrenceRow(const QString& icon, QColor ink, const QString& title, const QString& sub, std::function<void()> onTap,
                  QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 4, 12, 4);
        row->setSpacing(12);
        row->addWidget(new TileMarks({TileMark{{}, rsMarkFont(11, 400), ink, Qt::transparent, 0, 0, 0, icon, 16, 0}}, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* t = new TileText(title, rsMarkFont(12.5, 400), palette().color(QPalette::WindowText), 1, 1.0, 0, this);
        t->setObjectName(QStringLiteral("rsOccTitle"));
        texts->addWidget(t);
        texts->addWidget(new TileText(sub, rsMarkFont(11, 400), palette().color(QPalette::PlaceholderText), 1, 1.0, 0, this));
        row->addLayout(texts, 1);
    }

  protected:
    // Accepting the press is what brings the release to this row.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) {
            // Copied because the action closes the panel that holds this row, and the stored
            // function could go with it.
            const auto tap = _onTap;
            tap();
        }
    }

  private:
    std::function<void()> _onTap;
};

} // namespace

// `name` is taken by value: the coroutine may outlive the call, and a reference could then point
// at a string that is gone.
QCoro::Task<> _showEntity(RsPageHost* rawPage, QString name) {
    RsPageRef page(rawPage);
    if (!page) co_return;
    // Searched once, before the panel is built. The list shows what matched then and does not
    // follow later changes to the store.
    const RsOccurrences found = rsOccurrencesOf(name);
    auto& l10n = L10nService::instance();
    const auto builder = [page, name, found]() -> QWidget* {
        auto& l = L10nService::instance();
        QString head = name;
        // Must come before `enOf`, which reads the names this makes available.
        TranslitNames::ensure();
        if (const QString en = TranslitNames::enOf().value(name); !en.isEmpty()) head += QStringLiteral(" · ") + en;
        auto* icon = new TileMarks({TileMark{{}, rsMarkFont(11, 400), QColor::fromRgba(kTileAccent), Qt::transparent, 0, 0,
                                             0, QStringLiteral("lan"), 18, 0}},
                                   nullptr);
        auto* title = new QLabel(head);
        // A label guesses the format by itself, and a name that looks like markup would then be
        // rendered instead of shown as it is.
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("rsOccName"));
        title->setFont(rsMarkFont(16, 400));
        QVariantMap counts;
        counts.insert(QStringLiteral("a0"), found.stories.size());
        counts.insert(QStringLiteral("a1"), found.events.size());
        auto* count = new QLabel(l.t(QStringLiteral("rsStoryEventCount"), counts));
        count->setObjectName(QStringLiteral("rsOccCount"));
        count->setFont(rsMarkFont(11.5, 400));
        QPalette cp = count->palette();
        // A label draws its text in the window text colour, so the hint colour is put in that
        // role.
        cp.setColor(QPalette::WindowText, cp.color(QPalette::PlaceholderText));
        count->setPalette(cp);
        // Takes the spare width, which pushes the count to the far end of the title row.
        auto* spacer = new QWidget;
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

        QWidget* body = nullptr;
        if (found.stories.isEmpty() && found.events.isEmpty()) {
            auto* none = new QLabel(l.tr(QStringLiteral("rsNoOccurrence")));
            none->setObjectName(QStringLiteral("rsOccNone"));
            none->setAlignment(Qt::AlignCenter);
            none->setFont(rsMarkFont(12.5, 400));
            body = none;
        } else {
            auto* list = new QWidget;
            list->setObjectName(QStringLiteral("rsOccList"));
            auto* col = new QVBoxLayout(list);
            col->setContentsMargins(0, 4, 0, 4);
            col->setSpacing(0);
            const bool ko = isKo();
            for (const auto& s : found.stories) {
                QString t = ko || s->titleEn().trimmed().isEmpty() ? s->title : s->titleEn();
                // Tested last so that a story without a stored title shows the placeholder even
                // when it has an English one.
                if (s->title.isEmpty()) t = l.tr(QStringLiteral("rsNoTitle"));
                const QString sub = s->year.isEmpty() ? s->period : s->year;
                col->addWidget(new OccurrenceRow(QStringLiteral("auto_stories"), QColor::fromRgba(kTileAccent), t, sub,
                                                 [page, s, list] {
                                                     // The panel is closed first, while `list` still
                                                     // marks which one it is; the page is tested
                                                     // afterwards, as it may have gone while the panel
                                                     // was open.
                                                     rsClosePanel(list);
                                                     if (!page || !page->state()) return;
                                                     page->state()->rebuild([] { rsPage().view = 1; });
                                                     page->_openDetail(s);
                                                 },
                                                 list));
            }
            for (const auto& e : found.events) {
                const QString sub = rsLabel(e->year, e->mon, e->day) + QStringLiteral(" · ") + e->track;
                col->addWidget(new OccurrenceRow(QStringLiteral("edit_note"), RsPageHost::_trackColor(e->track),
                                                 e->titleShown(), sub,
                                                 [page, e, list] {
                                                     rsClosePanel(list);
                                                     rsOpenEventEditor(page, e);
                                                 },
                                                 list));
            }
            // Takes up the height left over, so that a few rows stay at the top instead of
            // spreading out.
            col->addStretch(1);
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(list);
            body = scroll;
        }
        auto* close = new QPushButton(l.tr(QStringLiteral("commonClose")));
        close->setObjectName(QStringLiteral("rsOccClose"));
        close->setFlat(true);
        QObject::connect(close, &QPushButton::clicked, close, [close] { rsClosePanel(close); });
        RsSidePanel::Fields fields;
        fields.title = {icon, title, spacer, count};
        fields.body = body;
        fields.actions = {close};
        auto* panel = new RsSidePanel(fields);
        panel->setObjectName(QStringLiteral("rsOccurrencePanel"));
        return panel;
    };
    (void)l10n;
    co_await rsShowSidePanel(page ? page->hostWidget() : nullptr, builder);
}

} // namespace zelvora

namespace zelvora {

// Title "A", year "1890" and body "B" give A, 1890, a blank line and B. Trimming removes the line
// breaks that an empty title, year or body leaves at either end.
QString rsStoryCopyText(const ResearchStory& story) {
    return (story.title + QLatin1Char('\n') + story.year + QStringLiteral("\n\n") + story.body).trimmed();
}

QWidget* _mvStoryCard0(RsPageHost* page, const std::shared_ptr<ResearchStory>& story, QWidget* parent) {
    RsPageRef guard(page);
    const QColor accent = QColor::fromRgba(kTileAccent);
    // The ground is a tint at alpha 0.05, not an opaque colour, so `_paintFace` hands its marks
    // and chips no colour to draw over and uses the lower bands for the box.
    auto* card = new RsTileCard(alpha(accent, 0.05), alpha(accent, 0.45), 1, 9,
                                [guard, story] {
                                    if (!guard || !guard->state()) return;
                                    guard->state()->rebuild([] { rsPage().view = 1; });
                                    guard->_openDetail(story);
                                },
                                parent);
    card->setObjectName(QStringLiteral("rsStoryCard"));
    auto& l10n = L10nService::instance();
    const QPalette pal = page ? page->hostWidget()->palette() : QPalette();
    const QColor hint = tileHintOf(page ? page->hostWidget() : nullptr);
    RsTileCard::Face& face = card->face();
    using Part = RsTileCard::Face::Part;
    Part& kind = face.add(Part::Head, QStringLiteral("rsStoryKind"));
    kind.left = {TileMark{l10n.tr(QStringLiteral("rsStory")), rsMarkFont(10, 800), accent, Qt::transparent, 0, 0, 0,
                          QStringLiteral("auto_stories"), 13, 0}};
    if (!story->period.trimmed().isEmpty()) {
        // The period is a text and not a mark, so a long one is held to one line within
        // `rightMaxW`, here 150 of the 264 inside the card.
        kind.rightName = QStringLiteral("rsStoryPeriod");
        kind.text = story->period;
        kind.font = rsMarkFont(10, 400);
        kind.ink = hint;
        kind.lines = 1;
        kind.rightMaxW = 150;
    }
    // An empty title gets a placeholder, which also serves as the card's accessible name.
    const QString title = story->title.isEmpty() ? l10n.tr(QStringLiteral("rsNoTitle")) : story->titleShown();
    card->setAccessibleName(title);
    Part& t = face.add(Part::Text, QStringLiteral("rsStoryTitle"));
    t.text = title;
    t.font = rsMarkFont(13, 700);
    t.ink = pal.color(QPalette::WindowText);
    t.lines = 2;
    t.above = 4;
    if (!story->body.trimmed().isEmpty()) {
        Part& body = face.add(Part::Text, QStringLiteral("rsStoryBody"));
        body.text = story->bodyShown();
        body.font = rsMarkFont(11, 400);
        body.ink = hint;
        body.lines = 3;
        body.factor = 1.4;
        body.above = 3;
    }
    if (QWidget* picture = tilePicture(story->images, card)) face.add(Part::Child, QStringLiteral("rsStoryPicture")).child = picture;
    if (!story->people.isEmpty() || !story->places.isEmpty()) {
        Part& names = face.add(Part::Chips, QStringLiteral("rsStoryNames"));
        // Names are not filtered here as they are on event cards, so the row has a chip for each
        // person and place of the story.
        names.chips = entityChips(page, story->people, story->places, false);
        names.above = 7;
    }
    if (!story->bookIds.isEmpty()) {
        Part& books = face.add(Part::Chips, QStringLiteral("rsStoryBooks"));
        books.chips = bookChips(page, story->bookIds, accent);
        books.above = 6;
    }
    return card;
}

QWidget* _mvStoryCard(RsPageHost* page, const std::shared_ptr<ResearchStory>& story, QWidget* parent) {
    // The copy tool does not keep the story alive by itself. The text is put together when it is
    // asked for, so it has the story's present content, and it is empty if the story has gone.
    const std::weak_ptr<ResearchStory> weak = story;
    QWidget* body = _mvStoryCard0(page, story, nullptr);
    auto* hover = new RsCopyHover(
        [weak] {
            const auto s = weak.lock();
            return s ? rsStoryCopyText(*s) : QString();
        },
        body, nullptr);
    hover->setObjectName(QStringLiteral("rsStoryTile"));
    hover->setMaximumSize(body->maximumSize());
    // The prefix keeps a story's link key apart from an event's, which is the bare id.
    return rsLinkable(page, QStringLiteral("st:") + story->id, hover, parent);
}

} // namespace zelvora
