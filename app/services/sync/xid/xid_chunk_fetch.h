#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QFile;

namespace zelvora {

// One partner file fetched from a LAN address, from where its partial copy stands.
struct XidChunkFetchPlan {
    QString host;
    quint16 port = 0;
    QString token;
    QByteArray sessionKey;
    // The counter of the first request; each next one takes the next.
    qint64 firstN = 1;
    QString kind, name;
    qint64 offset = 0;
    // The "len" of every request, when the exchange sets one.
    std::optional<qint64> len;
    // The most bytes an answer may bring.
    qint64 asked = 0;
    // Requests out at once, each on a connection of its own, once the size is known.
    int window = 4;
    // No request is sent once `spentMs` and the fetch's own time reach it, as long as some answer
    // has come (`answered`, which carries over from earlier files).
    std::optional<qint64> budgetMs;
    qint64 spentMs = 0;
    bool answered = false;
    int connectMs = 8000;
    int responseMs = 30000;
    int bodyMs = 60000;
};

// How it ended: `failure` holds what the request that failed threw, as one over the node's post
// throws it (SyncHttpFailure, SyncTimeout, a sealed answer that does not open or read);
// otherwise `ended` (the last chunk came), `refused` (the partial copy is no file to keep), or
// neither (the budget ran out).
struct XidChunkFetchOutcome {
    std::exception_ptr failure;
    bool ended = false;
    bool refused = false;
    bool cancelled = false;
    qint64 offset = 0;
    // The file's size, once an answer said it.
    std::optional<qint64> size;
    // The counter of the last request sent.
    qint64 lastN = 0;
    bool answered = false;
    // Falls to one once the partner refused a request that another overtook.
    int window = 4;
};

// The chunk loop of a partner file on a thread of its own: the requests are sealed and sent, the
// answers read, opened, checked and appended to `part` in the order of their offsets, with no
// event loop between. What goes over the wire is what the exchange's post would send.
class XidChunkFetch {
  public:
    // `part` is open for appending and is written only by the fetch's thread until `done` ran.
    XidChunkFetch(XidChunkFetchPlan plan, QFile* part);
    // Cancels and waits for the thread.
    ~XidChunkFetch();
    XidChunkFetch(const XidChunkFetch&) = delete;
    XidChunkFetch& operator=(const XidChunkFetch&) = delete;

    // Starts the thread; `done` runs on it as its last step.
    void start(std::function<void()> done);
    // From any thread: the connections close soon and nothing more is written.
    void cancel();
    // Valid once `done` has run.
    const XidChunkFetchOutcome& outcome() const;

  private:
    struct State;
    std::unique_ptr<State> _s;
};

} // namespace zelvora
