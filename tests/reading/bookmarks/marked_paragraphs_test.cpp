/*
 * Checks the list of marked paragraphs that ParagraphExtrasService reads from the session
 * database. Marks are written through the fixture's extras() and read back by kind, each row
 * joined with its paragraph, chapter and book titles. The order must come from the books and
 * paragraphs, not from when the marks were made.
 */
#include "bookmarks_fixture.h"

#include "services/reading/wqm_highlight.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Marked = ParagraphExtrasService::MarkedParagraph;

class MarkedParagraphs : public BookmarksFixture {
  protected:
    // Flattens each row to one string so that a whole list compares at once, order included; "-"
    // stands for no chapter. The six texts go into a single arg call, so a percent sign inside one
    // is not taken for a placeholder.
    static QStringList summary(const QList<Marked>& rows) {
        QStringList out;
        for (const Marked& m : rows)
            out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                       .arg(m.paragraphId)
                       .arg(m.chapterId ? QString::number(*m.chapterId) : QStringLiteral("-"), m.number,
                            m.phrase, m.bodyEn, m.titleKo, m.titleEn);
        return out;
    }
};

TEST_F(MarkedParagraphs, EachKindListsItsOwnRowsInBookThenParagraphOrder) {
    // Zeta is added first: books come in the order of their ids, not of their titles.
    const qint64 later = repo().addBook(QStringLiteral("b2"), QStringLiteral("solvard"), QStringLiteral("Zeta"),
                                        QStringLiteral("제타"));
    const qint64 earlier = repo().addBook(QStringLiteral("b1"), QStringLiteral("solvard"), QStringLiteral("Alpha"),
                                          QStringLiteral("알파"));
    ASSERT_LT(later, earlier);
    const qint64 chapter = repo().addChapter(later, QStringLiteral("c1"), 0, QStringLiteral("One"), QStringLiteral("하나"));
    // The second paragraph is added and bookmarked before the first, so neither insertion order
    // nor marking order would give the expected list.
    const qint64 z2 = repo().addParagraph(QStringLiteral("z two"), QStringLiteral("제 둘"), later, chapter,
                                          QStringLiteral("2"), 2);
    const qint64 z1 = repo().addParagraph(QStringLiteral("z one"), QStringLiteral("제 하나"), later, chapter,
                                          QStringLiteral("1"), 1);
    const qint64 a1 = repo().addParagraph(QStringLiteral("a one"), QStringLiteral("알 하나"), earlier, std::nullopt,
                                          QStringLiteral("7"), 0);
    extras().toggleBookmark(z2, QStringLiteral("second"));
    extras().toggleBookmark(z1, QString());
    extras().toggleBookmark(a1, QStringLiteral("first"));
    // This paragraph also has a bookmark, yet each kind must return only its own row for it.
    extras().addHighlight(z1, WqmHighlight{QStringLiteral("one"), QStringLiteral("g"), QStringLiteral("en")});
    // A row whose paragraph is gone is left out.
    extras().toggleBookmark(999999, QStringLiteral("gone"));

    EXPECT_EQ(summary(ParagraphExtrasService::markedParagraphs(QStringLiteral("bookmark"))),
              (QStringList{QStringLiteral("%1|%2|1||z one|제타|Zeta").arg(z1).arg(chapter),
                           QStringLiteral("%1|%2|2|second|z two|제타|Zeta").arg(z2).arg(chapter),
                           QStringLiteral("%1|-|7|first|a one|알파|Alpha").arg(a1)}));
    const QList<Marked> highlights = ParagraphExtrasService::markedParagraphs(QStringLiteral("highlight"));
    ASSERT_EQ(highlights.size(), 1);
    EXPECT_EQ(highlights.first().paragraphId, z1);
    EXPECT_EQ(highlights.first().bookId, later);
    EXPECT_EQ(highlights.first().bodyKo, QStringLiteral("제 하나"));
    // For a highlight the phrase field holds an encoded list of highlights, not the plain words,
    // so it has to be decoded before use.
    EXPECT_EQ(WqmHighlight::decodeList(highlights.first().phrase).size(), 1);
}

TEST_F(MarkedParagraphs, WithoutAWorkspaceTheReadFails) {
    // The read must throw here, because an empty list would look the same as a workspace with no
    // marks.
    setSessionDatabase(nullptr);
    EXPECT_THROW(ParagraphExtrasService::markedParagraphs(QStringLiteral("bookmark")), std::exception);
}

} // namespace
} // namespace zelvora::test
