// Saving a 20 MB attachment in the app on Dovecot (127.0.0.1): the whole action from the save
// choice (answered as the dialogs appear) to the saved file registered, beside curl fetching the
// same whole message after the same login, LIST and SELECT, plus a bare base64 decode of the part
// and a bare write of it to a file, as the save writes it (into the page cache, no flush to disk).
#include "bench_mail_dovecot.h"

#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "services/mail/mail_mime.h"
#include "repositories/mail_attachment_file_repository.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/session_workspace.h"
#include "ui/mail/mail_attachment_actions.h"
#include "ui/mail/mail_move_dialog.h"
#include "ui/mail/mail_page_source.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

namespace zelvora {
namespace {

// 20,971,520 bytes. The same number is the size announced for the attachment and the size that the
// saved file and curl's decoded part must have.
constexpr int kAttachmentBytes = 20 * 1024 * 1024;
const QString kAttachmentBox = QStringLiteral("Files");

// Filled once by prepareAttachment and then read by the benchmarks. A uid of 0 means that no
// message is in place, which works because IMAP UIDs start at 1.
struct AttachmentBench {
    bench::MailBenchDovecot dovecot;
    std::shared_ptr<AppDatabase> db;
    QByteArray bytes;
    QByteArray message;
    qint64 uid = 0;
};

AttachmentBench& attBench() {
    static AttachmentBench b;
    return b;
}

// The least a host must offer: every message is in the one mailbox, the source is the real engine,
// and no attachment is a pack, so the unpacking coroutine has nothing to do. The session number is
// constant, so comparing it before and after a download shows no change.
class SaveBenchHost : public QWidget, public MailAttachmentActionsHost {
  public:
    MailPageState s;
    const MailPageState& pageState() const override { return s; }
    std::optional<QString> mailboxFor(const MailHeaderItem&) const override { return kAttachmentBox; }
    MailPageSource& source() override { return MailPageSource::engine(); }
    bool isPackAttachment(const MailAttachmentInfo&) const override { return false; }
    QCoro::Task<> unpackPackAttachment(MailAttachmentInfo) override { co_return; }
    QWidget* hostWidget() override { return this; }
    int session() const override { return 1; }
};

// Answers the save choice with "inapp" and the folder picker with the inbox as each shows.
class SaveAnswers : public QObject {
  public:
    // The dialogs are created inside the action, where this code has no pointer to them. A filter
    // on the application sees the events of every object and so meets them when they show.
    explicit SaveAnswers(QWidget* host) : _host(host) { qApp->installEventFilter(this); }
    ~SaveAnswers() override { qApp->removeEventFilter(this); }

  protected:
    // Returns false on every path, so the dialogs still receive the events that were watched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        // The click is queued, not made here: the dialog is still in the middle of being shown,
        // and the click should reach it once that is done.
        if (auto* d = qobject_cast<MailOptionDialog*>(watched))
            for (QPushButton* b : d->optionButtons())
                if (b->property("optionValue").toString() == u"inapp") QMetaObject::invokeMethod(b, &QPushButton::click, Qt::QueuedConnection);
        if (auto* p = qobject_cast<MailFolderPickerDialog*>(watched)) {
            // The entry is set at once and the confirming click comes later from the queue, so the
            // choice is in place when the dialog closes. The value must be the one the save
            // benchmark passes to _inAppFolder, or the file is looked for in another folder.
            p->field()->setCurrentIndex(p->field()->findData(QStringLiteral("__INBOX__")));
            QMetaObject::invokeMethod(p->confirmButton(), &QPushButton::click, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QWidget* _host;
};

void prepareAttachment() {
    AttachmentBench& b = attBench();
    // Without a server nothing else is prepared: uid stays 0 and message stays empty, and each
    // benchmark skips on one of the two.
    if (!b.dovecot.start({kAttachmentBox})) return;
    b.db = test::openFreshSessionDatabase();
    L10nService::instance().ensureLoaded();
    LibraryTreeRepository::instance().ensureInitialized();
    b.bytes = QByteArray(kAttachmentBytes, Qt::Uninitialized);
    for (int i = 0; i < kAttachmentBytes; ++i) b.bytes[i] = char((i * 131 + (i >> 13)) & 0xFF);
    QByteArray m = "From: s@example.org\r\nTo: ann@example.org\r\nSubject: twenty megabytes\r\nMessage-ID: <big@example.org>\r\n"
                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                   "--b\r\nContent-Type: text/plain\r\n\r\nthe file\r\n"
                   "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                   "Content-Disposition: attachment; filename=\"big.bin\"\r\n\r\n";
    const QByteArray b64 = b.bytes.toBase64();
    // Base64 makes 27,962,028 characters of the 20 MB. Cut into pieces of 76, the longest line
    // MIME allows for it, they give 367,922 lines; the last has 32 characters, as mid stops at the
    // end of the data.
    for (qsizetype i = 0; i < b64.size(); i += 76) m += b64.mid(i, 76) + "\r\n";
    b.message = m + "--b--\r\n";
    b.dovecot.server().addMessage(b.message, kAttachmentBox);
    const QList<qint64> uids = b.dovecot.uids(kAttachmentBox);
    // The UID is taken only if the mailbox holds exactly one message, so the benchmarks cannot
    // fetch a different one.
    if (uids.size() == 1) b.uid = uids.first();
    // Detaches the session database at the end of the run, while the shared pointer in the static
    // bench object still holds it.
    bench::atFinish([] { setSessionDatabase(nullptr); });
}

// The action runs against the real engine, with SaveAnswers alive for the whole loop; without it
// the dialogs would wait until the time limit. Each round starts from an emptied folder and is
// checked for both the file and its record.
void BM_SaveAttachment20MBInApp(benchmark::State& state) {
    AttachmentBench& b = attBench();
    if (!b.dovecot.up() || !b.uid) return state.SkipWithError("no dovecot or no message");
    SaveBenchHost host;
    MailAttachmentActions actions(host);
    SaveAnswers answers(&host);
    host.s._account = b.dovecot.account();
    // Only the UID is filled in; the mailbox comes from the host's mailboxFor.
    auto current = std::make_shared<MailHeaderItem>();
    current->uid = b.uid;
    host.s._current = current;
    const MailAttachmentInfo info{QStringLiteral("big.bin"), QStringLiteral("application/octet-stream"), kAttachmentBytes};
    const QString folder = MailAttachmentActions::_inAppFolder(QStringLiteral("__INBOX__"));
    for (auto _ : state) {
        state.PauseTiming();
        // The check below looks for exactly "big.bin", so a file of that name from the previous
        // round must be gone first.
        QDir(folder).removeRecursively();
        // Only the folder is removed here, not the records, so the check asks for one more record
        // than before instead of a fixed number.
        const int before = int(MailAttachmentFileRepository::instance().files().size());
        state.ResumeTiming();
        // A failed or overlong save arrives as an exception. Caught here, it ends this benchmark
        // with its message and lets the others run.
        try {
            test::awaitTask(actions._downloadAttachment(info), 120000);
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
        state.PauseTiming();
        QFile saved(QDir(folder).filePath(QStringLiteral("big.bin")));
        // QFile gives size 0 for a file that does not exist, so a missing file fails the same test
        // as a short one.
        const bool whole = saved.size() == kAttachmentBytes && int(MailAttachmentFileRepository::instance().files().size()) == before + 1;
        state.ResumeTiming();
        if (!whole) return state.SkipWithError("the attachment was not saved whole");
    }
    bench::setTarget(state, "BM_CurlFetchMessageAndDecode20MB", 1.3);
}
BENCHMARK(BM_SaveAttachment20MBInApp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's fetch and write alone, without the choices and the record: where the action's
// time goes.
void BM_EngineDownload20MB(benchmark::State& state) {
    AttachmentBench& b = attBench();
    if (!b.dovecot.up() || !b.uid) return state.SkipWithError("no dovecot or no message");
    QTemporaryDir out;
    const QString target = QDir(out.path()).filePath(QStringLiteral("big.bin"));
    for (auto _ : state) {
        try {
            const std::optional<QString> saved = test::awaitTask(
                emailService().downloadImapAttachment(b.dovecot.account(), QStringLiteral("big.bin"), kAttachmentBox, target,
                                                      std::nullopt, b.uid),
                120000);
            // An empty result means that no file was saved although nothing was thrown, so it is
            // reported apart from the exceptions below.
            if (!saved) return state.SkipWithError("not found");
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
    }
    bench::setFloor(state, "BM_CurlFetchMessageAndDecode20MB", "informative");
}
BENCHMARK(BM_EngineDownload20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's MIME parse of the fetched message alone, the part of the fetch that curl's floor
// does as a bare decode.
void BM_MimeParse20MB(benchmark::State& state) {
    AttachmentBench& b = attBench();
    // The text is parsed from memory, so a filled message is enough here and the server is not
    // asked.
    if (b.message.isEmpty()) return state.SkipWithError("no message");
    for (auto _ : state) {
        const MailMimeTree tree = MailMimeTree::parse(b.message);
        // Using the result keeps the compiler from dropping the parse as unused.
        benchmark::DoNotOptimize(tree.parts.size());
    }
    bench::setFloor(state, "BM_CurlFetchMessageAndDecode20MB", "informative");
}
BENCHMARK(BM_MimeParse20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlFetchMessageAndDecode20MB(benchmark::State& state) {
    AttachmentBench& b = attBench();
    if (!b.dovecot.up() || !b.uid) return state.SkipWithError("no dovecot or no message");
    auto& d = b.dovecot;
    // --next starts a second request with its options reset, so the login options are given again
    // and the LIST command set by -X does not replace the fetch. The ";UID=" in the second URL
    // asks for that one message.
    const QStringList args = d.curlBase() + QStringList{d.url(), QStringLiteral("-X"), QStringLiteral("LIST \"\" \"*\"")} +
                             QStringList{QStringLiteral("--next")} + d.curlBase() +
                             QStringList{d.url(kAttachmentBox + QStringLiteral(";UID=") + QString::number(b.uid))};
    QTemporaryDir written;
    const QString target = QDir(written.path()).filePath(QStringLiteral("big.bin"));
    for (auto _ : state) {
        // Each save makes a new file, as the app's does once its folder is emptied.
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        const std::optional<QByteArray> out = d.curl(args);
        if (!out) return state.SkipWithError("curl failed");
        // The part's base64 between its blank line and the closing boundary, decoded bare.
        const qsizetype start = out->indexOf("filename=\"big.bin\"\r\n\r\n");
        // A hyphen does not occur in standard base64, so the first "--b--" after the header is the
        // closing boundary and not part of the data.
        const qsizetype end = out->indexOf("--b--", start);
        if (start < 0 || end < 0) return state.SkipWithError("no part in curl's output");
        // 22 is the length of the text searched for: 9 for filename=, 9 for the quoted name and 4
        // for the two line ends. fromBase64 skips the line breaks within the data, so they need
        // not be removed first.
        const QByteArray decoded = QByteArray::fromBase64(out->mid(start + 22, end - start - 22));
        if (decoded.size() != kAttachmentBytes) return state.SkipWithError("the part did not decode whole");
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(decoded) != decoded.size()) return state.SkipWithError("the part was not written");
        // Closing inside the timed part counts the handing over of whatever QFile still buffers.
        file.close();
    }
}
BENCHMARK(BM_CurlFetchMessageAndDecode20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zelvora

// The set-up is passed as a function and called by runBenchmarks, which gets to see the arguments
// first.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::prepareAttachment(); });
}
