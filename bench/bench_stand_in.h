#pragma once

#include "support/local_ai_server.h"

#include <QObject>
#include <QThread>
#include <functional>

namespace zelvora::bench {

// The AI stand-in on a thread of its own, so the thread of the request it answers only waits.
struct ThreadedStandIn {
    QThread thread;
    QObject context;
    test::LocalAiServer* server = nullptr;
    QString url;
    explicit ThreadedStandIn(std::function<test::LocalAiServer::Reply(const test::LocalAiServer::Request&)> answer) {
        context.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(&context, [this, answer = std::move(answer)] {
            server = new test::LocalAiServer();
            server->fallback = answer;
            url = server->url();
        }, Qt::BlockingQueuedConnection);
    }
    ~ThreadedStandIn() {
        QMetaObject::invokeMethod(&context, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    // Runs f on the stand-in's thread and waits for it.
    void onItsThread(const std::function<void(test::LocalAiServer&)>& f) {
        QMetaObject::invokeMethod(&context, [this, &f] { f(*server); }, Qt::BlockingQueuedConnection);
    }
};

} // namespace zelvora::bench
