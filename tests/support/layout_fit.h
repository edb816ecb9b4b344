#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTabBar>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace zelvora::test {

// Whether a screen still works in the space it was given: its controls neither cover each other
// nor sit where the user cannot get at them.
namespace layout_fit {

// A control the user points at. What lies inside one (a combo box's line edit, a spin box's
// arrows) belongs to it and is not looked at on its own.
inline bool isControl(const QWidget* w) {
    if (qobject_cast<const QScrollBar*>(w)) return false;
    // A view that scrolls what it holds itself (a list, a transcript) is one control; only a plain
    // scroll area is looked into.
    if (qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QScrollArea*>(w)) return true;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTabBar*>(w);
}

inline QString describe(const QWidget* w) {
    QString out = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) out += QStringLiteral(" '") + w->objectName() + QLatin1Char('\'');
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        out += QStringLiteral(" \"") + b->text().left(24) + QLatin1Char('"');
    return out;
}

inline QString rectText(const QRect& r) {
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

struct Control {
    const QWidget* widget;
    // Where it is in the coordinates of `frame`, and the part of that which the user can bring
    // into view: the window, or what the nearest scroll area can scroll to, cut by every
    // widget in between.
    QRect rect;
    QRect reachable;
    const QWidget* frame;  // the window, or the content of the nearest scroll area
    QRect onScreen;        // what is visible now, in window coordinates
};

// What a scroll area can show of its content, in the content's coordinates.
inline QRect scrollReach(const QScrollArea* area) {
    const QSize view = area->viewport()->size();
    const int w = view.width() + (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : area->horizontalScrollBar()->maximum());
    const int h = view.height() + (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : area->verticalScrollBar()->maximum());
    return QRect(0, 0, w, h);
}

inline void collect(const QWidget* w, const QWidget* frame, QRect reachable, QRect onScreen, std::vector<Control>& out,
                    QStringList& faults) {
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow() || !child->isVisible()) continue;
        const QRect inFrame(child->mapTo(frame, QPoint(0, 0)), child->size());
        const QRect shown(child->mapTo(child->window(), QPoint(0, 0)), child->size());
        if (isControl(child)) {
            out.push_back({child, inFrame, reachable, frame, shown & onScreen});
            // A list or text view is one control; the widgets of its rows scroll with it.
            continue;
        }
        if (auto* area = qobject_cast<QScrollArea*>(child); area && area->widget()) {
            // The area itself must be where the user can reach it before its content counts.
            if (!reachable.contains(inFrame))
                faults << QStringLiteral("scroll area %1 at %2 is cut off (reach %3)")
                              .arg(describe(area), rectText(inFrame), rectText(reachable));
            const QRect viewShown(area->viewport()->mapTo(area->window(), QPoint(0, 0)), area->viewport()->size());
            collect(area->widget(), area->widget(), scrollReach(area), viewShown & onScreen, out, faults);
            continue;
        }
        collect(child, frame, reachable & inFrame, shown & onScreen, out, faults);
    }
}

// A control whose edge is cut by a few pixels is still there to press; one cut by more is not.
inline bool mostlyInside(const QRect& control, const QRect& reach) {
    const QRect kept = control & reach;
    auto enough = [](int kept, int whole) { return kept >= whole - std::max(3, whole / 6); };
    return !kept.isEmpty() && enough(kept.width(), control.width()) && enough(kept.height(), control.height());
}

// Hairline contacts (a shared border, a one-pixel frame) are not covering.
inline bool covers(const QRect& a, const QRect& b) {
    const QRect both = a & b;
    return both.width() > 2 && both.height() > 2;
}

} // namespace layout_fit

// Every fault of the visible controls under `root`: two of them covering each other, or one that
// lies outside what the window or its scroll area can show. Empty when the screen fits.
inline QStringList layoutFaults(const QWidget* root) {
    using namespace layout_fit;
    QStringList faults;
    std::vector<Control> controls;
    const QWidget* window = root->window();
    const QRect inWindow(root->mapTo(window, QPoint(0, 0)), root->size());
    const QRect bounds = window->rect() & inWindow;
    collect(root, window, bounds, bounds, controls, faults);
    for (const Control& c : controls) {
        if (!mostlyInside(c.rect, c.reachable))
            faults << QStringLiteral("%1 at %2 is out of reach (reach %3)").arg(describe(c.widget), rectText(c.rect), rectText(c.reachable));
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Control& a = controls[i];
            const Control& b = controls[j];
            // Within one scroll content they must not meet anywhere; across frames only what shows.
            const bool meet = a.frame == b.frame ? covers(a.rect, b.rect) : covers(a.onScreen, b.onScreen);
            if (meet)
                faults << QStringLiteral("%1 at %2 covers %3 at %4")
                              .arg(describe(a.widget), rectText(a.onScreen), describe(b.widget), rectText(b.onScreen));
        }
    }
    return faults;
}

// Empty when `w` is shown at least `least` large, else what it is.
inline QString usableSizeFault(const QWidget* w, QSize least) {
    if (!w) return QStringLiteral("not there");
    if (!w->isVisible()) return layout_fit::describe(w) + QStringLiteral(" is hidden");
    if (w->width() < least.width() || w->height() < least.height())
        return QStringLiteral("%1 is %2x%3").arg(layout_fit::describe(w)).arg(w->width()).arg(w->height());
    return {};
}

} // namespace zelvora::test
