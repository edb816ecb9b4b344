/*
 * Runs contact imports from files as work for the global pool. A CSV file is parsed and checked
 * whole and then stored batch by batch, while a vCard file first becomes candidates, whose picked
 * ones come back for a separate store. The start functions take the database connection, the
 * repository's generation and its held rows on the calling thread and pass them to the blocking
 * halves. After a store the finished outcome must go to adoptRows, which compares connection and
 * generation again before the repository takes the rows.
 */
#include "services/contacts/contact_file_import.h"

#include "db/database.h"
#include "models/app_database.h"
#include "services/contacts/contacts_csv.h"
#include "services/contacts/vcf_service.h"
#include "services/settings/l10n_service.h"
#include "util/line_pieces.h"
#include "util/state_error.h"

#include <QFile>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

QString importTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

QString csvFailure(const QString& reason) {
    return importTr("contactsCsvImportFail") + QStringLiteral(": ") + reason;
}

// A StateError carries its message as a QString already, so that is taken directly; the text of
// other exceptions is read as UTF-8.
QString errorText(const std::exception& e) {
    if (const auto* state = dynamic_cast<const StateError*>(&e)) return state->message();
    return QString::fromUtf8(e.what());
}

// Stores `contacts` a batch at a time, each batch in one transaction; a stop asked for or a
// failing row ends the store after the batch it met. `stored` hears of each batch's size.
void storeInBatches(Database& db, const QList<Contact>& contacts, ContactImportControl& control, ContactStoreOutcome& outcome,
                    const std::function<void(qsizetype)>& stored = {}) {
    // An empty list runs no batch and leaves the outcome as it was. The error test in the
    // condition means that nothing after a failing batch is tried.
    for (qsizetype from = 0; from < contacts.size() && outcome.error.isEmpty(); from += ContactFileImport::kBatch) {
        // The stop is looked at only before a batch begins, so a batch under way is finished and
        // counted.
        if (control.cancelled()) {
            outcome.cancelled = true;
            break;
        }
        const QList<Contact> batch = contacts.mid(from, ContactFileImport::kBatch);
        // The count is added even when an error comes with it, so `stored` includes what the
        // failing batch reported. The call gets the address of `added` itself, and rowsUnlessAdded
        // later takes an empty optional there as the sign to read the store again.
        const auto [count, error] = ContactRepository::insertRowsUntilFailure(db, batch, &outcome.added);
        outcome.stored += count;
        if (!error.isEmpty()) outcome.error = error;
        if (stored) stored(batch.size());
    }
}

// The stored rows for the screen. Where each new row reads back as written, they are placed
// among `held` here, off the screen's thread (or, without `held`, left for the screen's store to
// take in); else the whole store is read again.
void rowsUnlessAdded(Database& db, ContactStoreOutcome& outcome, std::optional<ContactRepository::Rows>& held) {
    if (!outcome.added) {
        outcome.rows = ContactRepository::readRows(db);
        return;
    }
    // Without held rows `added` stays filled, and adoptRows passes it to the repository on its
    // own.
    if (!held) return;
    outcome.rows = ContactRepository::withAdded(std::move(*held), std::move(*outcome.added), db);
    // The list has been moved from, so it is cleared: the outcome then carries either `rows` or
    // `added`, not both.
    outcome.added.reset();
}

// The whole text of a CSV file in pieces, with its own reasons for a refusal.
bool readCsvPieces(const QString& path, const std::function<bool(const QString&)>& piece) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw StateError(file.errorString());
    // A `piece` that returns true asks for a stop, which comes back as false from here. Refusals
    // leave as exceptions, so a caller can tell a stop from a bad file.
    switch (readLinePieces(file, ContactsCsv::kMaxFileBytes, -1, PieceCharset::utf8, piece)) {
    case PieceRead::tooLarge: throw StateError(importTr("contactsCsvTooLarge"));
    case PieceRead::notText: throw StateError(importTr("contactsCsvNotUtf8"));
    case PieceRead::stopped: return false;
    default: return true;
    }
}

template <class T>
QFuture<T> onPool(std::shared_ptr<ContactImportControl> control, std::function<T(ContactImportControl&)> work) {
    // The lambda holds the control by shared pointer, so it lives as long as the work does, even
    // if the caller lets go of its own.
    return QtConcurrent::run([control, work](QPromise<T>& promise) {
        control->progress = [&promise](qint64 done, qint64 total) {
            promise.setProgressRange(0, int(total));
            promise.setProgressValue(int(done));
        };
        T outcome = work(*control);
        // The callback refers to `promise`, which belongs to this run alone, while the control may
        // outlive it in the caller's hands. It is therefore emptied before the result is handed
        // over.
        control->progress = {};
        promise.addResult(std::move(outcome));
    });
}

} // namespace

// The outcome is filled step by step and returned on each path. A stop or an empty file found
// before the first store returns early, with neither `rows` nor `added` set.
ContactStoreOutcome ContactFileImport::importCsv(Database& db, const QString& path, ContactImportControl& control,
                                                 std::optional<ContactRepository::Rows> held) {
    ContactStoreOutcome outcome;
    try {
        // One read makes the contacts, a batch at a time, and checks the file before anything is
        // stored, so that a refused file changes nothing. `reached` holds, for each full batch, how
        // many rows below the header the file had read by its last contact.
        qsizetype rows = 0;
        // Unset until the first row has come; that row is read as the header and yields no
        // contact.
        std::optional<ContactsCsv::Columns> columns;
        QList<QList<Contact>> batches;
        QList<qsizetype> reached;
        ContactsCsv::RowReader reading([&](QStringList&& row) {
            // `rows` counts the header too, hence the 1 on top: 1,000,000 rows below the header
            // bring it to 1,000,001 and pass, and the next one throws.
            if (++rows > kMaxCsvRows + 1)
                throw StateError(L10nService::instance().t(QStringLiteral("contactsCsvTooManyRows"), {{QStringLiteral("n"), int(kMaxCsvRows)}}));
            if (!columns) {
                columns = ContactsCsv::columnsOf(row);
                return;
            }
            // A row that gives no contact is left out of the batches but still counts in `rows`.
            // If the 2,000th contact comes from the 2,100th row below the header, `rows` is 2,101
            // and `reached` gets 2,100, so progress follows the file and not the contacts.
            if (std::optional<Contact> c = ContactsCsv::contactOf(row, *columns)) {
                if (batches.isEmpty() || batches.last().size() == kBatch) batches.emplaceBack().reserve(kBatch);
                batches.last() << std::move(*c);
                if (batches.last().size() == kBatch) reached << rows - 1;
            }
        });
        // Run after each piece, so that an oversized cell ends the reading early instead of
        // growing until the end of the file. A cell of exactly kMaxFieldChars passes.
        const auto checkCells = [&reading] {
            if (reading.longestCell() > kMaxFieldChars)
                throw StateError(L10nService::instance().t(QStringLiteral("contactsCsvFieldTooLarge"),
                                                           {{QStringLiteral("mb"), int(kMaxFieldChars / (1024 * 1024))}}));
        };
        control.report(0, 0);
        const bool whole = readCsvPieces(path, [&](const QString& text) {
            reading.feed(text);
            checkCells();
            return control.cancelled();
        });
        if (!whole) {
            outcome.cancelled = true;
            return outcome;
        }
        reading.finish();
        // The check in the piece callback ran before `finish`, so the longest cell is looked at
        // once more.
        checkCells();
        // Zero rows is a file without a header and one row is a header alone; both count as empty.
        // A file whose rows give no contacts goes on and ends with nothing stored.
        if (rows < 2) {
            outcome.empty = true;
            return outcome;
        }

        // Must hold a list, even an empty one, before the first insert, since rowsUnlessAdded
        // reads an unset `added` as a reason to read the whole store.
        outcome.added.emplace();
        const qsizetype total = rows - 1;
        for (qsizetype b = 0; b < batches.size() && !outcome.cancelled && outcome.error.isEmpty(); ++b) {
            // Each list has at most kBatch contacts, so this call makes a single transaction; the
            // loop's own condition carries a stop or an error across the calls.
            storeInBatches(db, batches[b], control, outcome);
            // Stored rows live on in `added`; the batch's own copies go.
            batches[b] = {};
            // A last batch that is not full has no entry in `reached`; the report after the loop
            // covers it.
            if (b < reached.size() && !outcome.cancelled && outcome.error.isEmpty()) control.report(reached[b], total);
        }
        if (!outcome.cancelled && outcome.error.isEmpty()) control.report(total, total);
        if (!outcome.error.isEmpty()) outcome.error = csvFailure(outcome.error);
        // Also reached after a stop or a failing row, because the batches committed before it have
        // to show on the screen.
        rowsUnlessAdded(db, outcome, held);
    } catch (const std::exception& e) {
        outcome.error = csvFailure(errorText(e));
        outcome.added.reset();
        // After an exception `added` may not match what was committed, so the rows are read
        // afresh, and only if something was stored at all.
        if (outcome.stored > 0) outcome.rows = ContactRepository::readRows(db);
    }
    return outcome;
}

ContactReadOutcome ContactFileImport::candidatesOf(const QList<Contact>& incoming, const QList<Contact>& stored) {
    ContactReadOutcome outcome;
    outcome.candidates = contactCandidates(incoming, stored);
    return outcome;
}

// Stores nothing. After a stop or an error the cards found so far are dropped and the candidates
// stay empty, so the picker never gets part of a file.
ContactReadOutcome ContactFileImport::readVcf(const QString& path, const QList<Contact>& stored, ContactImportControl& control) {
    ContactReadOutcome outcome;
    try {
        QList<Contact> found;
        control.report(0, 0);
        const bool whole = VcfService::readFile(
            path, {.maxCards = kMaxCards, .maxPropertyChars = kMaxFieldChars}, [&found](Contact&& c) { found << std::move(c); },
            [&control](qint64 read, qint64 size) {
                // Kibibytes, so that a large file's count fits the progress.
                control.report(read / 1024, size / 1024);
                return control.cancelled();
            });
        if (!whole) {
            outcome.cancelled = true;
            return outcome;
        }
        outcome.candidates = contactCandidates(found, stored);
    } catch (const std::exception& e) {
        outcome.error = importTr("contactsVcfImportFail") + QStringLiteral(": ") + errorText(e);
    }
    return outcome;
}

ContactStoreOutcome ContactFileImport::storeSkippingDuplicates(Database& db, const QList<Contact>& picked, const QList<Contact>& stored,
                                                               ContactImportControl& control,
                                                               std::optional<ContactRepository::Rows> held) {
    ContactStoreOutcome outcome;
    try {
        ContactDedupe check(stored);
        QList<Contact> kept;
        for (const Contact& c : picked) {
            if (check.isDuplicate(c)) continue;
            kept << c;
            // Each kept contact joins the check at once, so a second copy later in `picked` is
            // skipped as well.
            check.add(c);
        }
        // Set before the store starts, so it counts duplicates only and not rows that a stop left
        // unwritten. With 5 picked and 2 of them duplicates it is 2, and progress runs to 3.
        outcome.skipped = int(picked.size() - kept.size());
        qsizetype done = 0;
        control.report(0, kept.size());
        outcome.added.emplace();
        // The callback gets batch sizes and sums them: 4,500 kept contacts report 2,000, 4,000 and
        // 4,500.
        storeInBatches(db, kept, control, outcome, [&](qsizetype n) { control.report(done += n, kept.size()); });
        rowsUnlessAdded(db, outcome, held);
    } catch (const std::exception& e) {
        outcome.error = errorText(e);
        outcome.added.reset();
    }
    return outcome;
}

QFuture<ContactStoreOutcome> ContactFileImport::startCsv(const QString& path, std::shared_ptr<ContactImportControl> control) {
    // The shared pointer keeps this connection alive for the worker even if the session moves to
    // another database meanwhile.
    const std::shared_ptr<Database> db = database().connection();
    const ContactRepository& repo = ContactRepository::instance();
    // Taken together with the held rows before the work starts, so that adoptRows can tell whether
    // the repository has reloaded since.
    const quint64 generation = repo.generation();
    std::optional<ContactRepository::Rows> held;
    if (repo.loaded()) held = repo.heldRows();
    return onPool<ContactStoreOutcome>(control, [db, path, generation, held](ContactImportControl& c) {
        ContactStoreOutcome outcome = importCsv(*db, path, c, held);
        outcome.database = db;
        outcome.generation = generation;
        return outcome;
    });
}

QFuture<ContactReadOutcome> ContactFileImport::startVcf(const QString& path, const QList<Contact>& stored,
                                                        std::shared_ptr<ContactImportControl> control) {
    return onPool<ContactReadOutcome>(control, [path, stored](ContactImportControl& c) { return readVcf(path, stored, c); });
}

// Takes no control, so this work reports no progress and cannot be stopped.
QFuture<ContactReadOutcome> ContactFileImport::startCandidates(const QList<Contact>& incoming, const QList<Contact>& stored) {
    return QtConcurrent::run([incoming, stored] { return candidatesOf(incoming, stored); });
}

QFuture<ContactStoreOutcome> ContactFileImport::startStore(QList<ContactImportCandidate> candidates, QList<int> positions,
                                                           const QList<Contact>& stored, std::shared_ptr<ContactImportControl> control) {
    const std::shared_ptr<Database> db = database().connection();
    const ContactRepository& repo = ContactRepository::instance();
    const quint64 generation = repo.generation();
    std::optional<ContactRepository::Rows> held;
    if (repo.loaded()) held = repo.heldRows();
    // Shared with the worker alone: a list of many candidates takes long to copy or to free.
    auto given = std::make_shared<QList<ContactImportCandidate>>(std::move(candidates));
    return onPool<ContactStoreOutcome>(control, [db, given, positions, stored, generation, held](ContactImportControl& c) {
        QList<Contact> picked;
        picked.reserve(positions.size());
        // Positions outside the list are passed over. A position should occur once, as the count
        // of unpicked candidates below is a plain difference of sizes: 10 candidates and 7 valid
        // positions give 3.
        for (const int p : positions)
            if (p >= 0 && p < given->size()) picked << (*given)[p].contact;
        const int notPicked = int(given->size() - picked.size());
        // Only after the count is taken: `picked` has its own copies, so the large list is freed
        // here on the worker, before the store begins.
        given->clear();
        ContactStoreOutcome outcome = storeSkippingDuplicates(*db, picked, stored, c, held);
        outcome.notPicked = notPicked;
        outcome.database = db;
        outcome.generation = generation;
        return outcome;
    });
}

// With nothing to adopt, or with another connection now in the session, the outcome is left
// untouched. Otherwise both optionals are cleared at the end, so a second call does nothing.
void ContactFileImport::adoptRows(ContactStoreOutcome& outcome) {
    if ((!outcome.rows && !outcome.added) || database().connection() != outcome.database) return;
    ContactRepository& repo = ContactRepository::instance();
    // Another generation means that the held rows the worker built on are out of date, so its
    // result is dropped and the repository reads for itself.
    if (repo.generation() != outcome.generation) repo.reload();
    else if (outcome.rows) repo.adopt(std::move(*outcome.rows));
    else repo.adoptAdded(std::move(*outcome.added));
    outcome.rows.reset();
    outcome.added.reset();
}

} // namespace zelvora
