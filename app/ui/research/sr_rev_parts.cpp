/*
 * Draws the buttons and the head line of the proposal box by hand and keeps each result as a
 * picture. A paint event compares the size, the pixel ratio and a small Look record with those of
 * the kept picture and draws again when they differ. The head line measures its parts once, on
 * first need, and its size hints and its painting share those measures. Whatever can change the
 * drawing during a widget's life has to be in its Look, or an outdated picture stays on screen.
 */
#include "ui/research/sr_rev_parts.h"

#include "services/analysis/rev_items.h"
#include "services/library/bilingual_text.h"
#include "ui/reader/revision/revision_record_cell.h"
#include "ui/reader/suggestions/suggestion_chips.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

const QColor kDisabledInk(0x9E, 0x9E, 0x9E);
const QColor kDisabledLine(0xBD, 0xBD, 0xBD);
const QColor kCaptionInk(0x75, 0x75, 0x75);
const QColor kEiInk(0x6A, 0x1B, 0x9A);
const QColor kEiFill(0xED, 0xE3, 0xF5);
const QColor kReviewInk(0xC6, 0x28, 0x28);
const QColor kReviewFill(0xFF, 0xEB, 0xEE);
constexpr int kGap = 4;

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

QFont buttonFont(const QFont& base) {
    QFont f = base;
    f.setPointSizeF(12);
    f.setBold(true);
    return f;
}

} // namespace

// A size of 18.0 sets 18 pixels, while 10.8 leaves the font as it came. Values below 1 are left
// out too, since a pixel size must be positive.
QFont srRevSized(QFont font, double px) {
    if (px >= 1 && px == std::floor(px)) font.setPixelSize(int(px));
    return font;
}

SrRevButton::SrRevButton(const QString& text, const QColor& colour, QWidget* parent)
    : QPushButton(text, parent), _colour(colour) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFont(buttonFont(font()));
}

// A label 40 wide and 15 high gives 40 + 22 = 62 by 15 + 8 = 23.
QSize SrRevButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // One pixel of outline, three of padding above and below, ten either side.
    return {metrics.horizontalAdvance(text()) + 2 * (10 + 1), metrics.height() + 2 * (3 + 1)};
}

// The colour is missing from Look because it is fixed at construction. The palette's key is there
// for the highlight colour of the focus ring.
void SrRevButton::paintEvent(QPaintEvent*) {
    QPainter shown(this);
    const bool on = isEnabled();
    const Look look{text(), on, isDown(), underMouse(), hasFocus(), palette().cacheKey(), font()};
    // The grid repaints its rows with every frame of a scroll: drawn once per size and state.
    _kept.draw(shown, size(), devicePixelRatioF(), look, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill(Qt::transparent);
        // Pressed is tested before hover, since the pointer is usually over a pressed button and
        // the stronger fill should win. A disabled button gets neither.
        if (on && look.down) fill = withAlpha(_colour, 0.16);
        else if (on && look.hover) fill = withAlpha(_colour, 0.08);
        p.setPen(QPen(on ? _colour : kDisabledLine, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setFont(font());
        p.setPen(on ? _colour : kDisabledInk);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (look.focus) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 4, 4);
        }
    });
}

// The ignored horizontal policy lets the line be narrower than its caption without widening the
// card. The accessible name holds the full caption even when the painted one is cut.
SrRevHead::SrRevHead(const RevRow& row, const QString& caption, const QColor& tint, double size, QWidget* parent)
    : QWidget(parent), _status(row.status), _caption(caption), _tint(tint), _ei(revIsEi(row.author)),
      _review(revNeedsReview(row)), _size(size) {
    setObjectName(QStringLiteral("srRevHead"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(texts().join(u' '));
}

QStringList SrRevHead::texts() const {
    QStringList out{QStringLiteral("\u2611"), suggestionStatusLabel(_status)};
    if (_ei) out << QStringLiteral("EI");
    if (_review) out << koOrE("\u26A0 재검토 필요", "\u26A0 Needs review");
    out << _caption;
    return out;
}

// Runs from const size hints as well as from painting, hence the mutable fields. The boxed marks
// cut their size to a whole pixel, so 15 * 0.62 = 9.3 becomes 9, while the check mark and the
// caption go through srRevSized() and ignore a fractional size. Absent marks are measured too but
// do not count towards the height.
void SrRevHead::_measure() const {
    if (_measured) return;
    _measured = true;
    const QFont base = font();
    const auto mark = [&](Mark& m, const QString& text, double px, QFont::Weight weight, bool boxed) {
        m.text = text;
        m.font = base;
        m.font.setPixelSize(std::max(1, int(px)));
        m.font.setWeight(weight);
        const QFontMetrics metrics(m.font);
        // A boxed mark: a one-pixel border and three pixels of padding either side.
        m.width = metrics.horizontalAdvance(text) + (boxed ? 2 * (1 + 3) : 0);
        m.height = metrics.height() + (boxed ? 2 : 0);
    };
    _check.text = QStringLiteral("\u2611");
    _check.font = srRevSized(base, _size * 1.05);
    _check.width = QFontMetrics(_check.font).horizontalAdvance(_check.text);
    _check.height = QFontMetrics(_check.font).height();
    mark(_eiMark, QStringLiteral("EI"), _size * 0.6, QFont::Black, true);
    mark(_reviewMark, koOrE("\u26A0 재검토 필요", "\u26A0 Needs review"), _size * 0.62, QFont::Black, true);
    _chip = suggestionStatusChipSize(_status, base);
    _captionFont = srRevSized(base, _size * 0.72);
    _height = std::max({_check.height, _chip.height(), _ei ? _eiMark.height : 0, _review ? _reviewMark.height : 0,
                        QFontMetrics(_captionFont).height()});
}

// Must take the same steps as paintEvent(). With size 15 the gap is 4; a check of 14 and a chip of
// 40 put the caption at 14 + 4 + 40 + 4 = 62, and an EI mark 20 wide moves it to 86.
int SrRevHead::_captionX() const {
    _measure();
    const int gap = int(_size * 0.3);
    int x = _check.width + gap + _chip.width() + gap;
    if (_ei) x += _eiMark.width + gap;
    if (_review) x += _reviewMark.width + gap;
    return x;
}

QSize SrRevHead::sizeHint() const {
    _measure();
    return {_captionX() + QFontMetrics(_captionFont).horizontalAdvance(_caption), _height};
}

// The caption is left out because it can be elided down to nothing; the marks before it cannot.
QSize SrRevHead::minimumSizeHint() const {
    _measure();
    return {_captionX(), _height};
}

// The measures depend on the font, so they are dropped and the layout is told to ask for the hints
// again.
void SrRevHead::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        _measured = false;
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void SrRevHead::paintEvent(QPaintEvent*) {
    _measure();
    QPainter shown(this);
    // Caption, status, tint and marks are fixed for the widget's life, so palette and font suffice
    // as the key. A changed row gets a new head when the box is rebuilt.
    _kept.draw(shown, size(), devicePixelRatioF(), Look{palette().cacheKey(), font()}, [this](QPainter& p) {
        const int h = height();
        const int gap = int(_size * 0.3);
        int x = 0;
        p.setFont(_check.font);
        p.setPen(_tint);
        p.drawText(QRect(x, 0, _check.width, h), Qt::AlignLeft | Qt::AlignVCenter, _check.text);
        x += _check.width + gap;
        paintSuggestionStatusChip(p, QRect(x, (h - _chip.height()) / 2, _chip.width(), _chip.height()), _status, font());
        x += _chip.width() + gap;
        if (_ei) {
            sugPaintChip(p, QRect(x, 0, _eiMark.width, h), _eiMark.text, _eiMark.font, kEiInk, kEiFill, withAlpha(kEiInk, 0.5), 4);
            x += _eiMark.width + gap;
        }
        if (_review) {
            sugPaintChip(p, QRect(x, 0, _reviewMark.width, h), _reviewMark.text, _reviewMark.font, kReviewInk, kReviewFill,
                         kReviewInk, 4);
            x += _reviewMark.width + gap;
        }
        // Once the marks have used up the width, the caption is skipped instead of being drawn
        // into an empty or negative rectangle.
        if (const int room = width() - x; room > 0) {
            p.setFont(_captionFont);
            p.setPen(kCaptionInk);
            p.drawText(QRect(x, 0, room, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetrics(_captionFont).elidedText(_caption, Qt::ElideRight, room));
        }
    });
}

} // namespace zelvora
