#pragma once

#include "services/research/cards/sr_gloss_broadcast.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelvora {

// What the broadcast dialog shows: the search running, its failure, or its plan. "Later" or
// "Close" finishes it without a plan; "Apply all" with one.
class GlossBroadcastDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 480;
    static constexpr int kPlacesHeight = 180;

    GlossBroadcastDialog(const QString& label, const QString& pairLine, QWidget* parent = nullptr);

    void showPlan(const GlbPlan& plan);
    void showFailed(const QString& reason);
    bool searching() const { return _searching; }
    const GlbPlan& plan() const { return _plan; }
    // Called with the plan when "Apply all" closes the dialog.
    void setOnApply(std::function<void(const GlbPlan&)> onApply) { _onApply = std::move(onApply); }

  private:
    void relayoutOverlay();

    QString _label;
    QString _pairLine;
    bool _searching = true;
    GlbPlan _plan;
    std::function<void(const GlbPlan&)> _onApply;
    QProgressBar* _busy = nullptr;
    QLabel* _status = nullptr;
    QWidget* _result = nullptr;
    QVBoxLayout* _resultColumn = nullptr;
    QPushButton* _later = nullptr;
    QPushButton* _apply = nullptr;
};

// Each old rendering that makes a pair, in the given order: "'old' → 'new'", joined by " · ".
QString glbPairLine(const QStringList& olds, const QString& replacement);

using GlbOnDone = std::function<QCoro::Task<>()>;

// Scans at once under a modal dialog; with "Apply all" applies the plan, awaits onDone and offers
// the undo in a timed message of `context`'s window. Failures show their reason there.
QCoro::Task<> showGlossBroadcast(QWidget* context, QString en, QString label, QString replacement, QStringList olds,
                                 GlbOnDone onDone = {});

// Tests replace the scan to hold it or make it fail; an empty function restores it.
using GlbScanFn = std::function<QCoro::Task<GlbPlan>(QString, QStringList, QString, QString)>;
void glbSetScanForTests(GlbScanFn scan);

} // namespace zelvora
