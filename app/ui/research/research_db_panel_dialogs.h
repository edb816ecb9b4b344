#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

namespace zelvora {

// What the rename dialog closed with: "reset" or "ok" with the two fields as typed.
struct RdbRenameAnswer {
    QString action;
    QString ko;
    QString en;
};

// The rename dialog of one research database over `from`; none when it was cancelled.
QCoro::Task<std::optional<RdbRenameAnswer>> askRdbRename(QWidget* from, QString ko, QString en, QString originalKo,
                                                         QString originalEn);

// The disconnect dialog over `from`: 0 cancelled, 1 disconnect, 2 disconnect and delete the file
// (offered only when `mayDelete`).
QCoro::Task<int> askRdbDisconnect(QWidget* from, QString text, bool mayDelete);

// The bold title and the row of buttons that the panel's small dialogs share.
namespace rdb_dialog {
QWidget* titled(const QString& objectName, const QString& title, int width);
QFont boldFont(const QWidget* w, int pixelSize);
} // namespace rdb_dialog

} // namespace zelvora
