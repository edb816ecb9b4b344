#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace zelvora {

// Small dialogs of the study page over its window. Each completes with nothing when it is
// cancelled or dismissed (Esc, a press outside it).

// A text field holding `initial` under `titleKey`, hint `hintKey`; Enter or `confirmKey` confirms.
QCoro::Task<std::optional<QString>> studyAskText(QWidget* from, QString titleKey, QString hintKey, QString initial,
                                                 QString confirmKey);
// A question with a cancel and a confirm button; true only on the confirm button.
QCoro::Task<bool> studyConfirm(QWidget* from, QString title, QString body, QString confirmText, bool destructive);
// One choice per entry under `titleKey`; the entry tapped.
QCoro::Task<std::optional<QString>> studyPickOne(QWidget* from, QString titleKey, QStringList choices);

} // namespace zelvora
