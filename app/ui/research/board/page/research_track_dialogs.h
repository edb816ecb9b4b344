#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace zelvora {

// Asks for a new column's name over `context`: the trimmed name, or none when cancelled,
// dismissed or left blank.
QCoro::Task<std::optional<QString>> rsAskNewTrack(QWidget* context);
// Asks whether the column `name` and its `events` events may be deleted; true only for Delete.
QCoro::Task<bool> rsAskDeleteTrack(QWidget* context, QString name, int events);

} // namespace zelvora
