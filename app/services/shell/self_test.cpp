/*
 * Checks what the running process can reach (folders, bundled assets, SQLite, network, media
 * playback, Bluetooth, external programs) and prints one result line per probe. runSandboxSelfTest
 * picks the options and hands them to runSelfTestProbes, which awaits the probes one after
 * another. For each, runSelfTestProbe starts runDetached and waits for its ProbeDone object or the
 * time limit. A probe reports success by returning a text and failure by throwing, so the helpers
 * here throw ProbeError instead of returning error codes.
 */
#include "services/shell/self_test.h"

#include "services/shell/media_library.h"

#include "db/database.h"
#include "platform/app_network.h"
#include "platform/asset_bundle.h"
#include "platform/bluetooth_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/standard_folders.h"
#include "services/research/hub/research_self_probes.h"
#include "services/shell/signal_wait.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUdpSocket>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace zelvora {

namespace {

// The override set for tests; while it is empty, runSandboxSelfTest takes the defaults.
std::optional<SelfTestOptions>& optionsOverride() {
    static std::optional<SelfTestOptions> o;
    return o;
}

// The text is stored as UTF-8, which runDetached decodes again for the FAIL line, so paths with
// non-ASCII letters survive.
class ProbeError : public std::runtime_error {
  public:
    explicit ProbeError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Signals the end of a probe to the runner that waits on it with a time limit.
class ProbeDone : public QObject {
    Q_OBJECT
  public:
    // Set before done() is emitted, so that a probe which ends before the runner starts to wait is
    // still noticed.
    bool finished = false;
    bool ok = false;
    QString detail;
  Q_SIGNALS:
    void done();
};

// Tells an unset variable, shown as "null", from one set to nothing, shown as an empty text.
QString envOrNull(const char* name) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QStringLiteral("null");
}

// Builds the path from USER, not from HOME or the platform's folder lookup, which can point into a
// sandbox container: USER=ann gives /Users/ann. The probes of fixed user folders start from it.
QString baseFolder() {
    const QString user =
        qEnvironmentVariableIsSet("USER") ? qEnvironmentVariable("USER") : QStringLiteral("Vantrel");
    return QStringLiteral("/Users/") + user;
}

// A short write counts as a failure too, not just the -1 of an error.
void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ProbeError(path + QStringLiteral(": ") + f.errorString());
    if (f.write(text) != text.size()) throw ProbeError(path + QStringLiteral(": ") + f.errorString());
    f.close();
}

QByteArray readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw ProbeError(path + QStringLiteral(": ") + f.errorString());
    return f.readAll();
}

void removeFile(const QString& path) {
    QFile f(path);
    if (!f.remove()) throw ProbeError(path + QStringLiteral(": ") + f.errorString());
}

// Writes "ok" to the probe file in the folder and deletes it.
// A fresh home has no such standard folder until something needs it; a first start creates it, so the
// probe does too. The probes of fixed outside paths create nothing.
void ensureFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) throw ProbeError(QStringLiteral("cannot create ") + folder);
}

void writeAndDelete(const QString& folder) {
    const QString file = QDir(folder).filePath(QStringLiteral("sbxt_probe.txt"));
    writeText(file, "ok");
    removeFile(file);
}

QJsonObject loadJsonAsset(const QString& path) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(AssetBundle::loadBytes(path), &err);
    if (err.error != QJsonParseError::NoError)
        throw ProbeError(path + QStringLiteral(": ") + err.errorString());
    if (!doc.isObject()) throw ProbeError(path + QStringLiteral(": not a JSON object"));
    return doc.object();
}

// A missing key reads as undefined and throws like a wrong type; an empty array is let through, so
// a caller that needs an element has to check.
QJsonArray listMember(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (!v.isArray()) throw ProbeError(QStringLiteral("no ") + key + QStringLiteral(" list"));
    return v.toArray();
}

QNetworkAccessManager& network() {
    // Shared, not one per probe: a probe that timed out may still be running on it.
    static AppNetwork shared;
    return shared.manager();
}

// Answers the HTTP status of a GET and throws only when no status came, as after a failed name
// lookup or connection. A 404 is therefore an answer, not an error.
QCoro::Task<int> httpsStatus(QUrl url, QString userAgent) {
    QNetworkRequest request(url);
    request.setTransferTimeout(0);
    if (!userAgent.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    QNetworkReply* reply = network().get(request);
    // The body is not wanted: the status arrives with the headers, then the reply is cut off.
    QVariant status;
    // Aborting finishes the reply, which resumes the co_await below. The slot writes into this
    // coroutine's frame, so it is disconnected before the frame goes.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &status] {
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) reply->abort();
    });
    if (!reply->isFinished()) co_await reply;
    if (!status.isValid()) status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // After the abort above the reply carries a cancel error, so success is judged by the status,
    // and this text is used only when there is none.
    const QString error = reply->errorString();
    reply->disconnect();
    reply->deleteLater();
    if (!status.isValid()) throw ProbeError(error);
    co_return status.toInt();
}

// The exit code is reported, not judged: a program that ran and ended with 1 gives an OK line with
// "exit 1". Only a failed start throws. The wait for the end has no limit of its own (-1); the
// runner's time limit covers it.
QCoro::Task<QString> runProgram(QString program, QStringList args) {
    QProcess process;
    process.start(program, args);
    // A program that cannot start ends the Starting state with an error, not with started().
    while (process.state() == QProcess::Starting) {
        SignalWait stateChange;
        stateChange.endOn(&process, &QProcess::stateChanged);
        co_await stateChange;
    }
    // NotRunning alone is no failure: a short program may already have ended by now, so the error
    // kind decides.
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        throw ProbeError(process.errorString());
    co_await qCoro(process).waitForFinished(-1);
    co_return QStringLiteral("exit ") + QString::number(process.exitCode());
}

// Throws rather than returning null, so it is called inside a probe, where the error becomes a
// FAIL line.
BluetoothPlugin& bluetooth() {
    auto* plugin = PluginRegistry::instance().get<BluetoothPlugin>(PluginId::BluetoothLe);
    if (!plugin) throw ProbeError(QStringLiteral("no Bluetooth LE plug-in registered"));
    return *plugin;
}

// Polls while the state is Unknown: at most 30 pauses of 200 ms, about 6 s, inside the default
// limit of 20 s. A state still Unknown after that is reported as it is, and the probe counts as
// OK.
QCoro::Task<QString> waitForKnownState(std::function<BleAdapterState()> read) {
    BleAdapterState state = read();
    for (int i = 0; i < 30 && state == BleAdapterState::Unknown; ++i) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
        state = read();
    }
    co_return QStringLiteral("state=") + bleAdapterStateName(state);
}

QCoro::Task<QString> mediaPlayerProbe() {
    // libmpv refuses to start under any numeric locale other than "C".
    std::setlocale(LC_NUMERIC, "C");
    const MpvApi* mpv = mpvApi();
    if (!mpv) throw ProbeError(QStringLiteral("libmpv not loaded"));
    mpv_handle* player = mpv->create();
    if (!player) throw ProbeError(QStringLiteral("mpv_create failed"));
    // Null video and audio outputs let the player start without opening a window or a sound
    // device. They have to be set before initialize.
    mpv->setOptionString(player, "vo", "null");
    mpv->setOptionString(player, "ao", "null");
    const int rc = mpv->initialize(player);
    if (rc < 0) {
        // The handle exists even though initialize failed, so it must be destroyed on this path
        // too or it would leak.
        mpv->terminateDestroy(player);
        throw ProbeError(QString::fromUtf8(mpv->errorString(rc)));
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(500));
    mpv->terminateDestroy(player);
    co_return QStringLiteral("libmpv player created");
}

// Synchronous probes run inside a coroutine so the runner treats every probe alike.
std::function<QCoro::Task<QString>()> sync(std::function<QString()> probe) {
    // The probe runs within the call, as a QCoro task starts at once, so it blocks the event loop
    // and the time limit cannot interrupt it. An exception it throws is kept in the task and comes
    // out at the co_await in runDetached.
    return [probe]() -> QCoro::Task<QString> { co_return probe(); };
}

// Takes the probe by value: a lambda coroutine reads its captures from the closure object, and the
// parameter in this frame keeps that object alive even after the runner timed out and went on.
// Errors are caught here because nobody awaits this task.
QCoro::Task<> runDetached(std::function<QCoro::Task<QString>()> probe, QPointer<ProbeDone> done) {
    bool ok = false;
    QString detail;
    try {
        detail = co_await probe();
        ok = true;
    } catch (const std::exception& e) {
        detail = QString::fromUtf8(e.what());
    } catch (...) {
        detail = QStringLiteral("unknown error");
    }
    if (!done) co_return; // the runner gave up on this probe
    done->finished = true;
    done->ok = ok;
    done->detail = detail;
    // The fields are filled first, because emitting can resume the runner, which reads them and
    // then deletes the object. Nothing may touch it after this line.
    Q_EMIT done->done();
}

} // namespace

SelfTestOptions SelfTestOptions::defaults() {
    SelfTestOptions o;
    o.faithSiteUrl = QUrl(QStringLiteral("https://www.tavirfaith.org/"));
    o.osmTileUrl = QUrl(QStringLiteral("https://tile.openstreetmap.org/3/4/2.png"));
    o.aiApiUrl = QUrl(QStringLiteral("https://api.deepseek.com/"));
    o.userAgent = QStringLiteral("com.vantrel.zelvora");
    o.broadcastAddress = QHostAddress(QHostAddress::Broadcast);
    return o;
}

// Has to be called before runSandboxSelfTest begins, which reads the override once;
// runSelfTestProbes uses only the options it is given. Passing nullopt brings the defaults back.
void setSelfTestOptionsOverride(std::optional<SelfTestOptions> options) {
    optionsOverride() = std::move(options);
}

QString firstLineOf(const QString& text) {
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    return nl < 0 ? text : text.left(nl);
}

// The name env with the detail HOME=/Users/ann gives SBXT|env|OK|HOME=/Users/ann. The detail comes
// last and is not escaped, so a reader should split at the first three bars only.
QString selfTestLine(const QString& name, bool ok, const QString& detail) {
    return QStringLiteral("SBXT|") + name + QLatin1Char('|') +
           (ok ? QStringLiteral("OK") : QStringLiteral("FAIL")) + QLatin1Char('|') + detail;
}

// The name and the writer are references held across a suspension, so the caller must keep them
// alive until the task ends, as runSelfTestProbes does by awaiting each one.
QCoro::Task<> runSelfTestProbe(const QString& name, std::function<QCoro::Task<QString>()> probe,
                               std::chrono::milliseconds timeout, const SelfTestLineWriter& write) {
    // Watched through a QPointer: after a time-out the object is deleted below while the probe may
    // still run, and the probe then finds the pointer null and drops its result.
    auto* done = new ProbeDone();
    QPointer<ProbeDone> guard(done);
    // Dropping the returned task does not stop it; the coroutine runs on by itself.
    runDetached(std::move(probe), guard);
    // A probe that never suspended has already emitted done(), and waiting for it now would last
    // until the time-out.
    if (!done->finished) co_await qCoro(done, &ProbeDone::done, timeout);
    if (done->finished) {
        // Only error texts are cut to one line; an OK detail is written as it is, so a probe
        // should return a single line.
        write(selfTestLine(name, done->ok, done->ok ? done->detail : firstLineOf(done->detail)));
    } else {
        write(
            selfTestLine(name, false, QStringLiteral("timed out after %1 s").arg(timeout.count() / 1000.0)));
    }
    delete done;
}

QCoro::Task<> runSelfTestProbes(SelfTestOptions options, SelfTestLineWriter write) {
    write(selfTestLine(QStringLiteral("env"), true, QStringLiteral("HOME=") + envOrNull("HOME")));

    const QString documents = StandardFolders::documents();
    const QString support = StandardFolders::applicationSupport();
    const QString temporary = StandardFolders::temporary();
    const QString base = baseFolder();

    struct Probe {
        QString name;
        std::function<QCoro::Task<QString>()> run;
    };
    // The order here is the order of the output lines. The lambdas capture by value, because a
    // probe that timed out can outlive this function and its locals.
    const std::vector<Probe> probes = {
        {QStringLiteral("research_import_copy"), [documents] { return rdbProbeImportCopy(documents, envOrNull("HOME")); }},
        {QStringLiteral("research_reopen"), [documents] { return rdbProbeReopen(documents); }},
        {QStringLiteral("docs_dir_rw"), sync([documents] {
             ensureFolder(documents);
             const QString file = QDir(documents).filePath(QStringLiteral("sbxt_probe.txt"));
             writeText(file, "ok");
             // Reading back shows that the text really arrived; the detail then ends in "ok". The
             // other folder probes only write and delete.
             const QByteArray back = readText(file);
             removeFile(file);
             return documents + QStringLiteral(" · ") + QString::fromUtf8(back);
         })},
        {QStringLiteral("support_dir_rw"), sync([support] {
             ensureFolder(support);
             writeAndDelete(support);
             return support;
         })},
        {QStringLiteral("temp_dir_rw"), sync([temporary] {
             writeAndDelete(temporary);
             return temporary;
         })},
        {QStringLiteral("downloads_dir_rw"), sync([] {
             const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
             if (downloads.isEmpty()) throw ProbeError(QStringLiteral("no downloads dir"));
             ensureFolder(downloads);
             writeAndDelete(downloads);
             return downloads;
         })},
        {QStringLiteral("asset_seed_db"), sync([] {
             const QByteArray bytes =
                 AssetBundle::loadBytes(QStringLiteral("assets/seed/mobile_seed.sqlite"));
             // Whole mebibytes, rounded down: 5,000,000 bytes show as 4MB.
             return QString::number(bytes.size() / 1048576) + QStringLiteral("MB");
         })},
        {QStringLiteral("asset_chronology"), sync([] {
             const QJsonObject o = loadJsonAsset(QStringLiteral("assets/chronology/tavir_chronology.json"));
             return QString::number(listMember(o, QStringLiteral("events")).size()) +
                    QStringLiteral(" events");
         })},
        {QStringLiteral("asset_journeys"), sync([] {
             const QJsonObject o = loadJsonAsset(QStringLiteral("assets/data/journeys/meronel_europe.json"));
             const QJsonArray stops = listMember(o, QStringLiteral("stops"));
             if (stops.isEmpty()) throw ProbeError(QStringLiteral("no stops"));
             // Going through QVariant accepts an id stored as a number or as a string: 7 and "7"
             // both lead to eu_7.jpg.
             const QString id = stops.first().toObject().value(QStringLiteral("id")).toVariant().toString();
             const QByteArray photo = AssetBundle::loadBytes(QStringLiteral("assets/journeys/_img/eu_") + id +
                                                             QStringLiteral(".jpg"));
             return QString::number(stops.size()) + QStringLiteral(" stops · photo ") +
                    QString::number(photo.size() / 1024) + QStringLiteral("KB");
         })},
        {QStringLiteral("sqlite_in_container"), sync([support] {
             const QString path = QDir(support).filePath(QStringLiteral("sbxt.sqlite"));
             OpenOptions opts;
             opts.wal = false;
             qint64 count = 0;
             {
                 auto db = Database::openFile(path, opts);
                 // IF NOT EXISTS copes with a file left by a run that stopped before the removal.
                 // Its rows are still there, so the count can then be above 1.
                 db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t(a)"));
                 db->exec(QStringLiteral("INSERT INTO t VALUES (1)"));
                 count = db->scalar(QStringLiteral("SELECT count(*) c FROM t")).toLongLong();
                 db->close();
             }
             // Comes after the inner block, so the connection is closed and destroyed before its
             // file is deleted.
             removeFile(path);
             return QStringLiteral("rows=") + QString::number(count);
         })},
        {QStringLiteral("research_db_real_path"), sync([base] {
             const QString path =
                 base + QStringLiteral("/Databases/Research_DB/QRV_Tavir_Research_World_History.qrvr");
             OpenOptions opts;
             // Opened read-only and without creating parent folders, since this path lies among
             // the user's own files and the probe only needs to read from it.
             opts.readOnly = true;
             opts.createParentFolders = false;
             opts.wal = false;
             opts.defensive = true;
             auto db = Database::openFile(path, opts);
             const qint64 count = db->scalar(QStringLiteral("SELECT count(*) c FROM rs_event")).toLongLong();
             db->close();
             return QStringLiteral("opened ") + path + QStringLiteral(" rows=") + QString::number(count);
         })},
        {QStringLiteral("research_db_container"), sync([documents] {
             const QString folder = QDir(documents).filePath(QStringLiteral("Morwen_Desktop_TEST"));
             int count = 0;
             // A missing folder is no failure here: the count stays 0 and the line is still OK.
             if (QFileInfo(folder).isDir()) {
                 QDirIterator it(folder,
                                 QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                 QDirIterator::Subdirectories);
                 while (it.hasNext()) {
                     if (it.next().endsWith(QStringLiteral(".qrvr"))) ++count;
                 }
             }
             return QStringLiteral("qrvr files in container: ") + QString::number(count);
         })},
        {QStringLiteral("user_documents_real"), sync([base] {
             const QString folder = base + QStringLiteral("/Documents");
             QDir dir(folder);
             // Only a missing folder fails; the number of entries is reported without being
             // judged, 0 included.
             if (!dir.exists())
                 throw ProbeError(QStringLiteral("cannot list ") + folder +
                                  QStringLiteral(": no such folder"));
             const int n =
                 dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size();
             return QString::number(n) + QStringLiteral(" entries");
         })},
        {QStringLiteral("net_https_faith_site"),
         [options]() -> QCoro::Task<QString> {
             const int status = co_await httpsStatus(options.faithSiteUrl, {});
             co_return QStringLiteral("HTTP ") + QString::number(status);
         }},
        {QStringLiteral("net_osm_tile"),
         [options]() -> QCoro::Task<QString> {
             // The one request that names the application, as OpenStreetMap's tile servers expect
             // an identifying User-Agent.
             const int status = co_await httpsStatus(options.osmTileUrl, options.userAgent);
             co_return QStringLiteral("HTTP ") + QString::number(status);
         }},
        {QStringLiteral("net_ai_api"),
         [options]() -> QCoro::Task<QString> {
             // A refusal such as 401 for the missing key still proves that the host can be
             // reached, so it gives an OK line.
             const int status = co_await httpsStatus(options.aiApiUrl, {});
             co_return QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(" (reachable)");
         }},
        {QStringLiteral("net_server_bind"), sync([] {
             QTcpServer server;
             // Port 0 lets the system choose a free port, so the probe cannot collide with a
             // running server.
             if (!server.listen(QHostAddress::AnyIPv4, 0)) throw ProbeError(server.errorString());
             const quint16 port = server.serverPort();
             server.close();
             return QStringLiteral("bound port ") + QString::number(port);
         })},
        {QStringLiteral("net_udp_broadcast"), sync([options] {
             QUdpSocket socket;
             if (!socket.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress))
                 throw ProbeError(socket.errorString());
#ifdef Q_OS_UNIX
             // A TTL of 1 keeps the datagram on the local network, as the first router would drop
             // it.
             const int ttl = 1;
             ::setsockopt(int(socket.socketDescriptor()), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
             // Without this flag the system refuses to send to a broadcast address.
             const int on = 1;
             ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
#endif
             const qint64 sent = socket.writeDatagram(QByteArrayLiteral("sbxt"), options.broadcastAddress,
                                                      options.broadcastPort);
             // Copied before the close, so that closing the socket cannot change the text that is
             // reported.
             const QString error = socket.errorString();
             socket.close();
             if (sent < 0) throw ProbeError(error);
             return QStringLiteral("sent ") + QString::number(sent) + QStringLiteral(" bytes");
         })},
        {QStringLiteral("libmpv_player"), mediaPlayerProbe},
        {QStringLiteral("bluetooth_state"),
         sync([] { return QStringLiteral("state=") + bleAdapterStateName(bluetooth().centralState()); })},
        {QStringLiteral("downloads_real_rw"), sync([base] {
             const QString folder = base + QStringLiteral("/Downloads");
             // No ensureFolder before this: a missing folder gives a FAIL line instead of being
             // created.
             writeAndDelete(folder);
             return folder;
         })},
        {QStringLiteral("bluetooth_state_wait"),
         []() -> QCoro::Task<QString> {
             // Asks again until the state is known, where bluetooth_state above reads it once and
             // may still see Unknown.
             BluetoothPlugin& bt = bluetooth();
             co_return co_await waitForKnownState([&bt] { return bt.centralState(); });
         }},
        {QStringLiteral("ble_peripheral"),
         []() -> QCoro::Task<QString> {
             BluetoothPlugin& bt = bluetooth();
             co_return co_await waitForKnownState([&bt] { return bt.peripheralState(); });
         }},
        {QStringLiteral("homebrew_tool_exec"),
         [] { return runProgram(QStringLiteral("/opt/homebrew/bin/ffmpeg"), {QStringLiteral("-version")}); }},
        {QStringLiteral("external_tool_exec"),
         [] { return runProgram(QStringLiteral("/usr/bin/true"), {}); }},
    };

    // One probe at a time, though one that timed out may still be running beside the next.
    for (const Probe& probe : probes)
        co_await runSelfTestProbe(probe.name, probe.run, options.probeTimeout, write);
    write(QStringLiteral("SBXT_DONE"));
}

QCoro::Task<> runSandboxSelfTest() {
    // Read before the first probe starts, so a later change of the override has no effect on this
    // run.
    const SelfTestOptions options = optionsOverride().value_or(SelfTestOptions::defaults());
    const SelfTestLineWriter write = [](const QString& line) {
        const QByteArray utf8 = line.toUtf8();
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
        std::fputc('\n', stdout);
    };
    auto probing = runSelfTestProbes(options, write);
    co_await probing;
    // _Exit does not flush the C streams, so without these calls buffered lines would be lost when
    // the output goes to a pipe or file. The exit code is 0 even after failed probes; the result
    // is in the lines alone.
    std::fflush(stdout);
    std::fflush(stderr);
    // Ends here, before anything else of the start-up runs; static destructors are not wanted.
    std::_Exit(0);
}

} // namespace zelvora

#include "self_test.moc"
