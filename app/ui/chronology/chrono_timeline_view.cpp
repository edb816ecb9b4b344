#include "ui/chronology/chrono_timeline_view.h"

#include "services/records/chrono_era.h"
#include "ui/chronology/chrono_image_loader.h"
#include "ui/chronology/chrono_scroll.h"
#include "ui/records/research_chip.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>
#include <cmath>

namespace zelvora {

namespace {

const QString kWritingsTrack = QStringLiteral("솔바르의 저작");
constexpr int kRowGap = 8;
constexpr int kPad = 10;
constexpr int kEndSpace = 80;

QFont timelineFont(int pixelSize, int weight) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

int linesOf(const QFont& font, const QString& text, int width, int maxLines) {
    if (text.isEmpty() || width <= 0) return 0;
    const QFontMetrics fm(font);
    const QRect r = fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    return std::clamp(int(std::lround(double(r.height()) / fm.lineSpacing())), 1, maxLines);
}

// Text drawn in at most `maxLines` lines, the last cut with an ellipsis.
void drawLines(QPainter& p, const QRect& box, const QString& text, int maxLines) {
    const QFontMetrics fm(p.font());
    QString rest = text;
    int y = box.top();
    for (int line = 0; line < maxLines && !rest.isEmpty(); ++line) {
        int fit = rest.size();
        if (fm.horizontalAdvance(rest) > box.width()) {
            // The longest prefix that fits, broken at a space when one is near.
            int lo = 1, hi = rest.size();
            while (lo < hi) {
                const int mid = (lo + hi + 1) / 2;
                if (fm.horizontalAdvance(rest.left(mid)) <= box.width()) lo = mid;
                else hi = mid - 1;
            }
            fit = lo;
            const int space = rest.lastIndexOf(QLatin1Char(' '), fit - 1);
            if (space > fit / 2) fit = space + 1;
        }
        QString piece = rest.left(fit);
        rest = rest.mid(fit);
        if (line == maxLines - 1 && !rest.isEmpty()) piece = fm.elidedText(piece + rest, Qt::ElideRight, box.width());
        p.drawText(QRect(box.left(), y, box.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, piece.trimmed());
        y += fm.lineSpacing();
    }
}

} // namespace

ChronoTimelineView::ChronoTimelineView(Looks looks, QWidget* parent) : QAbstractScrollArea(parent), _looks(std::move(looks)) {
    setObjectName(QStringLiteral("chronoTimeline"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
    connect(&ChronoImageLoader::instance(), &ChronoImageLoader::loaded, viewport(), [this] { viewport()->update(); });
}

void ChronoTimelineView::setEvents(const QList<EvPtr>& shown, bool ko, bool wide) {
    if (wide != _wide) _heights.clear();
    _shown = shown;
    _ko = ko;
    _wide = wide;
    _layout();
    viewport()->update();
}

void ChronoTimelineView::setSelected(const EvPtr& ev) {
    if (ev == _selected) return;
    _selected = ev;
    viewport()->update();
}

bool ChronoTimelineView::_hasThumb(const Ev& e) const {
    return e.track() != kWritingsTrack && !e.images().isEmpty();
}

QSize ChronoTimelineView::_thumbSize() const { return _wide ? QSize(170, 120) : QSize(122, 92); }

int ChronoTimelineView::_rowHeight(const Ev& e, int width) const {
    const auto it = _heights.constFind(&e);
    if (it != _heights.cend() && it->first == width) return it->second;
    const bool thumb = _hasThumb(e);
    const int textW = width - kStripWidth - 8 - 2 * kPad - (thumb ? _thumbSize().width() + kPad : 0);
    const QFont title = timelineFont(15, 700);
    const QFont note = timelineFont(12, 400);
    int h = kPad + QFontMetrics(timelineFont(14, 900)).lineSpacing() + 4;
    h += linesOf(title, e.title(), textW, 3) * QFontMetrics(title).lineSpacing();
    const QString n = e.note();
    if (!n.isEmpty()) h += 4 + linesOf(note, n, textW, thumb ? 3 : 2) * int(QFontMetrics(note).lineSpacing() * 1.2);
    h += kPad;
    if (thumb) h = std::max(h, _thumbSize().height() + 2 * kPad);
    _heights.insert(&e, {width, h});
    return h;
}

void ChronoTimelineView::_layout() {
    _items.clear();
    _rowIndex.clear();
    _sectionCounts.clear();
    const int width = viewport()->width();
    QMap<int, QList<EvPtr>> byEra;
    for (const EvPtr& e : std::as_const(_shown))
        byEra[_eraKey(e->year())] << e;
    int y = 0;
    for (auto it = byEra.cbegin(); it != byEra.cend(); ++it) {
        _sectionCounts.insert(it.key(), int(it.value().size()));
        _items.append(Item{true, it.key(), int(it.value().size()), nullptr, y, kHeaderHeight});
        y += kHeaderHeight + kRowGap;
        for (const EvPtr& e : it.value()) {
            const int h = _rowHeight(*e, width);
            _rowIndex.insert(e.get(), int(_items.size()));
            _items.append(Item{false, it.key(), 0, e, y, h});
            y += h + kRowGap;
        }
    }
    _contentHeight = y + (_items.isEmpty() ? 0 : kEndSpace);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, _contentHeight - viewport()->height()));
}

void ChronoTimelineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _layout();
}

void ChronoTimelineView::scrollContentsBy(int, int) { viewport()->update(); }

double ChronoTimelineView::offset() const { return verticalScrollBar()->value(); }
void ChronoTimelineView::setOffset(double y) { verticalScrollBar()->setValue(int(std::lround(y))); }
int ChronoTimelineView::maxOffset() const { return verticalScrollBar()->maximum(); }

QRect ChronoTimelineView::rowRect(const EvPtr& ev) const {
    const auto it = ev ? _rowIndex.constFind(ev.get()) : _rowIndex.cend();
    if (it == _rowIndex.cend()) return {};
    const Item& item = _items[*it];
    return QRect(0, item.y - verticalScrollBar()->value(), viewport()->width(), item.h);
}

EvPtr ChronoTimelineView::eventAt(const QPoint& pos) const {
    const int y = pos.y() + verticalScrollBar()->value();
    if (pos.y() < kHeaderHeight && _headerFor(verticalScrollBar()->value())) return nullptr; // the pinned header
    auto it = std::upper_bound(_items.cbegin(), _items.cend(), y, [](int v, const Item& i) { return v < i.y; });
    if (it == _items.cbegin()) return nullptr;
    --it;
    if (it->header || y > it->y + it->h) return nullptr;
    return it->ev;
}

const ChronoTimelineView::Item* ChronoTimelineView::_headerFor(int y) const {
    const Item* found = nullptr;
    for (const Item& i : _items) {
        if (i.y > y) break;
        if (i.header) found = &i;
    }
    return found;
}

int ChronoTimelineView::pinnedEra() const {
    const Item* h = _headerFor(verticalScrollBar()->value());
    return h ? h->era : -1;
}

int ChronoTimelineView::sectionCount(int era) const { return _sectionCounts.value(era); }

void ChronoTimelineView::reveal(const EvPtr& ev, bool animate) {
    const auto it = ev ? _rowIndex.constFind(ev.get()) : _rowIndex.cend();
    if (it == _rowIndex.cend()) return;
    const Item& item = _items[*it];
    const int target = chronoAlignedOffset(item.y, item.h, viewport()->height(), 0.3, maxOffset());
    if (_anim) _anim->stop();
    if (!animate) {
        setOffset(target);
        return;
    }
    _anim = chronoAnimateScroll(verticalScrollBar(), target, 260);
}

void ChronoTimelineView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        if (const EvPtr ev = eventAt(event->position().toPoint())) Q_EMIT activated(ev);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ChronoTimelineView::_paintHeader(QPainter& p, const Item& item, int y) const {
    const QRect r(0, y, viewport()->width(), kHeaderHeight);
    p.fillRect(r, _eraColor(item.era));
    const QRect text = r.adjusted(14, 0, -14, 0);
    p.setFont(timelineFont(12, 400));
    QColor dim(Qt::white);
    dim.setAlphaF(0.7);
    p.setPen(dim);
    const QString count = QString::number(item.count);
    const int countW = p.fontMetrics().horizontalAdvance(count);
    p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, count);
    p.setFont(timelineFont(13, 800));
    p.setPen(Qt::white);
    const QString label = item.era == kUndatedEraKey ? eraUndatedLabel() : _eraLong(item.era);
    p.drawText(text.adjusted(0, 0, -countW - 8, 0), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(label, Qt::ElideRight, text.width() - countW - 8));
}

void ChronoTimelineView::_paintRow(QPainter& p, const Item& item, int y, const QColor& era) {
    const Ev& e = *item.ev;
    const int w = viewport()->width();
    const QColor t = _looks.trackColor(e.track());
    const bool writings = e.track() == kWritingsTrack;
    const bool highlighted = item.ev == _selected;

    QColor line = era;
    line.setAlphaF(0.55);
    p.fillRect(QRect(15, y - kRowGap, 4, item.h + kRowGap), line);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(t);
    p.drawEllipse(QRectF(11, y + 16, 12, 12));

    const QRectF card(kStripWidth, y, w - kStripWidth - 8, item.h);
    QPainterPath path;
    path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (writings) {
        QLinearGradient g(card.topLeft(), card.bottomRight());
        g.setColorAt(0, QColor(0xF6EBCF));
        g.setColorAt(1, QColor(0xEBDAB1));
        p.fillPath(path, g);
        p.setPen(QPen(QColor(0xC29B45), highlighted ? 2 : 1.2));
    } else {
        p.fillPath(path, highlighted ? QColor(0xFFF6E0) : QColor(Qt::white));
        QColor border = t;
        border.setAlphaF(0.35);
        p.setPen(QPen(border, 1));
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);

    const bool thumb = _hasThumb(e);
    const QSize ts = _thumbSize();
    const int left = int(card.left()) + kPad;
    const int textW = int(card.width()) - 2 * kPad - (thumb ? ts.width() + kPad : 0);
    int ty = y + kPad;

    p.setFont(timelineFont(14, 900));
    p.setPen(writings ? QColor(0x6B4E16) : era);
    const QString date = e.date();
    const int dateW = p.fontMetrics().horizontalAdvance(date);
    const int dateH = p.fontMetrics().lineSpacing();
    p.drawText(QRect(left, ty, dateW, dateH), Qt::AlignLeft | Qt::AlignVCenter, date);
    int x = left + dateW + (date.isEmpty() ? 0 : 8);
    int badgeW = 0;
    if (e.rs() == QLatin1String("new")) badgeW = 70;
    p.setFont(timelineFont(11, 400));
    p.setPen(writings ? QColor(0x8A6A2A) : t);
    const int labelW = std::max(0, left + textW - x - badgeW);
    p.drawText(QRect(x, ty, labelW, dateH), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(_looks.trackLabel(e.track()), Qt::ElideRight, labelW));
    if (badgeW > 0) {
        const QRect badge(left + textW - badgeW + 6, ty + 2, badgeW - 6, dateH - 4);
        p.setPen(QColor(0x4A148C));
        p.setBrush(QColor(0x4A148C));
        p.drawRoundedRect(badge, 4, 4);
        p.setPen(Qt::white);
        p.setFont(timelineFont(10, 600));
        p.drawText(badge, Qt::AlignCenter, researchChipText(false));
        p.setBrush(Qt::NoBrush);
    }
    ty += dateH + 4;

    const QFont titleFont = timelineFont(15, 700);
    p.setFont(titleFont);
    p.setPen(writings ? QColor(0x4A3510) : QColor(0x1F2A30));
    const int titleLines = linesOf(titleFont, e.title(), textW, 3);
    drawLines(p, QRect(left, ty, textW, titleLines * QFontMetrics(titleFont).lineSpacing()), e.title(), 3);
    ty += titleLines * QFontMetrics(titleFont).lineSpacing();

    const QString note = e.note();
    if (!note.isEmpty()) {
        const QFont noteFont = timelineFont(12, 400);
        p.setFont(noteFont);
        p.setPen(writings ? QColor(0x5C4520) : QColor(0x55606A));
        const int maxLines = thumb ? 3 : 2;
        drawLines(p, QRect(left, ty + 4, textW, maxLines * QFontMetrics(noteFont).lineSpacing()), note, maxLines);
    }

    if (thumb) {
        const QRect box(int(card.right()) - kPad - ts.width(), y + kPad, ts.width(), ts.height());
        const QString ref = e.images().first();
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        p.save();
        p.setClipPath(clip);
        QImage img;
        switch (ChronoImageLoader::instance().image(ref, &img)) {
        case ChronoImageLoader::State::ready: {
            p.drawImage(box, ChronoImageLoader::instance().backdrop(ref));
            p.fillRect(box, QColor(255, 255, 255, 0x33));
            const QSize fitted = img.size().scaled(box.size(), Qt::KeepAspectRatio);
            p.drawImage(QRect(box.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted), img);
            break;
        }
        case ChronoImageLoader::State::loading:
            p.fillRect(box, QColor(0xEEEEEE));
            break;
        case ChronoImageLoader::State::failed: {
            // The broken-image mark: a frame with a torn corner.
            p.fillRect(box, QColor(0xF0F0F0));
            p.setPen(QPen(QColor(0x9E9E9E), 2));
            const QRect icon(box.center() - QPoint(14, 12), QSize(28, 24));
            p.drawRect(icon);
            p.drawLine(icon.topLeft() + QPoint(4, 18), icon.topLeft() + QPoint(12, 10));
            p.drawLine(icon.topLeft() + QPoint(12, 10), icon.topLeft() + QPoint(18, 16));
            p.drawLine(icon.topRight() + QPoint(-4, 2), icon.bottomRight() + QPoint(-12, -4));
            break;
        }
        }
        p.restore();
    }
}

void ChronoTimelineView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(viewport()->rect(), QColor(0xFAF8F4));
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    auto it = std::upper_bound(_items.cbegin(), _items.cend(), top, [](int v, const Item& i) { return v < i.y; });
    if (it != _items.cbegin()) --it;
    for (; it != _items.cend() && it->y < bottom; ++it) {
        if (it->header) _paintHeader(p, *it, it->y - top);
        else _paintRow(p, *it, it->y - top, _eraColor(it->era));
    }
    // The header of the section at the top stays pinned, pushed up by the next one.
    if (const Item* pinned = _headerFor(top)) {
        int y = 0;
        const auto next = std::find_if(_items.cbegin(), _items.cend(), [&](const Item& i) { return i.header && i.y > top; });
        if (next != _items.cend() && next->y - top < kHeaderHeight) y = next->y - top - kHeaderHeight;
        _paintHeader(p, *pinned, y);
    }
}

} // namespace zelvora
