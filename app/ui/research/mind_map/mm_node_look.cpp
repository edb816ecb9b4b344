/*
 * Turns the state of the year mind map into values that can be painted, and paints them.
 * mmNodeLook reads the map state and the palette and writes sizes, texts and colours into a look;
 * the painting half works from that look and never goes back to the state. mmPaintNode and
 * mmPaintNodeGround both run lookPaint, which insets the shape and hands it to the painter for its
 * kind. The look's key stands for its contents, so it has to cover what the painters read.
 */
#include "ui/research/mind_map/mm_node_look.h"

#include "services/research/board/research_cards.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/translit_names.h"
#include "services/research/tavir_i18n.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/mind_map/mind_map_model.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHashFunctions>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

// The part inside the first pair of parentheses, else the whole label.
QString lookHubEra(const QString& era) {
    // For "ab(cd)" open is 2 and close is 5, so mid(3, 2) gives "cd". A parenthesis that is never
    // closed leaves close at -1 and the whole label is used.
    const qsizetype open = era.indexOf(QLatin1Char('('));
    const qsizetype close = open < 0 ? -1 : era.indexOf(QLatin1Char(')'), open + 1);
    return close > open && open >= 0 ? era.mid(open + 1, close - open - 1) : era;
}

// An unset colour counts as 0, so that looks of other kinds hash the same whatever QColor holds
// while invalid.
quint64 lookColour64(const QColor& c) { return c.isValid() ? quint64(c.rgba64()) : 0; }

void lookPaintHub(QPainter& p, const MmNodeLook& look, const QRectF& r, bool texts) {
    QRadialGradient g(r.center(), r.width() / 2);
    g.setColorAt(0, QColor(0x26, 0xA6, 0x9A));
    g.setColorAt(1, QColor(0x00, 0x69, 0x5C));
    p.setPen(Qt::NoPen);
    // The shadow goes down first, 3 lower than the disc, so that the disc covers all but its lower
    // rim.
    p.setBrush(QColor(0, 0, 0, 51));
    p.drawEllipse(r.translated(0, 3));
    p.setBrush(g);
    p.drawEllipse(r);
    if (!texts) return;
    p.setPen(Qt::white);
    p.setFont(mmUiFont(look.era ? 17 : 30, 900));
    // With the hub's size of 140 the inset r runs from 2 to 138: the big text takes y 24 to 80,
    // the count 82 to 100 and the hint 100 to 116, so the lines never overlap.
    p.drawText(QRectF(r.left() + 6, r.top() + 22, r.width() - 12, 56), Qt::AlignCenter | Qt::TextWordWrap, look.big);
    p.setPen(QColor(255, 255, 255, 178));
    p.setFont(mmUiFont(11.5, 700));
    p.drawText(QRectF(r.left(), r.top() + 80, r.width(), 18), Qt::AlignCenter, look.count);
    if (!look.hint.isEmpty()) {
        p.setFont(mmUiFont(9.5, 400));
        p.drawText(QRectF(r.left(), r.top() + 98, r.width(), 16), Qt::AlignCenter, look.hint);
    }
}

void lookPaintEvent(QPainter& p, const MmNodeLook& look, const QRectF& r, bool texts) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 34));
    p.drawRoundedRect(r.translated(0, 2), 10, 10);
    p.setPen(QPen(look.colour, 2));
    p.setBrush(look.base);
    p.drawRoundedRect(r, 10, 10);
    if (!texts) return;
    p.setPen(look.colour);
    p.setFont(mmUiFont(10.5, 900));
    p.drawText(QRectF(r.left() + 9, r.top() + 6, r.width() - 18, 16), Qt::AlignLeft | Qt::AlignVCenter, look.date);
    p.setPen(look.text);
    const QFont tf = mmUiFont(11, 600);
    p.setFont(tf);
    const QFontMetricsF fm(tf);
    // The title starts below the date line and leaves 8 free at the bottom of the card.
    const QRectF tr(r.left() + 9, r.top() + 24, r.width() - 18, r.height() - 32);
    // As many lines as fit, from one to three: a box 40 high with a line spacing of 15 gives 2.
    const int lines = std::max(1, std::min(3, int(tr.height() / fm.lineSpacing())));
    // Elided as one long line over the widths of the lines together. The 8 taken off allows for
    // the space that word wrapping leaves at line ends.
    const QString t = fm.elidedText(look.title, Qt::ElideRight, tr.width() * lines - 8);
    p.drawText(tr, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, t);
}

// The grade's pill as the board's mark draws it, a widget within the node: clipped to the device
// pixels its box rounds to.
void lookPaintBadge(QPainter& p, const MmNodeLook& look) {
    p.save();
    const QTransform t = p.worldTransform();
    // The clip is a whole-pixel rectangle, which fits the badge only while the painter is not
    // turned; otherwise the pill is painted without it.
    if (t.type() <= QTransform::TxScale) {
        const QRectF on = t.mapRect(look.badge);
        p.setWorldTransform(QTransform());
        // QRect's two-point form includes its last pixel, hence the -1: edges at 10.4 and 30.6
        // round to 10 and 31, and the clip covers pixels 10 to 30.
        p.setClipRect(QRect(QPoint(qRound(on.left()), qRound(on.top())), QPoint(qRound(on.right()) - 1, qRound(on.bottom()) - 1)),
                      Qt::IntersectClip);
        p.setWorldTransform(t);
    }
    p.translate(look.badge.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), look.badge.size());
    p.setPen(Qt::NoPen);
    p.setBrush(look.gradeFill);
    p.drawRoundedRect(box, 3, 3);
    p.setFont(rsMarkFont(9.5, 900));
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 0, box.width() - 4, box.height()), Qt::AlignVCenter | Qt::AlignLeft, look.gradeText);
    p.restore();
}

void lookPaintPill(QPainter& p, const MmNodeLook& look, const QRectF& r, bool texts) {
    // Pulled in so that the heavy outline, which reaches 1.5 beyond the pill, and the shadow 2
    // below it both stay within the node's size.
    const QRectF pill = r.adjusted(1, 1, -1, -2);
    // Fully round ends up to a height of 48: a height of 40 gives a radius of 20, one of 60 stops
    // at 24.
    const double round = std::min(24.0, pill.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 51));
    p.drawRoundedRect(pill.translated(0, 2), round, round);
    p.setPen(QPen(Qt::white, look.high ? 3 : 1.5));
    p.setBrush(look.fill);
    p.drawRoundedRect(pill, round, round);
    if (!texts) return;
    p.setPen(Qt::white);
    const QFont f = mmUiFont(12, 800);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QRectF inner = pill.adjusted(10, 2, -10, -2);
    // Cut to what two wrapped lines hold, less a little for the break between them.
    const QString cut = fm.elidedText(look.label, Qt::ElideRight, inner.width() * 2 - 6);
    p.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, cut);
}

} // namespace

QFont mmUiFont(double pt, int weight) {
    QFont f;
    f.setPointSizeF(pt);
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return f;
}

size_t MmNodeLook::key() const {
    // Each field of the look is chained in. A new field left out here would let two looks that
    // paint differently share one key, and so one picture.
    size_t h = qHashMulti(0, int(kind), size.width(), size.height(), big, era, count, hint);
    h = qHashMulti(h, blank, lookColour64(colour), lookColour64(base), lookColour64(text), date, title, grade, badge.x(), badge.y());
    h = qHashMulti(h, badge.width(), badge.height(), gradeText, lookColour64(gradeFill), lookColour64(fill), label, high);
    return h;
}

// The key's prefix picks the kind: "y" is the hub, "e:" an event, "c:" a category, "p:" a person,
// and what remains is taken as a place.
MmNodeLook mmNodeLook(const _RsMindMapState& s, const QString& key, const QPalette& palette) {
    MmNodeLook look;
    if (key == QLatin1String("y")) {
        look.kind = MmNodeLook::Kind::Hub;
        look.size = QSizeF(140, 140);
        look.era = s.p.era.has_value();
        look.big = s.p.era ? lookHubEra(*s.p.era) : QString::number(s.p.year);
        look.count = rsKE(QStringLiteral("사건"), QStringLiteral("Events")) + QLatin1Char(' ') +
                     QString::number(s.p.events ? s.p.events->size() : 0);
        if (s._focus) look.hint = rsKE(QStringLiteral("눌러서 모두 보기"), QStringLiteral("Tap to show all"));
        return look;
    }
    look.size = _RsMindMapState::_sizeOf(key).toSize();
    if (key.startsWith(QLatin1String("e:"))) {
        look.kind = MmNodeLook::Kind::Event;
        const RsMindEvNode ev = s._evNodes.value(key);
        look.colour = ev.colour;
        look.base = palette.base().color();
        look.text = palette.text().color();
        look.blank = !ev.event;
        // The size is set by now, so a node without its event keeps its box while nothing is
        // painted in it.
        if (!ev.event) return look;
        look.date = rsLabel(ev.event->year, ev.event->mon, ev.event->day);
        look.title = ev.event->titleShown();
        look.grade = rsGradeOf(*ev.event);
        if (look.grade > 0) {
            // Where and how large the node's badge widget stands.
            look.gradeText = QString::number(look.grade);
            look.gradeFill = QColor(rsGradeColor(look.grade));
            const QFontMetricsF mark(rsMarkFont(9.5, 900));
            // Rounded up to whole units, with 4 of padding on each side of the digits: an advance
            // of 5.6 gives a width of 14.
            const QSizeF badge(std::ceil(mark.horizontalAdvance(look.gradeText) + 8), std::ceil(mark.height() + 1));
            const QFontMetrics fm(mmUiFont(10.5, 900));
            // Measured with the font the date is painted in, so the badge follows the date: a date
            // 60 wide puts it at x 73.
            look.badge = QRectF(QPointF(9 + fm.horizontalAdvance(look.date) + 4, 6), badge);
        }
        return look;
    }
    look.kind = MmNodeLook::Kind::Pill;
    QString text;
    QString icon;
    if (key.startsWith(QLatin1String("c:"))) {
        const QString t = key.mid(2);
        look.fill = s.colorOf(t);
        text = tavirTrackLabel(t) + QStringLiteral("  ") + QString::number(s._by.value(t).size());
        look.high = s.anyFacetOf(t) || s._focus == key;
    } else {
        const bool person = key.startsWith(QLatin1String("p:"));
        look.fill = person ? kMindPerson : kMindPlace;
        icon = person ? QStringLiteral("👤") : QStringLiteral("📍");
        text = rsName(key.mid(2));
        const bool open = s._xp.contains(key);
        // The number of events is shown while the pill is closed; once it is open, its events
        // stand on the map.
        if (!open) text += QStringLiteral("  ") + QString::number(s._eventsWith(key).size());
        look.high = open || s._focus == key;
    }
    look.label = (icon.isEmpty() ? QString() : icon + QStringLiteral(" ")) + text;
    return look;
}

namespace {
void lookPaint(QPainter& p, const MmNodeLook& look, bool texts, bool withBadge) {
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The inset of 2 leaves room inside the node's bounds for outlines and shadows, which would be
    // cut off otherwise.
    const QRectF r = QRectF(QPointF(0, 0), look.size).adjusted(2, 2, -2, -2);
    switch (look.kind) {
    case MmNodeLook::Kind::Hub: lookPaintHub(p, look, r, texts); break;
    case MmNodeLook::Kind::Event:
        if (!look.blank) {
            lookPaintEvent(p, look, r, texts);
            // The grade is a text too, so the ground leaves it out along with the others.
            if (texts && withBadge && look.grade > 0) lookPaintBadge(p, look);
        }
        break;
    case MmNodeLook::Kind::Pill: lookPaintPill(p, look, r, texts); break;
    }
    p.restore();
}
} // namespace

void mmPaintNode(QPainter& p, const MmNodeLook& look, bool withBadge) { lookPaint(p, look, true, withBadge); }

void mmPaintNodeGround(QPainter& p, const MmNodeLook& look) { lookPaint(p, look, false, false); }

} // namespace zelvora
