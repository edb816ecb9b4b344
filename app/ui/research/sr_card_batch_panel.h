#pragma once

#include <QFrame>
#include <memory>

class QLabel;
class QPushButton;

namespace zelvora {

class SrCardBatch;

// The floating progress of a card batch, at the lower left of the window's top layer (the one
// the snack bars use), so it outlives the screen that started it. It stays until Close.
class SrCardBatchPanel : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kMargin = 16;
    static constexpr int kWidth = 400;

    // Placed on the top layer of `context`'s window.
    static SrCardBatchPanel* open(QWidget* context, std::shared_ptr<SrCardBatch> batch);

    SrCardBatchPanel(std::shared_ptr<SrCardBatch> batch, QWidget* layer);
    const SrCardBatch& batch() const { return *_batch; }
    QString title() const;
    QString progressText() const;
    QPushButton* action() const { return _action; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _sync();
    void _place();

    std::shared_ptr<SrCardBatch> _batch;
    QLabel* _title = nullptr;
    QLabel* _progress = nullptr;
    QPushButton* _action = nullptr;
};

} // namespace zelvora
