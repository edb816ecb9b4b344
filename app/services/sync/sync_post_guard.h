#pragma once

#include <QNetworkReply>
#include <QPointer>

namespace zelvora {

// One post alive for as long as this lives: tests count them to see that none outlives its owner.
class SyncPostLive {
  public:
    explicit SyncPostLive(int& count) : _count(count) { ++_count; }
    ~SyncPostLive() { --_count; }
    SyncPostLive(const SyncPostLive&) = delete;
    SyncPostLive& operator=(const SyncPostLive&) = delete;

  private:
    int& _count;
};

// The reply goes with the post that made it, aborted when it has not finished; the network
// manager may have deleted it first, with its owner.
struct SyncReplyOwner {
    QPointer<QNetworkReply> reply;
    explicit SyncReplyOwner(QNetworkReply* r) : reply(r) {}
    ~SyncReplyOwner() {
        if (!reply) return;
        if (!reply->isFinished()) reply->abort();
        reply->deleteLater();
    }
    SyncReplyOwner(const SyncReplyOwner&) = delete;
    SyncReplyOwner& operator=(const SyncReplyOwner&) = delete;
};

} // namespace zelvora
