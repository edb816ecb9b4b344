#pragma once

#include "services/sync/xid/xid.h"
#include "settings/device_sync/device_sync_fixture.h"
#include "support/fake_credential_store.h"
#include "ui/sync/xid_view.h"

namespace zelvora::test {

// A set-up device of "ann.lee" whose sync node, and so the cross-ID engine, runs on a fresh
// workspace; screens open in a window with a snack-bar host.
class XidScreens : public DeviceSyncFixture {
  protected:
    void SetUp() override {
        CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
        DeviceSyncFixture::SetUp();
        storeKey();
        awaitTask(syncService().init());
        ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning() && syncService().xidEngine(); }, 10000));
        XidView::source() = {};
    }
    void TearDown() override {
        XidView::source() = {};
        DeviceSyncFixture::TearDown();
    }

    static QString t(const char* key, const char* name, const QVariant& value) {
        return L10nService::instance().t(QString::fromLatin1(key), {{QString::fromLatin1(name), value}});
    }

    // A partner row as the engine leaves it, then the service's picture read again.
    void partner(const QString& pid, const QString& status, const QString& name = {}, const QString& myPub = {},
                 const QString& theirPub = {}) {
        XidPartnerWrite w;
        w.status = status;
        w.name = name;
        w.myPub = myPub;
        w.theirPub = theirPub;
        if (status == u"ok") w.key = QString::fromLatin1(QByteArray(32, 'p').toBase64());
        Xid::putPartner(*db, pid, w);
        reload();
    }
    void share(const QString& pid, const QString& uid, bool mine, const QString& ownerState, const QString& recvState,
               const QString& title = {}) {
        XidShareWrite w;
        w.ownerState = ownerState;
        w.recvState = recvState;
        w.title = title;
        w.sent = 1;
        Xid::putShare(*db, uid, mine, pid, w);
        reload();
    }
    void reload() {
        awaitTask(syncService().xidReload());
        emit syncService().changed();
        drainEvents();
    }
    // A library folder under `parent`, by its Korean title.
    QString folder(const QString& title, const QString& parent = LibraryTreeRepository::rootId) {
        LibraryTreeRepository& repo = LibraryTreeRepository::instance();
        repo.createFolder(parent, title + QStringLiteral(" (en)"), title);
        for (const LibraryNode& n : repo.childrenOf(parent))
            if (n.titleKo == title) return n.id;
        ADD_FAILURE() << "no folder " << title.toStdString();
        return {};
    }
    // Where the library sync bridge will put a received share; none for its default place.
    std::optional<QString> storedPlace(const QString& uid) {
        const QVariant node = db->sql().scalar(QStringLiteral("SELECT node FROM kqz_place WHERE uid = ?"), {uid});
        return node.isValid() && !node.isNull() ? std::optional<QString>(node.toString()) : std::nullopt;
    }
    std::optional<XidPartner> stored(const QString& pid) { return Xid::partner(*db, pid); }
    std::optional<XidShare> storedShare(const QString& pid, const QString& uid) { return Xid::share(*db, pid, uid); }

    // A window of its own holding `content`, shown and exposed.
    template <typename W> W* show(W* content, QSize size = QSize(640, 900)) {
        window = showWindowed(content, size, true);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        drainEvents();
        return content;
    }
    // The visible widget of that name under `where`: rebuilt rows leave hidden ones until they go.
    template <typename T = QAbstractButton> T* in(QWidget* where, const QString& name) const {
        if (!where) return nullptr;
        for (T* w : where->findChildren<T*>(name))
            if (w->isVisibleTo(where)) return w;
        return nullptr;
    }
    // What a label shows in full: an elided one keeps its whole text.
    static QString fullText(const QLabel* label) {
        if (!label) return {};
        const QVariant full = label->property("fullText");
        return full.isValid() ? full.toString() : label->text();
    }
};

} // namespace zelvora::test
