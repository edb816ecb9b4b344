#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

class QTimer;

namespace zelvora {

// The display translation of scripture paragraphs into a UI language other than Korean and
// English: machine translations of the English text, made on demand, at most three at a time,
// and kept in one JSON file per language and book ("scripture_ui_tr/<code>/<bookId>.json" in
// the application-support folder).
class ScriptureUiTr : public QObject {
    Q_OBJECT
  public:
    // The application uses `instance()`; tests make their own for a fresh process state.
    explicit ScriptureUiTr(QObject* parent = nullptr);
    static ScriptureUiTr& instance();

    static constexpr int kMaxRunning = 3;
    static constexpr int kSaveDelayMs = 2000;

    // The UI language code up to the first "-" or "_".
    static QString base();
    static bool englishUi();
    // The base is neither "ko" nor "en".
    static bool active();

    // Set when a translation request failed; nothing more is queued or translated in this
    // process, while cached texts are still served.
    bool failed() const { return _stopped; }
    // Requests under way and waiting, and whether a book file is still to be written: tests read
    // these instead of waiting to see that nothing more is sent.
    int running() const { return _running; }
    qsizetype queued() const { return _queue.size(); }
    bool idle() const { return _running == 0 && _queue.isEmpty() && !_pumpScheduled && _loading.isEmpty(); }
    bool savePending() const { return !_saveTimers.isEmpty() || !_writing.isEmpty(); }
    // The cached translation in the current UI language, or none: then the book's cache is
    // loaded and the text queued, and changed() follows when it arrives.
    std::optional<QString> textOf(qint64 bookId, qint64 paragraphId, const QString& english);
    // As textOf for a given language code, but never queues.
    std::optional<QString> cachedTextOf(const QString& lang, qint64 bookId, qint64 paragraphId);

  Q_SIGNALS:
    void changed();

  private:
    struct Job {
        QString lang;
        qint64 bookId = 0;
        qint64 paragraphId = 0;
        QString english;
    };
    using BookCache = QHash<QString, QString>;

    static QString _k(const QString& lang, qint64 bookId);
    static QString _paragraphKey(const Job& job);
    // Empty for a language code that cannot name a folder.
    static QString _file(const QString& lang, qint64 bookId);

    void _enqueue(const QString& lang, qint64 bookId, qint64 paragraphId, const QString& english);
    void _schedulePump();
    void _pump();
    QCoro::Task<> _run(Job job);
    QCoro::Task<> _ensureBook(QString lang, qint64 bookId);
    void _saveSoon(const QString& lang, qint64 bookId);
    void _write(const QString& lang, qint64 bookId);

    QHash<QString, BookCache> _books;
    QSet<QString> _loading;
    QSet<QString> _queued;
    QList<Job> _queue;
    QHash<QString, QTimer*> _saveTimers;
    // Writes run on a worker; a book's next write waits for its last one.
    QSet<QString> _writing;
    QSet<QString> _writeAgain;
    int _running = 0;
    bool _stopped = false;
    bool _pumpScheduled = false;
};

} // namespace zelvora
