#pragma once

// What the first-paint benchmarks share: a top-level window already mapped, so that a view made
// inside it paints within repaint(). A fresh top-level is mapped by the window system some turns
// later, and a repaint() before that paints nothing: such a "first paint" timed the build alone.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QEvent>
#include <QPainter>
#include <QRectF>
#include <QScrollBar>
#include <QStringList>
#include <QRect>
#include <QString>
#include <QWidget>
#include <QtTest/QTest>
#include <benchmark/benchmark.h>

#include "ui/research/board/cards/rs_card_tile.h"

namespace zelvora::bench {

// The widgets that received a paint event while it lives.
class PaintCount : public QObject {
  public:
    PaintCount() { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    QList<QPointer<QWidget>> painted;
    // Whether `view`, or a part of it at least half its size, painted.
    bool coveredBy(const QWidget* view) const {
        // A scroll area's own paint is its frame: what it shows is its viewport's.
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(view)) view = area->viewport();
        for (const auto& w : painted)
            if (w && (w == view || (view->isAncestorOf(w) && 2 * w->width() * w->height() >= view->width() * view->height())))
                return true;
        return false;
    }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType()) painted << static_cast<QWidget*>(o);
        return false;
    }
};

struct ExposedHost {
    QWidget window;
    bool exposed = false;
    explicit ExposedHost(QSize size) {
        window.resize(size);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Shows `view` filling the window and brings it to the screen as the event loop's next turn
    // would: the posted events (layouts), then the paint, no timers, and the frame painted once.
    // Without the posted events a scroll area's viewport is left out of the paint. The pointer
    // rests where Xvfb put it, at the screen's centre, over the view: the hover it enters posts an
    // update request that the posted events already paint, and a repaint() after that would time a
    // second frame.
    void paintNow(QWidget* view) {
        view->setGeometry(window.rect());
        PaintCount count;
        view->show();
        QCoreApplication::sendPostedEvents();
        // Only a paint of the view itself counts: one of a large child may leave the rest unpainted.
        if (!count.painted.contains(view)) view->repaint();
    }
};

// Fails the benchmark unless a view made by `make` in the host paints within paintNow().
template <typename Make>
bool checkPaintsInTime(benchmark::State& state, ExposedHost& host, Make make) {
    if (!host.exposed) {
        state.SkipWithError("the window did not show");
        return false;
    }
    PaintCount count;
    QWidget* view = make(&host.window);
    host.paintNow(view);
    const bool painted = count.coveredBy(view);
    delete view;
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    if (!painted) {
        state.SkipWithError("the view was not painted within its first frame");
        return false;
    }
    return true;
}

// What a card shows, as a bare painter draws it: the card's box, then each painted part inside it
// (a text, a row of marks, each chip) at its place with its text.
struct FloorItem {
    QRectF box;
    QString text;
    // 0 the card, 1 a text, 2 a chip or mark.
    int kind = 0;
};

// One card's items: its box at `box` (window coordinates) and each painted part inside it moved
// with it.
inline QList<FloorItem> floorItemsOfCard(QWidget* card, const QRectF& box) {
    QList<FloorItem> out{FloorItem{box, {}, 0}};
    const double sx = card->width() > 0 ? box.width() / card->width() : 1;
    const double sy = card->height() > 0 ? box.height() / card->height() : 1;
    const auto place = [&](const QRect& inCard) {
        return QRectF(box.left() + inCard.left() * sx, box.top() + inCard.top() * sy, inCard.width() * sx,
                      inCard.height() * sy);
    };
    if (auto* painted = qobject_cast<RsTileCard*>(card)) {
        for (const QString& name : painted->partNames()) {
            const QList<RsChip>& chips = painted->chipsOf(name);
            for (int i = 0; i < chips.size(); ++i) out << FloorItem{place(painted->chipRect(name, i)), chips[i].label, 2};
            if (chips.isEmpty()) out << FloorItem{place(painted->partRect(name)), painted->partText(name), 1};
        }
    }
    for (QWidget* part : card->findChildren<QWidget*>()) {
        if (!part->isVisibleTo(card) || !part->findChildren<QWidget*>().isEmpty()) continue;
        const QRect r(part->mapTo(card, QPoint(0, 0)), part->size());
        if (auto* flow = dynamic_cast<RsChipFlow*>(part)) {
            for (int i = 0; i < flow->chips().size(); ++i)
                out << FloorItem{place(flow->chipRect(i).translated(r.topLeft())), flow->chips()[i].label, 2};
        } else if (!part->accessibleName().isEmpty()) {
            const bool line = part->sizePolicy().verticalPolicy() == QSizePolicy::Fixed;
            out << FloorItem{place(r), part->accessibleName(), line ? 2 : 1};
        }
    }
    return out;
}

// The items of the cards among `root`'s descendants named in `cardNames`, placed in `window`'s
// coordinates, keeping only those that meet the window's rect.
inline QList<FloorItem> floorItemsOf(QWidget* root, QWidget* window, const QStringList& cardNames) {
    QList<FloorItem> out;
    for (QWidget* card : root->findChildren<QWidget*>()) {
        if (!cardNames.contains(card->objectName()) || !card->isVisibleTo(window)) continue;
        const QRect box(card->mapTo(window, QPoint(0, 0)), card->size());
        if (box.intersects(window->rect())) out << floorItemsOfCard(card, box);
    }
    return out;
}

// The scroll bars a built view shows, in `window`'s coordinates: a bare widget beside it shows
// the same bars, as a bare QTableView would.
struct FloorBar {
    QRect box;
    Qt::Orientation orientation;
};
inline QList<FloorBar> floorBarsOf(QWidget* view, QWidget* window) {
    QList<FloorBar> out;
    for (QScrollBar* bar : view->findChildren<QScrollBar*>())
        if (bar->isVisibleTo(window) && bar->width() > 0 && bar->height() > 0)
            out << FloorBar{QRect(bar->mapTo(window, QPoint(0, 0)), bar->size()), bar->orientation()};
    return out;
}
inline void addFloorBars(QWidget* canvas, const QList<FloorBar>& bars) {
    for (const FloorBar& b : bars) {
        auto* bar = new QScrollBar(b.orientation, canvas);
        bar->setRange(0, 10000);
        bar->setPageStep(800);
        bar->setGeometry(b.box);
    }
}

// The bare widget of a floor: the items drawn by one painter, antialiased rounded boxes and
// wrapped or single-line texts.
class FloorCanvas : public QWidget {
  public:
    FloorCanvas(const QList<FloorItem>& items, const QList<FloorBar>& bars, QWidget* parent = nullptr)
        : QWidget(parent), _items(items) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        addFloorBars(this, bars);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setRenderHint(QPainter::Antialiasing);
        QFont text = font();
        text.setPointSizeF(11);
        QFont chip = font();
        chip.setPointSizeF(10);
        chip.setWeight(QFont::DemiBold);
        for (const FloorItem& it : _items) {
            if (it.kind == 0) {
                p.setPen(QPen(QColor(0x4A, 0x14, 0x8C, 110), 1));
                p.setBrush(QColor(0xFF, 0xF8, 0xE8));
                p.drawRoundedRect(it.box.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
            } else if (it.kind == 1) {
                p.setFont(text);
                p.setPen(Qt::black);
                p.drawText(it.box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, it.text);
            } else {
                p.setPen(QPen(QColor(0x00, 0x69, 0x5C, 90), 1));
                p.setBrush(QColor(0x00, 0x69, 0x5C, 18));
                p.drawRoundedRect(it.box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
                p.setFont(chip);
                p.setPen(QColor(0x00, 0x69, 0x5C));
                p.drawText(it.box.adjusted(6, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, it.text);
            }
        }
    }

  private:
    const QList<FloorItem>& _items;
};

} // namespace zelvora::bench
