/*
 * Serves paragraph translations in the UI language from a cache per language and book, and
 * requests missing ones one paragraph at a time. A look-up answers at once from memory or with
 * nothing; it may start loading the book's JSON file, and textOf also queues a job. Jobs wait
 * until their book is loaded, run at most kMaxRunning at once and put answers into the cache,
 * which a delayed write saves. The changed signal tells callers to look again. The maps and the
 * queue have no lock: workers only read and write files, on copies.
 */
#include "services/reading/scripture_ui_tr.h"

#include "platform/standard_folders.h"
#include "services/ai/deep_seek_service.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/locale_table.h"
#include "util/when_finished.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

// Runs on a worker, so it touches no member. A missing, unreadable or malformed file gives an
// empty cache, the same as a book with no translations yet.
QHash<QString, QString> readCacheFile(const QString& path) {
    QHash<QString, QString> out;
    if (path.isEmpty()) return out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return out;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) return out;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (!it.value().isString()) continue;
        const QString text = it.value().toString();
        // A blank text is left out, so its paragraph counts as missing and can be requested again.
        if (text.trimmed().isEmpty()) continue;
        out.insert(it.key(), text);
    }
    return out;
}

// QSaveFile writes to a temporary file and puts it in place only at commit, so a write that fails
// midway leaves the previous cache file as it was.
bool writeCacheFile(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

ScriptureUiTr::ScriptureUiTr(QObject* parent) : QObject(parent) {}

ScriptureUiTr& ScriptureUiTr::instance() {
    static auto* tr = new ScriptureUiTr();
    return *tr;
}

QString ScriptureUiTr::base() {
    const QString code = l10n().uiLanguage();
    static const QRegularExpression separator(QStringLiteral("[-_]"));
    const qsizetype cut = code.indexOf(separator);
    return cut < 0 ? code : code.left(cut);
}

bool ScriptureUiTr::englishUi() {
    return base() == QLatin1String("en");
}

bool ScriptureUiTr::active() {
    const QString b = base();
    return b != QLatin1String("ko") && b != QLatin1String("en");
}

// The key takes the whole language code, not its base: "pt-BR" with book 12 gives "pt-BR/12", a
// cache apart from "pt/12".
QString ScriptureUiTr::_k(const QString& lang, qint64 bookId) {
    return lang + QLatin1Char('/') + QString::number(bookId);
}

QString ScriptureUiTr::_paragraphKey(const Job& job) {
    return _k(job.lang, job.bookId) + QLatin1Char('/') + QString::number(job.paragraphId);
}

// For "pt-BR" and book 12 the path ends in "/scripture_ui_tr/pt-BR/12.json". A refused code gives
// an empty path, which loads as an empty cache and is never written, so its translations last only
// in memory.
QString ScriptureUiTr::_file(const QString& lang, qint64 bookId) {
    // The code comes from the preferences: it must stay one plain folder name.
    static const QRegularExpression plainCode(QStringLiteral("^[A-Za-z0-9_-]{1,35}$"));
    if (!plainCode.match(lang).hasMatch()) return QString();
    return StandardFolders::applicationSupport() + QStringLiteral("/scripture_ui_tr/") + lang + QLatin1Char('/') +
           QString::number(bookId) + QStringLiteral(".json");
}

std::optional<QString> ScriptureUiTr::textOf(qint64 bookId, qint64 paragraphId, const QString& english) {
    const QString lang = l10n().uiLanguage();
    const auto book = _books.constFind(_k(lang, bookId));
    if (book == _books.cend()) {
        _ensureBook(lang, bookId);
    } else {
        const auto text = book->constFind(QString::number(paragraphId));
        if (text != book->cend()) return *text;
    }
    // Reached also while the book is still loading, when the file may already hold this paragraph;
    // _pump drops the job then, without a request.
    _enqueue(lang, bookId, paragraphId, english);
    return std::nullopt;
}

// Unlike textOf, this never requests a translation; at most it starts loading the book, and
// changed follows once that is done.
std::optional<QString> ScriptureUiTr::cachedTextOf(const QString& lang, qint64 bookId, qint64 paragraphId) {
    const auto book = _books.constFind(_k(lang, bookId));
    if (book == _books.cend()) {
        _ensureBook(lang, bookId);
        return std::nullopt;
    }
    const auto text = book->constFind(QString::number(paragraphId));
    if (text == book->cend()) return std::nullopt;
    return *text;
}

void ScriptureUiTr::_enqueue(const QString& lang, qint64 bookId, qint64 paragraphId, const QString& english) {
    if (_stopped || english.trimmed().isEmpty()) return;
    Job job{lang, bookId, paragraphId, english};
    const QString key = _paragraphKey(job);
    // A paragraph stays in _queued from here until its request ends, so repeated look-ups
    // meanwhile add no second job.
    if (_queued.contains(key)) return;
    _queued.insert(key);
    _queue.append(std::move(job));
    _schedulePump();
}

void ScriptureUiTr::_schedulePump() {
    // Requests start after the build that asked for them.
    if (_pumpScheduled) return;
    _pumpScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _pumpScheduled = false;
        _pump();
    });
}

void ScriptureUiTr::_pump() {
    while (_running < kMaxRunning && !_queue.isEmpty() && !_stopped) {
        // Takes the first job whose book is loaded, not simply the first: with jobs for books 5,
        // 7, 5 and only book 7 loaded, index is 1, and the jobs of book 5 keep their order.
        qsizetype index = -1;
        for (qsizetype i = 0; i < _queue.size(); ++i) {
            if (_books.contains(_k(_queue[i].lang, _queue[i].bookId))) {
                index = i;
                break;
            }
        }
        // Jobs of books still loading wait; the load pumps again.
        if (index < 0) return;
        Job job = _queue.takeAt(index);
        // Handled here rather than in _run, so a run of cached paragraphs does not recurse.
        if (_books.value(_k(job.lang, job.bookId)).contains(QString::number(job.paragraphId))) {
            _queued.remove(_paragraphKey(job));
            continue;
        }
        ++_running;
        _run(std::move(job));
    }
}

QCoro::Task<> ScriptureUiTr::_run(Job job) {
    QPointer<ScriptureUiTr> self(this);
    const QString bookKey = _k(job.lang, job.bookId);
    const QString pid = QString::number(job.paragraphId);
    QString answer;
    QString error;
    bool failedRequest = false;
    try {
        const QString language = localeEnglishName(job.lang);
        answer = (co_await DeepSeekService::instance().translateToLanguage(job.english, language)).trimmed();
    } catch (const std::exception& e) {
        failedRequest = true;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        failedRequest = true;
        error = QStringLiteral("unknown error");
    }
    // The object may have been destroyed during the request; no member may be touched before this
    // check.
    if (!self) co_return;

    if (failedRequest) {
        debugLog("UITR", QStringLiteral("stop: lang=") + job.lang + QStringLiteral(" book=") +
                             QString::number(job.bookId) + QStringLiteral(" para=") + pid +
                             QStringLiteral(" error=") + error);
        // One failed request ends all requesting: _enqueue takes no more jobs and _pump starts
        // none. Cached texts are still served, and requests already running still store their
        // answers.
        _stopped = true;
        _queue.clear();
        _queued.clear();
        Q_EMIT changed();
    } else if (!answer.isEmpty()) {
        // The book's entry exists already, since _pump only starts jobs of loaded books. Were it
        // created here, the book would pass for loaded and the save would replace its file with
        // this one answer.
        _books[bookKey].insert(pid, answer);
        Q_EMIT changed();
        _saveSoon(job.lang, job.bookId);
    }
    // After an empty answer nothing is stored, so removing the key lets a later look-up ask again.
    _queued.remove(_paragraphKey(job));
    --_running;
    _pump();
}

QCoro::Task<> ScriptureUiTr::_ensureBook(QString lang, qint64 bookId) {
    const QString key = _k(lang, bookId);
    // Look-ups made during a load return here, so a book is read once.
    if (_books.contains(key) || _loading.contains(key)) co_return;
    _loading.insert(key);
    QPointer<ScriptureUiTr> self(this);
    QHash<QString, QString> cache;
    try {
        // A named future: g++ 12 can destroy a temporary awaited in place twice.
        QFuture<QHash<QString, QString>> reading = QtConcurrent::run(readCacheFile, _file(lang, bookId));
        cache = co_await reading;
    } catch (const std::exception& e) {
        debugLog("UITR", QStringLiteral("load failed: book=") + key + QStringLiteral(" error=") +
                             QString::fromUtf8(e.what()));
        cache.clear();
    } catch (...) {
        debugLog("UITR", QStringLiteral("load failed: book=") + key);
        cache.clear();
    }
    if (!self) co_return;
    // Inserted even when empty or after a failed read: the entry is what marks the book as loaded,
    // and without it the book's jobs would wait forever.
    _books.insert(key, cache);
    _loading.remove(key);
    // A read that ended before it was awaited goes on inside the caller's own look-up: the
    // callers hear of it, and requests start, only after the build that asked.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Q_EMIT changed();
            _pump();
        },
        Qt::QueuedConnection);
}

void ScriptureUiTr::_saveSoon(const QString& lang, qint64 bookId) {
    const QString key = _k(lang, bookId);
    QTimer* timer = _saveTimers.value(key);
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kSaveDelayMs);
        connect(timer, &QTimer::timeout, this, [this, lang, bookId, key] {
            if (QTimer* fired = _saveTimers.take(key)) fired->deleteLater();
            _write(lang, bookId);
        });
        _saveTimers.insert(key, timer);
    }
    // Starting a running timer restarts its delay, so answers arriving close together end in one
    // write.
    timer->start();
}

void ScriptureUiTr::_write(const QString& lang, qint64 bookId) {
    const QString key = _k(lang, bookId);
    const QString path = _file(lang, bookId);
    if (path.isEmpty()) return;
    // Only one write per book runs at a time, so an older snapshot cannot land after a newer one.
    // Changes during a write share one further write, which takes the cache as it is then.
    if (_writing.contains(key)) {
        _writeAgain.insert(key);
        return;
    }
    QJsonObject obj;
    const BookCache cache = _books.value(key);
    for (auto it = cache.cbegin(); it != cache.cend(); ++it)
        obj.insert(it.key(), it.value());
    const QByteArray bytes = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    _writing.insert(key);
    whenFinished(QtConcurrent::run(writeCacheFile, path, bytes), this, [this, lang, bookId, key, path](bool ok) {
        // A failed write is left alone: the book's next change writes it again.
        if (!ok) debugLog("UITR", QStringLiteral("save failed: path=") + path);
        // Cleared before _write is called again, which would otherwise only mark the book once
        // more and return.
        _writing.remove(key);
        if (_writeAgain.remove(key)) _write(lang, bookId);
    });
}

} // namespace zelvora
