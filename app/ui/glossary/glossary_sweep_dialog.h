#pragma once

#include "services/glossary/glossary_sweep.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QListWidgetItem;

namespace zelvora {

// Replaces the renderings changed in one lexicon database since its last sweep, in the library's
// final Korean texts and the open research databases; shows what each change would touch first,
// and undoes the last sweep.
class SweepDialog : public QWidget {
    Q_OBJECT
  public:
    explicit SweepDialog(LexFile file, QWidget* parent = nullptr);

    const QList<SweepRule>& rules() const { return _rules; }
    bool busy() const { return _busy; }
    QString message() const { return _message; }
    int total() const;

  Q_SIGNALS:
    // After each scan, sweep or undo has finished and the dialog shows its outcome.
    void settled();
    void closeRequested();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QCoro::Task<> _scan();
    QCoro::Task<> _apply();
    QCoro::Task<> _undo();
    void _render();
    void _onItemChanged(QListWidgetItem* item);

    LexFile _file;
    QList<SweepRule> _rules;
    bool _busy = true;
    QString _message;
    bool _started = false;
    bool _rendering = false;

    QProgressBar* _progress = nullptr;
    QWidget* _content = nullptr;
    QLabel* _messageLabel = nullptr;
    QListWidget* _list = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _undoButton = nullptr;
    QPushButton* _closeButton = nullptr;
    QPushButton* _sweepButton = nullptr;
};

// Opens the sweep dialog for `file` as a modal overlay over `from`; completes when it closes.
QCoro::Task<> showGlossarySweep(QWidget* from, LexFile file);

} // namespace zelvora
