#include "services/reading/book_paragraph_reader.h"

#include "models/app_database.h"
#include "services/settings/l10n_service.h"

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
    try {
        // Named, not a temporary of the co_await: g++ 12 may destroy such temporaries twice.
        QFuture<QList<Paragraph>> rows = QtConcurrent::run([db, bookId] { return db->getParagraphsByBook(bookId); });
        out.rows = co_await rows;
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    co_return out;
}

} // namespace zelvora
