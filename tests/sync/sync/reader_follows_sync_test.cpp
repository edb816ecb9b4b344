/*
 * Opens a reader on a book with one paragraph, adds a suggestion to the database without telling
 * the reader, and checks that the cell changes only after bumpLibrarySync. The order matters: the
 * original text must be on screen before the edit, or the reader could pick up the suggestion on
 * its first load.
 */
#include "reading/reader/reader_fixture.h"

#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/sync_service.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/reader/mobile_reader.h"
#include "ui/reader/paragraph_cell.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

using ReaderFollowsSync = ReaderFixture;

// Suggestions that arrive through sync show in an open reader once the library counter moves.
TEST_F(ReaderFollowsSync, TheLibraryCounterReloadsTheSuggestions) {
    ViewerPrefs::i().set({.bg2 = QStringLiteral("default"), .flow2 = QStringLiteral("scroll")});
    const Book book = addBook(QStringLiteral("HP"));
    const qint64 para = addParagraph(book.id, 0, QStringLiteral("light upon light"), QStringLiteral("빛 위의 빛"));
    KqzBridge::install(*db);
    KqzBridge::setIdentity(*db, QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("dAAAABBBBCCCC"));
    KqzBridge::ensureBookIds(*db, book.id);

    MobileReaderInputs in;
    in.book = book;
    auto reader = std::make_unique<MobileReader>(in);
    reader->resize(480, 800);
    reader->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reader.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->isLoaded(); }));
    // Looks the cell up on each call, so it also works if a reload replaces the widget. It returns
    // an empty text while there is no cell or no final view, which lets the waits poll it.
    const auto cellText = [&]() -> QString {
        auto* cell = qobject_cast<ParagraphCell*>(reader->listView()->cellWidget(0));
        return cell && cell->finalView() ? cell->finalView()->content().text : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cellText().isEmpty(); }));
    EXPECT_EQ(cellText(), QStringLiteral("빛 위의 빛"));

    // Written the way an applied row lands: straight into the table, no service notified.
    ASSERT_TRUE(KqzBridge::proposeEdit(*db, para, QStringLiteral("빛 위에 빛"), QStringLiteral("빛 위의 빛")));
    // Runs the event loop briefly, so that a reload already queued by the write would show up
    // here.
    QTest::qWait(50);
    EXPECT_EQ(cellText(), QStringLiteral("빛 위의 빛")) << "nothing told the reader yet";

    syncService().bumpLibrarySync();
    // The cell shows the replaced word and its replacement side by side: "위의" followed by "위에"
    // between the unchanged words.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cellText() == QStringLiteral("빛 위의위에 빛"); }, 15000))
        << cellText().toStdString();
    reader.reset();
}

} // namespace
} // namespace zelvora::test
