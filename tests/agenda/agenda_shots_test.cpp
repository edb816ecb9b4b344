#include "agenda_editor_fixture.h"

#include "services/workspace/text_snippet_repository.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>

namespace zelvora::test {
namespace {

// Pictures of the editor for a look: every view, a flip half way, the narrow toolbar, the menus,
// drawer and sheet, a picture beside a missing one, and a decision line, in Korean and English.
class AgendaShots : public AgendaEditorFixture {
  protected:
    void shot(const QString& name) {
        QCoreApplication::processEvents();
        const QString folder = screenshotFolder();
        QDir().mkpath(folder);
        const QImage image = window->grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("agenda_") + name + QStringLiteral(".png")))) << name.toStdString();
    }
    AgendaDoc sample(const QString& kind) {
        const QString picture = TempHome::current()->path() + QStringLiteral("/garden.png");
        QImage img(800, 500, QImage::Format_RGB32);
        img.fill(QColor(0x3C, 0x8D, 0x6E));
        img.save(picture, "PNG");
        Json ko = Json::array();
        ko.push_back({{"insert", "정원에 관한 안건\n"}});
        ko.push_back({{"insert", "\n"}, {"attributes", {{"header", 2}}}});
        ko.push_back({{"insert", "모임에서 정원을 새로 가꾸기로 했습니다. "}});
        ko.push_back({{"insert", "예산"}, {"attributes", {{"bold", true}}}});
        ko.push_back({{"insert", "은 다음 회의에서 정합니다.\n"}});
        ko.push_back({{"insert", {{"image", picture.toStdString()}}}});
        ko.push_back({{"insert", {{"image", "/no/longer/there.jpg"}}}});
        ko.push_back({{"insert", "끝.\n"}});
        Json en = Json::array();
        en.push_back({{"insert", "An agenda about the garden\nThe meeting decided to tend the garden anew. "}});
        en.push_back({{"insert", "The budget"}, {"attributes", {{"italic", true}}}});
        en.push_back({{"insert", " is set at the next meeting.\n"}});
        return stored(kind, kind == QLatin1String("minutes") ? QStringLiteral("회의록_성력-182-03") : QStringLiteral("안건_정원"),
                      JsonText::dump(ko), JsonText::dump(en));
    }
};

TEST_F(AgendaShots, ViewsFlipMenusDrawerAndSheetInKoreanAndEnglish) {
    textSnippetRepository().ensureTables();
    RefCard card;
    card.text = QStringLiteral("마음의 정원을 가꾸어라.");
    card.textEn = QStringLiteral("Tend the garden of thy heart.");
    card.source = QStringLiteral("Hidden Words 5");
    card.fullSource = card.source;
    refTray().add(card);
    for (const char* lang : {"ko", "en"}) {
        const QString l = QString::fromLatin1(lang);
        L10nService::instance().setLocaleByCode(l);
        open(sample(QStringLiteral("agenda")), QSize(1100, 800));
        shot(l + QStringLiteral("_source"));
        screen->_setView(QStringLiteral("en"));
        shot(l + QStringLiteral("_translation"));
        screen->_setView(QStringLiteral("both"));
        shot(l + QStringLiteral("_dual"));
        screen->_setView(QStringLiteral("ko"));

        (void)screen->_flipTo(QStringLiteral("en"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->flipValue() > 0.25; }, 5000));
        shot(l + QStringLiteral("_flip_mid"));
        QSignalSpy ended(screen, &AgendaEditorScreen::flipEnded);
        if (screen->isFlipping()) {
            ASSERT_TRUE(ended.wait(10000));
        }
        flipTo("ko");
        ASSERT_EQ(l10n().uiLanguage(), l);

        auto* edit = screen->mainEdit();
        QTextCursor c = edit->textCursor();
        c.setPosition(9);
        c.setPosition(20, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
        screen->_selectionMenu(static_cast<AgendaPaneEdit*>(edit), edit->mapToGlobal(QPoint(240, 60)));
        ASSERT_NE(screen->selectionMenu(), nullptr);
        // The menu is a window of its own: a picture of the editor with it laid over.
        QImage withMenu = window->grab().toImage();
        {
            QPainter p(&withMenu);
            const QPoint at = window->mapFromGlobal(screen->selectionMenu()->pos());
            p.drawPixmap(at, screen->selectionMenu()->grab());
        }
        withMenu.save(QDir(screenshotFolder()).filePath(QStringLiteral("agenda_") + l + QStringLiteral("_selection_menu.png")));
        screen->selectionMenu()->close();

        (void)screen->_openRefDrawer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QWidget*>(QStringLiteral("agendaRefDrawer")) != nullptr; }, 5000));
        shot(l + QStringLiteral("_drawer"));
        ModalOverlay::finishFrom(window->findChild<QWidget*>(QStringLiteral("agendaRefDrawer")), {});
        QCoreApplication::processEvents();

        (void)screen->_openSnippetSheet();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QWidget*>(QStringLiteral("agendaSnippetSheet")) != nullptr; }, 5000));
        shot(l + QStringLiteral("_snippets"));
        ModalOverlay::finishFrom(window->findChild<QWidget*>(QStringLiteral("agendaSnippetSheet")), {});
        close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        open(sample(QStringLiteral("minutes")), QSize(1100, 800));
        auto* minutesEdit = static_cast<AgendaPaneEdit*>(screen->mainEdit());
        QTextCursor end(screen->mainDoc());
        end.movePosition(QTextCursor::End);
        minutesEdit->setTextCursor(end);
        minutesEdit->setCaretPlaced(true);
        screen->_insertText(QStringLiteral("\n"));
        screen->_insertStyled(l == QLatin1String("ko") ? QStringLiteral("결정 182-03-1: ") : QStringLiteral("Decision T.E.182-03-1: "),
                              l == QLatin1String("ko") ? QStringLiteral("정원 예산 승인") : QStringLiteral("Garden budget approved"),
                              AgendaEditorScreen::kDecisionColor, {QStringLiteral("Fund"), QStringLiteral("Community")});
        shot(l + QStringLiteral("_decision"));
        close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        open(sample(QStringLiteral("memo")), QSize(420, 800));
        shot(l + QStringLiteral("_narrow_toolbar"));
        close();
    }
}

} // namespace
} // namespace zelvora::test
