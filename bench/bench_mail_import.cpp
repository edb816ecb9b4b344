// A book package of a 5,000-paragraph book imported from a message on Dovecot (127.0.0.1) through
// the reader's package tile, beside the engine's download of the same attachment followed by the
// package import of the downloaded file alone, in the same run.
#include "bench_support.h"

// The tests' Dovecot fixture, the one copy of it.
#include "mail/mail_servers.cpp"

#include "repositories/scripture_repository.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_transport.h"
#include "services/packages/book_package_service.h"
#include "services/packages/same_book_ask.h"
#include "support/await_task.h"
#include "ui/mail/mail_attachment_imports.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

namespace zelvora {
namespace {

// The import loop counts from 1 to this number inclusive, and the exported package carries one
// book of that length.
constexpr int kImportParagraphs = 5000;

// The source book stays in the library while its own package is imported, so the import can meet
// the same book again. This answers "copy" without waiting for a person, whichever names it is
// given.
class ImportCopyEveryTime : public SameBookAsk {
  public:
    QCoro::Task<QString> ask(QString, QString) override { co_return QStringLiteral("copy"); }
};

struct MailImportBench {
    // Null means that the server did not start: both benchmarks then skip, and the delete in main
    // does nothing.
    test::MailServer* dovecot = nullptr;
    QTemporaryDir dir;
    QString package;
    // The id of the source book. Any book with a higher id counts as imported, so no other book
    // may be added after it is set.
    qint64 lastBookBefore = 0;
};

MailImportBench& importBench() {
    static MailImportBench b;
    return b;
}

EmailAccount importAccount() {
    EmailAccount a;
    a.id = QStringLiteral("mail-bench-import");
    a.emailAddress = QStringLiteral("ann@zelvora.test");
    a.username = QString::fromLatin1(test::MailServer::kUser);
    a.password = QString::fromUtf8(test::MailServer::kPassword);
    a.incomingType = QStringLiteral("imap");
    a.incomingHost = QStringLiteral("127.0.0.1");
    // Port 0 stands for "no server"; the benchmarks check the pointer before they build an
    // account.
    a.incomingPort = importBench().dovecot ? importBench().dovecot->imapsPort() : 0;
    a.incomingSsl = true;
    return a;
}

// Takes the place of the mail page for the import code. Its state holds the bench account and a
// current message with UID 1, the one message that the preparation adds.
class ImportBenchHost : public MailAttachmentImportsHost {
  public:
    ImportBenchHost() {
        state._account = importAccount();
        auto h = std::make_shared<MailHeaderItem>();
        h->uid = 1;
        state._current = h;
    }
    const MailPageState& pageState() const override { return state; }
    // No mailbox is named here, just as in the direct download below, so both benchmarks ask the
    // engine for the attachment in the same way.
    std::optional<QString> mailboxFor(const MailHeaderItem&) const override { return std::nullopt; }
    QCoro::Task<std::optional<QString>> downloadImapAttachment(EmailAccount account, QString fileName,
                                                              std::optional<QString> box, QString target,
                                                              std::optional<qint64> sequenceId,
                                                              std::optional<qint64> uid) override {
        return emailService().downloadImapAttachment(std::move(account), std::move(fileName), std::move(box),
                                                     std::move(target), sequenceId, uid);
    }
    QCoro::Task<std::optional<QString>> pickImportFolder(QStringList, QString, QString) override { co_return std::nullopt; }
    void downloadAttachment(const MailAttachmentInfo&) override {}
    QWidget* pageWidget() override { return &page; }

    MailPageState state;
    QWidget page;
};

// The books an import added go again, so every repetition starts from the same library.
void dropImportedBooks() {
    // The source book's own id is not above the limit, so it survives. The ids are collected
    // before the first deletion, and each book's library links go before the book itself.
    const QList<QVariantMap> rows =
        database().sql().query(QStringLiteral("SELECT id FROM books WHERE id > ?"), {importBench().lastBookBefore});
    for (const QVariantMap& row : rows) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        LibraryTreeRepository::instance().removeAllLinksForBook(id);
        ScriptureRepository::instance().deleteBook(id);
    }
}

qint64 importedBooks() {
    return database().sql().scalar(QStringLiteral("SELECT COUNT(*) FROM books WHERE id > ?"), {importBench().lastBookBefore}).toLongLong();
}

// Runs once before the benchmarks. The workspace has to be open before the repositories are used,
// and the book has to be filled before it is exported, since the package is the attachment of the
// message built at the end.
void prepareMailImport() {
    MailImportBench& b = importBench();
    bench::openEmptyWorkspace(b.dir);
    // Static because only its address is handed over: the object has to live on after this
    // function returns, while the benchmarks import.
    static ImportCopyEveryTime copy;
    SameBookAsk::setCurrent(&copy);
    auto& scripture = ScriptureRepository::instance();
    const qint64 book = scripture.addBook(QStringLiteral("mailbench"), QStringLiteral("solvard"), QStringLiteral("Mail Bench"),
                                          QStringLiteral("메일 벤치"));
    const QString en = bench::sampleEnglishParagraph();
    const QString ko = bench::sampleKoreanParagraph();
    // One transaction around all the inserts spares a commit for each paragraph.
    database().sql().transaction([&] {
        for (int i = 1; i <= kImportParagraphs; ++i)
            scripture.addParagraph(en, ko, book, std::nullopt, QString::number(i), i);
    });
    b.package = test::awaitTask(bookPackageService().exportBook(book), 120000);
    b.lastBookBefore = book;

    b.dovecot = new test::MailServer();
    if (!b.dovecot->start()) {
        qWarning("dovecot: %s", qPrintable(b.dovecot->error()));
        // The pointer is cleared as well as deleted, because the benchmarks and main read it
        // later.
        delete b.dovecot;
        b.dovecot = nullptr;
        return;
    }
    MailConnection::setExtraTrustForTests(b.dovecot->trust());
    QFile f(b.package);
    f.open(QIODevice::ReadOnly);
    const QByteArray b64 = f.readAll().toBase64();
    QByteArray wrapped;
    // Cuts the base64 text into lines of 76 characters; mid() shortens the last one, so 200
    // characters become lines of 76, 76 and 48. Every line ends in CRLF, which lets the closing
    // boundary start on a line of its own.
    for (qsizetype i = 0; i < b64.size(); i += 76) wrapped += b64.mid(i, 76) + "\r\n";
    // The file name here has to match the one both benchmarks ask for, since they name the
    // attachment by it.
    b.dovecot->addMessage("From: Kim <kim@zelvora.test>\r\nTo: Ann <ann@zelvora.test>\r\nSubject: a book\r\n"
                          "Date: Mon, 2 Feb 2026 10:00:00 +0000\r\nMessage-ID: <bench-book@zelvora.test>\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n--b0\r\nContent-Type: text/plain\r\n\r\nthe book\r\n"
                          "--b0\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                          "Content-Disposition: attachment; filename=\"mail_bench.qrvpkg\"\r\n\r\n" + wrapped + "--b0--\r\n");
}

void BM_MailPackageImport(benchmark::State& state) {
    if (!importBench().dovecot) {
        state.SkipWithError("no Dovecot");
        return;
    }
    for (auto _ : state) {
        // A new host and importer for each pass, so no page state carries over from the pass
        // before.
        ImportBenchHost host;
        MailAttachmentImports imports(host);
        test::awaitTask(imports._unpackPackAttachment({QStringLiteral("mail_bench.qrvpkg"), {}, 0}), 120000);
        // Counting and deleting the imported book stay outside the measured time. The count has to
        // be exactly 1: 0 means that nothing was imported, 2 that an earlier copy was left behind.
        state.PauseTiming();
        // The library's timer may not be resumed or paused once an error is set.
        if (importedBooks() != 1) {
            state.SkipWithError("the package was not imported");
            break;
        }
        dropImportedBooks();
        state.ResumeTiming();
    }
    // The name has to stay equal to that of the benchmark below, which it refers to as text.
    bench::setTarget(state, "BM_DownloadThenPackageImport", 1.3);
}

// The same work without the tile's code: the engine saves the attachment to a file, then the
// package service imports that file. Both steps are timed.
void BM_DownloadThenPackageImport(benchmark::State& state) {
    if (!importBench().dovecot) {
        state.SkipWithError("no Dovecot");
        return;
    }
    const QString target = importBench().dir.filePath(QStringLiteral("mail_bench.qrvpkg"));
    for (auto _ : state) {
        std::optional<QString> saved;
        // A failed download ends this benchmark with its message as the error instead of ending
        // the whole program.
        try {
            saved = test::awaitTask(emailService().downloadImapAttachment(importAccount(), QStringLiteral("mail_bench.qrvpkg"),
                                                                          std::nullopt, target, std::nullopt, 1),
                                    120000);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        if (!saved) {
            state.SkipWithError("no attachment");
            break;
        }
        test::awaitTask(bookPackageService().importPackages(target), 120000);
        state.PauseTiming();
        if (importedBooks() != 1) {
            state.SkipWithError("the package was not imported");
            break;
        }
        dropImportedBooks();
        // Each pass downloads to the same path, so the file is removed, untimed, before the next
        // one.
        QFile::remove(target);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_MailPackageImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadThenPackageImport)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    // Shuffled: the import and its floor meet the machine at the same moments.
    const int result = zelvora::bench::runBenchmarksInterleaved(argc, argv, [] { zelvora::prepareMailImport(); });
    // The engine's pooled connections are dropped while the server still exists, and the server is
    // deleted after them. The result is kept in a variable so that this cleanup can run before
    // main returns it.
    zelvora::emailService().dropAllPooled();
    delete zelvora::importBench().dovecot;
    return result;
}
