#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "services/analysis/rev_usage_stats.h"

class QLabel;
class QLineEdit;

namespace zelvora {

// What the revision rules panel shows, as its refresh reads it.
struct RevRulesPanelState {
    QString targetOverride;
    bool includeFree = false;
    bool packLoaded = false;
    QStringList selectedGroups;
    int lexiconRows = 0;
    // Engines of the unsaved settings draft, pack profiles not ready yet included.
    QStringList engines;
    QString defaultEngineId;
    RevCostStats costStats;
    bool autoCards = true;
    QString message;
    bool busy = false;
};

// The revision rules panel at the end of the AI settings dialog: the loaded pack's state for the
// panel language and the engines of the settings being edited. It follows the draft while shown.
class RevRulesPanel : public QWidget {
    Q_OBJECT
  public:
    explicit RevRulesPanel(QWidget* parent = nullptr);

    // The target override, else Korean under an English interface, else the interface language.
    QString _lang() const;
    QCoro::Task<> _refresh(bool fields = false);
    // Runs one action of the panel's buttons; its result text, or its failure's, becomes the message.
    QCoro::Task<> _run(std::function<QCoro::Task<QString>()> action);

    const RevRulesPanelState& state() const { return _s; }
    QLineEdit* registerField() const { return _register; }
    QLineEdit* cellsField() const { return _cells; }
    QLineEdit* spendField() const { return _spend; }

  private:
    void _rebuild();

    RevRulesPanelState _s;
    QLabel* _summary = nullptr;
    QLabel* _message = nullptr;
    QLineEdit* _register = nullptr;
    QLineEdit* _cells = nullptr;
    QLineEdit* _spend = nullptr;
};

} // namespace zelvora
