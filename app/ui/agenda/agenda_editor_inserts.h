#pragma once

#include "services/writing/ref_tray_service.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

class QWidget;

namespace zelvora {

class DeskNavigator;

// With no editor open: asks for a title, makes the writing, opens it on `navigator` and puts
// the card in once the editor is there.
QCoro::Task<> createWritingAndInsert(QWidget* context, DeskNavigator* navigator, RefCard card);
// The title proposed for a new writing for `card` on `today`.
QString agendaNewWritingTitle(const RefCard& card, const QDate& today);

} // namespace zelvora
