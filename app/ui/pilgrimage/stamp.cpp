/*
 * Draws a round, dated stamp and opens a larger one in a dialog when it is clicked. StampPainter
 * does the drawing for both the small tilted Stamp and the upright canvas in StampDialog, and
 * takes its measures as shares of the radius, apart from the month's letter spacing. The ring's
 * text is laid out first, one angle per glyph, and then painted from that layout, so the two steps
 * have to use the same font, size and radius. Times come in as milliseconds since the epoch and
 * are turned to local time before a date is read from them.
 */
#include "ui/pilgrimage/stamp.h"

#include "services/records/holy_place.h"
#include "services/settings/l10n_service.h"
#include "util/js_text.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

// Fonts are shaped at this pixel size and scaled to the stamp's, so a small stamp keeps the
// fractional sizes that a whole-pixel font would round away.
constexpr double kStampBasePx = 100.0;

// The spacing is given in the stamp's pixels and enlarged here, because the caller's scaling
// shrinks it again: 1 px at size 12 is set as 8.33 and drawn at 0.12 of that. The size has to be
// above zero.
QFont stampFont(int weight, double spacingPx, double px) {
    QFont f;
    f.setPixelSize(int(kStampBasePx));
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacingPx * kStampBasePx / px);
    f.setKerning(true);
    return f;
}

QColor stampInk(double opacity) {
    QColor c(0xE0, 0x60, 0x7A);
    c.setAlphaF(float(opacity));
    return c;
}

// Draws `text` with its top edge at `top`, centred on `cx`, at `px` pixels.
void drawCentredLine(QPainter& p, const QString& text, const QFont& font, double px, double cx, double top,
                     double lineHeight = 0) {
    // With a line height of 1.0, size 42, ascent 90 and descent 30, the baseline lies 31.5 below
    // `top`; without a line height it would be the full scaled ascent, 37.8.
    const QFontMetricsF fm(font);
    const double k = px / kStampBasePx;
    const double w = fm.horizontalAdvance(text) * k;
    // A line height of 1.0 is the font size itself; the glyphs keep their share of it.
    const double baseline = lineHeight > 0 ? top + px * lineHeight * fm.ascent() / (fm.ascent() + fm.descent())
                                           : top + fm.ascent() * k;
    p.save();
    p.translate(cx - w / 2, baseline);
    p.scale(k, k);
    p.setFont(font);
    p.drawText(QPointF(0, 0), text);
    p.restore();
}

} // namespace

StampPainter::StampPainter(QDateTime date_, QString label_) : date(std::move(date_)), label(std::move(label_)) {}

// The trailing separator stands between the end of the text and its start when the text runs the
// whole way round.
QString StampPainter::ringText() const {
    const QString base = label.isEmpty() ? L10nService::instance().tE(QStringLiteral("PILGRIMAGE \u2022 HOLY LAND")) : label;
    return base.toUpper() + QStringLiteral("  \u2022  ");
}

QString StampPainter::monthText() const {
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // An invalid date gives month 0, which the range check below turns into an empty string
    // instead of an index before the table.
    const int m = date.date().month();
    if (std::optional<QString> local = L10nService::instance().monthShortOrNull(m)) return *local;
    return m >= 1 && m <= 12 ? QString::fromLatin1(months[m - 1]) : QString();
}

// Measures the glyphs in a first pass, as the start angle and the squeeze depend on the total
// width, and places them in a second. Splitting at grapheme boundaries keeps an accent or a
// surrogate pair with its letter.
StampPainter::RingLayout StampPainter::ringLayout(double r) const {
    RingLayout out;
    const QString text = ringText();
    const double px = 0.17 * r;
    const QFontMetricsF fm(stampFont(800, 0, px));
    const double k = px / kStampBasePx;
    double total = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to != -1; to = finder.toNextBoundary()) {
        RingGlyph g;
        g.text = text.mid(from, to - from);
        g.width = fm.horizontalAdvance(g.text) * k;
        total += g.width;
        out.glyphs << g;
        from = to;
    }
    // Midway between the outer ring at 0.97 and the next at 0.66.
    const double R = 0.815 * r;
    const double L = 2 * M_PI * R;
    out.squeeze = total > L ? L / total : 1.0;
    // The text is centred on the top of the circle, at -90 degrees. If it fills half the
    // circumference it runs from -180 to 0 degrees; at 1.25 times the circumference it is squeezed
    // by 0.8 and takes the full turn from the bottom.
    out.startAngle = -M_PI / 2 - std::min(total, L) / (2 * R);
    double a = out.startAngle;
    for (RingGlyph& g : out.glyphs) {
        g.angle = a + (g.width * out.squeeze / 2) / R;
        a += g.width * out.squeeze / R;
    }
    return out;
}

void StampPainter::paint(QPainter& p, const QSizeF& size) const {
    const double r = size.width() / 2;
    // Besides having nothing to draw, a zero radius would make stampFont divide by zero.
    if (r <= 0) return;
    const QPointF c(size.width() / 2, size.height() / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setBrush(Qt::NoBrush);
    // Each pair is a radius and a pen width. The outer ring reaches 0.97 + 0.0275 = 0.9975 of the
    // radius, so its stroke stays within the widget.
    static constexpr double rings[3][2] = {{0.97, 0.055}, {0.66, 0.045}, {0.44, 0.035}};
    for (const auto& ring : rings) {
        p.setPen(QPen(stampInk(0.82), ring[1] * r));
        p.drawEllipse(c, ring[0] * r, ring[0] * r);
    }

    const double px = 0.17 * r;
    const QFont ringFont = stampFont(800, 0, px);
    const QFontMetricsF fm(ringFont);
    const double k = px / kStampBasePx;
    const double half = fm.height() * k / 2;
    const double R = 0.815 * r;
    const RingLayout layout = ringLayout(r);
    p.setPen(stampInk(0.85));
    p.setFont(ringFont);
    for (const RingGlyph& g : layout.glyphs) {
        p.save();
        // The order matters: move to the glyph's centre on the ring, turn it so its top points
        // outward (no turn at the top of the circle), then squeeze along the ring. The shift by
        // half the unsqueezed width comes after the squeeze, which shortens it to match.
        p.translate(c.x() + R * std::cos(g.angle), c.y() + R * std::sin(g.angle));
        p.rotate((g.angle + M_PI / 2) * 180 / M_PI);
        p.scale(layout.squeeze, 1);
        p.translate(-g.width / 2, -half);
        p.scale(k, k);
        p.drawText(QPointF(0, fm.ascent()), g.text);
        p.restore();
    }

    p.setPen(stampInk(0.85));
    drawCentredLine(p, QStringLiteral("\u2766"), stampFont(400, 0, 0.2 * r), 0.2 * r, c.x(), c.y() - 0.62 * r);
    const double nine = 0.42 * r;
    p.setPen(stampInk(0.88));
    // The line height of 1.0 makes the digit's box exactly `nine` high, so its middle lies 0.03 of
    // the radius above the centre.
    drawCentredLine(p, QStringLiteral("9"), stampFont(800, 0, nine), nine, c.x(), c.y() - nine / 2 - 0.03 * r, 1.0);
    p.setPen(stampInk(0.8));
    drawCentredLine(p, monthText(), stampFont(800, 1.0, 0.1 * r), 0.1 * r, c.x(), c.y() + 0.2 * r);
    p.restore();
}

bool StampPainter::shouldRepaint(const StampPainter& old) const {
    return old.date != date || old.label != label;
}

Stamp::Stamp(qint64 at, double size, QString label, QWidget* parent)
    : QWidget(parent), _at(at), _label(std::move(label)) {
    // A fractional size is rounded up, 47.2 to 48, so the widget isn't smaller than asked for.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

QColor Stamp::ink() {
    return stampInk(1.0);
}

void Stamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSizeF s = size();
    // Turns the drawing about the widget's centre by -0.12 radians, nearly 7 degrees
    // anticlockwise. Without the two moves it would swing about the top left corner.
    p.translate(s.width() / 2, s.height() / 2);
    p.rotate(-0.12 * 180 / M_PI);
    p.translate(-s.width() / 2, -s.height() / 2);
    StampPainter(QDateTime::fromMSecsSinceEpoch(_at).toLocalTime(), _label).paint(p, s);
}

void Stamp::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        openDialog();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Returns at once with the dialog open. It deletes itself when closed, so the pointer mustn't be
// kept past that.
QDialog* Stamp::openDialog() {
    auto* dialog = new StampDialog(QDateTime::fromMSecsSinceEpoch(_at).toLocalTime(), _label, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

namespace {

class StampCanvas : public QWidget {
  public:
    StampCanvas(QDateTime date, QString label, QWidget* parent)
        : QWidget(parent), _painter(std::move(date), std::move(label)) {
        setFixedSize(240, 240);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        _painter.paint(p, size());
    }

  private:
    StampPainter _painter;
};

} // namespace

StampDialog::StampDialog(const QDateTime& date, const QString& label, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("stampDialog"));
    setModal(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFB, 0xF8, 0xF1));
    setPalette(pal);
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(22, 22, 22, 22);
    col->setSpacing(12);
    col->addWidget(new StampCanvas(date, label, this), 0, Qt::AlignHCenter);
    auto* line = new QLabel(dateLine(date.date()), this);
    line->setObjectName(QStringLiteral("stampDate"));
    QFont f = line->font();
    f.setPixelSize(14);
    line->setFont(f);
    QPalette lp = line->palette();
    lp.setColor(QPalette::WindowText, QColor(0x6B, 0x85, 0x90));
    line->setPalette(lp);
    line->setAlignment(Qt::AlignHCenter);
    col->addWidget(line);
}

QString StampDialog::dateLine(const QDate& date) {
    return QStringLiteral("%1. %2. %3.").arg(date.year()).arg(date.month()).arg(date.day());
}

// "Old House (North Wing)" in "Haifa, Israel" gives "Old House • Haifa". The name is cut to 30
// characters before the city is added, so the result can be longer, and a city already in the cut
// name isn't repeated.
QString _ringOf(const HolyPlace& place) {
    static const QRegularExpression parenthesised(jsSpaceClass() + QStringLiteral("*\\(") +
                                                  jsAnyButLineTerminator() + QStringLiteral("*?\\)"));
    QString name = jsTrimmed(QString(place.nameEn).remove(parenthesised));
    if (name.size() > 30) name = jsTrimmed(name.left(30));
    const QString city = jsTrimmed(place.city.section(QLatin1Char(','), 0, 0));
    if (city.isEmpty() || name.contains(city, Qt::CaseInsensitive)) return name;
    return name + QStringLiteral(" \u2022 ") + city;
}

QString _stampText(qint64 ms) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    return L10nService::instance().numMd(t.date()) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm"));
}

} // namespace zelvora
