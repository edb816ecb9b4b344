/*
 * Makes the small marks of the research cards (era tags, grade badges, insight pills and boxes)
 * and the text and fill helpers they are painted with. The factories fill in a look and hand it to
 * a pill widget, or build the insight box, which measures and paints from the same laid-out lines.
 * Layouts, shaped lines, elided texts and font keys are kept in static tables that are emptied
 * whole when full. Those tables have no lock, so the helpers that use them must be called from one
 * thread.
 */
#include "ui/research/board/cards/rs_marks.h"

#include "services/research/board/research_periods.h"
#include "ui/icons/icon_painter.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QHash>
#include <QPainter>
#include <cmath>
#include <QPainterPath>
#include <QStaticText>
#include <QTextLayout>

namespace zelvora {

QFont rsMarkFont(qreal size, int weight) {
    QFont f;
    f.setPointSizeF(size);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The order of names decides first and the family second: an early name known only as a glyph wins
// over a later one known as a line icon. With no known name the icon is null.
QIcon rsFirstIcon(const QStringList& names, const QColor& color, int px) {
    for (const QString& n : names) {
        if (IconPainter::knows(IconFamily::line, n)) return IconPainter::icon(IconFamily::line, n, color, px);
        if (IconPainter::knows(IconFamily::glyph, n)) return IconPainter::icon(IconFamily::glyph, n, color, px);
    }
    return {};
}

namespace {

// Breaks the text with QTextLayout, notes where each line starts and how long it is, then cuts
// those spans out of the text as strings. The caller draws them itself, lineHeight apart.
RsLaidText layText(const QString& text, const QFont& font, qreal width, qreal lineFactor, std::optional<int> maxLines) {
    RsLaidText out;
    const QFontMetricsF fm(font);
    out.lineHeight = fm.height() * lineFactor;
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    QList<std::pair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before textLength is read, since it decides where the line breaks.
        // The floor of 1 covers a box narrower than its own padding, where the width passed in is
        // zero or negative.
        line.setLineWidth(std::max<qreal>(1, width));
        spans << std::pair{line.textStart(), line.textLength()};
    }
    layout.endLayout();
    // No limit, zero and a negative limit all keep every line.
    const qsizetype keep = maxLines && *maxLines > 0 ? std::min<qsizetype>(*maxLines, spans.size()) : spans.size();
    for (qsizetype i = 0; i < keep; ++i) {
        QString part = text.mid(spans[i].first, spans[i].second);
        if (part.endsWith(QLatin1Char('\n'))) part.chop(1);
        // Reached only when lines were dropped: five lines with a limit of 2 keep two, and the
        // second gets the ellipsis. It is added before eliding so that a short last line, which
        // fits as it is, still shows that text is missing.
        if (i == keep - 1 && keep < spans.size())
            part = fm.elidedText(part + QStringLiteral("…"), Qt::ElideRight, width);
        out.lines << part;
    }
    return out;
}

} // namespace

// The reference points into the table, and a later call that adds a font may move or drop it. Use
// or copy it before calling again.
const QString& rsFontKey(const QFont& font) {
    static QHash<QFont, QString> keys;
    if (const auto it = keys.constFind(font); it != keys.cend()) return *it;
    if (keys.size() >= 256) keys.clear();
    return *keys.insert(font, font.key());
}

RsLaidText rsLayText(const QString& text, const QFont& font, qreal width, qreal lineFactor, std::optional<int> maxLines) {
    // A board, spectrum or year line made again lays out the same card texts: each is laid out
    // once per text, font, width, line factor and line limit.
    static QHash<QString, RsLaidText> laid;
    // The text goes last, behind a separator, so nothing in it can be read as one of the fields
    // before it. A missing limit is written as -1, which lays out the same way. Anything new that
    // changes the layout must join this key, or old lines come back.
    const QString key = QString::number(width) + QLatin1Char(' ') + QString::number(lineFactor) + QLatin1Char(' ') +
                        QString::number(maxLines.value_or(-1)) + QLatin1Char(' ') + rsFontKey(font) + QChar(0x1f) + text;
    if (const auto it = laid.constFind(key); it != laid.cend()) return *it;
    if (laid.size() >= 20000) laid.clear();
    return *laid.insert(key, layText(text, font, width, lineFactor, maxLines));
}

namespace {

// Stands in when there is nothing to show, so a caller gets a widget it can place and need not
// test for null.
QWidget* noMark(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setFixedSize(0, 0);
    return w;
}

// A rounded pill with an optional icon and one line of text; the box keeps its outer margins.
class RsMarkPill : public QWidget {
  public:
    // An invalid fill, the default, paints no box, and an empty icon name leaves out the icon and
    // its gap. The outer margins are part of the widget's size but stay unpainted.
    struct Look {
        QColor fill;
        QColor ink;
        qreal radius = 0;
        qreal padX = 0, padY = 0;
        QMargins outer;
        QString icon;
        int iconPx = 0;
        int gap = 0;
    };
    RsMarkPill(QString text, QFont font, Look look, QWidget* parent)
        : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _look(std::move(look)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(_text);
    }
    // Adds up the same parts that paintEvent steps through, so a change in one needs the other.
    // With text 40 wide, padX 5, an 11 pixel icon, a gap of 2 and an outer right margin of 6, the
    // width is 40 + 10 + 13 + 6 = 69.
    QSize sizeHint() const override {
        const QFontMetricsF fm(_font);
        qreal w = fm.horizontalAdvance(_text) + 2 * _look.padX;
        if (!_look.icon.isEmpty()) w += _look.iconPx + _look.gap;
        const qreal h = std::max<qreal>(fm.height(), _look.iconPx) + 2 * _look.padY;
        return QSize(int(std::ceil(w)) + _look.outer.left() + _look.outer.right(),
                     int(std::ceil(h)) + _look.outer.top() + _look.outer.bottom());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).marginsRemoved(_look.outer);
        if (_look.fill.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(_look.fill);
            p.drawRoundedRect(box, _look.radius, _look.radius);
        }
        qreal x = box.left() + _look.padX;
        if (!_look.icon.isEmpty()) {
            const qreal top = box.center().y() - _look.iconPx / 2.0;
            IconPainter::paint(p, IconFamily::line, _look.icon, _look.ink, QRectF(x, top, _look.iconPx, _look.iconPx), 2.4);
            x += _look.iconPx + _look.gap;
        }
        p.setFont(_font);
        p.setPen(_look.ink);
        // The text may run to the box's right edge, so the right padding takes up small
        // differences between measured and drawn width.
        p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }

  private:
    QString _text;
    QFont _font;
    Look _look;
};

constexpr QRgb kInsightInk = 0xFF8A5A00;

// The height depends on the width through the wrapped text. heightForWidth and paintEvent must
// therefore use the same inner width, heading height, line factor and line limit, or the last
// lines fall outside the box.
class RsInsightBoxWidget : public QWidget {
  public:
    RsInsightBoxWidget(QString text, std::optional<int> maxLines, QWidget* parent)
        : QWidget(parent), _text(std::move(text)), _maxLines(maxLines), _labelFont(rsMarkFont(10, 800)),
          _textFont(rsMarkFont(11, 400)) {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag on the policy, layouts would not ask for heightForWidth.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        setAccessibleName(kRsInsightLabel());
        setAccessibleDescription(_text);
    }
    bool hasHeightForWidth() const override { return true; }
    // At width 280 the text gets 264. With a heading 16 high and two lines of 21, the height is 6
    // + 6 + 16 + 3 + 42 + 7 = 80.
    int heightForWidth(int w) const override {
        const RsLaidText laid = rsLayText(_text, _textFont, w - kLeft - kRight, 1.4, _maxLines);
        const qreal head = std::max<qreal>(12, QFontMetricsF(_labelFont).height());
        return int(std::ceil(kAbove + kTop + head + 3 + laid.lines.size() * laid.lineHeight + kBottom));
    }
    QSize sizeHint() const override { return QSize(280, heightForWidth(280)); }

  protected:
    // kAbove is an empty strip over the painted box; the others are paddings inside it.
    static constexpr int kAbove = 6, kLeft = 8, kTop = 6, kRight = 8, kBottom = 7;
    static constexpr int kBands = 24;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, kAbove, width(), height() - kAbove);
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, QColor(0xFFFFF0C8));
        g.setColorAt(1, QColor(0xFFFFF8E6));
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        // A box's rows blended at once go to the raster engine's thread pool, whose wake-ups cost
        // more than the fill: a drag repaints every box in sight at every frame.
        rsPaintInBands(p, rect(), kBands, [&] { p.fillPath(path, g); });
        // The clip makes the 4 pixel bar follow the rounded corners on the left. The bands
        // intersect their clip with this one, so it holds in each of them.
        p.save();
        p.setClipPath(path);
        rsPaintInBands(p, rect(), kBands, [&] { p.fillRect(QRectF(box.left(), box.top(), 4, box.height()), QColor(kInsightInk)); });
        p.restore();

        const qreal inner = box.width() - kLeft - kRight;
        const qreal head = std::max<qreal>(12, QFontMetricsF(_labelFont).height());
        qreal y = box.top() + kTop;
        IconPainter::paint(p, IconFamily::line, QStringLiteral("lightbulb"), QColor(kInsightInk),
                           QRectF(kLeft, y + (head - 12) / 2, 12, 12));
        p.setFont(_labelFont);
        p.setPen(QColor(kInsightInk));
        const qreal labelX = kLeft + 12 + 4;
        // The 16 is the icon's 12 and the space of 4 after it.
        const QString label = QFontMetricsF(_labelFont).elidedText(kRsInsightLabel(), Qt::ElideRight, inner - 16);
        p.drawText(QRectF(labelX, y, inner - 16, head), Qt::AlignVCenter | Qt::AlignLeft, label);
        y += head + 3;
        p.setFont(_textFont);
        p.setPen(QColor(0xFF5A4300));
        const RsLaidText laid = rsLayText(_text, _textFont, inner, 1.4, _maxLines);
        for (const QString& line : laid.lines) {
            p.drawText(QRectF(kLeft, y, inner, laid.lineHeight), Qt::AlignVCenter | Qt::AlignLeft, line);
            y += laid.lineHeight;
        }
    }

  private:
    QString _text;
    std::optional<int> _maxLines;
    QFont _labelFont;
    QFont _textFont;
};

} // namespace

// A year without an era row gives the empty mark. The argument full counts only for the big tag:
// the small one shows the short name either way, and the tooltip carries the long name for both.
QWidget* rsEraTag(qint64 year, bool big, bool full, QWidget* parent) {
    const int row = rsEraIdx(year);
    if (row < 0) return noMark(parent);
    const RsEraRow& r = kRsEraTable[std::size_t(row)];
    const QString shortName = rsEraName(QString::fromUtf8(r.shortName));
    const QString longName = rsEraName(QString::fromUtf8(r.longName));
    RsMarkPill::Look look;
    QWidget* w = nullptr;
    if (big) {
        look.fill = QColor(r.color);
        look.ink = Qt::white;
        look.radius = 7;
        look.padX = 7;
        look.padY = 2;
        look.outer = QMargins(0, 4, 0, 0);
        w = new RsMarkPill(full ? longName : shortName, rsMarkFont(11.5, 900), look, parent);
    } else {
        look.ink = QColor(r.color);
        look.outer = QMargins(0, 2, 0, 0);
        w = new RsMarkPill(shortName, rsMarkFont(10.5, 700), look, parent);
    }
    w->setToolTip(longName);
    return w;
}

// Grade 0 means no badge.
QWidget* rsGradeBadge(int grade, QWidget* parent) {
    if (grade == 0) return noMark(parent);
    RsMarkPill::Look look;
    look.fill = QColor(rsGradeColor(grade));
    look.ink = Qt::white;
    look.radius = 3;
    look.padX = 4;
    look.padY = 0.5;
    return new RsMarkPill(QString::number(grade), rsMarkFont(9.5, 900), look, parent);
}

namespace {

// A text shaped once: its glyphs, and the size of its one line as QPainter::drawText measures it.
struct ShapedLine {
    QStaticText glyphs;
    qreal width = 0;
    qreal height = 0;
};

// The text is laid out twice with the same options: QTextLayout gives the measures, QStaticText
// the glyphs to draw. The reference is good only until a later call adds a line or empties the
// table.
const ShapedLine& shapedLine(const QString& text, const QFont& font) {
    static QHash<QString, ShapedLine> shaped;
    const QString key = rsFontKey(font) + QChar(0x1f) + text;
    if (const auto it = shaped.constFind(key); it != shaped.cend()) return *it;
    if (shaped.size() >= 8192) shaped.clear();
    ShapedLine line;
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(opt);
    layout.beginLayout();
    if (QTextLine l = layout.createLine(); l.isValid()) {
        // Wide enough not to limit the line; naturalTextWidth then gives the width of the text
        // itself.
        l.setLineWidth(1e7);
        line.width = l.naturalTextWidth();
        line.height = l.ascent() + l.descent();
    }
    layout.endLayout();
    line.glyphs = QStaticText(text);
    // The default format guesses, and a text that looks like markup would be drawn as rich text.
    line.glyphs.setTextFormat(Qt::PlainText);
    line.glyphs.setTextOption(opt);
    line.glyphs.setPerformanceHint(QStaticText::AggressiveCaching);
    // Shapes now, for this font and no transform, rather than at the first draw. rsDrawLine passes
    // the painter's own font, so the prepared glyphs fit.
    line.glyphs.prepare(QTransform(), font);
    return *shaped.insert(key, std::move(line));
}

QString elidedLine(const QString& text, const QFont& font, qreal width) {
    static QHash<QString, QString> elided;
    const QString key = QString::number(width) + QLatin1Char(' ') + rsFontKey(font) + QChar(0x1f) + text;
    if (const auto it = elided.constFind(key); it != elided.cend()) return *it;
    if (elided.size() >= 8192) elided.clear();
    return *elided.insert(key, QFontMetricsF(font).elidedText(text, Qt::ElideRight, width));
}

// False for line and paragraph separators and for control characters below 0x20, such as tab and
// newline.
bool plainLine(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph || c.unicode() < 0x20)
            return false;
    return true;
}

} // namespace

// Draws one line, left aligned and centred in height, with the painter's current font and pen.
// Plain text under a mere shift goes through the kept glyphs; the rest goes through drawText,
// including fonts with underline, overline or strike-out.
void rsDrawLine(QPainter& p, const QRectF& box, const QString& raw, bool elide) {
    const QFont font = p.font();
    const QString text = elide ? elidedLine(raw, font, box.width()) : raw;
    if (text.isEmpty()) return;
    // Under a scale or a rotation (a zoomed view's, or a high-density screen's), and for texts that
    // drawText changes first (breaks, tabs), the painter's own path.
    if (p.deviceTransform().type() > QTransform::TxTranslate || !plainLine(text) || font.underline() ||
        font.strikeOut() || font.overline()) {
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return;
    }
    const ShapedLine& line = shapedLine(text, font);
    const QPointF at(box.left(), box.top() + (box.height() - line.height) / 2);
    // Text that spills over is cut at the box; one that fits skips the cost of saving and
    // clipping.
    const bool clip = !box.contains(QRectF(at, QSizeF(line.width, line.height)));
    if (clip) {
        p.save();
        p.setClipRect(box, Qt::IntersectClip);
    }
    p.drawStaticText(at, line.glyphs);
    if (clip) p.restore();
}

// Runs paint once per band under a clip, so paint must draw the same thing at each call and leave
// the painter as it found it.
void rsPaintInBands(QPainter& p, const QRect& bounds, int bands, const std::function<void()>& paint) {
    const QTransform t = p.deviceTransform();
    // Band edges must fall on whole device pixels. Under a scale, a rotation or a fractional shift
    // two bands could share a row of pixels and blend it twice, so paint then runs once without
    // bands.
    const bool whole = t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
    if (!whole || bands <= 0 || bounds.height() <= bands) {
        paint();
        return;
    }
    // QRect's bottom is its last row, hence the + 1: a height of 60 from 0 in bands of 24 gives
    // bands at 0, 24 and 48, the last 12 high.
    for (int y = bounds.top(); y <= bounds.bottom(); y += bands) {
        p.save();
        p.setClipRect(QRect(bounds.left(), y, bounds.width(), std::min(bands, bounds.bottom() + 1 - y)), Qt::IntersectClip);
        paint();
        p.restore();
    }
}

// Cuts the fill itself into pieces and needs no clip: a strip 200 high is filled as 88, 88 and 24.
// An empty strip draws nothing.
void rsFillStrip(QPainter& p, const QRect& strip, const QColor& color) {
    constexpr int kBand = 88;
    for (int y = strip.top(); y <= strip.bottom(); y += kBand)
        p.fillRect(QRect(strip.left(), y, strip.width(), std::min(kBand, strip.bottom() + 1 - y)), color);
}

QWidget* rsInsightMark(QWidget* parent) {
    RsMarkPill::Look look;
    look.fill = QColor(kInsightInk);
    look.ink = Qt::white;
    look.radius = 8;
    look.padX = 5;
    look.padY = 1;
    // Keeps 6 pixels free on the right, inside the widget, so the neighbour needs no spacing of
    // its own.
    look.outer = QMargins(0, 0, 6, 0);
    look.icon = QStringLiteral("lightbulb");
    look.iconPx = 11;
    look.gap = 2;
    auto* w = new RsMarkPill(rsInsightWord(), rsMarkFont(9.5, 900), look, parent);
    w->setToolTip(kRsInsightLabel());
    return w;
}

// Without a line limit the box grows to show the whole text.
QWidget* rsInsightBox(const QString& text, std::optional<int> maxLines, QWidget* parent) {
    return new RsInsightBoxWidget(text, maxLines, parent);
}

} // namespace zelvora
