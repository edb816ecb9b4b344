// The mail engine: connect, TLS, LOGIN and SELECT of a 10,000-message INBOX on Dovecot
// (127.0.0.1) beside curl doing the same; a second operation on the pooled connection beside a
// bare NOOP; the strict CP949 decoder over 50 MB beside iconv; encoded-word subjects beside a bare
// loop of base64 and ICU over the same payloads. Reading: the cold list of 30 beside curl's FETCH
// of the same items, POP3's 30 beside curl's RETRs on one connection, a 5 MB message with three
// cid images beside curl's fetch of it and a bare base64 of the images, cached lists and bodies,
// the list cache file beside a bare JSON parse, 200 mailboxes beside curl's LIST and STATUS.
#include "bench_support.h"

// The tests' Dovecot fixture, the one copy of it.
#include "mail/mail_servers.cpp"

#include "services/mail/email_service.h"
#include "services/mail/mail_header_decode.h"
#include "support/await_task.h"
#include "util/cp949.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <unicode/ucnv.h>

namespace zelvora {
namespace {

using std::chrono::milliseconds;

constexpr const char* kBenchPassword = "bench-pw";

test::MailServer*& benchServer() {
    static test::MailServer* server = nullptr;
    return server;
}
QList<QByteArray>& benchImages() {
    static QList<QByteArray> images;
    return images;
}
QString& benchCaPath() {
    static QString path;
    return path;
}

EmailAccount benchAccount() {
    EmailAccount a;
    a.id = QStringLiteral("mail-bench");
    a.username = QString::fromLatin1(test::MailServer::kUser);
    a.password = QString::fromLatin1(kBenchPassword);
    a.incomingHost = QStringLiteral("127.0.0.1");
    a.incomingPort = benchServer() ? benchServer()->imapsPort() : 0;
    a.incomingSsl = true;
    return a;
}

QStringList curlSelectArgs() {
    return {QStringLiteral("-s"), QStringLiteral("--cacert"), benchCaPath(), QStringLiteral("-u"),
            QString::fromLatin1(test::MailServer::kUser) + u':' + QString::fromLatin1(kBenchPassword),
            QStringLiteral("imaps://127.0.0.1:%1/").arg(benchServer()->imapsPort()), QStringLiteral("-X"),
            QStringLiteral("SELECT INBOX")};
}

void prepareMailServer() {
    test::MailServer::Options options;
    options.password = kBenchPassword;
    auto* server = new test::MailServer(options);
    if (!server->start()) {
        qWarning("dovecot: %s", qPrintable(server->error()));
        delete server;
        return;
    }
    for (int i = 0; i < 10000; ++i)
        server->addMessage(QStringLiteral("From: a%1@example.org\r\nSubject: message %1\r\nDate: Mon, 1 Jan 2026 00:00:00 +0000\r\n\r\nbody %1\r\n")
                               .arg(i)
                               .toUtf8());
    // Three images of about 1.2 MB each in a message of some 5 MB.
    QByteArray related = "From: a@example.org\r\nSubject: images\r\nMIME-Version: 1.0\r\n"
                         "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n--r\r\nContent-Type: text/html\r\n\r\n"
                         "<img src=\"cid:i0\"><img src=\"cid:i1\"><img src=\"cid:i2\">\r\n";
    for (int i = 0; i < 3; ++i) {
        QByteArray image(1200 * 1024, Qt::Uninitialized);
        for (qsizetype b = 0; b < image.size(); ++b) image[b] = char((b * 31 + i) & 0xFF);
        benchImages().append(image);
        related += "--r\r\nContent-Type: image/png\r\nContent-ID: <i" + QByteArray::number(i) +
                   ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + image.toBase64() + "\r\n";
    }
    related += "--r--\r\n";
    if (!server->createMailbox(QStringLiteral("Big"))) qWarning("no Big mailbox");
    server->addMessage(related, QStringLiteral("Big"));
    for (int i = 0; i < 200; ++i)
        if (!server->createMailbox(QStringLiteral("Box%1").arg(i))) qWarning("no mailbox %d", i);
    MailConnection::setExtraTrustForTests(server->trust());
    benchCaPath() = server->folder() + QStringLiteral("/relay_cert.pem");
    benchServer() = server;
    // Dovecot indexes the folder at its first SELECT: not part of any figure.
    QProcess curl;
    curl.start(QStringLiteral("curl"), curlSelectArgs());
    curl.waitForFinished(120000);
    bench::atFinish([] {
        emailService().dropAllPooled();
        delete benchServer();
        benchServer() = nullptr;
    });
}

void BM_ImapConnectLoginSelect(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    for (auto _ : state) {
        try {
            std::shared_ptr<ImapClient> client = test::awaitTask(emailService()._imapLogin(benchAccount()), 30000);
            const ImapSelected box = test::awaitTask(client->selectInbox(milliseconds(15000)), 30000);
            if (box.exists != 10000) state.SkipWithError("not 10,000 messages");
            test::awaitTask(client->logout(milliseconds(15000)), 30000);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
    bench::setTarget(state, "BM_CurlConnectLoginSelect", 1.3);
}
BENCHMARK(BM_ImapConnectLoginSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlConnectLoginSelect(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), curlSelectArgs());
        if (!curl.waitForFinished(30000) || curl.exitCode() != 0) state.SkipWithError("curl failed");
        benchmark::DoNotOptimize(curl.readAllStandardOutput());
    }
}
BENCHMARK(BM_CurlConnectLoginSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

QCoro::Task<> benchNoop(PooledImap& p) {
    const ImapReply reply = co_await p.client->command("NOOP", milliseconds(15000));
    if (!reply.ok()) throw MailError(QStringLiteral("NOOP refused"));
}

void BM_PooledSecondOperation(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    try {
        test::awaitTask(emailService()._withImap(benchAccount(), &benchNoop), 30000);
        for (auto _ : state) test::awaitTask(emailService()._withImap(benchAccount(), &benchNoop), 30000);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    bench::setTarget(state, "BM_ImapBareNoop", 0, 5);
}
BENCHMARK(BM_PooledSecondOperation)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImapBareNoop(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    try {
        std::shared_ptr<ImapClient> client = test::awaitTask(emailService()._imapLogin(benchAccount()), 30000);
        for (auto _ : state) test::awaitTask(client->command("NOOP", milliseconds(15000)), 30000);
        client->disconnectNow();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_ImapBareNoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 50 MB of Korean text in CP949: Hangul and symbols of KS X 1001, the extension's syllables,
// ASCII words and line breaks; no user-defined codes.
const QByteArray& koreanCp949() {
    static const QByteArray bytes = [] {
        QByteArray out;
        out.reserve(50 * 1000 * 1000 + 64);
        QRandomGenerator rng(949);
        while (out.size() < 50 * 1000 * 1000) {
            const quint32 pick = rng.bounded(100);
            if (pick < 70) {
                out.append(char(0xB0 + rng.bounded(0xC8 - 0xB0 + 1)));
                out.append(char(0xA1 + rng.bounded(0xFE - 0xA1 + 1)));
            } else if (pick < 80) {
                out.append(char(0x81 + rng.bounded(0xA0 - 0x81 + 1)));
                out.append(char(0x41 + rng.bounded(26)));
            } else if (pick < 97) {
                out.append(char('a' + rng.bounded(26)));
            } else {
                out.append(pick == 99 ? '\n' : ' ');
            }
        }
        return out;
    }();
    return bytes;
}

QString& koreanFile() {
    static QString path;
    return path;
}

void BM_Cp949Decode50MB(benchmark::State& state) {
    const QByteArray& bytes = koreanCp949();
    for (auto _ : state) {
        const QString text = Cp949::decode(bytes);
        if (text.contains(QChar(0xFFFD))) state.SkipWithError("unmapped code in the sample");
        benchmark::DoNotOptimize(text.constData());
    }
    bench::setTarget(state, "BM_IconvCp949File", 1.25);
}
BENCHMARK(BM_Cp949Decode50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IconvCp949File(benchmark::State& state) {
    for (auto _ : state) {
        QProcess iconv;
        iconv.setStandardOutputFile(QProcess::nullDevice());
        iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("CP949"), QStringLiteral("-t"),
                                              QStringLiteral("UTF-8"), koreanFile()});
        if (!iconv.waitForFinished(120000) || iconv.exitCode() != 0) state.SkipWithError("iconv failed");
    }
}
BENCHMARK(BM_IconvCp949File)->Unit(benchmark::kMillisecond)->UseRealTime();

QStringList curlBase() {
    return {QStringLiteral("-s"), QStringLiteral("--cacert"), benchCaPath(), QStringLiteral("-u"),
            QString::fromLatin1(test::MailServer::kUser) + u':' + QString::fromLatin1(kBenchPassword)};
}

bool runCurl(const QStringList& args) {
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForFinished(60000) || curl.exitCode() != 0) return false;
    benchmark::DoNotOptimize(curl.readAllStandardOutput());
    return true;
}

void BM_ColdListOf30(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    for (auto _ : state) {
        emailService().dropAllPooled();
        try {
            const QList<MailHeaderItem> rows = test::awaitTask(emailService().fetchInbox(benchAccount()), 60000);
            if (rows.size() != 30) state.SkipWithError("not 30 rows");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
    bench::setTarget(state, "BM_CurlFetchOf30", 1.3);
}
BENCHMARK(BM_ColdListOf30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlFetchOf30(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    const QStringList args = curlBase() + QStringList{QStringLiteral("imaps://127.0.0.1:%1/INBOX").arg(benchServer()->imapsPort()), QStringLiteral("-X"),
                                                      QStringLiteral("FETCH 9971:10000 (UID FLAGS BODY.PEEK[HEADER.FIELDS (FROM SUBJECT DATE MESSAGE-ID)])")};
    for (auto _ : state)
        if (!runCurl(args)) state.SkipWithError("curl failed");
}
BENCHMARK(BM_CurlFetchOf30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListFromMemoryCache(benchmark::State& state) {
    QList<MailHeaderItem> rows;
    for (int i = 0; i < 30; ++i) {
        MailHeaderItem r;
        r.s = QStringLiteral("row %1").arg(i);
        rows.append(r);
    }
    test::awaitTask(emailService().saveListCache(QStringLiteral("bench|INBOX"), rows), 10000);
    for (auto _ : state) benchmark::DoNotOptimize(test::awaitTask(emailService().loadListCache(QStringLiteral("bench|INBOX")), 10000));
    bench::setTimeTarget(state, 1);
}
BENCHMARK(BM_ListFromMemoryCache)->Unit(benchmark::kMillisecond)->UseRealTime();

EmailAccount benchPopAccount() {
    EmailAccount a = benchAccount();
    a.id = QStringLiteral("mail-bench-pop");
    a.incomingType = QStringLiteral("pop3");
    a.incomingPort = benchServer()->pop3sPort();
    return a;
}

void BM_Pop3ListOf30(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    for (auto _ : state) {
        try {
            if (test::awaitTask(emailService().fetchInbox(benchPopAccount()), 60000).size() != 30) state.SkipWithError("not 30 rows");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
    bench::setTarget(state, "BM_CurlPop3RetrOf30", 1.3);
}
BENCHMARK(BM_Pop3ListOf30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlPop3RetrOf30(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    QStringList args = curlBase();
    for (int i = 10000; i > 9970; --i) args << QStringLiteral("pop3s://127.0.0.1:%1/%2").arg(benchServer()->pop3sPort()).arg(i);
    for (auto _ : state)
        if (!runCurl(args)) state.SkipWithError("curl failed");
}
BENCHMARK(BM_CurlPop3RetrOf30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BigMessageBody(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    try {
        for (auto _ : state) {
            emailService().clearCachesForTests();
            const MailBody body = test::awaitTask(emailService().fetchMessage(benchAccount(), QStringLiteral("Big"), std::nullopt, 1), 60000);
            if (!body.html || body.html->contains(QStringLiteral("cid:"))) state.SkipWithError("images not inlined");
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    bench::setTarget(state, "BM_CurlBigMessageAndBase64", 1.5);
}
BENCHMARK(BM_BigMessageBody)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlBigMessageAndBase64(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    const QStringList args = curlBase() + QStringList{QStringLiteral("imaps://127.0.0.1:%1/Big;UID=1").arg(benchServer()->imapsPort())};
    for (auto _ : state) {
        if (!runCurl(args)) state.SkipWithError("curl failed");
        for (const QByteArray& image : benchImages()) benchmark::DoNotOptimize(image.toBase64());
    }
}
BENCHMARK(BM_CurlBigMessageAndBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CachedBody(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    try {
        test::awaitTask(emailService().fetchMessage(benchAccount(), QStringLiteral("Big"), std::nullopt, 1), 60000);
        for (auto _ : state)
            benchmark::DoNotOptimize(test::awaitTask(emailService().fetchMessage(benchAccount(), QStringLiteral("Big"), std::nullopt, 1), 60000));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    bench::setTimeTarget(state, 1);
}
BENCHMARK(BM_CachedBody)->Unit(benchmark::kMillisecond)->UseRealTime();

QByteArray benchCacheFile() {
    QJsonArray array;
    for (int i = 0; i < 60; ++i) {
        MailHeaderItem r;
        r.mid = QStringLiteral("<m%1@example.org>").arg(i);
        r.uid = 9000 + i;
        r.seq = i + 1;
        r.fn = QStringLiteral("보낸 사람 %1").arg(i);
        r.fa = QStringLiteral("s%1@example.org").arg(i);
        r.s = QStringLiteral("제목 %1 of the list").arg(i);
        r.d = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60);
        r.acc = QStringLiteral("mail-1");
        r.box = QStringLiteral("INBOX");
        array.append(r.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void BM_LoadListCache60(benchmark::State& state) {
    const QByteArray bytes = benchCacheFile();
    const QString key = QStringLiteral("bench-file|INBOX");
    QFile f(*EmailService::_listFile(key));
    if (!f.open(QIODevice::WriteOnly)) return state.SkipWithError("no cache folder");
    f.write(bytes);
    f.close();
    for (auto _ : state) {
        state.PauseTiming();
        emailService().clearCachesForTests();
        state.ResumeTiming();
        const auto rows = test::awaitTask(emailService().loadListCache(key), 10000);
        if (!rows || rows->size() != 60) state.SkipWithError("not 60 rows");
    }
    bench::setTarget(state, "BM_BareJsonParse60", 2.0);
}
BENCHMARK(BM_LoadListCache60)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareJsonParse60(benchmark::State& state) {
    const QString path = *EmailService::_listFile(QStringLiteral("bench-file|INBOX"));
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) state.SkipWithError("no file");
        benchmark::DoNotOptimize(QJsonDocument::fromJson(f.readAll()));
    }
}
BENCHMARK(BM_BareJsonParse60)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListMailboxInfos200(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    try {
        test::awaitTask(emailService().listMailboxInfos(benchAccount()), 60000);
        for (auto _ : state) {
            const MailAccountBoxes boxes = test::awaitTask(emailService().listMailboxInfos(benchAccount()), 60000);
            if (boxes.boxes.size() < 200) state.SkipWithError("boxes missing");
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    bench::setTarget(state, "BM_CurlListAndStatus", 1.3);
}
BENCHMARK(BM_ListMailboxInfos200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlListAndStatus(benchmark::State& state) {
    if (!benchServer()) return state.SkipWithError("no dovecot");
    const QString url = QStringLiteral("imaps://127.0.0.1:%1/").arg(benchServer()->imapsPort());
    const QStringList args = curlBase() + QStringList{url, QStringLiteral("-X"), QStringLiteral("LIST \"\" \"*\""), QStringLiteral("--next")} +
                             curlBase() + QStringList{url, QStringLiteral("-X"), QStringLiteral("STATUS INBOX (UNSEEN)")};
    for (auto _ : state)
        if (!runCurl(args)) state.SkipWithError("curl failed");
}
BENCHMARK(BM_CurlListAndStatus)->Unit(benchmark::kMillisecond)->UseRealTime();

struct BenchWord {
    QByteArray charset;
    QByteArray base64; // the word's payload as sent
};

// 10,000 subjects of one to three base64 words in UTF-8 or EUC-KR.
const std::vector<std::pair<QString, std::vector<BenchWord>>>& benchSubjects() {
    static const auto subjects = [] {
        std::vector<std::pair<QString, std::vector<BenchWord>>> out;
        QRandomGenerator rng(2047);
        for (int i = 0; i < 10000; ++i) {
            std::vector<BenchWord> words;
            QString subject = QStringLiteral("Re: ");
            const int n = 1 + int(rng.bounded(3));
            const bool korean = rng.bounded(2) == 0;
            for (int w = 0; w < n; ++w) {
                const QString text = bench::hangulSyllables(rng, 6 + int(rng.bounded(10)));
                QByteArray payload;
                if (korean) {
                    for (QChar c : text) {
                        Q_UNUSED(c);
                        payload.append(char(0xB0 + rng.bounded(0x19)));
                        payload.append(char(0xA1 + rng.bounded(0x5E)));
                    }
                } else {
                    payload = text.toUtf8();
                }
                const QByteArray charset = korean ? "euc-kr" : "utf-8";
                words.push_back({charset, payload.toBase64()});
                subject += QStringLiteral("=?%1?B?%2?=").arg(QString::fromLatin1(charset), QString::fromLatin1(words.back().base64));
                subject += w + 1 < n ? QStringLiteral(" ") : QString();
            }
            out.emplace_back(subject, std::move(words));
        }
        return out;
    }();
    return subjects;
}

void BM_DecodeEncodedWords10k(benchmark::State& state) {
    const auto& subjects = benchSubjects();
    for (auto _ : state) {
        qsizetype chars = 0;
        for (const auto& s : subjects) chars += mailDecodeEncodedWords(s.first).size();
        benchmark::DoNotOptimize(chars);
    }
    bench::setTarget(state, "BM_BareBase64AndIcu10k", 2.0);
}
BENCHMARK(BM_DecodeEncodedWords10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareBase64AndIcu10k(benchmark::State& state) {
    const auto& subjects = benchSubjects();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* utf8 = ucnv_open("UTF-8", &status);
    UConverter* korean = ucnv_open("windows-949", &status);
    std::vector<UChar> out(4096);
    for (auto _ : state) {
        qsizetype chars = 0;
        for (const auto& s : subjects) {
            chars += 4;
            for (const BenchWord& w : s.second) {
                const QByteArray bytes = QByteArray::fromBase64(w.base64);
                UConverter* conv = w.charset == "utf-8" ? utf8 : korean;
                status = U_ZERO_ERROR;
                chars += ucnv_toUChars(conv, out.data(), int32_t(out.size()), bytes.constData(), int32_t(bytes.size()), &status);
            }
        }
        benchmark::DoNotOptimize(chars);
    }
    ucnv_close(utf8);
    ucnv_close(korean);
}
BENCHMARK(BM_BareBase64AndIcu10k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] {
        zelvora::prepareMailServer();
        zelvora::koreanFile() = QDir::temp().filePath(QStringLiteral("zelvora-bench-cp949-%1.txt").arg(QCoreApplication::applicationPid()));
        QFile f(zelvora::koreanFile());
        if (f.open(QIODevice::WriteOnly)) f.write(zelvora::koreanCp949());
        f.close();
        zelvora::bench::atFinish([] { QFile::remove(zelvora::koreanFile()); });
        (void)zelvora::benchSubjects();
        (void)zelvora::Cp949::_t();
    });
}
