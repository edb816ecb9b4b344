#pragma once

#include "services/records/holy_place.h"
#include "services/records/j_entry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace zelvora {

// The journal's delete question over `parent`: Cancel or Delete, any other close answers no. Its
// dialog and buttons are named `<prefix>DeleteDialog`, `<prefix>DeleteCancel`, `<prefix>DeleteYes`;
// `shown` gets the dialog once it is open. True for Delete while `parent` lives.
QCoro::Task<bool> pilConfirmDelete(QWidget* parent, QString question, QString prefix, std::function<void(QDialog*)> shown);

// Takes `entry` out of the store, removes its own file in the journal folder (a failure there is
// ignored) and saves; a failed save shows on `screen`'s window while it lives.
QCoro::Task<> pilRemoveEntry(QWidget* screen, JEntry entry);

// What goes with a shared entry: the place's name, " · ", the entry's time, and its note after a
// blank line.
QString pilShareText(const HolyPlace& place, const JEntry& entry);
// Hands the entry's own file to the share sheet with the place's name as subject; a missing file or
// a failed share shows on `screen`'s window while it lives.
QCoro::Task<> pilShareEntryFile(QWidget* screen, HolyPlace place, JEntry entry);

} // namespace zelvora
