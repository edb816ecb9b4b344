/*
 * Gives the suggestion tests a fresh session database for each test, with helpers that write
 * books, paragraphs, folders and suggestion rows by plain SQL and read the results back.
 * Suggestions hang on a paragraph through its uid: addParagraph registers "p<id>" and put() writes
 * the same string, so the two must stay in step. SetUp and TearDown also reset process-wide state
 * such as the text filter, so that one test does not colour the next.
 */
#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/sug_lang.h"
#include "services/analysis/sug_seen.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"

#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// A session workspace with the paragraph extras bound and the library tables made: books are
// placed in folders below "root" when a test asks, paragraphs get sync uids "p<id>".
class ReviewFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // Through English, so the Korean table is read even when "ko" is already the language.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        // The database has to be open before the steps below, which make their tables in it and
        // store the local author.
        db = openFreshSessionDatabase();
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        LibraryTreeRepository::ensureTables(db->sql());
        KqzBridge::install(*db);
        // This identity is what the store tests expect in decided_by and decided_name after an
        // accept.
        KqzBridge::setMeta(*db, QStringLiteral("author"), QStringLiteral("me1"));
        KqzBridge::setMeta(*db, QStringLiteral("author_name"), QStringLiteral("Mina"));
        SugSeen::resetForTests();
    }
    // The filter and the owner lookup are static and would outlive the test, so both are emptied
    // here. A derived fixture that overrides this must still call it.
    void TearDown() override {
        setSuggestionTextFilter({});
        ParagraphSuggestionStore::setForeignOwnerLookup({});
        SugSeen::resetForTests();
        setSessionDatabase(nullptr);
    }

    Database& sql() { return db->sql(); }

    // Takes the Korean title before the English one, while the columns run the other way round. It
    // returns the new row's id and puts the book in no folder.
    qint64 addBook(const QString& code, const QString& titleKo, const QString& titleEn) {
        return sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
            {code, titleEn, titleKo});
    }
    qint64 addParagraph(qint64 book, int order, const QString& en, const QString& ko) {
        // order counts from 0 and the shown number from 1, so order 0 is stored with number "1".
        const qint64 id =
            sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                        "order_index) VALUES (?, ?, ?, ?, ?)"),
                         {book, QString::number(order + 1), en, ko, order});
        // Without this uid the rows that put() writes for the paragraph would not be found through
        // it.
        KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(id), QStringLiteral("p%1").arg(id));
        return id;
    }
    // The id doubles as both titles. Pass an empty parent for the top folder.
    void addFolder(const QString& id, const QString& parent) {
        sql().exec(QStringLiteral(
                       "INSERT INTO library_nodes (id, parent_id, title_ko, title_en) VALUES (?, ?, ?, ?)"),
                   {id, parent, id, id});
    }
    void place(qint64 book, const QString& folder) {
        // The link id is built from folder and book, so book 1 in "lib" gets "link-lib-1", and one
        // book can be linked from several folders under different ids.
        sql().exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id) VALUES (?, ?, ?)"),
                   {QStringLiteral("link-%1-%2").arg(folder).arg(book), folder, book});
    }
    // A row as it stands; the paragraph's uid is "p<id>".
    void put(const QString& sid, qint64 paragraph, const QString& text, const QString& status,
             const QString& at, const QString& base = QStringLiteral("base"),
             const QString& author = QStringLiteral("u1"), const QString& name = QStringLiteral("Ann"),
             const QString& note = {}) {
        // Written past the store, so the text is not trimmed and any status is taken. The decided
        // columns are not named here and keep their defaults.
        sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, text, base, author, author_name, "
                                  "created_at, status, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {sid, QStringLiteral("p%1").arg(paragraph), text, base, author, name, at, status, note});
    }
    // The column name is spliced into the SQL because a placeholder can bind values only, so pass
    // literals. A NULL and a missing row both come back as an empty string.
    QString col(const QString& sid, const char* column) {
        return sql()
            .scalar(
                QStringLiteral("SELECT %1 FROM kqz_suggestions WHERE sid = ?").arg(QLatin1StringView(column)),
                {sid})
            .toString();
    }
    // Reads through the store's history, so the text filter applies and a hidden row counts as
    // missing. A miss marks the test as failed but still returns a default suggestion, and the
    // caller runs on.
    ParagraphSuggestion row(qint64 paragraph, const QString& sid) {
        for (const ParagraphSuggestion& s : ParagraphSuggestionStore::suggestionHistoryFor(*db, paragraph))
            if (s.id == sid) return s;
        ADD_FAILURE() << "no row " << sid.toStdString();
        return {};
    }
    // Ordered by id, so entries come in the order they were written.
    QList<QVariantMap> histories(qint64 paragraph) {
        return sql().query(
            QStringLiteral("SELECT field_name, old_value, new_value, note FROM paragraph_histories "
                           "WHERE paragraph_id = ? ORDER BY id"),
            {paragraph});
    }

    std::shared_ptr<AppDatabase> db;
};

// A book "A" placed in the folder "lib" under "root", with the paragraphs e1/k1 and e2/k2.
class TwoParagraphBook : public ReviewFixture {
  protected:
    // The folders come before the link, and the chain root, lib, book puts the book inside the
    // library tree, which a bare addBook does not.
    void SetUp() override {
        ReviewFixture::SetUp();
        addFolder(QStringLiteral("root"), QString());
        addFolder(QStringLiteral("lib"), QStringLiteral("root"));
        book = addBook(QStringLiteral("A"), QStringLiteral("가"), QStringLiteral("A"));
        place(book, QStringLiteral("lib"));
        p1 = addParagraph(book, 0, QStringLiteral("e1"), QStringLiteral("k1"));
        p2 = addParagraph(book, 1, QStringLiteral("e2"), QStringLiteral("k2"));
    }
    qint64 book = 0, p1 = 0, p2 = 0;
};

} // namespace zelvora::test
