/*
 * Gives reader tests a clean starting state and helpers that insert books, chapters and
 * paragraphs. Set-up replaces or resets the process-wide objects that the tests share, and
 * tear-down detaches the session database again. The helpers write plain SQL through the open
 * database and return ids, or a filled Book, for use in further inserts. A derived fixture that
 * overrides SetUp must call this one first, since nothing can be inserted before it has run.
 */
#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/reading/src_focus.h"
#include "services/reading/viewer_prefs.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"
#include "ui/reader/reader_place.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zelvora::test {

// A workspace database of its own per test, bound as the session database, with the paragraph
// extras on it and Korean as the UI language.
class ReaderFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        db = openFreshSessionDatabase();
        // The extras service is a single process-wide instance, so it has to be attached to this
        // test's database before a test stores notes, bookmarks or highlights.
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        AppSettings::instance().setReaderFontSize(15);
        // The source focus, the last reading place and the restore flag are global, so a value
        // left by an earlier test would carry over into this one.
        srcFocus().set(std::nullopt);
        readerLastPlace().reset();
        readerRestorePending() = false;
    }
    void TearDown() override {
        srcFocus().set(std::nullopt);
        // Detaches the session database while the fixture still holds its own reference. That
        // reference goes away when the test object is destroyed, after this method.
        setSessionDatabase(nullptr);
    }

    // Returns a Book filled from the same values as the row, without reading it back. Every book
    // gets order index 0, so tests should not rely on an order among several books.
    Book addBook(const QString& code, const QString& titleEn = QStringLiteral("Hidden Pearls"),
                 const QString& titleKo = QStringLiteral("숨은 진주")) {
        const qint64 id = db->sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
            {code, titleEn, titleKo});
        Book b;
        b.id = id;
        b.code = code;
        b.titleEn = titleEn;
        b.titleKo = titleKo;
        return b;
    }

    // The code and titles come from the order: 3 gives "c3", "Chapter 3" and "3장".
    qint64 addChapter(qint64 bookId, int order) {
        return db->sql().insert(QStringLiteral("INSERT INTO chapters (book_id, code, title_en, title_ko, "
                                               "order_index) VALUES (?, ?, ?, ?, ?)"),
                                {bookId, QStringLiteral("c%1").arg(order), QStringLiteral("Chapter %1").arg(order),
                                 QStringLiteral("%1장").arg(order), order});
    }

    // Without a chapter the column is NULL. Without a number the row gets order + 1, so order 0 is
    // stored as "1".
    qint64 addParagraph(qint64 bookId, int order, const QString& en, const QString& ko,
                        std::optional<qint64> chapterId = std::nullopt, std::optional<QString> number = {}) {
        return db->sql().insert(
            QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, order_index) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {bookId, chapterId ? QVariant(*chapterId) : QVariant(),
             number ? QVariant(*number) : QVariant(QString::number(order + 1)), en, ko, order});
    }

    // `count` paragraphs of varied length in one transaction; their ids in order.
    QList<qint64> addMany(qint64 bookId, int count) {
        QList<qint64> ids;
        db->sql().transaction([&] {
            for (int i = 0; i < count; ++i) {
                // The repeat counts cycle at different rates, 1 to 4 for English and 1 to 3 for
                // Korean, so the two lengths vary independently. At i = 5 the English sentence
                // appears twice and the Korean one three times. Trimming removes the space left by
                // the last repeat.
                const QString en = QStringLiteral("Paragraph %1 says the word went out over the hills. ").arg(i + 1)
                                       .repeated(1 + i % 4);
                const QString ko = QStringLiteral("%1번 문단: 그 말씀이 언덕 너머로 퍼졌다. ").arg(i + 1).repeated(1 + i % 3);
                ids << addParagraph(bookId, i, en.trimmed(), ko.trimmed());
            }
        });
        return ids;
    }

    std::shared_ptr<AppDatabase> db;
};

} // namespace zelvora::test
