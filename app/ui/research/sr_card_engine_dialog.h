#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace zelvora {

// The card engine dialog: true when an engine was chosen and stored as the card engine.
QCoro::Task<bool> srPickEngine(QWidget* context);

} // namespace zelvora
