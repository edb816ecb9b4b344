#include "models/library_tables.h"

namespace zelvora {

namespace {
using T = ColumnType;


QString f(const char* name, const QString& value) {
    return QLatin1String(name) + QStringLiteral(": ") + value;
}
QString fs(const char* name, qint64 seconds) {
    return f(name, timeFromSeconds(seconds).toString(Qt::ISODate));
}
using slotvalue::show;
using slotvalue::showSlot;
} // namespace

// --- definitions --------------------------------------------------------------------------------

const TableDef& Books::def() {
    static const TableDef d{
        .name = "books",
        .columns =
            {
                autoIdColumn(),
                {.name = "code", .field = "code", .type = T::Text, .minLength = 1, .maxLength = 64},
                {.name = "title_en", .field = "titleEn", .type = T::Text},
                {.name = "title_ko", .field = "titleKo", .type = T::Text},
                {.name = "collection", .field = "collection", .type = T::Text, .defaultSql = "'solvard'"},
                {.name = "author", .field = "author", .type = T::Text, .nullable = true},
                {.name = "year", .field = "year", .type = T::Integer, .nullable = true},
                {.name = "description", .field = "description", .type = T::Text, .nullable = true},
                {.name = "pdf_path", .field = "pdfPath", .type = T::Text, .nullable = true},
                {.name = "display_settings", .field = "displaySettings", .type = T::Text, .nullable = true},
                {.name = "order_index", .field = "orderIndex", .type = T::Integer, .defaultSql = "0"},
                {.name = "created_at", .field = "createdAt", .type = T::DateTime, .defaultSql = kNowDefault},
            },
        .uniqueKeys = {{"code"}},
    };
    return d;
}

const TableDef& Chapters::def() {
    static const TableDef d{
        .name = "chapters",
        .columns =
            {
                autoIdColumn(),
                {.name = "book_id",
                 .field = "bookId",
                 .type = T::Integer,
                 .references = "books (id) ON DELETE CASCADE"},
                {.name = "code", .field = "code", .type = T::Text},
                {.name = "title_en", .field = "titleEn", .type = T::Text},
                {.name = "title_ko", .field = "titleKo", .type = T::Text},
                {.name = "parent_id", .field = "parentId", .type = T::Integer, .nullable = true},
                {.name = "level", .field = "level", .type = T::Integer, .defaultSql = "0"},
                {.name = "order_index", .field = "orderIndex", .type = T::Integer, .defaultSql = "0"},
            },
    };
    return d;
}

const TableDef& Paragraphs::def() {
    static const TableDef d{
        .name = "paragraphs",
        .columns =
            {
                autoIdColumn(),
                {.name = "book_id",
                 .field = "bookId",
                 .type = T::Integer,
                 .references = "books (id) ON DELETE CASCADE"},
                {.name = "chapter_id",
                 .field = "chapterId",
                 .type = T::Integer,
                 .nullable = true,
                 .references = "chapters (id) ON DELETE CASCADE"},
                {.name = "number", .field = "number", .type = T::Text, .nullable = true},
                {.name = "body_en", .field = "bodyEn", .type = T::Text, .defaultSql = "''"},
                {.name = "body_ko", .field = "bodyKo", .type = T::Text, .defaultSql = "''"},
                {.name = "body_original", .field = "bodyOriginal", .type = T::Text, .nullable = true},
                {.name = "note", .field = "note", .type = T::Text, .nullable = true},
                {.name = "order_index", .field = "orderIndex", .type = T::Integer, .defaultSql = "0"},
                {.name = "updated_at", .field = "updatedAt", .type = T::DateTime, .defaultSql = kNowDefault},
            },
    };
    return d;
}

const TableDef& ParagraphHistories::def() {
    static const TableDef d{
        .name = "paragraph_histories",
        .columns =
            {
                autoIdColumn(),
                {.name = "paragraph_id",
                 .field = "paragraphId",
                 .type = T::Integer,
                 .references = "paragraphs (id) ON DELETE CASCADE"},
                {.name = "field_name", .field = "fieldName", .type = T::Text},
                {.name = "old_value", .field = "oldValue", .type = T::Text},
                {.name = "new_value", .field = "newValue", .type = T::Text},
                {.name = "note", .field = "note", .type = T::Text, .nullable = true},
                {.name = "changed_at", .field = "changedAt", .type = T::DateTime, .defaultSql = kNowDefault},
            },
    };
    return d;
}

const TableDef& KeyWords::def() {
    static const TableDef d{
        .name = "key_words",
        .columns =
            {
                autoIdColumn(),
                {.name = "paragraph_id",
                 .field = "paragraphId",
                 .type = T::Integer,
                 .references = "paragraphs (id) ON DELETE CASCADE"},
                {.name = "word", .field = "word", .type = T::Text},
                {.name = "meaning", .field = "meaning", .type = T::Text, .nullable = true},
                {.name = "order_index", .field = "orderIndex", .type = T::Integer, .defaultSql = "0"},
                {.name = "created_at", .field = "createdAt", .type = T::DateTime, .defaultSql = kNowDefault},
            },
    };
    return d;
}

// --- reading rows -------------------------------------------------------------------------------

Book Books::map(const SqlCursor& c, int at) {
    constexpr const char* t = "books";
    Book r;
    r.id = rowread::int64(c, at + 0, t, "id");
    r.code = rowread::text(c, at + 1, t, "code");
    r.titleEn = rowread::text(c, at + 2, t, "title_en");
    r.titleKo = rowread::text(c, at + 3, t, "title_ko");
    r.collection = rowread::text(c, at + 4, t, "collection");
    r.author = c.optText(at + 5);
    r.year = c.optInt64(at + 6);
    r.description = c.optText(at + 7);
    r.pdfPath = c.optText(at + 8);
    r.displaySettings = c.optText(at + 9);
    r.orderIndex = rowread::int64(c, at + 10, t, "order_index");
    r.createdAt = rowread::seconds(c, at + 11, t, "created_at");
    return r;
}

Chapter Chapters::map(const SqlCursor& c, int at) {
    constexpr const char* t = "chapters";
    Chapter r;
    r.id = rowread::int64(c, at + 0, t, "id");
    r.bookId = rowread::int64(c, at + 1, t, "book_id");
    r.code = rowread::text(c, at + 2, t, "code");
    r.titleEn = rowread::text(c, at + 3, t, "title_en");
    r.titleKo = rowread::text(c, at + 4, t, "title_ko");
    r.parentId = c.optInt64(at + 5);
    r.level = rowread::int64(c, at + 6, t, "level");
    r.orderIndex = rowread::int64(c, at + 7, t, "order_index");
    return r;
}

Paragraph Paragraphs::map(const SqlCursor& c, int at) {
    constexpr const char* t = "paragraphs";
    Paragraph r;
    r.id = rowread::int64(c, at + 0, t, "id");
    r.bookId = rowread::int64(c, at + 1, t, "book_id");
    r.chapterId = c.optInt64(at + 2);
    r.number = c.optText(at + 3);
    r.bodyEn = rowread::text(c, at + 4, t, "body_en");
    r.bodyKo = rowread::text(c, at + 5, t, "body_ko");
    r.bodyOriginal = c.optText(at + 6);
    r.note = c.optText(at + 7);
    r.orderIndex = rowread::int64(c, at + 8, t, "order_index");
    r.updatedAt = rowread::seconds(c, at + 9, t, "updated_at");
    return r;
}

ParagraphHistory ParagraphHistories::map(const SqlCursor& c, int at) {
    constexpr const char* t = "paragraph_histories";
    ParagraphHistory r;
    r.id = rowread::int64(c, at + 0, t, "id");
    r.paragraphId = rowread::int64(c, at + 1, t, "paragraph_id");
    r.fieldName = rowread::text(c, at + 2, t, "field_name");
    r.oldValue = rowread::text(c, at + 3, t, "old_value");
    r.newValue = rowread::text(c, at + 4, t, "new_value");
    r.note = c.optText(at + 5);
    r.changedAt = rowread::seconds(c, at + 6, t, "changed_at");
    return r;
}

KeyWord KeyWords::map(const SqlCursor& c, int at) {
    constexpr const char* t = "key_words";
    KeyWord r;
    r.id = rowread::int64(c, at + 0, t, "id");
    r.paragraphId = rowread::int64(c, at + 1, t, "paragraph_id");
    r.word = rowread::text(c, at + 2, t, "word");
    r.meaning = c.optText(at + 3);
    r.orderIndex = rowread::int64(c, at + 4, t, "order_index");
    r.createdAt = rowread::seconds(c, at + 5, t, "created_at");
    return r;
}

// --- JSON, text form, hash ----------------------------------------------------------------------

nlohmann::ordered_json Book::toJson() const {
    using namespace rowjson;
    nlohmann::ordered_json j;
    j["id"] = of(id);
    j["code"] = of(code);
    j["titleEn"] = of(titleEn);
    j["titleKo"] = of(titleKo);
    j["collection"] = of(collection);
    j["author"] = of(author);
    j["year"] = of(year);
    j["description"] = of(description);
    j["pdfPath"] = of(pdfPath);
    j["displaySettings"] = of(displaySettings);
    j["orderIndex"] = of(orderIndex);
    j["createdAt"] = ofSeconds(createdAt);
    return j;
}

nlohmann::ordered_json Chapter::toJson() const {
    using namespace rowjson;
    nlohmann::ordered_json j;
    j["id"] = of(id);
    j["bookId"] = of(bookId);
    j["code"] = of(code);
    j["titleEn"] = of(titleEn);
    j["titleKo"] = of(titleKo);
    j["parentId"] = of(parentId);
    j["level"] = of(level);
    j["orderIndex"] = of(orderIndex);
    return j;
}

nlohmann::ordered_json Paragraph::toJson() const {
    using namespace rowjson;
    nlohmann::ordered_json j;
    j["id"] = of(id);
    j["bookId"] = of(bookId);
    j["chapterId"] = of(chapterId);
    j["number"] = of(number);
    j["bodyEn"] = of(bodyEn);
    j["bodyKo"] = of(bodyKo);
    j["bodyOriginal"] = of(bodyOriginal);
    j["note"] = of(note);
    j["orderIndex"] = of(orderIndex);
    j["updatedAt"] = ofSeconds(updatedAt);
    return j;
}

nlohmann::ordered_json ParagraphHistory::toJson() const {
    using namespace rowjson;
    nlohmann::ordered_json j;
    j["id"] = of(id);
    j["paragraphId"] = of(paragraphId);
    j["fieldName"] = of(fieldName);
    j["oldValue"] = of(oldValue);
    j["newValue"] = of(newValue);
    j["note"] = of(note);
    j["changedAt"] = ofSeconds(changedAt);
    return j;
}

nlohmann::ordered_json KeyWord::toJson() const {
    using namespace rowjson;
    nlohmann::ordered_json j;
    j["id"] = of(id);
    j["paragraphId"] = of(paragraphId);
    j["word"] = of(word);
    j["meaning"] = of(meaning);
    j["orderIndex"] = of(orderIndex);
    j["createdAt"] = ofSeconds(createdAt);
    return j;
}

QString Book::toString() const {
    return slotvalue::join(QStringLiteral("Book"),
                           {f("id", show(id)), f("code", code), f("titleEn", titleEn), f("titleKo", titleKo),
                            f("collection", collection), f("author", show(author)), f("year", show(year)),
                            f("description", show(description)), f("pdfPath", show(pdfPath)),
                            f("displaySettings", show(displaySettings)), f("orderIndex", show(orderIndex)),
                            fs("createdAt", createdAt)});
}

QString Chapter::toString() const {
    return slotvalue::join(QStringLiteral("Chapter"),
                           {f("id", show(id)), f("bookId", show(bookId)), f("code", code),
                            f("titleEn", titleEn), f("titleKo", titleKo), f("parentId", show(parentId)),
                            f("level", show(level)), f("orderIndex", show(orderIndex))});
}

QString Paragraph::toString() const {
    return slotvalue::join(QStringLiteral("Paragraph"),
                           {f("id", show(id)), f("bookId", show(bookId)), f("chapterId", show(chapterId)),
                            f("number", show(number)), f("bodyEn", bodyEn), f("bodyKo", bodyKo),
                            f("bodyOriginal", show(bodyOriginal)), f("note", show(note)),
                            f("orderIndex", show(orderIndex)), fs("updatedAt", updatedAt)});
}

QString ParagraphHistory::toString() const {
    return slotvalue::join(QStringLiteral("ParagraphHistory"),
                           {f("id", show(id)), f("paragraphId", show(paragraphId)), f("fieldName", fieldName),
                            f("oldValue", oldValue), f("newValue", newValue), f("note", show(note)),
                            fs("changedAt", changedAt)});
}

QString KeyWord::toString() const {
    return slotvalue::join(QStringLiteral("KeyWord"),
                           {f("id", show(id)), f("paragraphId", show(paragraphId)), f("word", word),
                            f("meaning", show(meaning)), f("orderIndex", show(orderIndex)),
                            fs("createdAt", createdAt)});
}

size_t qHash(const Book& r, size_t seed) {
    using rowhash::add;
    add(seed, r.id);
    add(seed, r.code);
    add(seed, r.titleEn);
    add(seed, r.titleKo);
    add(seed, r.collection);
    add(seed, r.author);
    add(seed, r.year);
    add(seed, r.description);
    add(seed, r.pdfPath);
    add(seed, r.displaySettings);
    add(seed, r.orderIndex);
    add(seed, r.createdAt);
    return seed;
}

size_t qHash(const Chapter& r, size_t seed) {
    using rowhash::add;
    add(seed, r.id);
    add(seed, r.bookId);
    add(seed, r.code);
    add(seed, r.titleEn);
    add(seed, r.titleKo);
    add(seed, r.parentId);
    add(seed, r.level);
    add(seed, r.orderIndex);
    return seed;
}

size_t qHash(const Paragraph& r, size_t seed) {
    using rowhash::add;
    add(seed, r.id);
    add(seed, r.bookId);
    add(seed, r.chapterId);
    add(seed, r.number);
    add(seed, r.bodyEn);
    add(seed, r.bodyKo);
    add(seed, r.bodyOriginal);
    add(seed, r.note);
    add(seed, r.orderIndex);
    add(seed, r.updatedAt);
    return seed;
}

size_t qHash(const ParagraphHistory& r, size_t seed) {
    using rowhash::add;
    add(seed, r.id);
    add(seed, r.paragraphId);
    add(seed, r.fieldName);
    add(seed, r.oldValue);
    add(seed, r.newValue);
    add(seed, r.note);
    add(seed, r.changedAt);
    return seed;
}

size_t qHash(const KeyWord& r, size_t seed) {
    using rowhash::add;
    add(seed, r.id);
    add(seed, r.paragraphId);
    add(seed, r.word);
    add(seed, r.meaning);
    add(seed, r.orderIndex);
    add(seed, r.createdAt);
    return seed;
}

// --- insert records -----------------------------------------------------------------------------

BooksCompanion BooksCompanion::insert(const QString& code, const QString& titleEn, const QString& titleKo) {
    BooksCompanion c;
    c.code = code;
    c.titleEn = titleEn;
    c.titleKo = titleKo;
    return c;
}

ColumnValues BooksCompanion::toColumns() const {
    using slotvalue::add;
    ColumnValues v;
    add(v, "id", id);
    add(v, "code", code);
    add(v, "title_en", titleEn);
    add(v, "title_ko", titleKo);
    add(v, "collection", collection);
    add(v, "author", author);
    add(v, "year", year);
    add(v, "description", description);
    add(v, "pdf_path", pdfPath);
    add(v, "display_settings", displaySettings);
    add(v, "order_index", orderIndex);
    add(v, "created_at", createdAt);
    return v;
}

QString BooksCompanion::toString() const {
    return slotvalue::join(QStringLiteral("BooksCompanion"),
                           {f("id", showSlot(id)), f("code", showSlot(code)), f("titleEn", showSlot(titleEn)),
                            f("titleKo", showSlot(titleKo)), f("collection", showSlot(collection)),
                            f("author", showSlot(author)), f("year", showSlot(year)),
                            f("description", showSlot(description)), f("pdfPath", showSlot(pdfPath)),
                            f("displaySettings", showSlot(displaySettings)),
                            f("orderIndex", showSlot(orderIndex)), f("createdAt", showSlot(createdAt))});
}

ChaptersCompanion ChaptersCompanion::insert(qint64 bookId, const QString& code, const QString& titleEn,
                                            const QString& titleKo) {
    ChaptersCompanion c;
    c.bookId = bookId;
    c.code = code;
    c.titleEn = titleEn;
    c.titleKo = titleKo;
    return c;
}

ColumnValues ChaptersCompanion::toColumns() const {
    using slotvalue::add;
    ColumnValues v;
    add(v, "id", id);
    add(v, "book_id", bookId);
    add(v, "code", code);
    add(v, "title_en", titleEn);
    add(v, "title_ko", titleKo);
    add(v, "parent_id", parentId);
    add(v, "level", level);
    add(v, "order_index", orderIndex);
    return v;
}

QString ChaptersCompanion::toString() const {
    return slotvalue::join(QStringLiteral("ChaptersCompanion"),
                           {f("id", showSlot(id)), f("bookId", showSlot(bookId)), f("code", showSlot(code)),
                            f("titleEn", showSlot(titleEn)), f("titleKo", showSlot(titleKo)),
                            f("parentId", showSlot(parentId)), f("level", showSlot(level)),
                            f("orderIndex", showSlot(orderIndex))});
}

ParagraphsCompanion ParagraphsCompanion::insert(qint64 bookId) {
    ParagraphsCompanion c;
    c.bookId = bookId;
    return c;
}

ColumnValues ParagraphsCompanion::toColumns() const {
    using slotvalue::add;
    ColumnValues v;
    add(v, "id", id);
    add(v, "book_id", bookId);
    add(v, "chapter_id", chapterId);
    add(v, "number", number);
    add(v, "body_en", bodyEn);
    add(v, "body_ko", bodyKo);
    add(v, "body_original", bodyOriginal);
    add(v, "note", note);
    add(v, "order_index", orderIndex);
    add(v, "updated_at", updatedAt);
    return v;
}

QString ParagraphsCompanion::toString() const {
    return slotvalue::join(QStringLiteral("ParagraphsCompanion"),
                           {f("id", showSlot(id)), f("bookId", showSlot(bookId)),
                            f("chapterId", showSlot(chapterId)), f("number", showSlot(number)),
                            f("bodyEn", showSlot(bodyEn)), f("bodyKo", showSlot(bodyKo)),
                            f("bodyOriginal", showSlot(bodyOriginal)), f("note", showSlot(note)),
                            f("orderIndex", showSlot(orderIndex)), f("updatedAt", showSlot(updatedAt))});
}

ParagraphHistoriesCompanion ParagraphHistoriesCompanion::insert(qint64 paragraphId, const QString& fieldName,
                                                                const QString& oldValue,
                                                                const QString& newValue) {
    ParagraphHistoriesCompanion c;
    c.paragraphId = paragraphId;
    c.fieldName = fieldName;
    c.oldValue = oldValue;
    c.newValue = newValue;
    return c;
}

ColumnValues ParagraphHistoriesCompanion::toColumns() const {
    using slotvalue::add;
    ColumnValues v;
    add(v, "id", id);
    add(v, "paragraph_id", paragraphId);
    add(v, "field_name", fieldName);
    add(v, "old_value", oldValue);
    add(v, "new_value", newValue);
    add(v, "note", note);
    add(v, "changed_at", changedAt);
    return v;
}

QString ParagraphHistoriesCompanion::toString() const {
    return slotvalue::join(QStringLiteral("ParagraphHistoriesCompanion"),
                           {f("id", showSlot(id)), f("paragraphId", showSlot(paragraphId)),
                            f("fieldName", showSlot(fieldName)), f("oldValue", showSlot(oldValue)),
                            f("newValue", showSlot(newValue)), f("note", showSlot(note)),
                            f("changedAt", showSlot(changedAt))});
}

KeyWordsCompanion KeyWordsCompanion::insert(qint64 paragraphId, const QString& word) {
    KeyWordsCompanion c;
    c.paragraphId = paragraphId;
    c.word = word;
    return c;
}

ColumnValues KeyWordsCompanion::toColumns() const {
    using slotvalue::add;
    ColumnValues v;
    add(v, "id", id);
    add(v, "paragraph_id", paragraphId);
    add(v, "word", word);
    add(v, "meaning", meaning);
    add(v, "order_index", orderIndex);
    add(v, "created_at", createdAt);
    return v;
}

QString KeyWordsCompanion::toString() const {
    return slotvalue::join(QStringLiteral("KeyWordsCompanion"),
                           {f("id", showSlot(id)), f("paragraphId", showSlot(paragraphId)),
                            f("word", showSlot(word)), f("meaning", showSlot(meaning)),
                            f("orderIndex", showSlot(orderIndex)), f("createdAt", showSlot(createdAt))});
}

} // namespace zelvora
