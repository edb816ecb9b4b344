#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class QPushButton;

namespace zelvora {

// Asks before a translate-all batch starts: how many characters and texts go out and the
// estimated price range; Cancel or Start.
class BatchCostDialog : public QWidget {
    Q_OBJECT
  public:
    BatchCostDialog(qint64 chars, qint64 cells, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* startButton() const { return _start; }

  private:
    QPushButton* _cancel = nullptr;
    QPushButton* _start = nullptr;
};

// True only when the user starts the batch; false at once when `screen` is no longer shown.
// A started batch's texts and target language become the request service's batch snapshot.
QCoro::Task<bool> confirmBatchWithSnapshot(QString texts, QWidget* screen, qint64 chars, QString targetLang,
                                           qint64 cells);

} // namespace zelvora
