/*
 * Defines the tables for books, chapters, paragraphs, paragraph histories and key words, and the
 * conversions of their rows. Each table has one layout that binds record members to column
 * definitions; the public functions for its definition, row reading, JSON, text and hash all
 * forward to it. A second set of layouts lists the slots of the insert records against the same
 * definitions. The layouts are function-local statics, built on first use and then shared. A new
 * column goes into the record, its layout, the insert record and that record's slot list, at the
 * same position in both lists.
 */
#include "models/library_tables.h"

#include "models/record_layout.h"

namespace zelvora {

namespace {
using T = ColumnType;
using recordlayout::column;

// Built at the first call, so other static objects may use it during start-up whatever the order
// of initialisation between source files. Each `column` ties a member to its SQL name and its
// field name. `defaultSql` holds SQL text, which is why the default of `collection` carries its
// own single quotes inside the C++ string. The code is declared unique and 1 to 64 characters
// long.
const RecordLayout<Book>& bookLayout() {
    static const RecordLayout<Book> l{
        TableDef{.name = "books", .uniqueKeys = {{"code"}}},
        QStringLiteral("Book"),
        {
            column(&Book::id, autoIdColumn()),
            column(&Book::code, {.name = "code", .field = "code", .type = T::Text, .minLength = 1, .maxLength = 64}),
            column(&Book::titleEn, {.name = "title_en", .field = "titleEn", .type = T::Text}),
            column(&Book::titleKo, {.name = "title_ko", .field = "titleKo", .type = T::Text}),
            column(&Book::collection,
                   {.name = "collection", .field = "collection", .type = T::Text, .defaultSql = "'solvard'"}),
            column(&Book::author, {.name = "author", .field = "author", .type = T::Text, .nullable = true}),
            column(&Book::year, {.name = "year", .field = "year", .type = T::Integer, .nullable = true}),
            column(&Book::description,
                   {.name = "description", .field = "description", .type = T::Text, .nullable = true}),
            column(&Book::pdfPath, {.name = "pdf_path", .field = "pdfPath", .type = T::Text, .nullable = true}),
            column(&Book::displaySettings,
                   {.name = "display_settings", .field = "displaySettings", .type = T::Text, .nullable = true}),
            column(&Book::orderIndex, orderIndexColumn()),
            column(&Book::createdAt, nowColumn("created_at", "createdAt")),
        },
    };
    return l;
}

// `book_id` is declared with a cascading delete, so where foreign keys are enforced a book takes
// its chapters with it. `parent_id` is a plain nullable number without a reference: the database
// neither checks it nor follows it when a row is deleted. `level` is stored separately and starts
// at 0, so code that moves a chapter has to set both.
const RecordLayout<Chapter>& chapterLayout() {
    static const RecordLayout<Chapter> l{
        TableDef{.name = "chapters"},
        QStringLiteral("Chapter"),
        {
            column(&Chapter::id, autoIdColumn()),
            column(&Chapter::bookId, {.name = "book_id",
                                      .field = "bookId",
                                      .type = T::Integer,
                                      .references = "books (id) ON DELETE CASCADE"}),
            column(&Chapter::code, {.name = "code", .field = "code", .type = T::Text}),
            column(&Chapter::titleEn, {.name = "title_en", .field = "titleEn", .type = T::Text}),
            column(&Chapter::titleKo, {.name = "title_ko", .field = "titleKo", .type = T::Text}),
            column(&Chapter::parentId,
                   {.name = "parent_id", .field = "parentId", .type = T::Integer, .nullable = true}),
            column(&Chapter::level, {.name = "level", .field = "level", .type = T::Integer, .defaultSql = "0"}),
            column(&Chapter::orderIndex, orderIndexColumn()),
        },
    };
    return l;
}

// A paragraph always names its book but may have no chapter, since `chapter_id` is nullable. Both
// references cascade, so deleting either the book or the chapter removes the paragraph, and its
// histories and key words follow through their own references. The two main bodies default to the
// empty text, while `body_original` may be null, which keeps "none" apart from "empty".
const RecordLayout<Paragraph>& paragraphLayout() {
    static const RecordLayout<Paragraph> l{
        TableDef{.name = "paragraphs"},
        QStringLiteral("Paragraph"),
        {
            column(&Paragraph::id, autoIdColumn()),
            column(&Paragraph::bookId, {.name = "book_id",
                                        .field = "bookId",
                                        .type = T::Integer,
                                        .references = "books (id) ON DELETE CASCADE"}),
            column(&Paragraph::chapterId, {.name = "chapter_id",
                                           .field = "chapterId",
                                           .type = T::Integer,
                                           .nullable = true,
                                           .references = "chapters (id) ON DELETE CASCADE"}),
            column(&Paragraph::number, {.name = "number", .field = "number", .type = T::Text, .nullable = true}),
            column(&Paragraph::bodyEn, {.name = "body_en", .field = "bodyEn", .type = T::Text, .defaultSql = "''"}),
            column(&Paragraph::bodyKo, {.name = "body_ko", .field = "bodyKo", .type = T::Text, .defaultSql = "''"}),
            column(&Paragraph::bodyOriginal,
                   {.name = "body_original", .field = "bodyOriginal", .type = T::Text, .nullable = true}),
            column(&Paragraph::note, {.name = "note", .field = "note", .type = T::Text, .nullable = true}),
            column(&Paragraph::orderIndex, orderIndexColumn()),
            column(&Paragraph::updatedAt, nowColumn("updated_at", "updatedAt")),
        },
    };
    return l;
}

// One changed field of a paragraph per row. The old and new values are not nullable, though some
// paragraph columns are, so a change from or to null needs a text to stand for it. The rows go
// with their paragraph when it is deleted.
const RecordLayout<ParagraphHistory>& paragraphHistoryLayout() {
    static const RecordLayout<ParagraphHistory> l{
        TableDef{.name = "paragraph_histories"},
        QStringLiteral("ParagraphHistory"),
        {
            column(&ParagraphHistory::id, autoIdColumn()),
            column(&ParagraphHistory::paragraphId, {.name = "paragraph_id",
                                                    .field = "paragraphId",
                                                    .type = T::Integer,
                                                    .references = "paragraphs (id) ON DELETE CASCADE"}),
            column(&ParagraphHistory::fieldName, {.name = "field_name", .field = "fieldName", .type = T::Text}),
            column(&ParagraphHistory::oldValue, {.name = "old_value", .field = "oldValue", .type = T::Text}),
            column(&ParagraphHistory::newValue, {.name = "new_value", .field = "newValue", .type = T::Text}),
            column(&ParagraphHistory::note, {.name = "note", .field = "note", .type = T::Text, .nullable = true}),
            column(&ParagraphHistory::changedAt, nowColumn("changed_at", "changedAt")),
        },
    };
    return l;
}

// No unique key is declared, so the same word may appear more than once under one paragraph. The
// meaning may be null.
const RecordLayout<KeyWord>& keyWordLayout() {
    static const RecordLayout<KeyWord> l{
        TableDef{.name = "key_words"},
        QStringLiteral("KeyWord"),
        {
            column(&KeyWord::id, autoIdColumn()),
            column(&KeyWord::paragraphId, {.name = "paragraph_id",
                                           .field = "paragraphId",
                                           .type = T::Integer,
                                           .references = "paragraphs (id) ON DELETE CASCADE"}),
            column(&KeyWord::word, {.name = "word", .field = "word", .type = T::Text}),
            column(&KeyWord::meaning, {.name = "meaning", .field = "meaning", .type = T::Text, .nullable = true}),
            column(&KeyWord::orderIndex, orderIndexColumn()),
            column(&KeyWord::createdAt, nowColumn("created_at", "createdAt")),
        },
    };
    return l;
}

} // namespace

// --- definitions and rows -----------------------------------------------------------------------

const TableDef& Books::def() {
    // The definition belongs to the static layout, so the reference stays usable until the
    // program's statics are destroyed. The first call, from here or from a conversion below,
    // builds the layout.
    return bookLayout().table();
}
Book Books::map(const SqlCursor& c, int at) {
    // Reading, JSON, text and hash name no fields of their own: they work from the layout's list,
    // so a change to a column is made there and not in these functions.
    return bookLayout().read(c, at);
}
nlohmann::ordered_json Book::toJson() const {
    return bookLayout().json(*this);
}
QString Book::toString() const {
    return bookLayout().show(*this);
}
// A free function beside the record, where Qt's hash containers find it by argument-dependent
// lookup. The seed is passed on so that the container's own seed takes part.
size_t qHash(const Book& r, size_t seed) {
    return bookLayout().hash(r, seed);
}

const TableDef& Chapters::def() {
    return chapterLayout().table();
}
Chapter Chapters::map(const SqlCursor& c, int at) {
    return chapterLayout().read(c, at);
}
nlohmann::ordered_json Chapter::toJson() const {
    return chapterLayout().json(*this);
}
QString Chapter::toString() const {
    return chapterLayout().show(*this);
}
// Goes through the chapter layout, as reading does, so both work from one list of members.
size_t qHash(const Chapter& r, size_t seed) {
    return chapterLayout().hash(r, seed);
}

const TableDef& Paragraphs::def() {
    return paragraphLayout().table();
}
Paragraph Paragraphs::map(const SqlCursor& c, int at) {
    return paragraphLayout().read(c, at);
}
nlohmann::ordered_json Paragraph::toJson() const {
    return paragraphLayout().json(*this);
}
QString Paragraph::toString() const {
    return paragraphLayout().show(*this);
}
size_t qHash(const Paragraph& r, size_t seed) {
    return paragraphLayout().hash(r, seed);
}

// The insert slots further down take this same definition, so the table is described only once.
const TableDef& ParagraphHistories::def() {
    return paragraphHistoryLayout().table();
}
ParagraphHistory ParagraphHistories::map(const SqlCursor& c, int at) {
    return paragraphHistoryLayout().read(c, at);
}
nlohmann::ordered_json ParagraphHistory::toJson() const {
    return paragraphHistoryLayout().json(*this);
}
QString ParagraphHistory::toString() const {
    return paragraphHistoryLayout().show(*this);
}
size_t qHash(const ParagraphHistory& r, size_t seed) {
    return paragraphHistoryLayout().hash(r, seed);
}

// Key words follow the same pattern; a record type added to this set needs the same five forwards.
const TableDef& KeyWords::def() {
    return keyWordLayout().table();
}
KeyWord KeyWords::map(const SqlCursor& c, int at) {
    return keyWordLayout().read(c, at);
}
nlohmann::ordered_json KeyWord::toJson() const {
    return keyWordLayout().json(*this);
}
QString KeyWord::toString() const {
    return keyWordLayout().show(*this);
}
size_t qHash(const KeyWord& r, size_t seed) {
    return keyWordLayout().hash(r, seed);
}

// --- insert records -----------------------------------------------------------------------------

namespace {

// The slots stand in the order of the columns in `bookLayout`: id, code, the two titles and so on
// to the creation time. Only that order links a slot to its column here, so swapping two slots of
// the same type, such as `titleEn` and `titleKo`, would still compile. Calling `Books::def()`
// during the initialisation finishes the table's layout first, so it is also destroyed after this
// one.
const SlotLayout<BooksCompanion>& booksSlots() {
    using C = BooksCompanion;
    static const SlotLayout<C> s{Books::def(), QStringLiteral("BooksCompanion"), &C::id, &C::code, &C::titleEn,
                                 &C::titleKo, &C::collection, &C::author, &C::year, &C::description, &C::pdfPath,
                                 &C::displaySettings, &C::orderIndex, &C::createdAt};
    return s;
}

// Eight slots for the eight columns of `chapterLayout`, in the same order.
const SlotLayout<ChaptersCompanion>& chaptersSlots() {
    using C = ChaptersCompanion;
    static const SlotLayout<C> s{Chapters::def(), QStringLiteral("ChaptersCompanion"), &C::id, &C::bookId, &C::code,
                                 &C::titleEn, &C::titleKo, &C::parentId, &C::level, &C::orderIndex};
    return s;
}

// Matches `paragraphLayout`, with the chapter straight after the book; both are ids, so their
// order needs care.
const SlotLayout<ParagraphsCompanion>& paragraphsSlots() {
    using C = ParagraphsCompanion;
    static const SlotLayout<C> s{Paragraphs::def(), QStringLiteral("ParagraphsCompanion"), &C::id, &C::bookId,
                                 &C::chapterId, &C::number, &C::bodyEn, &C::bodyKo, &C::bodyOriginal, &C::note,
                                 &C::orderIndex, &C::updatedAt};
    return s;
}

// Matches `paragraphHistoryLayout`; the old value comes before the new one there and here.
const SlotLayout<ParagraphHistoriesCompanion>& paragraphHistoriesSlots() {
    using C = ParagraphHistoriesCompanion;
    static const SlotLayout<C> s{ParagraphHistories::def(), QStringLiteral("ParagraphHistoriesCompanion"), &C::id,
                                 &C::paragraphId, &C::fieldName, &C::oldValue, &C::newValue, &C::note,
                                 &C::changedAt};
    return s;
}

// Matches `keyWordLayout`, from the id to the creation time.
const SlotLayout<KeyWordsCompanion>& keyWordsSlots() {
    using C = KeyWordsCompanion;
    static const SlotLayout<C> s{KeyWords::def(), QStringLiteral("KeyWordsCompanion"), &C::id, &C::paragraphId,
                                 &C::word, &C::meaning, &C::orderIndex, &C::createdAt};
    return s;
}

} // namespace

// Takes the columns that are neither nullable nor given a default, apart from those made by the
// shared column helpers; the other slots stay as constructed and can be set afterwards. Nothing is
// checked here: the length limits of the code are stated in the column definition, and an empty
// code passes through.
BooksCompanion BooksCompanion::insert(const QString& code, const QString& titleEn, const QString& titleKo) {
    BooksCompanion c;
    c.code = code;
    c.titleEn = titleEn;
    c.titleKo = titleKo;
    return c;
}
// Turns the slots into column values by way of the slot layout, so the record itself never spells
// out a column name.
ColumnValues BooksCompanion::toColumns() const {
    return booksSlots().values(*this);
}
QString BooksCompanion::toString() const {
    return booksSlots().show(*this);
}

// The book id must be that of a stored book where foreign keys are enforced. For a nested chapter
// the caller also sets `parentId` and `level`, as neither is derived from the other.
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
    return chaptersSlots().values(*this);
}
QString ChaptersCompanion::toString() const {
    return chaptersSlots().show(*this);
}

// Only the book is required, because both bodies have defaults and the remaining content may be
// null. The chapter slot is left alone, so a paragraph inside a chapter needs it set by the
// caller.
ParagraphsCompanion ParagraphsCompanion::insert(qint64 bookId) {
    ParagraphsCompanion c;
    c.bookId = bookId;
    return c;
}
ColumnValues ParagraphsCompanion::toColumns() const {
    return paragraphsSlots().values(*this);
}
QString ParagraphsCompanion::toString() const {
    return paragraphsSlots().show(*this);
}

// The three texts have the same type, so the compiler does not notice an old and a new value
// passed the wrong way round.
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
    return paragraphHistoriesSlots().values(*this);
}
QString ParagraphHistoriesCompanion::toString() const {
    return paragraphHistoriesSlots().show(*this);
}

// The meaning is optional and is set on the returned record when there is one.
KeyWordsCompanion KeyWordsCompanion::insert(qint64 paragraphId, const QString& word) {
    KeyWordsCompanion c;
    c.paragraphId = paragraphId;
    c.word = word;
    return c;
}
ColumnValues KeyWordsCompanion::toColumns() const {
    return keyWordsSlots().values(*this);
}
QString KeyWordsCompanion::toString() const {
    return keyWordsSlots().show(*this);
}

} // namespace zelvora
