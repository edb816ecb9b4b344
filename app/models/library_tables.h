/*
 * Gives each of five library tables three types: a record for a row read, a definition that names
 * the columns, and a companion that collects the values to write. On the way in, a query built
 * from a definition's select list is handed to that definition's map function, which returns the
 * record. On the way out, a companion is filled slot by slot and turned into column values for the
 * table it names. The two sides are not interchangeable: records hold times as whole seconds and
 * plain values, while companions take QDateTime and can leave a column out. A change to a column
 * therefore touches the record, the companion and the definition together.
 */
#pragma once

#include "models/table_def.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// Row records of the library tables. Date-times are whole seconds since 1970 UTC, as stored;
// timeFromSeconds() gives the local time. A row record only ever comes from a result row.

struct Book {
    qint64 id = 0;
    QString code;
    QString titleEn;
    QString titleKo;
    QString collection;
    // Optional members keep a null column apart from an empty text, so the two must not be merged
    // when a record is copied into a companion.
    std::optional<QString> author;
    std::optional<qint64> year;
    std::optional<QString> description;
    std::optional<QString> pdfPath;
    std::optional<QString> displaySettings;
    qint64 orderIndex = 0;
    qint64 createdAt = 0;

    // Compares every member, so a member added later takes part by itself. The qHash overload
    // below must stay in step: records that compare equal have to hash equal.
    bool operator==(const Book&) const = default;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

struct Chapter {
    qint64 id = 0;
    qint64 bookId = 0;
    QString code;
    QString titleEn;
    QString titleKo;
    // Null for a chapter without a parent. The level is a stored value of its own, and nothing in
    // this record ties it to the parent.
    std::optional<qint64> parentId;
    qint64 level = 0;
    qint64 orderIndex = 0;

    bool operator==(const Chapter&) const = default;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

struct Paragraph {
    qint64 id = 0;
    qint64 bookId = 0;
    // A paragraph can belong to a book without belonging to a chapter, so bookId is the link that
    // is always there.
    std::optional<qint64> chapterId;
    std::optional<QString> number;
    QString bodyEn;
    QString bodyKo;
    std::optional<QString> bodyOriginal;
    std::optional<QString> note;
    qint64 orderIndex = 0;
    qint64 updatedAt = 0;

    bool operator==(const Paragraph&) const = default;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

struct ParagraphHistory {
    qint64 id = 0;
    qint64 paragraphId = 0;
    QString fieldName;
    // Both values are plain texts, so a paragraph field that can be null, such as number or note,
    // has no separate null form here.
    QString oldValue;
    QString newValue;
    std::optional<QString> note;
    qint64 changedAt = 0;

    bool operator==(const ParagraphHistory&) const = default;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

struct KeyWord {
    qint64 id = 0;
    qint64 paragraphId = 0;
    QString word;
    std::optional<QString> meaning;
    qint64 orderIndex = 0;
    qint64 createdAt = 0;

    bool operator==(const KeyWord&) const = default;
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

// These overloads stand in the records' own namespace so that QHash and QSet find them by argument
// lookup. One may hash fewer members than operator== compares, but not anything that can differ
// between equal records.
size_t qHash(const Book& r, size_t seed = 0);
size_t qHash(const Chapter& r, size_t seed = 0);
size_t qHash(const Paragraph& r, size_t seed = 0);
size_t qHash(const ParagraphHistory& r, size_t seed = 0);
size_t qHash(const KeyWord& r, size_t seed = 0);

// Table definitions. `map` reads a row whose columns start at `at` in the order of
// def().selectList(), so one query can join several tables.

struct Books {
    static const TableDef& def();
    // With a book's 12 columns selected first and a chapter's 8 after them, the same cursor row is
    // read by Books::map(c, 0) and Chapters::map(c, 12). A wrong offset reads the neighbouring
    // table's columns.
    static Book map(const SqlCursor& c, int at = 0);
};

struct Chapters {
    static const TableDef& def();
    static Chapter map(const SqlCursor& c, int at = 0);
};

struct Paragraphs {
    static const TableDef& def();
    static Paragraph map(const SqlCursor& c, int at = 0);
};

struct ParagraphHistories {
    static const TableDef& def();
    static ParagraphHistory map(const SqlCursor& c, int at = 0);
};

struct KeyWords {
    static const TableDef& def();
    static KeyWord map(const SqlCursor& c, int at = 0);
};

// Insert records: one slot per column; an insert or update writes only the present slots.

struct BooksCompanion {
    Value<qint64> id;
    Value<QString> code;
    Value<QString> titleEn;
    Value<QString> titleKo;
    Value<QString> collection;
    // Two layers with different meanings: an absent slot leaves the column out of the statement,
    // while a present slot that holds nullopt writes NULL. Clearing an author needs the second.
    Value<std::optional<QString>> author;
    Value<std::optional<qint64>> year;
    Value<std::optional<QString>> description;
    Value<std::optional<QString>> pdfPath;
    Value<std::optional<QString>> displaySettings;
    Value<qint64> orderIndex;
    // The record holds this time as seconds, so a value taken from a Book has to be converted
    // first, and fractions of a second do not survive being stored.
    Value<QDateTime> createdAt;

    static BooksCompanion insert(const QString& code, const QString& titleEn, const QString& titleKo);
    // Goes to the same definition that reading uses, so that both directions agree on the table
    // and its columns.
    static const TableDef& table() { return Books::def(); }
    ColumnValues toColumns() const;
    QString toString() const;
};

struct ChaptersCompanion {
    Value<qint64> id;
    Value<qint64> bookId;
    Value<QString> code;
    Value<QString> titleEn;
    Value<QString> titleKo;
    Value<std::optional<qint64>> parentId;
    Value<qint64> level;
    Value<qint64> orderIndex;

    // Three neighbouring parameters share the type QString, so swapped arguments compile without
    // complaint; keep the order code, English title, Korean title.
    static ChaptersCompanion insert(qint64 bookId, const QString& code, const QString& titleEn,
                                    const QString& titleKo);
    static const TableDef& table() { return Chapters::def(); }
    ColumnValues toColumns() const;
    QString toString() const;
};

struct ParagraphsCompanion {
    Value<qint64> id;
    Value<qint64> bookId;
    Value<std::optional<qint64>> chapterId;
    Value<std::optional<QString>> number;
    Value<QString> bodyEn;
    Value<QString> bodyKo;
    Value<std::optional<QString>> bodyOriginal;
    Value<std::optional<QString>> note;
    Value<qint64> orderIndex;
    Value<QDateTime> updatedAt;

    // Only the book has to be given; bodies, chapter and number are slots that a caller can fill
    // on the returned companion before writing it.
    static ParagraphsCompanion insert(qint64 bookId);
    static const TableDef& table() { return Paragraphs::def(); }
    ColumnValues toColumns() const;
    QString toString() const;
};

struct ParagraphHistoriesCompanion {
    Value<qint64> id;
    Value<qint64> paragraphId;
    Value<QString> fieldName;
    Value<QString> oldValue;
    Value<QString> newValue;
    Value<std::optional<QString>> note;
    Value<QDateTime> changedAt;

    // Field name, old value and new value are all QString, and the compiler cannot notice old and
    // new being exchanged.
    static ParagraphHistoriesCompanion insert(qint64 paragraphId, const QString& fieldName,
                                              const QString& oldValue, const QString& newValue);
    static const TableDef& table() { return ParagraphHistories::def(); }
    ColumnValues toColumns() const;
    QString toString() const;
};

struct KeyWordsCompanion {
    Value<qint64> id;
    Value<qint64> paragraphId;
    Value<QString> word;
    Value<std::optional<QString>> meaning;
    Value<qint64> orderIndex;
    Value<QDateTime> createdAt;

    static KeyWordsCompanion insert(qint64 paragraphId, const QString& word);
    static const TableDef& table() { return KeyWords::def(); }
    ColumnValues toColumns() const;
    QString toString() const;
};

} // namespace zelvora
