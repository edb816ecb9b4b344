#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace zelvora {

// Asks for a title: the trimmed text on OK or Enter, none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> _askTitle(QWidget* context, QString heading, QString initial = {});
// Asks to confirm a deletion: true only for the red Delete button.
QCoro::Task<bool> _confirm(QWidget* context, QString message);

} // namespace zelvora
