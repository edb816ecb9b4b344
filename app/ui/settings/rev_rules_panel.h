#pragma once

#include "services/analysis/rev_engine.h"
#include "services/analysis/rev_usage_stats.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zelvora {

// What the revision rules panel shows, as its refresh reads it.
struct RevRulesPanelState {
    QString targetOverride;
    bool includeFree = false;
    bool packLoaded = false;
    QStringList selectedGroups;
    // -1 until the first refresh has counted them.
    int lexiconRows = -1;
    // Every profile whether ready or not, the revision-check key and the ready targets, all with
    // the keys of the unsaved settings draft.
    QList<RevEngine> engines;
    QString defaultEngineId;
    RevCostStats costStats;
    bool autoCards = true;
    QString message;
    bool busy = false;
};

// The revision rules panel at the end of the AI settings dialog: the engines with their cost per
// cell and the default engine, the target language, the pack and its buttons, and the options.
// Every change is written at once; it follows the settings draft while shown.
class RevRulesPanel : public QWidget {
    Q_OBJECT
  public:
    explicit RevRulesPanel(QWidget* parent = nullptr);

    // The target override, else Korean under an English interface, else the interface language.
    QString _lang() const;
    QCoro::Task<> _refresh(bool fields = false);
    // Each refresh's number: one that a later refresh overtook while it waited drops its answer.
    int _refreshGen = 0;
    bool _refreshFields = false;
    // Runs one action of the panel's buttons; its result text, or its failure's, becomes the message.
    QCoro::Task<> _run(std::function<QCoro::Task<QString>()> action);
    // "per cell ~ US$0.12", the measured mean after three priced cells, or "no price".
    QString _perCell(const RevEngine& engine) const { return _perCellOf(engine, _s.costStats); }
    static QString _perCellOf(const RevEngine& engine, const RevCostStats& stats);
    QCoro::Task<> _editProfile(RevEngine engine, bool edit = false);
    QCoro::Task<> _pickGroups();
    // The buttons' actions, as `_run` runs them.
    QCoro::Task<QString> _update();
    QCoro::Task<QString> _import();
    QCoro::Task<QString> _revert();
    QCoro::Task<QString> _resetOpts();
    QCoro::Task<QString> _exportOverlay();

    const RevRulesPanelState& state() const { return _s; }
    QLineEdit* registerField() const { return _register; }
    QLineEdit* cellsField() const { return _cells; }
    QLineEdit* spendField() const { return _spend; }
    // The selected engine: the first whose id is the saved default, none when missing.
    std::optional<RevEngine> selectedEngine() const;
    // The built widgets of the last rebuild.
    QWidget* content() const { return _content; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Rebuilds when the width crosses the narrow form's edge.
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _rebuild();
    // The warning line, the tiles and "Duplicate as custom…".
    QWidget* _engineBlock(QWidget* parent);
    void _onDraftTick();
    void _tapTile(const RevEngine& engine);
    QWidget* _engineTile(const RevEngine& engine, QWidget* parent);
    void _optFieldChanged(const QString& key, QLineEdit* field, bool number);
    void _startRun(QCoro::Task<QString> (RevRulesPanel::*action)());

    RevRulesPanelState _s;
    QVBoxLayout* _col = nullptr;
    QPointer<QWidget> _content;
    QPointer<QWidget> _engineBox;
    QLineEdit* _register = nullptr;
    QLineEdit* _cells = nullptr;
    QLineEdit* _spend = nullptr;
    // Whether the last rebuild drew the narrow form.
    bool _builtNarrow = false;
};

} // namespace zelvora
