/*
 * Shows one fully filled contact in a real detail view, once in Korean and once in English, and
 * saves a PNG of the window or dialog at four stages: reading, after an autosave, the card viewer
 * and the delete question. The fixture class draws its own photo and card images, so the test
 * needs no picture files. The stages build on one another within a language, and the contact is
 * removed at the end of each pass, so the second one starts from an empty store again.
 */
#include "contacts/contacts_fixture.h"

#include "support/qtry.h"
#include "ui/contacts/contact_detail_view.h"
#include "ui/contacts/contact_photo_card.h"
#include "ui/contacts/contact_read_view.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace zelvora::test {
namespace {

// Pictures of the detail pane in both languages, to be looked at.
class ContactDetailShots : public ContactsFixture {
  protected:
    static QString shotDir() {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots/contacts");
        // Creates missing parent folders too and succeeds when the folder exists, so repeated runs
        // overwrite the earlier pictures under the same names.
        QDir().mkpath(dir);
        return dir;
    }
    static bool save(QWidget* w, const QString& name) {
        return w->grab().save(QDir(shotDir()).filePath(name + QStringLiteral(".png")));
    }
    QString image(const QString& name, const QColor& colour, const QSize& size) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        QPainter p(&img);
        p.setPen(Qt::white);
        // The lettering scales with the picture: a height of 200 gives 33 points, 228 gives 38.
        p.setFont(QFont(QStringLiteral("Sans"), size.height() / 6));
        p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("TAVIR"));
        // Painting has to end before the image is written out; the painter would otherwise still
        // be active on it during the save.
        p.end();
        const QString file = path(name);
        EXPECT_TRUE(img.save(file));
        return file;
    }
    Contact sample() {
        Contact c = person(QStringLiteral("김아리"), QStringLiteral("+82 10-1234-5678"), QStringLiteral("ari@example.org"));
        c.englishName = QStringLiteral("Ari Kim");
        c.organization = QStringLiteral("Seoul Circle");
        c.country = QStringLiteral("South Korea");
        c.kakaoId = QStringLiteral("ari.k");
        c.urls = {{QStringLiteral("social"), QStringLiteral("tavir.example/ari")}};
        ContactAddress a;
        a.street = QStringLiteral("1 Tavir-ro");
        a.city = QStringLiteral("Seoul");
        a.postalCode = QStringLiteral("04524");
        a.country = QStringLiteral("South Korea");
        c.addresses = {a};
        c.note = QStringLiteral("Met at the spring retreat.");
        c.photoPath = image(QStringLiteral("face.png"), QColor(0x5c, 0x6b, 0xc0), QSize(200, 200));
        c.cardPath = image(QStringLiteral("card.png"), QColor(0x00, 0x79, 0x6b), QSize(380, 228));
        return c;
    }
};

TEST_F(ContactDetailShots, ReadEditViewerAndDeleteInBothLanguages) {
    for (const char* lang : {"ko", "en"}) {
        SCOPED_TRACE(lang);
        l10n().setLocaleByCode(QString::fromLatin1(lang));
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(lang);
        QWidget window;
        window.resize(760, 900);
        auto* layout = new QVBoxLayout(&window);
        // The window owns the view and lives on the stack, so both go at the end of the pass.
        auto* view = new ContactDetailView(store().insertContact(sample()), [](const Contact&) {}, [] {}, &window);
        layout->addWidget(view);
        window.show();
        auto* avatar = view->findChild<ContactReadView*>()->findChild<QLabel*>(QStringLiteral("avatar"));
        ASSERT_NE(avatar, nullptr);
        // The photo is not there at once; a picture taken earlier could show the avatar without
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(avatar->property("photo").toBool(), 10000);
        EXPECT_TRUE(save(&window, QStringLiteral("read") + suffix));

        view->setEditing(true);
        auto* card = view->findChild<ContactPhotoCard*>();
        for (const char* shown : {"cardImage", "avatar"})
            QTRY_VERIFY_WITH_TIMEOUT(card->findChild<QLabel*>(QString::fromLatin1(shown))->pixmap().width() > 0, 10000);
        QTest::keyClicks(view->findChild<QLineEdit*>(QStringLiteral("kakao")), QStringLiteral("2"));
        auto* indicator = view->findChild<QLabel*>(QStringLiteral("saveIndicator"));
        QTRY_VERIFY_WITH_TIMEOUT(view->autoSaved(), 10000);
        EXPECT_FALSE(indicator->text().isEmpty());
        auto* fade = static_cast<QGraphicsOpacityEffect*>(indicator->graphicsEffect());
        // Waits for full opacity, so the saved picture does not catch the indicator halfway
        // through its fade.
        QTRY_COMPARE_WITH_TIMEOUT(fade->opacity(), 1.0, 10000);
        EXPECT_TRUE(save(&window, QStringLiteral("edit-saved") + suffix));

        card->_viewCard();
        auto* viewer = window.findChild<ContactCardViewer*>();
        ASSERT_NE(viewer, nullptr);
        viewer->resize(712, 600);
        EXPECT_TRUE(save(viewer, QStringLiteral("card-viewer") + suffix));
        viewer->reject();

        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("delete")), Qt::LeftButton);
        auto* dialog = view->findChild<KeyboardActionsDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(save(dialog, QStringLiteral("delete-dialog") + suffix));
        QTest::keyClick(dialog->confirmButton(), Qt::Key_Escape);
        // Escape must leave the contact in place. The count of 1 also relies on the previous
        // language having removed its own contact.
        EXPECT_EQ(store().contacts().size(), 1);
        store().deleteContact(view->key());
    }
    // Puts the language back to English, since the loop changed it through the shared l10n()
    // object.
    l10n().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
} // namespace zelvora::test
