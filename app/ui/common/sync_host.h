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
// above whatever screen is showing: one join approval or cross-ID prompt at a time (a partner's
// request before its offers), and the question asked when a book package names a book that is
// already here.
class SyncHost : public QWidget, public SameBookAsk {
    Q_OBJECT
  public:
    // How long an answer given for all remaining books keeps answering, after the last one.
    static constexpr qint64 kAllBooksWindowSecs = 90;
    // Cross-ID prompts shown one after another before the host waits for the next change.
    static constexpr int kXidPromptsInARow = 6;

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

    // A cross-ID value of the sync service was set: the partner whose request (`request`) or
    // offers wait. Each kind keeps the latest partner until a prompt takes it.
    void xidSignalled(bool request, const QString& pid);
    std::optional<QString> xidRequestWaiting() const { return _xRequest; }
    std::optional<QString> xidOfferWaiting() const { return _xOffer; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void _onServiceChanged();
    QCoro::Task<> _onPending();
    QCoro::Task<> _onXid();

    QPointer<QWidget> _child;
    bool _started = false;
    bool _promptShowing = false;
    QString _lastPending;
    std::optional<QString> _allAnswer;
    QDateTime _lastAnswerAt;
    std::function<QDateTime()> _clock;
    std::function<std::optional<SyncPending>()> _pending;
    std::optional<QString> _xRequest;
    std::optional<QString> _xOffer;
};

} // namespace zelvora
