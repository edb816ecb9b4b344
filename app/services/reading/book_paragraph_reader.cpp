/*
 * Reads a book's paragraphs on a pool thread and returns them, or a translated error, with a
 * number that identifies the database. The number and the query use the same shared pointer, taken
 * once at the start, so both speak of one database even if the session switches to another during
 * the read.
 */
#include "services/reading/book_paragraph_reader.h"

#include "models/app_database.h"
#include "repositories/scripture_repository.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace zelvora {

BookParagraphReader& BookParagraphReader::instance() {
    static BookParagraphReader reader;
    return reader;
}

quint64 BookParagraphReader::_tokenOf(const std::shared_ptr<AppDatabase>& db) {
    if (!db) return 0;
    // Entries of destroyed databases are dropped so the list does not grow with each reopening.
    // Their numbers do not come back, because _lastToken only counts up.
    std::erase_if(_tokens, [](const auto& entry) { return entry.first.expired(); });
    const auto known = std::find_if(_tokens.cbegin(), _tokens.cend(),
                                    [&db](const auto& entry) { return entry.first.lock() == db; });
    if (known != _tokens.cend()) return known->second;
    _tokens.emplace_back(db, ++_lastToken);
    return _lastToken;
}

quint64 BookParagraphReader::databaseToken() {
    return _tokenOf(sessionDatabase());
}

QCoro::Task<BookParagraphReader::Read> BookParagraphReader::read(qint64 bookId) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    Read out;
    out.database = _tokenOf(db);
    if (!db) {
        out.error = L10nService::instance().tr(QStringLiteral("svcNoOpenDb"));
        co_return out;
    }
    struct Outcome {
        QList<Paragraph> rows;
        std::optional<QString> cause;
    };
    // Caught on the worker: an exception that crosses QtConcurrent arrives as a bare std::exception
    // and its message is lost.
    QFuture<Outcome> outcome = QtConcurrent::run([db, bookId] {
        // The captured shared pointer keeps the database object alive until the query ends, even
        // if the session lets go of it meanwhile.
        Outcome o;
        try {
            o.rows = ScriptureRepository::paragraphsOfBook(*db, bookId);
        } catch (const std::exception& e) {
            o.cause = QString::fromUtf8(e.what());
        } catch (...) {
            o.cause = QStringLiteral("unknown exception");
        }
        return o;
    });
    // Named, not a temporary of the co_await: g++ 12 may destroy such temporaries twice.
    Outcome done = co_await outcome;
    // The exact cause goes to the log; the caller gets a general message and empty rows.
    if (done.cause) {
        debugLog("RDR", QStringLiteral("book paragraphs not read: book=%1 cause=%2").arg(bookId).arg(*done.cause));
        out.error = L10nService::instance().tr(QStringLiteral("rdrBookNotRead"));
    } else {
        out.rows = std::move(done.rows);
    }
    co_return out;
}

} // namespace zelvora
