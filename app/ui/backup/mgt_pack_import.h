#pragma once

#include "services/contacts/mgt_data_pack_service.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace zelvora {

// The user's steps around contact packs. `context` is the calling screen: dialogs, the picker and
// messages show only while it is shown.

// The file-open dialog for one ".qrvcpkg" or ".zip", then importMgtPackWithUi of the choice.
QCoro::Task<> pickAndImportMgtPack(QWidget* context);
// Reads, asks and merges; true when the import ran to its end. A box file is turned away with
// its own message and nothing read. The pack's folder is gone when this returns.
QCoro::Task<bool> importMgtPackWithUi(QWidget* context, QString path);
// Asks about stored contacts, offers the new ones, merges; false when a dialog was cancelled.
QCoro::Task<bool> _importContacts(QWidget* context, const MgtPackData& data);
// Keep (false) or update (true) the stored contacts; nothing when the dialog was dismissed.
QCoro::Task<std::optional<bool>> showMgtSameContactsDialog(QWidget* context, int sameCount);
// "linux · 2026-03-05 14:07": the device and the writing time to the minute, where known.
QString _from(const MgtPackInfo& info);
// A message of 6 seconds in the context's message area; nothing without one.
void _snack(QWidget* context, const QString& text);
// The file-save dialog for a built pack; the path saved to (".qrvcpkg" added when missing), or
// nothing when cancelled. Raises a StateError when the copy fails.
QCoro::Task<std::optional<QString>> saveOrShareMgtPack(QString packPath);

} // namespace zelvora
