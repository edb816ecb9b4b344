#pragma once

#include "services/analysis/revision_overlay.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPoint>

class QPlainTextEdit;
class QPushButton;

namespace zelvora {

// The small window in which the translator writes why an item departs from the engine's judgement.
class RevJudgeNote : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kWidth = 340;

    RevJudgeNote(RevRow row, int index, QWidget* parent = nullptr);

    QPlainTextEdit* field() const { return _field; }
    QPushButton* saveButton() const { return _save; }
    QPushButton* cancelButton() const { return _cancel; }
    // Only when the item had a note as the window opened.
    QPushButton* deleteButton() const { return _delete; }
    // The card's top-left for a tap at `tap` on a screen of `screen` (both in the same coordinates).
    static QPoint placeFor(const QPoint& tap, const QSize& screen);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCoro::Task<> _store(QString text);
    void _close();

    RevRow _row;
    int _index;
    QPlainTextEdit* _field = nullptr;
    QPushButton* _save = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _delete = nullptr;
    bool _saving = false;
};

// Opens the note window at the tap (global position) and completes when it closes.
QCoro::Task<> showRevJudgeNote(QWidget* context, QPoint globalTap, int index, RevRow row);

} // namespace zelvora
