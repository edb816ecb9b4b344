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

  private:
    RawStatement& _statement(std::unique_ptr<RawStatement>& slot, const QString& sql);

    Database& _db;
    // Per kind (event, story): the shipped text kept, the row updated, a row added.
    std::unique_ptr<RawStatement> _orig[2];
    std::unique_ptr<RawStatement> _update[2];
    std::unique_ptr<RawStatement> _insert[2];
};

} // namespace zelvora
