#pragma once

#include "services/agenda/minutes_decision.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace zelvora {

// The number of a new decision, editable, and the tags to go on its line in the order chosen.
class DecisionDialog : public QWidget {
    Q_OBJECT
  public:
    struct Result {
        QString number;
        QStringList tags;
    };

    explicit DecisionDialog(const MinutesDecision::Suggestion& suggestion, QWidget* parent = nullptr);

    QStringList tags() const { return _tags; }
    QStringList chosen() const { return _chosen; }
    void setChosen(const QString& tag, bool on);
    // The new-tag field's text, normalised, at the front of the list and chosen; blank does nothing.
    void addTyped();
    // Closes with the number; `addTypedFirst` is the Insert button's way, Enter in the number
    // field drops what was typed as a tag.
    void insert(bool addTypedFirst);

    QSize sizeHint() const override;

  private:
    void _fillTags();

    QStringList _tags;
    QStringList _chosen;
    QLineEdit* _number = nullptr;
    QLineEdit* _newTag = nullptr;
    QWidget* _chips = nullptr;
};

// Nothing when cancelled or when `context` is gone.
QCoro::Task<std::optional<DecisionDialog::Result>> showDecisionDialog(QWidget* context, MinutesDecision::Suggestion suggestion);

} // namespace zelvora
