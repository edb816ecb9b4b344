/*
 * Turns one page of a layout map into placed blocks of text and lets the user tap, select and copy
 * them. Setting the source and a change of size lead to refresh(), which rebuilds the cell list;
 * drawing, hit tests and selection read that list instead of the map. Tap positions are reported
 * as indexes into the map's own block list, while the two selection carets hold a position in the
 * cell list and a character offset. Selection changes pass through selectionUpdated(), which
 * repaints and tells listeners when the text differs.
 */
#include "ui/pdf/pdf_format_block_pane.h"

#include "services/settings/l10n_service.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGestureEvent>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

// Taken once from each side of the pane's size, so the centred page keeps about 8 pixels free at
// either edge.
constexpr double kPaneMargin = 16;
constexpr double kPaneLineHeight = 1.12;
constexpr double kPaneTapSlop = 4;

using Map = PdfLayoutMapService;

// The page object in range, else null; a page that is not an object counts as none.
const PdfLayoutJson* paneBlockPage(const PdfLayoutJson* map, int page) {
    if (!map) return nullptr;
    const PdfLayoutJson* pages = Map::array(*map, "pages");
    // Pages count from 0, so a map of 3 pages answers for 0 to 2.
    if (!pages || page < 0 || page >= int(pages->size())) return nullptr;
    const PdfLayoutJson& p = (*pages)[size_t(page)];
    return p.is_object() ? &p : nullptr;
}

} // namespace

PdfFormatBlockPane::PdfFormatBlockPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pdfFormatBlockPane"));
    // Copy and Select All arrive as key events, which need the focus that a click gives.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(1, 1);
    // Without this Qt sends no Gesture events, and the pinch branch in event() would not run.
    grabGesture(Qt::PinchGesture);
}

bool PdfFormatBlockPane::_isJunk(const PdfLayoutJson& block) {
    // Both tests must hold: a block of size 5 with 11 characters is dropped, one with 12
    // characters stays, and so does a short one of size 6.
    return Map::num(block, "fs", 10) < 6 && Map::text(block, "t").trimmed().size() <= 11;
}

QString PdfFormatBlockPane::_indentPad(const PdfLayoutJson& block) {
    const double ind = Map::num(block, "ind", 0);
    const double fs = Map::num(block, "fs", 10);
    // Written as negated comparisons so that a NaN also ends here with no padding.
    if (!(ind >= 2) || !(fs > 0)) return {};
    // One space stands for 0.3 of the font size: an indent of 12 at size 10 gives 12 / 3 = 4
    // spaces. The cap of 12 is reached there at an indent of 36.
    const double n = std::round(ind / (fs * 0.3));
    return QString(int(std::clamp(n, 0.0, 12.0)), QLatin1Char(' '));
}

QString PdfFormatBlockPane::_cellText(const PdfLayoutJson& block, bool showOriginal) {
    const QString tr = Map::text(block, "tr");
    // The padding becomes part of the cell's text, so caret offsets count it and copied text
    // contains it. A block without a translation shows its source.
    return _indentPad(block) + (!showOriginal && !tr.isEmpty() ? tr : Map::text(block, "t"));
}

QColor PdfFormatBlockPane::cellColor(const PdfLayoutJson& block, bool showOriginal) {
    if (showOriginal) return QColor::fromRgba(kSource);
    // The error mark is tested before the translation, so a marked block is red even if it has
    // text in "tr".
    if (Map::num(block, "trErr", 0) == 1) return QColor::fromRgba(kRefused);
    return QColor::fromRgba(Map::text(block, "tr").isEmpty() ? kSource : kTranslated);
}

double PdfFormatBlockPane::fontPx(const PdfLayoutJson& block, double scale, double textScale) {
    // Size 10 at scale 1.5 and text scale 1 gives 11.7 pixels. The limits keep tiny or huge sizes
    // drawable.
    return std::clamp(Map::num(block, "fs", 10) * scale * 0.78 * textScale, 3.0, 96.0);
}

double PdfFormatBlockPane::pageScale(QSizeF pane, QSizeF page) {
    const auto axis = [](double room, double points) {
        // A page without a usable size is drawn at the smallest scale rather than not at all.
        if (!(points > 0)) return 0.05;
        // A pane of 611 x 437 with a page of 595 x 842 gives 1 across and 421 / 842 = 0.5 down,
        // and the smaller one wins so the whole page fits. A pane narrower than the margin gives a
        // negative value, which the clamp lifts to 0.05.
        return std::clamp((room - kPaneMargin) / points, 0.05, 10.0);
    };
    return std::min(axis(pane.width(), page.width()), axis(pane.height(), page.height()));
}

void PdfFormatBlockPane::setSource(PdfLayoutMap map, int page, bool showOriginal, double textScale) {
    _map = std::move(map);
    // Must run before _page is overwritten. Carets are positions in the old page's cells and mean
    // nothing on another page; on the same page the selection is kept.
    if (page != _page) clearSelection();
    _page = page;
    _showOriginal = showOriginal;
    _textScale = textScale;
    refresh();
}

void PdfFormatBlockPane::refresh() {
    const PdfLayoutJson* page = paneBlockPage(_map.get(), _page);
    _hasPage = page != nullptr;
    // The new lists are built aside and swapped in at the end, because the old layouts are still
    // looked up while the loop runs.
    QList<Cell> cells;
    QHash<QString, std::shared_ptr<QTextLayout>> layouts;
    // One font per size for the whole page: a font made afresh for each block looked its face up
    // in the font database again, though most blocks share a size.
    QHash<double, QFont> fonts;
    _lastLayouts = 0;
    _laidFor = size();
    if (page) {
        const QSizeF points(Map::num(*page, "w", 595), Map::num(*page, "h", 842));
        _scale = pageScale(size(), points);
        const QSizeF box(points.width() * _scale, points.height() * _scale);
        // Centred in the pane: 611 x 858 with a 595 x 842 page gives scale 1 and a box starting at
        // (8, 8).
        _pageBox = QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
        if (const PdfLayoutJson* blocks = Map::array(*page, "blocks")) {
            cells.reserve(int(blocks->size()));
            for (size_t i = 0; i < blocks->size(); ++i) {
                const PdfLayoutJson& b = (*blocks)[i];
                if (!b.is_object() || _isJunk(b)) continue;
                Cell c;
                // Skipped blocks leave gaps, so the position in "blocks" is stored; blockTapped
                // reports this one and not the cell's.
                c.index = int(i);
                // Only the height follows the text scale: the width stays, larger text wraps into
                // more lines, and the taller box makes room for them.
                c.box = QRectF(_pageBox.left() + Map::num(b, "x", 0) * _scale, _pageBox.top() + Map::num(b, "y", 0) * _scale,
                               Map::num(b, "w", 0) * _scale + 2, Map::num(b, "h", 0) * _scale * _textScale + 2);
                c.text = _cellText(b, _showOriginal);
                c.px = fontPx(b, _scale, _textScale);
                c.color = cellColor(b, _showOriginal);
                // Position and colour are left out of the key because they are applied at drawing
                // time, so a block that only moves or changes colour keeps its layout.
                const QString key = QStringLiteral("%1\x1f%2\x1f%3\x1f")
                                          .arg(c.px, 0, 'g', 6)
                                          .arg(c.box.width(), 0, 'g', 6)
                                          .arg(c.box.height(), 0, 'g', 6) +
                                      c.text;
                // This pass is searched first, then the last one. Blocks with equal keys share one
                // layout, which works because the layout holds no position in the pane.
                c.layout = layouts.value(key);
                if (!c.layout) c.layout = _layouts.value(key);
                if (!c.layout) {
                    auto f = fonts.find(c.px);
                    if (f == fonts.end()) {
                        QFont made = font();
                        // Pixels become points through the screen's resolution: 11.7 pixels at 96
                        // dpi are 8.775 points. The lower bound of 1 prevents a division by zero.
                        made.setPointSizeF(c.px * 72.0 / std::max(1, logicalDpiY()));
                        f = fonts.insert(c.px, made);
                    }
                    auto layout = std::make_shared<QTextLayout>(c.text, *f);
                    QTextOption opt;
                    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                    layout->setTextOption(opt);
                    // Keeps the shaped text after endLayout(), so that repaints need not shape it
                    // again.
                    layout->setCacheEnabled(true);
                    layout->beginLayout();
                    double y = 0;
                    // Lines that would start below the box are never seen: they are not made, which
                    // also keeps a very long answer from costing more than its box.
                    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                        line.setLineWidth(std::max(1.0, c.box.width()));
                        line.setPosition(QPointF(0, y));
                        // Lines advance by the pixel size and not by the font's own height. At 10
                        // pixels in a box 30 high they start at 0, 11.2 and 22.4; the next would
                        // start at 33.6, so three are made. The test comes after placing, so even
                        // a very low box gets its first line.
                        y += c.px * kPaneLineHeight;
                        if (y >= c.box.height()) break;
                    }
                    layout->endLayout();
                    c.layout = std::move(layout);
                    ++_lastLayouts;
                }
                // Reused layouts are entered too: whatever is missing from this table is dropped
                // when it replaces the old one.
                layouts.insert(key, c.layout);
                cells.append(std::move(c));
            }
        }
    } else {
        _pageBox = QRectF();
    }
    _cells = std::move(cells);
    _layouts = std::move(layouts);
    // A selection outlives a refresh as long as both carets still name existing cells, so a
    // changed text elsewhere does not cancel it.
    if (_anchor && (_anchor->cell >= _cells.size() || (_end && _end->cell >= _cells.size()))) clearSelection();
    update();
}

void PdfFormatBlockPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A pane resized before it was shown gets the event at its first paint, for the size its
    // blocks were already laid out for.
    if (size() != _laidFor) refresh();
}

void PdfFormatBlockPane::_paintBackdrop(QPainter& p) const {
    p.fillRect(rect(), QColor::fromRgba(kPaneGrey));
    p.setRenderHint(QPainter::Antialiasing);
    // The page's shadow: black at 15 %, blurred over 6 pixels. Only its rim is drawn: blending
    // the page's whole area once per ring cost more than the blocks on it.
    p.save();
    // The hole is a pixel smaller than the page on each side, so no gap shows between shadow and
    // page when the page box has fractional edges.
    p.setClipRegion(QRegion(rect()).subtracted(QRegion(_pageBox.toAlignedRect().adjusted(1, 1, -1, -1))));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(0.15 * 255 / 6)));
    // Six nested shapes, each with alpha 6 of 255, lie over one another. Beside the page all six
    // add up to about 13 %, at the outer rim only one is left, and the offset of 1 moves the
    // shadow down.
    for (int i = 6; i >= 1; --i) p.drawRoundedRect(_pageBox.adjusted(-i, -i + 1, i, i + 1), i, i);
    p.restore();
    p.fillRect(_pageBox, Qt::white);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void PdfFormatBlockPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!_hasPage) {
        p.fillRect(rect(), QColor::fromRgba(kPaneGrey));
        p.setPen(QColor(0x6B, 0x72, 0x80));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, L10nService::instance().tr(QStringLiteral("pdfFormatNoText")));
        return;
    }
    // The ground, the page's shadow and the white page change only with the pane's size: drawn
    // once into a picture that each frame copies whole (it is opaque), instead of filled and
    // blended again under every note from the job.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The page box is compared as well, since a page of other proportions moves it without any
    // change in the pane's size.
    if (_backdrop.size() != pixels || _backdrop.devicePixelRatio() != ratio || _backdropBox != _pageBox) {
        _backdrop = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _backdrop.setDevicePixelRatio(ratio);
        _backdropBox = _pageBox;
        // The inner scope ends this painter before the picture is drawn to the widget.
        QPainter b(&_backdrop);
        _paintBackdrop(b);
    }
    p.drawImage(QPointF(0, 0), _backdrop);
    std::optional<Caret> a = _anchor, b = _end;
    // A selection dragged upwards has its end before its anchor. Only the local copies are
    // swapped, so the drag can go on from the real anchor.
    if (a && b && std::pair(b->cell, b->pos) < std::pair(a->cell, a->pos)) std::swap(a, b);
    const QColor highlight(33, 150, 243, 90);
    for (int i = 0; i < _cells.size(); ++i) {
        const Cell& c = _cells[i];
        // A whole-pixel clip: a fractional one makes the raster engine clip by path.
        p.setClipRect(c.box.intersected(_pageBox).toAlignedRect());
        p.setPen(c.color);
        QList<QTextLayout::FormatRange> sel;
        if (a && b && i >= a->cell && i <= b->cell) {
            // With carets at cell 1, offset 3 and cell 3, offset 2, cell 1 is marked from 3 on,
            // cell 2 entirely, and cell 3 for its first two characters.
            const int from = i == a->cell ? a->pos : 0;
            const int to = i == b->cell ? b->pos : int(c.text.size());
            if (to > from) {
                QTextLayout::FormatRange r;
                r.start = from;
                r.length = to - from;
                r.format.setBackground(highlight);
                sel.append(r);
            }
        }
        c.layout->draw(&p, c.box.topLeft(), sel);
    }
}

int PdfFormatBlockPane::cellAt(QPointF pt) const {
    // Later blocks lie above earlier ones.
    for (int i = int(_cells.size()) - 1; i >= 0; --i)
        if (_cells[i].box.contains(pt)) return i;
    return -1;
}

std::optional<PdfFormatBlockPane::Caret> PdfFormatBlockPane::caretAt(QPointF pt) const {
    const int i = cellAt(pt);
    if (i < 0) return std::nullopt;
    const Cell& c = _cells[i];
    const QPointF local = pt - c.box.topLeft();
    const int lines = c.layout->lineCount();
    for (int l = 0; l < lines; ++l) {
        const QTextLine line = c.layout->lineAt(l);
        // A point below the last line counts as being on it, so the empty lower part of a box
        // still gives a caret.
        if (local.y() < line.y() + line.height() || l == lines - 1) return Caret{i, line.xToCursor(local.x())};
    }
    return Caret{i, 0};
}

QString PdfFormatBlockPane::selectedText() const {
    if (!_anchor || !_end) return {};
    Caret a = *_anchor, b = *_end;
    if (std::pair(b.cell, b.pos) < std::pair(a.cell, a.pos)) std::swap(a, b);
    QStringList parts;
    for (int i = a.cell; i <= b.cell && i < _cells.size(); ++i) {
        const QString& t = _cells[i].text;
        const int from = i == a.cell ? a.pos : 0;
        const int to = i == b.cell ? b.pos : int(t.size());
        // Cells that add no characters are skipped and leave no blank line in the result.
        if (to > from) parts << t.mid(from, to - from);
    }
    return parts.join(QLatin1Char('\n'));
}

void PdfFormatBlockPane::selectAll() {
    if (_cells.isEmpty()) return;
    _anchor = Caret{0, 0};
    _end = Caret{int(_cells.size()) - 1, int(_cells.last().text.size())};
    selectionUpdated();
}

void PdfFormatBlockPane::clearSelection() {
    if (!_anchor && !_end) return;
    _anchor.reset();
    _end.reset();
    selectionUpdated();
}

void PdfFormatBlockPane::selectionUpdated() {
    update();
    const QString text = selectedText();
    if (text == _lastSelection) return;
    // Stored before the signal, so a slot that leads back here with the same text does not cause a
    // second one.
    _lastSelection = text;
    emit selectionChanged(text);
}

void PdfFormatBlockPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    _dragged = false;
    _pressAt = event->position();
    event->accept();
}

void PdfFormatBlockPane::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed) return;
    // The distance is the sum of both axes: 2 right and 1 down is still a tap, 2 and 2 starts a
    // drag.
    if (!_dragged && (event->position() - _pressAt).manhattanLength() < kPaneTapSlop) return;
    if (!_dragged) {
        _dragged = true;
        // The anchor is taken where the button went down, not where the drag was noticed.
        _anchor = caretAt(_pressAt);
        _end = _anchor;
    }
    if (const auto c = caretAt(event->position())) {
        // A drag begun outside the blocks is anchored at the first one it reaches. Between blocks
        // there is no caret, and the end stays where it was.
        if (!_anchor) _anchor = c;
        _end = c;
    }
    selectionUpdated();
    event->accept();
}

void PdfFormatBlockPane::mouseReleaseEvent(QMouseEvent* event) {
    if (!_pressed || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    event->accept();
    // After a drag the selection stays and no block is opened.
    if (_dragged) return;
    clearSelection();
    // A tap anywhere in a block's box, its empty parts included, opens the block.
    const int i = cellAt(event->position());
    if (i >= 0) emit blockTapped(_page, _cells[i].index);
}

void PdfFormatBlockPane::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        if (!text.isEmpty()) QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PdfFormatBlockPane::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("pdfFormatPaneMenu"));
    // Copied into the menu's actions, so a refresh while the menu is open does not alter what they
    // deliver.
    const QString text = selectedText();
    QAction* copy = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), this,
                                    [text] { QApplication::clipboard()->setText(text); });
    copy->setObjectName(QStringLiteral("copy"));
    copy->setEnabled(!text.isEmpty());
    QAction* all = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), this,
                                   &PdfFormatBlockPane::selectAll);
    all->setObjectName(QStringLiteral("selectAll"));
    const QString memo = text.trimmed();
    // A selection of nothing but spaces can be copied but offers no memo entries.
    if (!memo.isEmpty()) {
        menu->addSeparator();
        const L10nService& l = L10nService::instance();
        menu->addAction(l.tr(QStringLiteral("ctxMemoEditor")), this, [this, memo] { emit memoRequested(0, memo); })
            ->setObjectName(QStringLiteral("ctxMemoEditor"));
        menu->addAction(l.tr(QStringLiteral("ctxMemoFix")), this, [this, memo] { emit memoRequested(1, memo); })
            ->setObjectName(QStringLiteral("ctxMemoFix"));
    }
    menu->popup(event->globalPos());
    event->accept();
}

bool PdfFormatBlockPane::event(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* ge = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture))) {
            if (pinch->state() == Qt::GestureStarted) emit pinchStarted();
            // This factor counts from the start of the pinch, not from the previous event.
            if (pinch->totalScaleFactor() != 1) emit pinchScaled(pinch->totalScaleFactor());
            ge->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* ne = static_cast<QNativeGestureEvent*>(event);
        if (ne->gestureType() == Qt::BeginNativeGesture) {
            _pinchFactor = 1;
            emit pinchStarted();
        } else if (ne->gestureType() == Qt::ZoomNativeGesture) {
            // Native events carry only the latest step, so the steps are multiplied to give the
            // same kind of total: two of 0.1 make 1.1 and then 1.21.
            _pinchFactor *= 1 + ne->value();
            if (_pinchFactor != 1) emit pinchScaled(_pinchFactor);
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace zelvora
