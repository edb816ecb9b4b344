#pragma once

class QWidget;

namespace zelvora {

// In a scrolling form a mouse wheel over a closed combo box, spin box or slider scrolls the form
// instead of changing the control, unless the control has the keyboard focus: a user scrolling
// past a field must not change it unseen. The wheel no longer gives these controls the focus
// either, or the first notch would take it and the next would change the value.
// Installed once for the whole application; does nothing without an application object; later
// calls do nothing.
void installFormWheelGuard();

// Whether a wheel over `widget` goes on to the form rather than to the control.
bool formWheelPassesOn(const QWidget* widget);

} // namespace zelvora
