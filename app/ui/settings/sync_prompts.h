#pragma once

#include "services/sync/lan/sync_node.h"

#include <QCoro/QCoroTask>
#include <QString>

class QLabel;
class QWidget;

namespace zelvora {

// A text that came from another device (a name, a platform word, a note, an id), made safe to
// show on one line: control, format and bidi-override characters are dropped and line or
// paragraph separators become blanks, so it cannot fake a second line or turn the text around it.
QString peerLine(const QString& text);
// A label that shows `text` as plain text, never as rich text, cut with "…" after `lines` lines.
QLabel* plainPeerLabel(const QString& text, int lines, QWidget* parent);

// A dialog with `body` (plain text), "commonCancel" and a filled `okLabel` button, red when
// `danger`; true only when that button was pressed. `title` may be empty.
QCoro::Task<bool> syncConfirm(QWidget* from, QString objectName, QString title, QString body, QString okLabel,
                              bool danger);

// Asks whether the device that wants to join may: "lsy_allow" approves it, "lsy_reject" rejects
// it, closing otherwise leaves the request waiting. Completes when the dialog is closed.
QCoro::Task<> showSyncApprovalPrompt(QWidget* context, SyncPending request);

// The question for a book package whose book is already here.
struct SameBookAnswer {
    QString answer; // "merge", "copy" or "cancel"
    bool all = false; // the all-books box was ticked when the dialog closed
};
QCoro::Task<SameBookAnswer> showSameBookDialog(QWidget* context, QString title, QString where);

} // namespace zelvora
