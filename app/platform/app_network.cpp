#include "platform/app_network.h"

#include <QCoreApplication>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <openssl/crypto.h>
#include <vector>

namespace zelvora {

namespace {

// Qt's network thread keeps OpenSSL's state of that thread (its error queue, its random
// generators), which OpenSSL frees in a hook that runs as the thread ends, after the thread's
// wait() has returned. OpenSSL's own clean-up at exit drops that hook, and a thread still ending
// then loses its state; nothing of ours runs on that thread to free it sooner. Asked before
// anything else uses OpenSSL, as this library is loaded, OpenSSL leaves its state to the
// process's end instead.
[[maybe_unused]] const bool kOpensslStaysToTheEnd = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// The manager of every request asked for once the application has ended. Its replies carry a
// scheme no backend serves: they fail without a network thread.
class EndedNetwork : public QNetworkAccessManager {
  protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest&, QIODevice*) override {
        return QNetworkAccessManager::createRequest(GetOperation, QNetworkRequest(QUrl(QStringLiteral("ended:"))), nullptr);
    }
};

QList<AppNetwork*>& liveNetworks() {
    static QList<AppNetwork*> networks;
    return networks;
}

std::vector<std::function<void()>>& applicationEnds() {
    static std::vector<std::function<void()>> ends;
    return ends;
}

// Replies aborted at the application's end, kept to the process's end.
QList<QNetworkReply*>& endedReplies() {
    static auto* replies = new QList<QNetworkReply*>;
    return *replies;
}

// Qt calls a post routine once and forgets it; a later application object needs it again.
bool endQueued = false;
// The application object whose end has run; cleared with it.
QPointer<QCoreApplication> endedApplication;

} // namespace

AppNetwork::AppNetwork(Setup setup) : _setup(std::move(setup)) {
    liveNetworks().append(this);
}

AppNetwork::~AppNetwork() {
    // Only at the process's end, after the application object: a manager left then is not
    // touched, as what deleting it needs may be gone.
    liveNetworks().removeAll(this);
}

QNetworkAccessManager& AppNetwork::manager() {
    if (_manager) return *_manager;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app == endedApplication) {
        static auto* ended = new EndedNetwork;
        return *ended;
    }
    _manager = new QNetworkAccessManager(app);
    if (_setup) _setup(*_manager);
    _queueEnd();
    return *_manager;
}

void AppNetwork::atApplicationEnd(std::function<void()> end) {
    applicationEnds().push_back(std::move(end));
    _queueEnd();
}

void AppNetwork::_queueEnd() {
    if (endQueued) return;
    endQueued = true;
    qAddPostRoutine(&AppNetwork::_endAll);
}

void AppNetwork::_endAll() {
    endQueued = false;
    // From here a request that an abort's handler asks for is refused.
    endedApplication = QCoreApplication::instance();
    const std::vector<std::function<void()>> ends = applicationEnds();
    for (const auto& end : ends) end();
    for (AppNetwork* network : std::as_const(liveNetworks())) {
        QNetworkAccessManager* manager = network->_manager.data();
        network->_manager.clear();
        if (!manager) continue;
        // Cancelled as any aborted request is. Code awaiting a reply resumes only on a turn of the
        // event loop, and none comes any more: nothing of ours runs from here.
        QList<QPointer<QNetworkReply>> replies;
        for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>()) replies.append(reply);
        for (const QPointer<QNetworkReply>& reply : replies) {
            if (!reply || reply->isFinished()) continue;
            reply->abort();
            // Kept, not deleted with its manager: the code awaiting it is never resumed now, and
            // what it holds stays reachable to the process's end instead of lying as a leak.
            if (reply) {
                reply->setParent(nullptr);
                endedReplies().append(reply.data());
            }
        }
        delete manager;
    }
}

} // namespace zelvora
