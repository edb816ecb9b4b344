/*
 * Checks how a contact's photo and business card image are picked or dropped, copied, shown,
 * viewed and removed. The fixture prepares good and bad source files, opens a contact in editing
 * mode and finds the card widget that the tests drive. An image goes from its source path to a
 * copy in a folder under documents, then as a path onto the widget, and from there into the
 * contact store. Copying, saving and decoding can end after the call that starts them, so tests
 * set up a signal spy before the action and poll for what follows the signal.
 */
#include "contacts/contacts_fixture.h"

#include "platform/standard_folders.h"
#include "support/fake_file_dialogs.h"
#include "support/qtry.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/contacts/contact_detail_view.h"
#include "ui/contacts/contact_photo_card.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

class ContactImages : public ContactsFixture {
  protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        dialogs = &FakeFileDialogs::install();
        // mkpath creates "in" on the way, which the other sources need too. The dot in the folder
        // name is there so that an extension search over the whole path, not just the file name,
        // would give a wrong answer.
        QDir().mkpath(path(QStringLiteral("in/my.photos")));
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(source(QStringLiteral("face.png")), "PNG"));
        ASSERT_TRUE(image.save(source(QStringLiteral("CARD.PNG")), "PNG"));
        // This name has no suffix, so the format has to be given: QImage::save would otherwise
        // have nothing to choose it from.
        ASSERT_TRUE(image.save(source(QStringLiteral("my.photos/card")), "PNG"));
        // One whole 24-byte "ftyp" box, the start of a HEIC file.
        static const char heic[] = "\0\0\0\x18" "ftypheic\0\0\0\0mif1heic";
        // The bytes hold zeros, so the length is passed explicitly; a plain C string would end at
        // the first one. The minus one drops the terminator, leaving 4 + 8 + 4 + 8 = 24 bytes, the
        // 0x18 stored in the size field.
        writeFile(QStringLiteral("card.heic"), QByteArray(heic, sizeof heic - 1));
        writeFile(QStringLiteral("notes.txt"), "plain");
        writeFile(QStringLiteral("fake.png"), "not an image at all");
        QDir().mkpath(source(QStringLiteral("folder.png")));
        // A named pipe with an image's name: opening one for reading normally blocks until a
        // writer appears, so a copy that just opened it could hang.
        ASSERT_EQ(::mkfifo(source(QStringLiteral("pipe.png")).toLocal8Bit().constData(), 0600), 0);
        // The link points to a valid image, so when it is turned down the cause is the link and
        // not the content behind it.
        ASSERT_TRUE(QFile::link(source(QStringLiteral("face.png")), source(QStringLiteral("link.png"))));
        QFile::remove(source(QStringLiteral("gone.png")));
        // Both target folders start out missing, so the file counts below include only copies made
        // by the running test.
        QDir(folder(ContactPhotoCard::kCardFolder)).removeRecursively();
        QDir(folder(ContactPhotoCard::kPhotoFolder)).removeRecursively();

        Contact c = person(QStringLiteral("Gil"), QStringLiteral("010"));
        contact = store().insertContact(c);
        window = std::make_unique<QWidget>();
        window->resize(760, 900);
        auto* layout = new QVBoxLayout(window.get());
        view = new ContactDetailView(contact, [](const Contact&) {}, [] {}, window.get());
        layout->addWidget(view);
        view->setEditing(true);
        window->show();
        card = view->findChild<ContactPhotoCard*>();
        ASSERT_NE(card, nullptr);
    }
    // The window goes first: it owns the view and the card, which are thus destroyed while the
    // fixture's own state still stands.
    void TearDown() override {
        window.reset();
        PluginRegistry::instance().clear();
        ContactsFixture::TearDown();
    }
    QString source(const QString& name) const { return path(QStringLiteral("in/") + name); }
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(source(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QString folder(const QString& name) { return QDir(StandardFolders::documents()).filePath(name); }
    static QStringList filesIn(const QString& name) {
        return QDir(folder(name)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Reads the contact afresh from the store, so a test sees what was saved and not what the
    // widget holds. With no matching id the result is a default Contact.
    Contact stored() const {
        for (const Contact& c : store().contacts())
            if (c.id == contact.id) return c;
        return {};
    }
    // Plays a drag by sending enter and then drop straight to the tile. sendEvent returns after
    // the event is handled, so the drag highlight can be checked at once, and the mime data on the
    // stack outlives both events.
    void drop(const QList<QUrl>& urls) {
        QWidget* tile = card->findChild<QWidget*>(QStringLiteral("cardTile"));
        ASSERT_NE(tile, nullptr);
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tile, &enter);
        EXPECT_TRUE(card->cardDragOver());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tile, &dropped);
        EXPECT_FALSE(card->cardDragOver());
    }
    QString snack() const {
        const auto bars = window->findChildren<TimedSnackBar*>();
        return bars.isEmpty() ? QString() : bars.last()->message();
    }

    FakeFileDialogs* dialogs = nullptr;
    Contact contact;
    std::unique_ptr<QWidget> window;
    ContactDetailView* view = nullptr;
    ContactPhotoCard* card = nullptr;
};

// The extension is what follows the last dot of the file name, lower-cased and stripped of unusual
// characters: "p$n%g" becomes "png". If nothing is left, or more than eight characters are, it
// falls back to "jpg", so "abcdefgh" stays and "abcdefghi" does not.
TEST(ContactImageNames, ExtensionComesFromTheFileNameCleanedAndCapped) {
    struct Case {
        const char* source;
        const char* ext;
    } cases[] = {
        {"/a/b/photo.JPG", "jpg"},  {"my.photos/card", "jpg"},   {"x.tar.gz", "gz"},  {"x.abcdefghi", "jpg"},
        {"x.abcdefgh", "abcdefgh"}, {"x.p$n%g", "png"},         {"x.", "jpg"},       {"x.\u00e9\u00e9", "jpg"},
        {"card.HEIC", "heic"},      {"../../etc/passwd", "jpg"}, {".hidden", "hidden"},
    };
    for (const Case& c : cases) EXPECT_EQ(ContactPhotoCard::extensionOf(QString::fromUtf8(c.source)), QString::fromLatin1(c.ext)) << c.source;
    // Slashes are taken out of the id, so the name cannot lead to another folder: "../../x/ct-1"
    // becomes "....xct-1", then "-42" and the extension follow.
    EXPECT_EQ(ContactPhotoCard::copyName(QStringLiteral("../../x/ct-1"), QStringLiteral("a.png"), 42), QStringLiteral("....xct-1-42.png"));
    // An id of nothing but a slash is empty once cleaned, and "contact" takes its place.
    EXPECT_EQ(ContactPhotoCard::copyName(QStringLiteral("/"), QStringLiteral("a"), 7), QStringLiteral("contact-7.jpg"));
}

TEST_F(ContactImages, DropTakesTheFirstNonBlankPathAndCopiesWithALowerCaseExtension) {
    QSignalSpy settled(card, &ContactPhotoCard::settled);
    // The blank path is passed over, CARD.PNG is taken and face.png is ignored, which is why
    // exactly one copy is expected.
    drop({QUrl::fromLocalFile(QStringLiteral("   ")), QUrl::fromLocalFile(source(QStringLiteral("CARD.PNG"))),
          QUrl::fromLocalFile(source(QStringLiteral("face.png")))});
    ASSERT_TRUE(settled.wait(10000));
    const QStringList files = filesIn(ContactPhotoCard::kCardFolder);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().startsWith(contact.id + QLatin1Char('-')));
    EXPECT_TRUE(files.first().endsWith(QStringLiteral(".png")));
    EXPECT_EQ(card->cardPath(), QDir(folder(ContactPhotoCard::kCardFolder)).filePath(files.first()));
    // The widget has its path when settled fires, but the store gets it through a save that may
    // come later, hence the polling.
    QTRY_COMPARE_WITH_TIMEOUT(stored().cardPath, card->cardPath(), 10000);
    EXPECT_TRUE(card->findChild<QPushButton*>(QStringLiteral("cardRemove"))->isVisibleTo(card));
}

// Only notes.txt is refused for its kind. The other four end in ".png", so they get past the name
// check and fail as a missing file, a folder, a pipe and a link.
TEST_F(ContactImages, BadDropsShowTheirMessageAndChangeNothing) {
    const QString refused = l10n().tr(QStringLiteral("contactsCardOnlyImage"));
    const QString failed = l10n().tr(QStringLiteral("contactsCardFailed"));
    struct Case {
        const char* name;
        QString message;
    } cases[] = {
        {"notes.txt", refused}, {"gone.png", failed}, {"folder.png", failed}, {"pipe.png", failed}, {"link.png", failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bars left from the previous case would otherwise be picked up by snack().
        qDeleteAll(window->findChildren<TimedSnackBar*>());
        QSignalSpy settled(card, &ContactPhotoCard::settled);
        drop({QUrl::fromLocalFile(source(QString::fromLatin1(c.name)))});
        // A drop can be settled before drop() returns. QSignalSpy::wait only counts signals that
        // arrive after it is called, so waiting then would run into the timeout.
        if (settled.isEmpty()) {
            ASSERT_TRUE(settled.wait(10000));
        }
        EXPECT_TRUE(snack().startsWith(c.message)) << snack().toStdString();
        EXPECT_TRUE(card->cardPath().isEmpty());
        EXPECT_TRUE(filesIn(ContactPhotoCard::kCardFolder).isEmpty());
    }
    EXPECT_FALSE(view->savePending());
    EXPECT_TRUE(stored().cardPath.isEmpty());
}

TEST_F(ContactImages, PhotoPickedTwiceMakesTwoCopiesAndRemovingKeepsThem) {
    // An empty answer stands for a dialog closed without a choice: nothing may be copied and no
    // save may be started.
    dialogs->openAnswer = {};
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("photoPick")), Qt::LeftButton);
    EXPECT_EQ(dialogs->openExtensions, ContactPhotoCard::photoExtensions());
    EXPECT_TRUE(filesIn(ContactPhotoCard::kPhotoFolder).isEmpty());
    EXPECT_FALSE(view->savePending());

    dialogs->openAnswer = {source(QStringLiteral("face.png"))};
    for (int i = 0; i < 2; ++i) {
        // A fresh spy for each round; the signal ends one copy before the next begins.
        QSignalSpy settled(card, &ContactPhotoCard::photoChanged);
        card->_pickPhoto();
        ASSERT_TRUE(settled.wait(10000));
    }
    const QStringList files = filesIn(ContactPhotoCard::kPhotoFolder);
    ASSERT_EQ(files.size(), 2);
    // Both names share the id and extension and differ in their number, so the last in name order
    // is the later copy.
    EXPECT_EQ(QFileInfo(card->photoPath()).fileName(), files.last());
    QTRY_COMPARE_WITH_TIMEOUT(stored().photoPath, card->photoPath(), 10000);

    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("photoRemove")), Qt::LeftButton);
    EXPECT_TRUE(card->photoPath().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(stored().photoPath.isEmpty(), 10000);
    // Removing clears the path on the widget and in the store, but the copied files stay on disk.
    EXPECT_EQ(filesIn(ContactPhotoCard::kPhotoFolder), files);
}

// A photo or card removed while its picture is still being decoded stays removed when the decode ends.
TEST_F(ContactImages, AnImageRemovedWhileItDecodesIsNotShownWhenTheDecodeEnds) {
    dialogs->openAnswer = {source(QStringLiteral("face.png"))};
    QSignalSpy photo(card, &ContactPhotoCard::photoChanged);
    card->_pickPhoto();
    ASSERT_TRUE(photo.wait(10000));
    // Called with no event loop run since photoChanged, so a decode result still queued for this
    // thread has not been handled yet.
    card->_removePhoto();
    QSignalSpy changed(card, &ContactPhotoCard::cardChanged);
    card->_setCardFrom(source(QStringLiteral("CARD.PNG")));
    ASSERT_TRUE(changed.wait(10000));
    card->_removeCard();

    // Every decode has ended and its answer has been delivered.
    QThreadPool::globalInstance()->waitForDone();
    // waitForDone covers the worker threads only; results they posted to this thread are handed
    // over here, before the labels are looked at.
    QCoreApplication::sendPostedEvents();
    for (const char* name : {"avatar", "cardImage"}) {
        auto* label = card->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(label->pixmap().isNull()) << name;
    }
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("avatar"))->text(), QStringLiteral("👤"));
}

TEST_F(ContactImages, CardsQtCannotDecodeShowTheBadgeAndTheirName) {
    // The first is only the opening box of a HEIC file, the second is text under a PNG name. Both
    // names are accepted, so the copy succeeds and the failure shows up only in decoding.
    for (const char* name : {"card.heic", "fake.png"}) {
        SCOPED_TRACE(name);
        dialogs->openAnswer = {source(QString::fromLatin1(name))};
        QSignalSpy changed(card, &ContactPhotoCard::cardChanged);
        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("cardPick")), Qt::LeftButton);
        ASSERT_TRUE(changed.wait(10000));
        const QString copy = QFileInfo(card->cardPath()).fileName();
        QTRY_VERIFY_WITH_TIMEOUT(card->findChild<QLabel*>(QStringLiteral("cardText"))->text() == copy, 10000);
        card->_viewCard();
        auto* viewer = window->findChild<ContactCardViewer*>();
        ASSERT_NE(viewer, nullptr);
        auto* badge = viewer->findChild<QLabel*>(QStringLiteral("undecodable"));
        ASSERT_NE(badge, nullptr);
        EXPECT_TRUE(badge->text().contains(copy));
        // The viewer may be destroyed after the click returns. Waiting for that keeps the next
        // round from finding the old one.
        viewer->findChild<QToolButton*>(QStringLiteral("close"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<ContactCardViewer*>() == nullptr, 10000);
    }
}

TEST_F(ContactImages, CardViewerZoomsBetweenFitAndSixTimes) {
    dialogs->openAnswer = {source(QStringLiteral("my.photos/card"))};
    QSignalSpy changed(card, &ContactPhotoCard::cardChanged);
    card->_pickCard();
    ASSERT_TRUE(changed.wait(10000));
    // The source has no suffix, so its copy is named ".jpg" although the bytes are PNG; the viewer
    // still gets a picture view for it.
    EXPECT_TRUE(card->cardPath().endsWith(QStringLiteral(".jpg")));
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("cardView")), Qt::LeftButton);
    auto* viewer = window->findChild<ContactCardViewer*>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(viewer->view(), nullptr);
    struct Step {
        double factor, zoom;
    } steps[] = {{2.0, 2.0}, {10.0, 6.0}, {0.5, 3.0}, {0.01, 1.0}};
    for (const Step& s : steps) {
        viewer->zoomBy(s.factor);
        EXPECT_DOUBLE_EQ(viewer->zoom(), s.zoom);
    }
    // An angle delta of 1200 is ten usual wheel notches of 120, enough to go from 1 to the upper
    // limit in one event.
    QWheelEvent wheel(QPointF(50, 50), viewer->view()->viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 1200), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer->view()->viewport(), &wheel);
    EXPECT_DOUBLE_EQ(viewer->zoom(), 6.0);
    viewer->reject();
}

} // namespace
} // namespace zelvora::test
