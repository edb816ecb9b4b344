// A second running copy of the application for the sync tests: its own HOME, workspace, settings
// and credential store, the real sync service with its own tick, and commands read line by line
// from standard input. With "--home <dir>" the copy keeps its home, settings and secrets in that
// folder, so a start on the same folder is the same device in the same group; without it they are
// thrown away at the end. Every answer is one line beginning "@@ "; everything else on
// standard output is the program's own log.
#include "models/app_database.h"
#ifdef ZELVORA_DEV_HARNESS
#include "services/sync/dev_harness/dev_harness.h"
#endif
#include "platform/credential_store.h"
#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "plugins/avahi_dns_sd_plugin.h"
#include "repositories/library_tree_repository.h"
#include "services/library/media_file_kinds.h"
#include "services/research/board/research_col_order.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "services/research/hub/research_db_hub.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "platform/standard_folders.h"
#include "services/settings/app_settings.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/settings/l10n_service.h"
#include "services/sync/relay/sync_cloud.h"
#include "services/sync/lan/sync_discovery.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_service.h"
#include "services/sync/xid/xid.h"
#include "services/sync/sync_trace.h"
#include "services/workspace/database_workspace_service.h"
#include "support/fake_credential_store.h"
#include "support/file_credential_store.h"
#include "support/temp_home.h"
#include "util/state_error.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QGuiApplication>
#include <QSslCertificate>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

using namespace zelvora;

namespace {

void answer(const QString& text) {
    std::cout << "@@ " << text.toStdString() << std::endl;
}

// The copy's home: the kept folder of "--home", or the throwaway one.
QString& homeFolder() {
    static QString folder;
    return folder;
}

QString joinResults(const QList<SyncPeerResult>& results) {
    QStringList out;
    for (const SyncPeerResult& r : results)
        out.append(r.status + u':' + QString::number(r.pulled) + u'/' + QString::number(r.pushed) +
                   (r.note ? u':' + *r.note : QString()));
    return out.isEmpty() ? QStringLiteral("none") : out.join(u',');
}

// The path of a media file of this copy, or none for a refused kind or name.
std::optional<QString> mediaPath(const QString& kind, const QString& name) {
    const std::optional<QString> folder = MediaSync::dirFor(kind);
    return folder ? MediaSync::pathIn(*folder, kind, name) : std::nullopt;
}

// Lower-case hex SHA-256 of a whole file, read in blocks; "none" when it is not there.
QString sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("none");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return QStringLiteral("unreadable");
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<SyncMember> memberOf(const QString& deviceId) {
    for (const SyncMember& m : syncService().members())
        if (m.deviceId == deviceId) return m;
    return std::nullopt;
}

// "board new <title>" (answers the id), "board newin <track> <title>", "board edit <id> <title>",
// "board del <id>", "board show"
// ("<id>=<title>" sorted, or "none"): the research board in its list-store home, which a device
// without a research hub folder keeps. Every command first takes what sync brought (reload).
QCoro::Task<QString> boardCommand(QString rest) {
    ResearchStore& store = researchStore();
    if (!store.loaded) {
        const std::optional<QString> text = listDbSyncService().get(QString::fromLatin1(ResearchStore::kBoardKey));
        if (text && !text->trimmed().isEmpty()) store._adopt(*text);
        store.loaded = true;
    }
    auto reloading = store.reload();
    co_await reloading;
    const QString verb = rest.section(u' ', 0, 0);
    const QString id = rest.section(u' ', 1, 1);
    std::shared_ptr<ResearchEvent> card;
    for (const auto& e : *store.events)
        if (e->id == id) card = e;
    if (verb == u"cols") {
        // "board cols": "<user columns>|<column order>", each joined by ";", as a load leaves them.
        auto users = rsUserTracksLoad();
        co_await std::move(users);
        auto order = rsColOrderLoad();
        co_await std::move(order);
        QStringList made = rsUserTracks();
        made.sort();
        co_return made.join(u';') + u'|' + rsColOrder().join(u';');
    }
    if (verb == u"colnew" || verb == u"coldel" || verb == u"order") {
        // "board colnew <name>", "board coldel <name>" (its events deleted as the board's column
        // delete does), "board order <a;b;…>".
        const QString arg = rest.section(u' ', 1);
        if (verb == u"colnew") {
            auto adding = rsUserTrackAdd(arg);
            co_await std::move(adding);
        } else if (verb == u"order") {
            rsColOrder() = arg.split(u';', Qt::SkipEmptyParts);
            auto saving = rsColOrderSave();
            co_await std::move(saving);
        } else {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            store.events->removeIf([&](const std::shared_ptr<ResearchEvent>& e) {
                if (e->track != arg) return false;
                store.removed.insert(e->id, now);
                return true;
            });
            auto saving = store.save();
            co_await std::move(saving);
            auto removing = rsUserTrackRemove(arg);
            co_await std::move(removing);
        }
        co_return QStringLiteral("ok");
    }
    if (verb == u"show") {
        QStringList out;
        for (const auto& e : *store.events) out.append(e->id + u'=' + e->title);
        out.sort();
        co_return out.isEmpty() ? QStringLiteral("none") : out.join(u',');
    }
    QString answerText = QStringLiteral("ok");
    if (verb == u"new" || verb == u"newin") {
        // "board newin <track> <title>": a card in that column.
        const bool inTrack = verb == u"newin";
        card = std::make_shared<ResearchEvent>(store.newId(), QString(), inTrack ? id : QStringLiteral("t"));
        card->title = rest.section(u' ', inTrack ? 2 : 1);
        store.events->append(card);
        answerText = card->id;
    } else if (verb == u"edit" && card) {
        card->title = rest.section(u' ', 2);
    } else if (verb == u"del" && card) {
        store.events->removeAll(card);
        store.removed.insert(id, QDateTime::currentMSecsSinceEpoch());
    } else {
        co_return QStringLiteral("none");
    }
    auto saving = store.save();
    co_await saving;
    co_return answerText;
}

// Commands of sharing with another ID; false for a command that is none of them.
QCoro::Task<bool> runXid(QString command, QString rest) {
    SyncService& sync = syncService();
    const QString a1 = rest.section(u' ', 0, 0);
    const QString a2 = rest.section(u' ', 1, 1);
    const QString a3 = rest.section(u' ', 2);
    const auto word = [](const std::optional<QString>& w) { return w.value_or(QStringLiteral("ok")); };
    const auto partner = [&sync](const QString& pid) -> std::optional<XidPartner> {
        for (const XidPartner& p : sync.xidPartners())
            if (p.pid == SyncCrypto::normalizeId(pid)) return p;
        return std::nullopt;
    };
    if (command == u"xreq") {
        auto requesting = sync.xidRequest(a1);
        answer(word(co_await requesting));
    } else if (command == u"xstatus") {
        const std::optional<XidPartner> p = partner(a1);
        answer(p ? p->status : QStringLiteral("none"));
    } else if (command == u"xcode") {
        // The code each tile shows: of the requester's public key.
        const std::optional<XidPartner> p = partner(a1);
        answer(!p ? QStringLiteral("none") : Xid::codeOf(p->status == u"requested" ? p->myPub : p->theirPub));
    } else if (command == u"xmycode") {
        const std::optional<XidPartner> p = partner(a1);
        answer(p ? Xid::codeOf(p->myPub) : QStringLiteral("none"));
    } else if (command == u"xaccept") {
        auto accepting = sync.xidAccept(a1);
        co_await accepting;
        answer(QStringLiteral("ok"));
    } else if (command == u"xdecline") {
        auto declining = sync.xidDecline(a1);
        co_await declining;
        answer(QStringLiteral("ok"));
    } else if (command == u"xremove") {
        auto removing = sync.xidRemove(a1);
        co_await removing;
        answer(QStringLiteral("ok"));
    } else if (command == u"xdev") {
        // "xdev <partner> <device id> <port>": the partner's device as DNS-SD would resolve it on
        // this machine.
        DnsSdService s;
        s.name = QStringLiteral("partner-") + a2;
        s.type = SyncDiscovery::kServiceType;
        s.addresses = {QStringLiteral("127.0.0.1")};
        s.port = a3.toInt();
        s.txt.insert(QStringLiteral("g"), SyncCrypto::groupTag(SyncCrypto::normalizeId(a1)).toLatin1());
        s.txt.insert(QStringLiteral("d"), a2.toLatin1());
        sync.discoveryForTests().resolved(s);
        answer(sync.xidOnline(a1) ? QStringLiteral("ok") : QStringLiteral("no"));
    } else if (command == u"xsync") {
        auto syncing = sync.xidSyncNow(true);
        QStringList out;
        for (const XidResult& r : co_await syncing)
            out.append(r.status + u':' + QString::number(r.pulled) + u'/' + QString::number(r.pushed) + u'/' +
                       QString::number(r.files) + (r.detail ? u':' + *r.detail : QString()));
        answer(out.isEmpty() ? QStringLiteral("none") : out.join(u','));
    } else if (command == u"xoffer") {
        // "xoffer <partner> <folder id> <title>"
        auto offering = sync.xidOfferFolder(a2, a3, a1);
        answer(word(co_await offering));
    } else if (command == u"xofferitem") {
        // "xofferitem <partner> <kind> <id>"
        auto offering = sync.xidOfferItem(a2, a3, sync.xidItemTitle(a2, a3), a1);
        answer(word(co_await offering));
    } else if (command == u"xuid") {
        answer(sync.xidFolderUid(a1).value_or(QStringLiteral("none")));
    } else if (command == u"xstop") {
        auto stopping = sync.xidStopOffer(a1, a2);
        co_await stopping;
        answer(QStringLiteral("ok"));
    } else if (command == u"xpending") {
        QStringList out;
        for (const XidShare& sh : sync.xidPendingOffers(a1)) out.append(sh.folderUid);
        answer(out.isEmpty() ? QStringLiteral("none") : out.join(u','));
    } else if (command == u"xanswer") {
        auto answering = sync.xidAnswer(a1, a2, a3 == u"1");
        co_await answering;
        answer(QStringLiteral("ok"));
    } else if (command == u"xplace") {
        sync.xidSetPlace(a1, a2);
        answer(QStringLiteral("ok"));
    } else if (command == u"xshare") {
        // "xshare <partner> <uid>": "<owner state>/<receiver state>" or "none".
        auto reloading = sync.xidReload();
        co_await reloading;
        QString out = QStringLiteral("none");
        for (const XidShare& sh : sync.xidShares())
            if (sh.partner == SyncCrypto::normalizeId(a1) && sh.folderUid == a2) out = sh.ownerState + u'/' + sh.recvState;
        answer(out);
    } else if (command == u"event") {
        // "event <id> <title>": a community event of this copy.
        database().sql().exec(QStringLiteral("INSERT OR REPLACE INTO community_events (id, date, title, created_at) VALUES (?, '2026-05-01', ?, '2026-01-01T00:00:00Z')"),
                              {a1, rest.section(u' ', 1)});
        answer(QStringLiteral("ok"));
    } else if (command == u"eventget") {
        const QVariant v = database().sql().scalar(QStringLiteral("SELECT title FROM community_events WHERE id = ?"), {a1});
        answer(v.isNull() ? QStringLiteral("none") : v.toString());
    } else if (command == u"agenda") {
        // "agenda <id> <title>": a memo document of this copy.
        database().sql().exec(QStringLiteral("INSERT OR REPLACE INTO agenda_docs (id, kind, title, delta_ko, updated_at) "
                                             "VALUES (?, 'memo', ?, '[{\"insert\":\"본문\\n\"}]', '2026-01-01T00:00:00Z')"),
                              {a1, rest.section(u' ', 1)});
        answer(QStringLiteral("ok"));
    } else if (command == u"agendaget") {
        const QVariant v = database().sql().scalar(QStringLiteral("SELECT title FROM agenda_docs WHERE id = ?"), {a1});
        answer(v.isNull() ? QStringLiteral("none") : v.toString());
    } else {
        co_return false;
    }
    co_return true;
}

QCoro::Task<> run(QString line) {
    const QString command = line.section(u' ', 0, 0);
    const QString rest = line.section(u' ', 1);
    SyncService& sync = syncService();
    try {
        if (command.startsWith(u'x') || command.startsWith(QStringLiteral("event")) || command.startsWith(QStringLiteral("agenda"))) {
            auto handled = runXid(command, rest);
            if (co_await handled) co_return;
        }
        if (command == u"create") {
            co_await sync.createGroup(rest);
            answer(QStringLiteral("ok"));
        } else if (command == u"join") {
            co_await sync.joinGroup(rest);
            answer(QStringLiteral("ok"));
        } else if (command == u"id") {
            answer(sync.deviceId());
        } else if (command == u"port") {
            answer(QString::number(sync.port()));
        } else if (command == u"connect") {
            const std::optional<SyncPeerResult> r = co_await sync.connectManual(rest);
            answer(r ? r->status : QStringLiteral("none"));
        } else if (command == u"pending") {
            answer(sync.pendingJoin() ? sync.pendingJoin()->deviceId : QStringLiteral("none"));
        } else if (command == u"approve") {
            const std::optional<SyncPending> p = sync.pendingJoin();
            if (p) co_await sync.approve(p->deviceId);
            answer(p ? p->deviceId : QStringLiteral("none"));
        } else if (command == u"state") {
            answer(QStringLiteral("role=%1 status=%2 configured=%3 running=%4 peers=%5")
                       .arg(sync.role(), sync.status())
                       .arg(sync.configured())
                       .arg(sync.nodeRunning())
                       .arg(sync.peers().size()));
        } else if (command == u"member") {
            const std::optional<SyncMember> m = memberOf(rest);
            answer(m ? m->status : QStringLiteral("none"));
        } else if (command == u"put") {
            database().sql().exec(QStringLiteral("INSERT OR REPLACE INTO app_lists (k, v, d) VALUES (?, ?, ?)"),
                                  {rest.section(u' ', 0, 0), rest.section(u' ', 1),
                                   QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)});
            answer(QStringLiteral("ok"));
        } else if (command == u"bulk") {
            // "bulk <count>": that many synced rows in one transaction.
            const int count = rest.toInt();
            const QString d = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
            database().sql().transaction([&] {
                for (int i = 0; i < count; ++i)
                    database().sql().exec(QStringLiteral("INSERT OR REPLACE INTO app_lists (k, v, d) VALUES (?, ?, ?)"),
                                          {QStringLiteral("bulk-%1").arg(i), QStringLiteral("value %1 of the bulk rows").arg(i), d});
            });
            answer(QStringLiteral("ok"));
        } else if (command == u"get") {
            const QVariant v = database().sql().scalar(QStringLiteral("SELECT v FROM app_lists WHERE k = ?"), {rest});
            answer(v.isNull() ? QStringLiteral("none") : v.toString());
        } else if (command == u"revoke" || command == u"reallow") {
            const std::optional<SyncMember> m = memberOf(rest);
            if (m && command == u"revoke") co_await sync.revoke(*m);
            if (m && command == u"reallow") co_await sync.reallow(*m);
            answer(m ? QStringLiteral("ok") : QStringLiteral("none"));
        } else if (command == u"leave") {
            co_await sync.leave();
            answer(QStringLiteral("ok"));
        } else if (command == u"pause") {
            sync.setPaused(rest == u"1");
            answer(QStringLiteral("ok"));
        } else if (command == u"edit") {
            sync.setEditSync(rest == u"1");
            answer(QStringLiteral("ok"));
        } else if (command == u"all") {
            sync.setAllSync(rest == u"1");
            answer(QStringLiteral("ok"));
        } else if (command == u"sync") {
            answer(joinResults(co_await sync.syncNow(true)));
        } else if (command == u"relay") {
            // "relay <endpoint> <pem file>": the relay and the certificate that proves it.
            const QString endpoint = rest.section(u' ', 0, 0);
            QFile pem(rest.section(u' ', 1));
            QList<QSslCertificate> trust;
            if (pem.open(QIODevice::ReadOnly)) trust = QSslCertificate::fromData(pem.readAll());
            Preferences::instance().setString(SyncCloud::kEndpointPref, endpoint);
            Preferences::instance().setBool(QStringLiteral("opt_cloud_relay"), true);
            // Idle, the copy polls as often as a busy one: the test waits for each exchange, and
            // an exchange's first request waits for the other copy's next poll.
            sync.setCloudSetup([trust](SyncCloud& cloud) {
                cloud.setCaCertificates(trust);
                cloud.idlePollMs = SyncCloud::kBusyPollMs;
            });
            answer(QStringLiteral("ok"));
        } else if (command == u"mkfile") {
            // "mkfile <kind> <name> <MiB>": a media file of random bytes; answers its SHA-256.
            const std::optional<QString> path = mediaPath(rest.section(u' ', 0, 0), rest.section(u' ', 1, 1));
            QFile file(path.value_or(QString()));
            if (!path || !file.open(QIODevice::WriteOnly)) throw std::runtime_error("file not made");
            QByteArray block(1 << 20, Qt::Uninitialized);
            for (int i = rest.section(u' ', 2, 2).toInt(); i > 0; --i) {
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
                if (file.write(block) != block.size()) throw std::runtime_error("file not written");
            }
            file.close();
            answer(sha256Of(*path));
        } else if (command == u"want") {
            // "want <kind> <name>": as when a row that names the file has arrived.
            answer(MediaSync::want(rest.section(u' ', 0, 0), rest.section(u' ', 1, 1)) ? QStringLiteral("ok")
                                                                                       : QStringLiteral("no"));
        } else if (command == u"sha") {
            // "sha <kind> <name>": SHA-256 of the media file, "none" while it is not here.
            const std::optional<QString> path = mediaPath(rest.section(u' ', 0, 0), rest.section(u' ', 1, 1));
            answer(path ? sha256Of(*path) : QStringLiteral("none"));
        } else if (command == u"dir") {
            // "dir <kind>": the folder the kind's media files are kept in.
            answer(MediaSync::dirFor(rest).value_or(QStringLiteral("none")));
        } else if (command == u"wanted") {
            // Files still to fetch, "<kind>/<name>" sorted, or "none".
            QStringList out;
            for (const QVariantMap& row : database().sql().query(QStringLiteral("SELECT kind, name FROM sync_files_missing ORDER BY kind, name")))
                out.append(row.value(QStringLiteral("kind")).toString() + u'/' + row.value(QStringLiteral("name")).toString());
            answer(out.isEmpty() ? QStringLiteral("none") : out.join(u','));
        } else if (command == u"cloud") {
            answer(joinResults(co_await sync.cloudSyncNow()));
        } else if (command == u"switch") {
            // A second workspace of this copy, opened in place of the first.
            const QString folder = QDir(homeFolder()).filePath(QStringLiteral("ws-") + rest);
            QDir().mkpath(folder);
            DatabaseWorkspaceService::instance().createWorkspace(rest, folder, true);
            answer(QStringLiteral("ok"));
        } else if (command == u"folder") {
            // "folder <title>": a new folder under the library root; answers its id.
            LibraryTreeRepository& tree = LibraryTreeRepository::instance();
            tree.createFolder(LibraryTreeRepository::rootId, rest, rest);
            QString id = QStringLiteral("none");
            for (const LibraryNode& node : tree.childrenOf(LibraryTreeRepository::rootId))
                if (node.titleEn == rest) id = node.id;
            answer(id);
        } else if (command == u"book") {
            // "book <folder id> <title>": a book of two paragraphs placed in that folder.
            const QString folderId = rest.section(u' ', 0, 0);
            const QString title = rest.section(u' ', 1);
            Database& sql = database().sql();
            qint64 id = 0;
            sql.transaction([&] {
                id = sql.insert(QStringLiteral("INSERT INTO books (code, title_ko, title_en, order_index) VALUES (?, ?, ?, 0)"),
                                {QStringLiteral("code-") + title, title + QStringLiteral(" ko"), title});
                for (int p = 0; p < 2; ++p)
                    sql.exec(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_ko, body_en, order_index) VALUES (?, ?, ?, ?, ?)"),
                             {id, QString::number(p + 1), QStringLiteral("본문 %1").arg(p + 1), QStringLiteral("body %1").arg(p + 1), p});
            });
            LibraryTreeRepository::instance().linkBookToNode(id, folderId);
            answer(QString::number(id));
        } else if (command == u"designate") {
            auto designating = sync.folderDesignate(QStringList{rest});
            (void)co_await designating;
            answer(QStringLiteral("ok"));
        } else if (command == u"bookfolder") {
            // "bookfolder <title>": the id of the folder the book of that English title sits in.
            LibraryTreeRepository& tree = LibraryTreeRepository::instance();
            tree.reload();
            QString out = QStringLiteral("none");
            for (const LibraryBookLink& link : tree.bookLinks())
                if (database().sql().scalar(QStringLiteral("SELECT title_en FROM books WHERE id = ?"), {link.bookId}).toString() == rest)
                    out = link.nodeId;
            answer(out);
        } else if (command == u"library") {
            // Every book placed in a folder, "<book title>@<folder title>", sorted.
            LibraryTreeRepository& tree = LibraryTreeRepository::instance();
            tree.reload();
            QStringList out;
            for (const LibraryBookLink& link : tree.bookLinks()) {
                const QVariant title = database().sql().scalar(QStringLiteral("SELECT title_en FROM books WHERE id = ?"), {link.bookId});
                QString folder;
                for (const LibraryNode& node : tree.nodes())
                    if (node.id == link.nodeId) folder = node.titleEn;
                out.append(title.toString() + u'@' + folder);
            }
            out.sort();
            answer(out.isEmpty() ? QStringLiteral("none") : out.join(u','));
        } else if (command == u"rdb-attach") {
            // "rdb-attach <path>": the research file imported into this copy's hub; answers its uuid.
            researchDbHub().init(StandardFolders::documents());
            const std::optional<RdbFile> file = co_await researchDbHub().importFile(rest);
            answer(file ? file->uuid() : QStringLiteral("none"));
        } else if (command == u"rdb-save") {
            // "rdb-save <event id> <title>": the event saved with that title as the research board saves it.
            const std::optional<nlohmann::ordered_json> loaded = co_await researchDbHub().loadDocMapAsync();
            nlohmann::ordered_json doc = loaded.value_or(nlohmann::ordered_json());
            bool found = false;
            for (nlohmann::ordered_json& card : doc["events"])
                if (card.value("id", std::string()) == rest.section(u' ', 0, 0).toStdString()) {
                    card["title"] = rest.section(u' ', 1).toStdString();
                    found = true;
                }
            answer(found ? QString::number(researchDbHub().saveDocMap(doc)) : QStringLiteral("none"));
        } else if (command == u"rdb-row") {
            // "rdb-row <event id>": "<title>|<author>|<deleted>" of the event in the attached file.
            const QList<RdbFile>& files = researchDbHub().openFiles();
            std::optional<QVariantMap> row;
            if (!files.isEmpty())
                row = files.first().handle->queryOne(QStringLiteral("SELECT title, author, deleted FROM rs_event WHERE id = ?"), {rest});
            answer(row ? row->value(QStringLiteral("title")).toString() + u'|' + row->value(QStringLiteral("author")).toString() +
                             u'|' + row->value(QStringLiteral("deleted")).toString()
                       : QStringLiteral("none"));
        } else if (command == u"rdb-on") {
            // "rdb-on <uuid> <0|1>": the file switched off or on.
            researchDbHub().setOn(rest.section(u' ', 0, 0), rest.section(u' ', 1, 1) == u"1");
            answer(QStringLiteral("ok"));
        } else if (command == u"rdb-remote") {
            answer(QString::number(researchDbHub().remoteCounter()));
        } else if (command == u"board") {
            auto doing = boardCommand(rest);
            answer(co_await doing);
        } else if (command == u"trace") {
            answer(SyncTrace::defaultPath());
        } else if (command == u"quit") {
            answer(QStringLiteral("bye"));
            QCoreApplication::exit(0);
        } else {
            answer(QStringLiteral("unknown ") + command);
        }
    } catch (const StateError& e) {
        answer(QStringLiteral("error ") + e.message());
    } catch (const std::exception& e) {
        answer(QStringLiteral("error ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Sets the standard folders up for a test; a kept home then takes its place.
    zelvora::test::TempHome temp;
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype homeAt = args.indexOf(QStringLiteral("--home"));
    if (homeAt >= 0 && homeAt + 1 < args.size()) {
        homeFolder() = QDir(args.at(homeAt + 1)).absolutePath();
        if (!QDir().mkpath(homeFolder())) {
            answer(QStringLiteral("error no home"));
            return 1;
        }
        qputenv("HOME", homeFolder().toUtf8());
        QDir(homeFolder()).mkpath(QStringLiteral("Documents"));
        CredentialStore::setInstance(
            std::make_unique<zelvora::test::FileCredentialStore>(QDir(homeFolder()).filePath(QStringLiteral("credentials.json"))));
        Preferences::setInstance(std::make_unique<JsonFilePreferences>(QDir(homeFolder()).filePath(QStringLiteral("preferences.json"))));
    } else {
        homeFolder() = temp.path();
        CredentialStore::setInstance(std::make_unique<zelvora::test::FakeCredentialStore>());
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
    }
    if (args.contains(QStringLiteral("--dnssd"))) PluginRegistry::instance().registerPlugin(new host::AvahiDnsSdPlugin());
    appSettings().load();
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const QString folder = QDir(homeFolder()).filePath(QStringLiteral("ws-main"));
    QDir().mkpath(folder);
    DatabaseWorkspaceService::instance().createWorkspace(QStringLiteral("main"), folder, true);
    LibraryTreeRepository::instance().ensureInitialized();
    const qsizetype idAt = args.indexOf(QStringLiteral("--id"));
    if (idAt >= 0 && idAt + 1 < args.size()) appSettings().setUserId(args.at(idAt + 1));
    const qsizetype nameAt = args.indexOf(QStringLiteral("--name"));
#ifdef ZELVORA_DEV_HARNESS
    // A batch of the command harness starts within a tenth of a second of its file, not on the
    // harness's next poll three seconds on: the tests wait for each batch. The copy without the
    // harness keeps the one-second tick, whose rounds the relay tests' own rounds take turns with.
    SyncService::setTickForTests(100, 100);
#endif
    if (args.contains(QStringLiteral("--quick-rounds"))) {
        // The pair tests wait for what each round carries, not for the rounds' spacing.
#ifndef ZELVORA_DEV_HARNESS
        SyncService::setTickForTests(100, 3000);
#endif
        SyncService::setRoundGapsForTests(200, 300);
    }
    // The pair test of leaving waits for the other copy to hear it, which a busy machine's push
    // can take past the program's own limit to carry.
    SyncService::setLeavePushLimitForTests(std::chrono::seconds(90));
    auto starting = syncService().init();
    Q_UNUSED(starting);
    if (nameAt >= 0 && nameAt + 1 < args.size()) syncService().setDeviceName(args.at(nameAt + 1));
#ifdef ZELVORA_DEV_HARNESS
    DevHarness::install();
#endif
    answer(QStringLiteral("ready"));

    // Not qApp: wherever <QApplication> is included, as the tests' precompiled header does, it
    // casts to QApplication, and this program runs a QGuiApplication.
    std::thread reader([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line).trimmed();
            QMetaObject::invokeMethod(QCoreApplication::instance(), [text] { auto task = run(text); Q_UNUSED(task); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    reader.detach();
    return app.exec();
}
