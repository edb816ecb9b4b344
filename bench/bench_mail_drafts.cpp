// Local drafts: an autosave of a draft without a push beside the same row written by a bare
// INSERT OR REPLACE through the C API on the same file; the drafts list of 500 local and 50
// server drafts merged into one, at most 1 ms.
#include "bench_support.h"

#include "repositories/mail_draft_repository.h"
#include "support/await_task.h"
#include "util/iso_time.h"

#include <QTemporaryDir>
#include <sqlite3.h>

using namespace zelvora;

namespace {

QTemporaryDir& draftsFolder() {
    static QTemporaryDir dir;
    return dir;
}
QString draftsPath() {
    return draftsFolder().filePath(QStringLiteral("ws/db/tavir_scripture.sqlite"));
}

// A typical draft in the middle of writing: two recipients, a page of text, one attachment.
MailLocalDraft benchDraft() {
    MailLocalDraft d;
    d.id = QStringLiteral("drf-1766228100000-0123456789");
    d.accountId = QStringLiteral("mail-bench");
    d.to = QStringLiteral("ann@example.org; 김민수 <minsu@example.kr>");
    d.subject = QStringLiteral("다음 주 모임 / Next week's meeting");
    d.body = QString(bench::sampleKoreanParagraph()).repeated(6);
    d.attachments = {QStringLiteral("/home/user/Documents/agenda.pdf")};
    d.signatureId = QStringLiteral("sig_ko_formal");
    d.sigBlock = QStringLiteral("-- \n김민수 드림");
    return d;
}

EmailAccount benchImapAccount() {
    EmailAccount a;
    a.id = QStringLiteral("mail-bench");
    a.incomingType = QStringLiteral("imap");
    return a;
}

void prepareDrafts() {
    setSessionDatabase(AppDatabase::openForPath(draftsPath()));
    MailDraftRepository::instance().ensureTable();
    test::awaitTask(MailDraftRepository::instance().save(benchImapAccount(), benchDraft(), false));
    bench::atFinish([] { setSessionDatabase(nullptr); });
}

void BM_RawDraftUpsert(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(draftsPath()).constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT OR REPLACE INTO mail_local_drafts (id, account_id, mode, to_addrs, cc_addrs, subject, body, "
        "attachments_json, signature_id, sig_block, quote_anchor, server_uid, server_mailbox, sync_state, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        -1, &st, nullptr);
    const MailLocalDraft d = benchDraft();
    const QList<QByteArray> texts = {
        d.id.toUtf8(),          d.accountId.toUtf8(),
        d.mode.toUtf8(),        d.to.toUtf8(),
        d.cc.toUtf8(),          d.subject.toUtf8(),
        d.body.toUtf8(),        MailLocalDraft::attachmentsJson(d.attachments).toUtf8(),
        d.signatureId.toUtf8(), d.sigBlock.toUtf8(),
        d.quoteAnchor.toUtf8()};
    for (auto _ : state) {
        for (int i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(st, i + 1, texts[i].constData(), int(texts[i].size()), SQLITE_TRANSIENT);
        sqlite3_bind_null(st, 12);
        sqlite3_bind_text(st, 13, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(st, 14, "pending", -1, SQLITE_STATIC);
        const QByteArray now = isoUtcNow(6).toUtf8();
        sqlite3_bind_text(st, 15, now.constData(), int(now.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    bench::setFloor(state, "BM_RawDraftUpsert");
}
BENCHMARK(BM_RawDraftUpsert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DraftSaveWithoutPush(benchmark::State& state) {
    auto& repo = MailDraftRepository::instance();
    const MailLocalDraft d = benchDraft();
    const EmailAccount account = benchImapAccount();
    for (auto _ : state) {
        const MailDraftSaveResult saved = test::awaitTask(repo.save(account, d, false));
        benchmark::DoNotOptimize(saved.draft.body.size());
    }
    bench::setTarget(state, "BM_RawDraftUpsert", 2.0);
}
BENCHMARK(BM_DraftSaveWithoutPush)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeDraftLists(benchmark::State& state) {
    QList<MailLocalDraft> local;
    const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < 500; ++i) {
        MailLocalDraft d = benchDraft();
        d.id = QStringLiteral("drf-%1").arg(i);
        d.body = QStringLiteral("short");
        d.updatedAt = start.addSecs(i * 97 % 50000);
        if (i % 10 == 0) {
            d.serverUid = 1000 + i / 10;
            d.serverMailbox = QStringLiteral("Drafts");
            d.syncState = QStringLiteral("synced");
        }
        local.append(d);
    }
    QList<MailHeaderItem> server;
    for (int i = 0; i < 50; ++i) {
        MailHeaderItem h;
        h.uid = 1000 + i;
        h.fa = QStringLiteral("to%1@example.org").arg(i);
        h.s = QStringLiteral("server draft %1").arg(i);
        h.d = start.addSecs(i * 613 % 50000);
        server.append(h);
    }
    for (auto _ : state) {
        const QList<MailDraftListItem> merged = mergeDraftLists(local, server, QStringLiteral("Drafts"));
        benchmark::DoNotOptimize(merged.size());
    }
    bench::setTimeTarget(state, 1);
}
BENCHMARK(BM_MergeDraftLists)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepareDrafts);
}
