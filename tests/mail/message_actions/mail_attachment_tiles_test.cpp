// The reader's tiles for packages and minutes boxes: what they show, what their parts start, and
// pictures of them in build/test-shots/mail-tiles/.
#include "mail/message_actions/attachment_imports_fixture.h"

#include "support/qtry.h"

#include <QLabel>

namespace zelvora::test {
namespace {

// Every test runs once per language code. Expected texts are looked up through the same
// L10nService as the current language, so the checks tie a tile to its text key and not to a
// wording.
class MailTiles : public ::testing::TestWithParam<const char*> {
  protected:
    // The in-memory store goes in before the language service is touched, so anything that service
    // reads or writes through Preferences stays within the test.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
        host = std::make_unique<Ms3tImportsHost>();
        imports = std::make_unique<MailAttachmentImports>(*host);
        // The account type decides the outcome of the import buttons below: both tests expect a
        // message about POP3 limits instead of a fetch.
        EmailAccount pop;
        pop.id = QStringLiteral("pop");
        pop.incomingType = QStringLiteral("pop3");
        host->state._account = pop;
        auto h = std::make_shared<MailHeaderItem>();
        h->uid = 4;
        host->state._current = h;
    }
    void TearDown() override {
        // imports was built on *host and goes first. Widgets queued with deleteLater are then
        // destroyed while the language and the preferences are still in place, and the singletons
        // are put back last for the next test.
        imports.reset();
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        Preferences::setInstance(nullptr);
    }
    static QString tr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }
    // Joins the label texts in child order with a bar, leaving out labels without text. Button
    // captions are not part of it, since a QPushButton is no QLabel, so they are checked
    // separately.
    static QString texts(QWidget* tile) {
        QStringList out;
        for (QLabel* l : tile->findChildren<QLabel*>())
            if (!l->text().isEmpty()) out << l->text();
        return out.join(u'|');
    }

    // Declared before imports, so that it is destroyed after it even without TearDown.
    std::unique_ptr<Ms3tImportsHost> host;
    std::unique_ptr<MailAttachmentImports> imports;
};

TEST_P(MailTiles, PackageTileNamesItsKindAndStartsItsActions) {
    const struct {
        MailAttachmentInfo attachment;
        QString hint;
        QString button;
    } cases[] = {
        {{QStringLiteral("Study_pkg.zip"), {}, 2048}, tr("pkinTileHint"), tr("pkinUnpackButton")},
        {{QStringLiteral("friends.qrvcpkg.zip"), {}, 1536}, tr("mgp_tileContacts"), tr("mgp_import")},
    };
    // The layout flag is set before the tile is built, and the button height is expected to follow
    // it: 40 when narrow, 28 otherwise.
    for (const bool narrow : {false, true}) {
        host->state._narrow = narrow;
        for (const auto& c : cases) {
            QWidget* tile = imports->_packImportTile(c.attachment, host->page);
            EXPECT_EQ(texts(tile), c.attachment.name + u'|' + MailAttachmentImports::_sizeText(c.attachment.size) +
                                       QStringLiteral(" · ") + c.hint);
            auto* button = tile->findChild<QPushButton*>(QStringLiteral("mail-pack-tile-button"));
            ASSERT_TRUE(button);
            EXPECT_EQ(button->text(), c.button);
            EXPECT_EQ(button->height(), narrow ? 40 : 28);
            // The host collects saves over all rounds; without clearing, the count of one would
            // fail from the second round on.
            host->saves.clear();
            tile->findChild<QPushButton*>(QStringLiteral("mail-pack-tile-name"))->click();
            ASSERT_EQ(host->saves.size(), 1);
            EXPECT_EQ(host->saves[0], c.attachment) << "the name saves";
            // Replaces the message left by the round before. Otherwise the wait below could be met
            // by the old text before this click had done anything.
            SnackBarHost::showMessage(host->page, QStringLiteral("-"));
            button->click();
            // The click starts work that finishes later, so the message is polled for up to ten
            // seconds. Only then does an empty target list mean that the import stopped early.
            QTRY_COMPARE_WITH_TIMEOUT(host->message(), tr("mailPopLimit"), 10000);
            EXPECT_EQ(host->targets, QStringList()) << "a POP3 account fetches nothing";
            // The tile is a child of the page and would otherwise stay there through the remaining
            // rounds.
            delete tile;
        }
    }
}

// 512 bytes are shown as 0.5 KB, so sizes below one kilobyte are not rounded up. Unlike on the
// package tile, a click on the name saves nothing here.
TEST_P(MailTiles, MinutesTileStartsTheMinutesImport) {
    const MailAttachmentInfo a{QString::fromUtf8("회의록_3월.tmin"), {}, 512};
    QWidget* tile = imports->_tminImportTile(a, host->page);
    EXPECT_EQ(texts(tile), a.name + QStringLiteral("|0.5 KB · ") + tr("mailTminTileHint"));
    auto* button = tile->findChild<QPushButton*>(QStringLiteral("mail-tmin-tile-button"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), tr("mailTminImportButton"));
    tile->findChild<QPushButton*>(QStringLiteral("mail-tmin-tile-name"))->click();
    EXPECT_TRUE(host->saves.isEmpty());
    button->click();
    QTRY_COMPARE_WITH_TIMEOUT(host->message(), tr("mailTminImapOnly"), 10000);
    delete tile;
}

// Leaves a picture for people to look at. The test fails when the file cannot be written, not when
// the tiles look different.
TEST_P(MailTiles, Picture) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots/mail-tiles");
    QDir().mkpath(dir);
    // The layout belongs to the page, and the tiles are children of the page, so the host frees
    // them all.
    auto* column = new QVBoxLayout(host->page);
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(imports->_packImportTile({QStringLiteral("MAIL_BOOK.QRVPKG"), {}, 48 * 1024 + 300}, host->page));
    column->addWidget(imports->_packImportTile({QStringLiteral("friends.qrvcpkg.zip"), {}, 3 * 1024}, host->page));
    column->addWidget(imports->_tminImportTile({QString::fromUtf8("회의록_3월.tmin"), {}, 2 * 1024 + 100}, host->page));
    // Takes up the spare height, so the tiles are not stretched to fill the page.
    column->addStretch(1);
    host->root.resize(560, 220);
    // Lets the pending resize and layout events run before the grab.
    QCoreApplication::processEvents();
    const QString path = dir + QStringLiteral("/tiles-") + QString::fromLatin1(GetParam()) + QStringLiteral(".png");
    EXPECT_TRUE(host->root.grab().save(path)) << path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, MailTiles, ::testing::Values("en", "ko"));

} // namespace
} // namespace zelvora::test
