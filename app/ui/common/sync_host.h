#pragma once

#include "services/packages/same_book_ask.h"
#include "services/sync/lan/sync_node.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

// The sync host around the root page: it shows its child unchanged and starts the sync service
// once the first frame is drawn. Because it sits at the root, the prompts of device sync open
// above whatever screen is showing: one join approval at a time, and the question asked when a
// book package names a book that is already here.
class SyncHost : public QWidget, public SameBookAsk {
    Q_OBJECT
  public:
    // How long an answer given for all remaining books keeps answering, after the last one.
    static constexpr qint64 kAllBooksWindowSecs = 90;

    explicit SyncHost(QWidget* child, QWidget* parent = nullptr);
    ~SyncHost() override;
    QWidget* child() const { return _child; }
    bool started() const { return _started; }
    bool promptShowing() const { return _promptShowing; }

    // The same-title question: "merge", "copy" or "cancel".
    QCoro::Task<QString> ask(QString title, QString where) override;

    // The local clock of the all-books window; tests move it.
    void setClockForTests(std::function<QDateTime()> clock) { _clock = std::move(clock); }
    // Where the waiting join request is read; tests show several in turn.
    void setPendingSourceForTests(std::function<std::optional<SyncPending>()> source) { _pending = std::move(source); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void _onServiceChanged();
    QCoro::Task<> _onPending();

    QPointer<QWidget> _child;
    bool _started = false;
    bool _promptShowing = false;
    QString _lastPending;
    std::optional<QString> _allAnswer;
    QDateTime _lastAnswerAt;
    std::function<QDateTime()> _clock;
    std::function<std::optional<SyncPending>()> _pending;
};

} // namespace zelvora
