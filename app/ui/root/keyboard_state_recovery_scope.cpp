/*
 * Wraps one child widget without margins and, from its first show on, asks for key-state
 * resynchronisations through the shared recovery object.
 */
#include "ui/root/keyboard_state_recovery_scope.h"

#include "ui/shell/keyboard_state_recovery.h"

#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

KeyboardStateRecoveryScope::KeyboardStateRecoveryScope(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

void KeyboardStateRecoveryScope::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A widget hidden and shown again gets another show event; without this guard each one would
    // add a further connection and a further resynchronisation per state change.
    if (_shown) return;
    _shown = true;
    // The connection ends with this widget.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive || state == Qt::ApplicationInactive)
            KeyboardStateRecovery::instance().scheduleResync();
    });
    // After the frame being drawn now.
    QTimer::singleShot(0, this, [] { KeyboardStateRecovery::instance().scheduleResync(); });
}

} // namespace zelvora
