#pragma once

#include "services/sync/lan/sync_node_chunk.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zelvora {

// What a fetch of one file from a peer's node address needs: where, the session, and the limits
// of the exchange's other requests.
struct SyncChunkFetchPlan {
    QString host;
    quint16 port = 0;
    QString token;
    QByteArray key;
    // The session's counter of the first chunk request; each next request takes the next one.
    qint64 firstN = 1;
    QString kind, name;
    int connectMs = 8000;
    int responseMs = 30000;
    int bodyMs = 60000;
    // Chunk requests at once, each on its own kept connection.
    int connections = 4;
    // Threads that open the answers.
    int openers = 3;
    // Chunks asked for and not yet handed to the writer.
    int ahead = 8;
    qint64 maxAnswerBytes = 64LL * 1024 * 1024;
    qint64 maxFileBytes = 4LL * 1024 * 1024 * 1024;
};

// How a fetch ended. `failure` is set when it failed as a request of the exchange would have
// (with `status` as SyncHttpFailure carries it, or `timedOut`); otherwise the file reached its end
// (`complete` when its length is its size) or the peer did not have it (`miss`).
struct SyncChunkFetchOutcome {
    std::optional<std::string> failure;
    int status = 0;
    bool timedOut = false;
    bool cancelled = false;
    bool miss = false;
    bool complete = false;
    std::optional<qint64> size;
    qint64 reached = 0;
    // The counter of the last request sent.
    qint64 lastN = 0;
    qint64 bytesIn = 0, bytesOut = 0;
};

// A file fetched chunk by chunk on connections of its own, written and read by one thread that
// also opens each answer and hands its bytes to the file's writer in order: the chunks pass
// through no event loop. The requests are those any other client of the session sends.
class SyncChunkFetch {
  public:
    // Whether `host` is an address this fetch can reach directly (a literal IPv4 or IPv6 one).
    static bool reaches(const QString& host);

    SyncChunkFetch(SyncChunkFetchPlan plan, std::shared_ptr<SyncFileWriter> writer);
    // Cancels and waits for the thread.
    ~SyncChunkFetch();
    SyncChunkFetch(const SyncChunkFetch&) = delete;
    SyncChunkFetch& operator=(const SyncChunkFetch&) = delete;

    // Starts the thread; `done` runs on it once the outcome is set, as its last step.
    void start(std::function<void()> done);
    // Ends the fetch soon, from any thread: the connections are closed and nothing more is written.
    void cancel();
    // Valid once `done` has run.
    const SyncChunkFetchOutcome& outcome() const;
    // Fetches started in this process, so tests can see which way a file came.
    static int _started();

  private:
    struct State;
    std::unique_ptr<State> _s;
};

} // namespace zelvora
