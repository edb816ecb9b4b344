#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace zelvora {

// The one-line question of the book tree screens: the trimmed answer, or none when cancelled,
// dismissed or left empty.
QCoro::Task<std::optional<QString>> _btAsk(QWidget* context, QString title, QString hint = {}, QString initial = {});

} // namespace zelvora
