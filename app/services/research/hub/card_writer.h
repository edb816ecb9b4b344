#pragma once

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

class Database;
class RawStatement;

// A card's row as it is before a write: whether it is an untouched shipped row.
struct CardRow {
    bool shipped = false;
};

// Writes cards to one research file, on statements prepared at their first use and kept while the
// writer lives, the card's text bound as the bytes it was written to. Each write takes the file's
// lock; a failed statement raises SqlError.
class CardWriter {
  public:
    explicit CardWriter(Database& db);
    ~CardWriter();
    CardWriter(const CardWriter&) = delete;
    CardWriter& operator=(const CardWriter&) = delete;

    // Writes a card over its row (keeping an untouched shipped text in rs_orig once) or as a new
    // row of the user's; `now` and `author` go into the row. The row is then no shipped one.
    void write(bool event, const QString& id, const nlohmann::ordered_json& card, const std::optional<CardRow>& row,
               const QString& now, const QString& author);
    // The same without a look at the row first: an untouched shipped text is kept by the statement
    // that finds it, and a card that updates no row goes in as a new one.
    // `text` is the card's compact JSON, as JsonWriter::compact writes it.
    void save(bool event, const QString& id, const nlohmann::ordered_json& card, std::string text, const QString& now,
              const QString& author);

  private:
    // A card's text and the columns taken from it.
    struct Columns {
        std::string text;
        QString track;
        QString year;
        QString title;
    };
    static Columns _columns(const nlohmann::ordered_json& card, std::string text);
    RawStatement& _statement(std::unique_ptr<RawStatement>& slot, const QString& sql);
    // The number of rows updated.
    int _updateRow(bool event, const QString& id, const Columns& c, const QString& now, const QString& author);
    void _insertRow(bool event, const QString& id, const Columns& c, const QString& now, const QString& author);

    Database& _db;
    // Per kind (event, story): the shipped text kept, kept when the row is one, the row updated, a
    // row added.
    std::unique_ptr<RawStatement> _orig[2];
    std::unique_ptr<RawStatement> _origIfShipped[2];
    std::unique_ptr<RawStatement> _update[2];
    std::unique_ptr<RawStatement> _insert[2];
};

} // namespace zelvora
