/*
 * Filters the events of the whole application to redirect wheel turns away from value controls.
 * The filter asks formWheelPassesOn whether a turn belongs to the form, and if so sends it on from
 * the control's parent through relayWheel. Polish events go through the same filter, which adjusts
 * the focus policy there.
 */
#include "ui/common/form_wheel_guard.h"

#include "ui/common/wheel_relay.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace zelvora {

namespace {

bool g_formWheelGuardInstalled = false;

bool isValueControl(const QWidget* w) {
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
    // A scroll bar is how the form scrolls, not a value in it.
    return qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w);
}

// The control a wheel over `w` would change: the spin box owns its line edit.
const QWidget* valueControlOf(const QWidget* w) {
    if (isValueControl(w)) return w;
    const QWidget* parent = w ? w->parentWidget() : nullptr;
    if (parent && qobject_cast<const QAbstractSpinBox*>(parent)) return parent;
    return nullptr;
}

bool insideScrollingForm(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
        if (p->isWindow()) break;
    }
    return false;
}

class FormWheelGuard : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            auto* w = qobject_cast<QWidget*>(watched);
            // Polish arrives before a widget is first shown, after its constructor has set the
            // policy. Controls with a policy other than WheelFocus keep it.
            if (w && isValueControl(w) && w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !formWheelPassesOn(widget)) return false;
        const QWidget* control = valueControlOf(widget);
        auto* wheel = static_cast<QWheelEvent*>(event);
        passToForm(const_cast<QWidget*>(control), widget, *wheel);
        // Qt offers a wheel event to the parents until one accepts it, so without this and the
        // true below the form would get the same turn twice.
        wheel->accept();
        return true;
    }

  private:
    // Hands the turn to the control's parents, as Qt would had the control ignored it.
    static void passToForm(QWidget* control, QWidget* target, const QWheelEvent& src) {
        // The event's position is relative to the widget that got it, which may be the line edit
        // within a spin box, so it is mapped to the control first and then to its parent.
        const QPointF pos = control->mapToParent(target->mapTo(control, src.position()));
        relayWheel(control->parentWidget(), pos, src, src.pixelDelta(), src.angleDelta(), src.modifiers());
    }
};

} // namespace

bool formWheelPassesOn(const QWidget* widget) {
    const QWidget* control = valueControlOf(widget);
    if (!control || control->hasFocus()) return false;
    return insideScrollingForm(control);
}

void installFormWheelGuard() {
    // Without an application the flag stays false, so a later call can still install the filter.
    if (g_formWheelGuardInstalled || !qApp) return;
    g_formWheelGuardInstalled = true;
    qApp->installEventFilter(new FormWheelGuard(qApp));
}

} // namespace zelvora
