#pragma once

#include "models/contact.h"
#include "repositories/contact_repository.h"
#include "services/contacts/contact_import_service.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

class Database;

// Frees `value` on the global pool: a list of a few hundred thousand contacts takes longer to
// free than a screen may wait.
template <class T>
void letGoOnWorker(T&& value) {
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    (void)QtConcurrent::run([held = std::move(held)]() mutable { held.reset(); });
}

// Between the screen and a worker of one import: the screen asks for a stop, the worker says
// how far it is. A stop is seen between batches.
class ContactImportControl {
  public:
    void cancel() { _cancelled = true; }
    bool cancelled() const { return _cancelled; }
    // Set by whoever starts the work; called on the worker with the steps done of all there are
    // (0 of 0 while the count is not known yet).
    std::function<void(qint64 done, qint64 total)> progress;
    void report(qint64 done, qint64 total) const {
        if (progress) progress(done, total);
    }

  private:
    std::atomic<bool> _cancelled{false};
};

// Where a store ended. A stop or a failing row ends it between batches: every batch before is
// committed whole, the rest is not written at all.
struct ContactStoreOutcome {
    int stored = 0;
    int skipped = 0;
    int notPicked = 0;   // candidates the user left unticked
    bool cancelled = false;
    bool empty = false;  // a CSV file without rows below its header
    QString error;       // localised: the file refused before anything was stored, or the failing row
    std::optional<ContactRepository::Rows> rows; // the store read again after the last batch
    // Or, where every stored row reads back as written, those rows alone for the store to take in.
    std::optional<QList<Contact>> added;
    // Where and when the store was read: set by the start functions.
    std::shared_ptr<Database> database;
    quint64 generation = 0;
};

// A vCard file read for the picker.
struct ContactReadOutcome {
    QList<ContactImportCandidate> candidates;
    bool cancelled = false;
    QString error;
};

// The contacts screen's imports from files, as work for a worker. Each kind has its limits,
// checked before anything is stored; writes go in batches of one transaction each.
class ContactFileImport {
  public:
    // Each batch ends in a commit that waits for the disk, 2 to 13 ms on a busy machine: at 500 rows
    // those waits were half of an import's time. A batch of 2,000 holds the connection some 15 ms.
    static constexpr int kBatch = 2000;
    static constexpr qsizetype kMaxCsvRows = 1'000'000;
    static constexpr qsizetype kMaxCards = 500'000;
    static constexpr qsizetype kMaxFieldChars = 4 * 1024 * 1024;

    // The blocking halves, for workers and tests. Each catches what it raises into `error`.
    // CSV: the whole file is checked first (UTF-8, size, rows, cells), then its rows are stored
    // in file order, stopping at the first row that fails (the rows before it stay).
    // With `held` (the store's rows when the import began), the rows come back whole, the new
    // ones placed among them on the worker.
    static ContactStoreOutcome importCsv(Database& db, const QString& path, ContactImportControl& control,
                                         std::optional<ContactRepository::Rows> held = std::nullopt);
    // vCard: the cards as candidates against `stored`, sorted as the picker shows them.
    static ContactReadOutcome readVcf(const QString& path, const QList<Contact>& stored, ContactImportControl& control);
    // Candidates of contacts from elsewhere (the phone), against `stored`.
    static ContactReadOutcome candidatesOf(const QList<Contact>& incoming, const QList<Contact>& stored);
    // Those of `picked` that duplicate neither `stored` nor an earlier one of `picked`.
    static ContactStoreOutcome storeSkippingDuplicates(Database& db, const QList<Contact>& picked, const QList<Contact>& stored,
                                                       ContactImportControl& control,
                                                       std::optional<ContactRepository::Rows> held = std::nullopt);

    // The same on the global pool, into the session database; the future's progress follows the
    // control's.
    static QFuture<ContactStoreOutcome> startCsv(const QString& path, std::shared_ptr<ContactImportControl> control);
    static QFuture<ContactReadOutcome> startVcf(const QString& path, const QList<Contact>& stored,
                                                std::shared_ptr<ContactImportControl> control);
    static QFuture<ContactReadOutcome> startCandidates(const QList<Contact>& incoming, const QList<Contact>& stored);
    // The candidates at `positions` (the picker's answer); the candidates are let go on the worker.
    static QFuture<ContactStoreOutcome> startStore(QList<ContactImportCandidate> candidates, QList<int> positions,
                                                   const QList<Contact>& stored, std::shared_ptr<ContactImportControl> control);
    // On the UI thread after a store: the rows the worker read become the repository's, unless it
    // reloaded meanwhile (then it reads again) or the workspace is another one now.
    static void adoptRows(ContactStoreOutcome& outcome);
};

} // namespace zelvora
