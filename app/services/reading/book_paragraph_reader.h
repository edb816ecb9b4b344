#pragma once

#include "models/library_tables.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvora {

class AppDatabase;

// A whole book's paragraphs read from the open workspace on a worker, and a token that names the
// database they came from, so a screen can tell that it has to read again without holding the
// database itself.
class BookParagraphReader {
  public:
    static BookParagraphReader& instance();

    struct Read {
        quint64 database = 0; // the token of the database read; 0 when none was open
        QList<Paragraph> rows;
        std::optional<QString> error; // instead of rows: no workspace open, or the read failed
    };
    // In chapter order, then paragraph order.
    QCoro::Task<Read> read(qint64 bookId);

    // 0 while no workspace database is open; else a number that stays this database object's for
    // its life and is never given to another one.
    quint64 databaseToken();

  private:
    BookParagraphReader() = default;
    quint64 _tokenOf(const std::shared_ptr<AppDatabase>& db);

    std::vector<std::pair<std::weak_ptr<AppDatabase>, quint64>> _tokens;
    quint64 _lastToken = 0;
};

} // namespace zelvora
