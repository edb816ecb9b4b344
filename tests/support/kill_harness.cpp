#include "support/kill_harness.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "support/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sqlite3.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zelvora::test::kill {

namespace {

// A child that has not ended by then hangs: the test reports it before CTest's own limit (300 s)
// would end the test without a word. Until then a slow child on a busy machine is waited for.
constexpr qint64 kHangMs = 280'000;
// No new case starts after this much time in one path; what ran is still reported.
constexpr qint64 kPathBudgetMs = 150'000;
const QByteArray kReady = "KILL-READY";
const QByteArray kTraceReady = "--ready--";

QString env(const char* name) { return qEnvironmentVariable(name); }

bool isChild() { return !env("ZELVORA_KILL_PHASE").isEmpty(); }

void appendLine(const QString& path, const QByteArray& line) {
    // Unbuffered and appended, so what was written before a kill is all there.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const QByteArray bytes = line + '\n';
    [[maybe_unused]] const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
}

QList<QByteArray> readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> out;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (!l.isEmpty()) out << l;
    return out;
}

// --- child ------------------------------------------------------------------------------------

// A small real read and write through the app's own connection and preferences.
void checkStillWorks() {
    Preferences::instance().setString(QStringLiteral("killProbe"), QStringLiteral("alive"));
    Preferences::instance().reload();
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("killProbe")), QStringLiteral("alive"));
    if (!DatabaseWorkspaceService::instance().activeWorkspaceId()) return;
    Database& db = database().sql();
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kill_probe (v TEXT)"));
    db.transaction([&] { db.exec(QStringLiteral("INSERT INTO kill_probe (v) VALUES ('alive')")); });
    EXPECT_GE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM kill_probe WHERE v = 'alive'")).toInt(), 1);
    EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")).toInt(), 0);
}

void runChild(const Scenario& s) {
    ASSERT_EQ(env("ZELVORA_KILL_SCENARIO"), s.name);
    // The process's own temporary home goes; the prepared one takes its place.
    qputenv("HOME", home().toUtf8());
    Preferences::setInstance(nullptr);
    const QString phase = env("ZELVORA_KILL_PHASE");
    if (phase == QLatin1String("prepare")) {
        s.prepare();
        return;
    }
    if (phase == QLatin1String("write")) {
        // Passes before this line belong to the start, not to the write.
        if (!env("ZELVORA_KILL_TRACE").isEmpty()) appendLine(env("ZELVORA_KILL_TRACE"), kTraceReady);
        std::cout << kReady.constData() << std::endl;
        s.write();
        if (!::testing::Test::HasFailure()) reportStep(QStringLiteral("end"));
        return;
    }
    ASSERT_EQ(phase, QStringLiteral("verify"));
    Outcome o;
    o.completed = env("ZELVORA_KILL_COMPLETED") == QLatin1String("1");
    for (const QByteArray& l : readLines(env("ZELVORA_KILL_PROGRESS"))) o.steps << QString::fromUtf8(l);
    s.verify(o);
    checkStillWorks();
}


// --- start server -----------------------------------------------------------------------------
// A child is a start of the whole program, and most of a start went to loading and binding its
// libraries. One process per path does that once, stops in main before anything else runs (no
// thread, no application object, no HOME read) and forks each child from there: the child goes on
// through main as a new start does, with the environment its request carries. The server runs the
// child to its end and answers with how it ended and all it printed.

constexpr const char* kServerVariable = "ZELVORA_KILL_START_SERVER";

qint64 monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

bool readFull(int fd, char* to, size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, to, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        n -= size_t(got);
    }
    return true;
}

void writeFull(int fd, const std::string& bytes) {
    const char* from = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        const ssize_t put = ::write(fd, from, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) ::_exit(0); // the test is gone
        from += put;
        n -= size_t(put);
    }
}

// A request: its length in decimal and a newline, then NUL-ended fields: whether to wait for the
// ready line, the kill delay after it (-1: none), the limit for the whole child, and the child's
// environment as KEY=VALUE.
struct StartRequest {
    bool waitReady = false;
    qint64 killAfterMs = -1;
    qint64 limitMs = 0;
    std::vector<std::string> environment;
};

bool readRequest(StartRequest& rq) {
    std::string length;
    char c = 0;
    while (true) {
        if (!readFull(0, &c, 1)) return false;
        if (c == '\n') break;
        length += c;
    }
    std::string payload(size_t(std::strtoull(length.c_str(), nullptr, 10)), '\0');
    if (!readFull(0, payload.data(), payload.size())) return false;
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < payload.size()) {
        const size_t end = payload.find('\0', at);
        if (end == std::string::npos) break;
        fields.push_back(payload.substr(at, end - at));
        at = end + 1;
    }
    if (fields.size() < 3) return false;
    rq.waitReady = fields[0] == "1";
    rq.killAfterMs = std::strtoll(fields[1].c_str(), nullptr, 10);
    rq.limitMs = std::strtoll(fields[2].c_str(), nullptr, 10);
    rq.environment.assign(fields.begin() + 3, fields.end());
    return true;
}

// The answer: "started timed_out signalled code write_ms output_bytes\n", then the output.
void answer(bool started, bool timedOut, bool signalled, int code, qint64 writeMs, const std::string& output) {
    writeFull(1, std::to_string(int(started)) + ' ' + std::to_string(int(timedOut)) + ' ' +
                     std::to_string(int(signalled)) + ' ' + std::to_string(code) + ' ' + std::to_string(writeMs) +
                     ' ' + std::to_string(output.size()) + '\n' + output);
}

// Returns only in a forked child.
void serveStarts() {
    // Gone with the test that started it, also when that test is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Fontconfig's configuration is parsed once here as well; Qt's FcInit() in a child finds it
    // loaded. The library is already in the process as Qt's, so it is looked up, not linked.
    using FcInitFunction = int (*)();
    if (auto init = reinterpret_cast<FcInitFunction>(::dlsym(RTLD_DEFAULT, "FcInit"))) init();
    const std::string ready(kReady.constData(), size_t(kReady.size()));
    while (true) {
        StartRequest rq;
        if (!readRequest(rq)) ::_exit(0);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            answer(false, false, false, -1, 0, "no pipe: " + std::string(std::strerror(errno)));
            continue;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            ::dup2(null, STDIN_FILENO);
            ::close(null);
            ::close(out[0]);
            ::close(out[1]);
            ::clearenv();
            // putenv keeps the strings themselves, and a later setenv of the same name drops them
            // from the environment: they stay held here for the child's whole life.
            static std::vector<std::string>* const held = new std::vector<std::string>(rq.environment);
            for (std::string& kv : *held) ::putenv(kv.data());
            return;
        }
        ::close(out[1]);
        const int pidfd = pid > 0 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
        if (pid < 0 || pidfd < 0) {
            const std::string why = std::strerror(errno);
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            ::close(out[0]);
            answer(false, false, false, -1, 0, "no child: " + why);
            continue;
        }
        std::string output;
        const qint64 start = monotonicMs();
        const qint64 deadline = start + rq.limitMs;
        bool isReady = !rq.waitReady;
        qint64 readyAt = start;
        qint64 killAt = isReady && rq.killAfterMs >= 0 ? start + rq.killAfterMs : -1;
        bool timedOut = false;
        bool outOpen = true;
        int status = 0;
        char buf[65536];
        while (true) {
            const qint64 now = monotonicMs();
            if (now >= deadline) {
                timedOut = true;
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            if (killAt >= 0 && now >= killAt) {
                ::kill(pid, SIGKILL);
                killAt = -1;
            }
            const qint64 next = killAt >= 0 ? std::min(deadline, killAt) : deadline;
            pollfd fds[3] = {{pidfd, POLLIN, 0}, {outOpen ? out[0] : -1, POLLIN, 0}, {STDIN_FILENO, 0, 0}};
            if (::poll(fds, 3, int(std::max<qint64>(1, next - now))) < 0 && errno != EINTR) break;
            if (fds[2].revents & (POLLHUP | POLLERR)) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                ::_exit(0);
            }
            if (fds[1].revents) {
                const ssize_t got = ::read(out[0], buf, sizeof buf);
                if (got > 0) {
                    const size_t from = output.size() >= ready.size() ? output.size() - ready.size() + 1 : 0;
                    output.append(buf, size_t(got));
                    if (!isReady && output.find(ready, from) != std::string::npos) {
                        isReady = true;
                        readyAt = monotonicMs();
                        if (rq.killAfterMs >= 0) killAt = readyAt + rq.killAfterMs;
                    }
                } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                    outOpen = false;
                }
            }
            if (fds[0].revents & POLLIN) {
                ::waitpid(pid, &status, 0);
                break;
            }
        }
        const qint64 ended = monotonicMs();
        // What the child wrote before it ended; a process it left behind may hold the pipe open.
        if (outOpen && ::fcntl(out[0], F_SETFL, O_NONBLOCK) == 0) {
            ssize_t got = 0;
            while ((got = ::read(out[0], buf, sizeof buf)) > 0) output.append(buf, size_t(got));
        }
        ::close(out[0]);
        ::close(pidfd);
        const bool signalled = WIFSIGNALED(status);
        answer(true, timedOut, signalled, signalled ? WTERMSIG(status) : WEXITSTATUS(status),
               isReady ? ended - readyAt : 0, output);
    }
}

// --- parent -----------------------------------------------------------------------------------

void removeTree(const QString& path) { QDir(path).removeRecursively(); }

bool copyTree(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(dst)) return false;
        } else if (!QFile::copy(src, dst)) {
            return false;
        }
    }
    return true;
}

QStringList filesUnder(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

bool startsWithSqliteHeader(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

// Names of half-made files: a write's ".tmp" or ".part", a backup's work folder, an atomic save's copy.
bool isHalfMade(const QString& path) {
    static const QRegularExpression temp(
        QStringLiteral("(\\.tmp$|\\.part$|/\\.work_[^/]*/|\\.(json|pdf|sqlite|db|qrvbak|qrvpkg|opkg)\\.[A-Za-z0-9]{6}$)"));
    return temp.match(path).hasMatch();
}

// Every SQLite file under `root` (and every file named as one) passes quick_check; every JSON
// file parses. Returns what failed. Half-made files may be cut anywhere: the next start must
// remove them, which leftovers() checks.
QStringList soundnessProblems(const QString& root) {
    QStringList problems;
    static const QRegularExpression sqliteName(QStringLiteral("\\.(sqlite|db)$"));
    for (const QString& path : filesUnder(root)) {
        if (isHalfMade(path)) continue;
        const QString name = QFileInfo(path).fileName();
        if (name.endsWith(QLatin1String(".json"))) {
            QFile f(path);
            QJsonParseError err{};
            if (!f.open(QIODevice::ReadOnly) || (QJsonDocument::fromJson(f.readAll(), &err), err.error != QJsonParseError::NoError))
                problems << QStringLiteral("%1: not whole JSON (%2)").arg(path, err.errorString());
            continue;
        }
        if (!sqliteName.match(name).hasMatch() && !startsWithSqliteHeader(path)) continue;
        if (QFileInfo(path).size() == 0) continue;
        sqlite3* db = nullptr;
        QString answer;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            answer = QString::fromUtf8(sqlite3_errmsg(db));
        } else {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            else
                answer = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        if (answer != QLatin1String("ok")) problems << QStringLiteral("%1: quick_check says %2").arg(path, answer);
    }
    return problems;
}

QStringList leftovers(const QString& root) {
    QStringList out;
    for (const QString& path : filesUnder(root))
        if (isHalfMade(path)) out << path;
    QDirIterator dirs(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (dirs.hasNext()) {
        const QString d = dirs.next();
        if (QFileInfo(d).fileName().startsWith(QLatin1String(".work_"))) out << d;
    }
    out.removeDuplicates();
    return out;
}

struct ChildResult {
    bool started = false;
    bool timedOut = false;
    bool killed = false;     // ended by SIGKILL, its own or ours
    int exitCode = -1;
    qint64 writeMs = 0;      // from ready to end
    QString output;
};

class Runner {
  public:
    explicit Runner(const Scenario& s) : _s(s) {
        _root = QDir(TempHome::current()->path()).filePath(QStringLiteral("kill-") + s.name);
        _run = _root + QStringLiteral("/run");
        _template = _root + QStringLiteral("/template");
        QDir().mkpath(_root + QStringLiteral("/tmp"));
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        _filter = QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                             QString::fromLatin1(info->name()));
        bool ok = false;
        const quint64 fixed = env("ZELVORA_KILL_SEED").toULongLong(&ok);
        _seed = ok ? fixed : QRandomGenerator::system()->generate64();
        _rng.seed(_seed);
    }
    ~Runner() {
        _server.closeWriteChannel();
        if (!_server.waitForFinished(10'000)) _server.kill();
    }

    void go() {
        std::cout << "[KILL] path=" << _s.name.toStdString() << " seed=" << _seed
                  << " (ZELVORA_KILL_SEED replays the random delays)" << std::endl;
        _clock.start();
        QDir().mkpath(_run);
        const ChildResult prep = spawn(QStringLiteral("prepare"), {});
        ASSERT_TRUE(prep.exitCode == 0 && !prep.killed) << "prepare failed:\n" << tail(prep.output);
        ASSERT_TRUE(copyTree(_run, _template));
        ASSERT_TRUE(soundnessProblems(_run).isEmpty()) << soundnessProblems(_run).join('\n').toStdString();

        // A full pass, traced: the kill points it meets and how long the write takes.
        reset();
        const QString trace = _root + QStringLiteral("/trace.txt");
        QFile::remove(trace);
        const ChildResult full = spawn(QStringLiteral("write"), {{QStringLiteral("ZELVORA_KILL_TRACE"), trace}});
        ASSERT_TRUE(full.exitCode == 0 && !full.killed) << "the write failed without a kill:\n" << tail(full.output);
        _writeMs = full.writeMs;
        check(QStringLiteral("untouched"), full);

        QHash<QByteArray, int> before;
        QList<QByteArray> passes;
        bool ready = false;
        for (const QByteArray& l : readLines(trace)) {
            if (l == kTraceReady) ready = true;
            else if (!ready) ++before[l];
            else passes << l;
        }
        ASSERT_FALSE(passes.isEmpty()) << "the write meets no kill point";

        for (int i : pick(passes)) {
            if (overBudget()) break;
            QHash<QByteArray, int> seen = before;
            for (int j = 0; j <= i; ++j) ++seen[passes[j]];
            const QString at = QString::fromUtf8(passes[i]) + QLatin1Char(':') + QString::number(seen[passes[i]]);
            reset();
            const ChildResult r = spawn(QStringLiteral("write"), {{QStringLiteral("ZELVORA_KILL_AT"), at}});
            ++_cases;
            ++_hooked[QString::fromUtf8(passes[i])];
            check(QStringLiteral("kill at ") + at, r);
        }
        for (int i = 0; i < _s.randomKills && !overBudget(); ++i) {
            const int delay = int(_rng.bounded(quint32(_writeMs * 5 / 4 + 5)));
            reset();
            const ChildResult r = spawn(QStringLiteral("write"), {}, delay);
            ++_cases;
            ++_random;
            check(QStringLiteral("kill after %1 ms (seed %2)").arg(delay).arg(_seed), r);
        }

        QStringList points;
        for (auto it = _hooked.cbegin(); it != _hooked.cend(); ++it)
            points << QStringLiteral("%1x%2").arg(it.key()).arg(it.value());
        points.sort();
        std::cout << "[KILL] path=" << _s.name.toStdString() << " write_ms=" << _writeMs
                  << " hooked=" << points.join(' ').toStdString() << " random=" << _random
                  << " ended_killed=" << _killedCount << " ended_completed=" << _completedCount
                  << " elapsed_ms=" << _clock.elapsed() << std::endl;
        EXPECT_GT(_killedCount, 0) << "no kill landed inside the write";
    }

  private:
    // The budget bounds a path's later cases, never its first: on a slow or busy machine the
    // preparation alone can spend it, and a path that kills nothing proves nothing.
    bool overBudget() const {
        if (_cases == 0 || _clock.elapsed() < kPathBudgetMs) return false;
        std::cout << "[KILL] path=" << _s.name.toStdString() << " time budget spent, later cases skipped" << std::endl;
        return true;
    }

    // At least a second, so a child started late still gets to begin.
    qint64 msBeforeHang() const { return std::max<qint64>(1000, kHangMs - _clock.elapsed()); }

    // Every name's first and last pass, then evenly spaced passes, in the order they come.
    QList<int> pick(const QList<QByteArray>& passes) const {
        QMap<int, bool> chosen;
        QHash<QByteArray, int> first, last;
        for (int i = 0; i < passes.size(); ++i) {
            if (!first.contains(passes[i])) first[passes[i]] = i;
            last[passes[i]] = i;
        }
        for (int i : first) chosen[i] = true;
        for (int i : last) chosen[i] = true;
        const int want = std::max(_s.hookedKills, int(chosen.size()));
        for (int k = 0; k < want; ++k) chosen[int(qint64(k) * passes.size() / want)] = true;
        return chosen.keys();
    }

    void reset() {
        removeTree(_run);
        ASSERT_TRUE(copyTree(_template, _run));
        QFile::remove(progressPath());
    }

    QString progressPath() const { return _root + QStringLiteral("/progress.txt"); }

    static std::string tail(const QString& out) { return out.right(6000).toStdString(); }

    ChildResult spawn(const QString& phase, const QList<std::pair<QString, QString>>& extra, int killAfterMs = -1) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("ZELVORA_KILL_PHASE"), phase);
        e.insert(QStringLiteral("ZELVORA_KILL_SCENARIO"), _s.name);
        e.insert(QStringLiteral("ZELVORA_KILL_HOME"), _run);
        e.insert(QStringLiteral("ZELVORA_KILL_PROGRESS"), progressPath());
        // A killed child leaves its private temporary folders; they stay inside this test's home.
        e.insert(QStringLiteral("TMPDIR"), _root + QStringLiteral("/tmp"));
        e.remove(QStringLiteral("ZELVORA_KILL_AT"));
        e.remove(QStringLiteral("ZELVORA_KILL_TRACE"));
        e.remove(QString::fromLatin1(kServerVariable));
        for (const auto& [k, v] : extra) e.insert(k, v);
        ChildResult r;
        if (!startServer()) {
            r.output = QStringLiteral("the start server did not start: ") + _server.errorString();
            return r;
        }
        const qint64 limit = msBeforeHang();
        QByteArray payload = QByteArray(phase == QLatin1String("write") ? "1" : "0") + '\0' +
                             QByteArray::number(killAfterMs) + '\0' + QByteArray::number(limit) + '\0';
        for (const QString& kv : e.toStringList()) payload += kv.toUtf8() + '\0';
        _server.write(QByteArray::number(payload.size()) + '\n' + payload);

        // The server ends a child past its limit itself; this only notices a server that died.
        const int wait = int(limit + 60'000);
        QByteArray in = _server.readAll();
        while (!in.contains('\n') && _server.waitForReadyRead(wait)) in += _server.readAll();
        const qsizetype eol = in.indexOf('\n');
        const QList<QByteArray> head = in.left(std::max<qsizetype>(eol, 0)).split(' ');
        if (eol < 0 || head.size() != 6) {
            r.output = QStringLiteral("the start server gave no answer (%1)").arg(_server.errorString());
            return r;
        }
        const qsizetype bytes = head[5].toLongLong();
        while (in.size() - eol - 1 < bytes && _server.waitForReadyRead(wait)) in += _server.readAll();
        r.started = head[0] == "1";
        r.timedOut = head[1] == "1";
        r.killed = head[2] == "1";
        r.exitCode = head[3].toInt();
        r.writeMs = head[4].toLongLong();
        r.output = QString::fromUtf8(in.mid(eol + 1));
        if (in.size() - eol - 1 < bytes) r.started = false;
        return r;
    }

    bool startServer() {
        if (_server.state() == QProcess::Running) return true;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QString::fromLatin1(kServerVariable), QStringLiteral("1"));
        _server.setProcessEnvironment(e);
        _server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _server.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), {_filter});
        return _server.waitForStarted(int(msBeforeHang()));
    }

    void check(const QString& label, const ChildResult& w) {
        const std::string what = _s.name.toStdString() + ", " + label.toStdString();
        ASSERT_TRUE(w.started && !w.timedOut) << what << ": the write did not run or did not end\n" << tail(w.output);
        const QList<QByteArray> progress = readLines(progressPath());
        const bool completed = !w.killed;
        if (completed) {
            EXPECT_EQ(w.exitCode, 0) << what << ": the write failed\n" << tail(w.output);
            EXPECT_TRUE(!progress.isEmpty() && progress.last() == "end") << what;
            ++_completedCount;
        } else {
            ++_killedCount;
        }
        const QStringList first = soundnessProblems(_run);
        EXPECT_TRUE(first.isEmpty()) << what << " left damaged files:\n" << first.join('\n').toStdString();

        const ChildResult v = spawn(QStringLiteral("verify"), {{QStringLiteral("ZELVORA_KILL_COMPLETED"),
                                                                 completed ? QStringLiteral("1") : QStringLiteral("0")}});
        EXPECT_TRUE(v.started && !v.timedOut && !v.killed && v.exitCode == 0)
            << what << ": the next start found a fault\n" << tail(v.output);
        const QStringList left = leftovers(_run);
        EXPECT_TRUE(left.isEmpty()) << what << ": the next start left half-made files:\n" << left.join('\n').toStdString();
        const QStringList after = soundnessProblems(_run);
        EXPECT_TRUE(after.isEmpty()) << what << ": after the next start:\n" << after.join('\n').toStdString();
    }

    const Scenario& _s;
    QProcess _server;
    QString _root, _run, _template, _filter;
    quint64 _seed = 0;
    QRandomGenerator _rng;
    QElapsedTimer _clock;
    qint64 _writeMs = 0;
    QMap<QString, int> _hooked;
    int _random = 0;
    int _cases = 0; // kill cases run, hooked and random
    int _killedCount = 0;
    int _completedCount = 0;
};

} // namespace

QString home() { return env("ZELVORA_KILL_HOME"); }

void reportStep(const QString& step) { appendLine(env("ZELVORA_KILL_PROGRESS"), step.toUtf8()); }

void startApp() {
    appSettings().load();
    L10nService::instance().ensureLoaded();
    DatabaseWorkspaceService::instance().initialize();
}

void openWorkspaceTitled(const QString& title) {
    startApp();
    auto& ws = DatabaseWorkspaceService::instance();
    for (const DatabaseWorkspace& w : ws.workspaces()) {
        if (w.title() != title) continue;
        ws.openWorkspace(w.id());
        return;
    }
    ADD_FAILURE() << "no workspace titled " << title.toStdString();
}

void openNewWorkspace(const QString& title) {
    startApp();
    auto& ws = DatabaseWorkspaceService::instance();
    const QString folder = QDir(StandardFolders::documents()).filePath(title);
    QDir().mkpath(folder);
    ws.openWorkspace(ws.createWorkspace(title, folder, false).id());
}

void serveStartsIfAsked() {
    if (std::getenv(kServerVariable)) serveStarts();
}

void run(const Scenario& scenario) {
    if (isChild()) {
        runChild(scenario);
        return;
    }
    Runner(scenario).go();
}

} // namespace zelvora::test::kill
