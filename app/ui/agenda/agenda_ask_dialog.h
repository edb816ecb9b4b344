#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <optional>

class QWidget;

namespace zelvora {

// The editor's small questions: a title, a text, an optional one-line field (focused; Enter
// answers yes unless `submitOnEnter` is off), cancel and a filled yes button. Gives the field's text, "yes" without a field, or
// an invalid QVariant for cancel.
class AgendaAskDialog {
  public:
    static QCoro::Task<QVariant> ask(QWidget* parent, QString objectName, QString title, QString text,
                                     std::optional<QString> field, QString cancel, QString ok, QColor okColour,
                                     QString fieldLabel = {}, QString fieldHint = {}, bool submitOnEnter = true);
};

} // namespace zelvora
