/*
 * Checks what the editor can put into a document (quotes, decision lines, reference cards,
 * snippets and pictures) along with the drawer, sheet and dialogs that lead there. Plain text from
 * text() stands for the content and runs() for the look, so a test can tell a wrong insertion from
 * wrong formatting. The tray and the snippets are filled before the drawer or sheet that lists
 * them is opened. Loops close each screen before the next case, because text() and select() work
 * on the current one.
 */
#include "agenda_editor_fixture.h"

#include "platform/standard_folders.h"
#include "services/agenda/agenda_text.h"
#include "services/workspace/text_snippet_repository.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/desk/desk_navigator.h"

#include <QDir>
#include <QImage>
#include <QPushButton>

namespace zelvora::test {
namespace {

class AgendaInserts : public AgendaEditorFixture {
  protected:
    static RefCard card(const char* ko, const char* en, const char* source) {
        RefCard c;
        c.text = u8(ko);
        c.textEn = u8(en);
        c.source = u8(source);
        c.fullSource = c.source;
        return c;
    }
    QString text() const { return screen->mainDoc()->toPlainText(); }
    // Positions are offsets into the plain text, and equal ones place a bare caret without a
    // selection.
    void select(int from, int to) {
        QTextCursor c = screen->mainEdit()->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        screen->mainEdit()->setTextCursor(c);
        // Moving the cursor from code is no click by the user, so the mark that the caret has been
        // placed is set by hand.
        static_cast<AgendaPaneEdit*>(screen->mainEdit())->setCaretPlaced(true);
    }
    // The runs of the main side as (text, attributes).
    QList<QPair<QString, Json>> runs() const {
        QList<QPair<QString, Json>> out;
        // A run without formatting gets an empty object in place of the missing field, so callers
        // can use empty() on it.
        for (const Json& op : ops(*screen->mainDoc()))
            out.append({JsonText::field(op, "insert"), op.contains("attributes") ? op["attributes"] : Json::object()});
        return out;
    }
};

TEST_F(AgendaInserts, QuotesWrapAndUnwrapTheSelection) {
    // A caret at 1 in "ab" gets an empty pair and ends up between the marks, at 2. A selection
    // that includes its own marks loses them. A lone opening mark is not a wrapped text, so it is
    // wrapped like a letter and gives three characters. For "hello", 1 to 3 is "el", and the new
    // selection 1 to 5 takes in both marks.
    const struct {
        const char* text;
        int from, to;
        const char* after;
        int selFrom, selTo;
    } cases[] = {
        {"ab", 1, 1, "a\u201C\u201Db", 2, 2},
        {"\u201Chi\u201D", 0, 4, "hi", 0, 2},
        {"\u201C", 0, 1, "\u201C\u201C\u201D", 0, 3},
        {"hello", 1, 3, "h\u201Cel\u201Dlo", 1, 5},
    };
    for (const auto& c : cases) {
        open(stored(QStringLiteral("memo"), QStringLiteral("Memo_Q"), agendaDelta(u8(c.text))));
        select(c.from, c.to);
        screen->_wrapQuote();
        EXPECT_EQ(text(), u8(c.after)) << c.text;
        const QTextCursor cur = screen->mainEdit()->textCursor();
        EXPECT_EQ(cur.selectionStart(), c.selFrom) << c.text;
        EXPECT_EQ(cur.selectionEnd(), c.selTo) << c.text;
        close();
    }
}

TEST_F(AgendaInserts, ADecisionLineIsGreenWithSmallChipsAndAPlainLineBreak) {
    open(stored(QStringLiteral("minutes"), QStringLiteral("Minutes_M"), agendaDelta(QStringLiteral("Start"))));
    // "Start" has five letters, so 5 is the end of the line; the break inserted next puts the
    // decision on a line of its own.
    select(5, 5);
    screen->_insertText(QStringLiteral("\n"));
    screen->_insertStyled(u8("결정 1: "), QStringLiteral("Budget"), AgendaEditorScreen::kDecisionColor,
                          {QStringLiteral("Fund"), QStringLiteral("Core_Activities")});
    // Each chip carries a blank on both sides and is set off by one more: two blanks stand before
    // "#Fund", and three between the chips.
    EXPECT_EQ(text(), u8("Start\n결정 1: Budget  #Fund   #Core_Activities \n"));
    const QList<QPair<QString, Json>> r = runs();
    // Matches a whole run and returns a null value if there is none, so a chip that had merged
    // with its neighbours would not be found.
    auto find = [&](const QString& t) {
        for (const auto& [s, a] : r)
            if (s == t) return a;
        return Json();
    };
    EXPECT_EQ(find(QStringLiteral("Budget")), (Json{{"bold", true}, {"color", "#1B7A3E"}}));
    for (const char* chip : {" #Fund ", " #Core_Activities "}) {
        const Json a = find(QString::fromLatin1(chip));
        EXPECT_EQ(a["background"], "#DCEFE2") << chip;
        EXPECT_EQ(a["color"], "#1B7A3E") << chip;
        EXPECT_EQ(a["small"], true) << chip;
    }
    for (const auto& [s, a] : r)
        if (s.contains(QLatin1Char('\n')) && s != QLatin1String("Start\n")) {
            EXPECT_TRUE(a.empty()) << "the line break is plain";
        }
    // Typing starts only after the screen has finished styling, so that the keys are not taken for
    // part of the insertion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->styling(); }, 5000));
    QTest::keyClicks(screen->mainEdit(), QStringLiteral("next"));
    // "next" need not be a run of its own: if it has merged with the plain line break, find()
    // returns null, and then the last run must be without attributes.
    EXPECT_TRUE(find(QStringLiteral("next")).is_null() || runs().last().second.empty());
}

TEST_F(AgendaInserts, TextTypedAfterADecisionTurnsPlainOnlyInMinutes) {
    // The text is "D: Vote", so position 7, used below, is right behind the green word. The colour
    // is in lower case here, which is why it is raised to upper case before the comparison.
    const QString decision = QStringLiteral(R"([{"insert":"D: "},{"insert":"Vote","attributes":{"bold":true,"color":"#1b7a3e"}},{"insert":"\n"}])");
    const struct {
        const char* kind;
        bool plain;
    } cases[] = {{"minutes", true}, {"memo", false}, {"writing", false}};
    for (const auto& c : cases) {
        open(stored(QString::fromLatin1(c.kind), QStringLiteral("Minutes_N"), decision));
        QSignalSpy normalized(screen, &AgendaEditorScreen::normalized);
        screen->mainEdit()->setFocus();
        select(7, 7);
        QTest::keyClicks(screen->mainEdit(), QStringLiteral("xy"));
        if (c.plain) {
            // The signal may already have come during the key clicks, and wait() only sees a later
            // one, so the count is looked at first.
            ASSERT_TRUE(normalized.count() > 0 || normalized.wait(5000)) << c.kind;
        }
        // Memo and writing have no signal to wait for; pending events run here so that an unwanted
        // change would be seen.
        QCoreApplication::processEvents();
        Json typed;
        for (const auto& [s, a] : runs())
            if (s.contains(QStringLiteral("xy")) || s == QLatin1String("Votexy")) typed = a;
        const bool green = JsonText::field(typed, "color").toUpper() == AgendaEditorScreen::kDecisionColor;
        EXPECT_EQ(!green, c.plain) << c.kind << " " << ops(*screen->mainDoc()).dump();
        // Insert 0 is "D: " and insert 1 the green run. In minutes it stays "Vote"; elsewhere it
        // has grown to "Votexy".
        EXPECT_EQ(JsonText::field(ops(*screen->mainDoc())[1], "insert"), c.plain ? QStringLiteral("Vote") : QStringLiteral("Votexy"))
            << "the decision keeps its look; elsewhere the typed text shares it";
        close();
    }
}

TEST_F(AgendaInserts, CardsGoInByTheInsertLanguageSetOffByLineBreaks) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // With "both", English goes above Korean, each trimmed, and the source follows on a line with
    // a dash. A card without English falls back to Korean even when "en" is chosen. Text already
    // there gets a line break first, so "before" is followed by the card on the next line, and a
    // card of blanks changes nothing.
    const struct {
        const char* refLang;
        RefCard card;
        const char* start;
        const char* after;
    } cases[] = {
        {"both", card(" 한글 ", " English ", "Src 1:2"), "", "English\n한글\n— Src 1:2\n"},
        {"ko", card("한글", "English", ""), "", "한글\n"},
        {"en", card("한글만", "", "S"), "", "한글만\n— S\n"},
        {"both", card("둘", "two", ""), "before", "before\ntwo\n둘\n"},
        {"both", card("  ", "", ""), "same", "same"},
    };
    for (const auto& c : cases) {
        open(stored(QStringLiteral("writing"), QStringLiteral("W"), c.start[0] ? agendaDelta(u8(c.start)) : QString()));
        screen->setRefLang(QString::fromLatin1(c.refLang));
        screen->insertRefCard(c.card);
        EXPECT_EQ(text(), u8(c.after)) << c.refLang << " " << c.after;
        close();
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    open(stored(QStringLiteral("writing"), QStringLiteral("W"), {}));
    // No insert language is set here, so it has to come from the interface. This card has no
    // English and goes in as Korean, while the second one uses its English.
    screen->insertRefCard(card("한글", "", ""));
    screen->insertRefCard(card("한글2", "English2", ""));
    EXPECT_EQ(screen->refLang(), QStringLiteral("en")) << "an English interface inserts English";
    EXPECT_EQ(text(), u8("한글\n\nEnglish2\n"));
}

TEST_F(AgendaInserts, InsertAllPutsEveryCardInTrayOrderAndKeepsThem) {
    for (const char* t : {"one", "two", "three"}) refTray().add(card(t, "", ""));
    open(stored(QStringLiteral("writing"), QStringLiteral("W")));
    screen->setRefLang(QStringLiteral("ko"));
    (void)screen->_openRefDrawer();
    QPushButton* all = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        all = window->findChild<QPushButton*>(QStringLiteral("agendaRefInsertAll"));
        return all && all->isVisible();
    }, 5000));
    EXPECT_EQ(window->findChildren<QFrame*>(QStringLiteral("agendaRefCard")).size(), 3);
    QTest::mouseClick(all, Qt::LeftButton);
    // Each card ends with a line break and the next is set off by another, hence the empty lines
    // between them and the single break at the end.
    EXPECT_EQ(text(), QStringLiteral("one\n\ntwo\n\nthree\n"));
    // Inserting copies the cards; the tray is not used up.
    EXPECT_EQ(refTray().cards().size(), 3);
}

TEST_F(AgendaInserts, ADragFromTheRightEdgeOpensTheDrawerExceptInMinutes) {
    // Starts 10 and 20 pixels from the right edge count as edge drags, one 80 pixels in does not.
    // Minutes refuse the drawer even for a start at the edge.
    const struct {
        const char* kind;
        int startFromRight;
        bool opens;
    } cases[] = {{"writing", 10, true}, {"memo", 20, true}, {"minutes", 10, false}, {"writing", 80, false}};
    for (const auto& c : cases) {
        open(stored(QString::fromLatin1(c.kind), QStringLiteral("W")));
        QWidget* viewport = screen->mainEdit()->viewport();
        // The distance is measured on the screen widget, but the events go to the text viewport,
        // so the point is converted to its coordinates.
        const QPoint start = viewport->mapFrom(screen, QPoint(screen->width() - c.startFromRight, 300));
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &e);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // Eight moves of 10 pixels to the left with a constant 2 pixels of height: clearly
        // sideways, and in steps as a real drag would come.
        for (int dx = 10; dx <= 80; dx += 10) send(QEvent::MouseMove, start - QPoint(dx, 2), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start - QPoint(80, 2), Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("agendaRefDrawer")) != nullptr, c.opens) << c.kind << " " << c.startFromRight;
        // An open drawer is ended before the screen closes; otherwise the next case could find it
        // in the window.
        if (QWidget* d = window->findChild<QWidget*>(QStringLiteral("agendaRefDrawer"))) ModalOverlay::finishFrom(d, {});
        close();
        // Objects waiting for deletion are still children of the window, and findChild would
        // return them in the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AgendaInserts, TheSnippetSheetShowsTheSideBeingEdited) {
    textSnippetRepository().ensureTables();
    textSnippetRepository().all();
    textSnippetRepository().add(QStringLiteral("한글만"), QString());
    textSnippetRepository().add(QStringLiteral("둘 다"), QStringLiteral("Both sides"));
    // Four rows are expected though only two are added above: the first two are there already.
    // "한글만" has no English, so it appears in Korean on the English side as well.
    const struct {
        const char* view;
        QStringList rows;
    } cases[] = {
        {"ko", {u8("회의는 기도로 시작 되었습니다."), u8("전번 회의록 인준"), u8("한글만"), u8("둘 다")}},
        {"en", {u8("The meeting opened with prayer."), u8("Approval of previous minutes"), u8("한글만"), u8("Both sides")}},
    };
    for (const auto& c : cases) {
        open(stored(QStringLiteral("minutes"), QStringLiteral("Minutes_S")));
        screen->_setView(QString::fromLatin1(c.view));
        (void)screen->_openSnippetSheet();
        QStringList shown;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            shown.clear();
            for (QPushButton* b : window->findChildren<QPushButton*>(QStringLiteral("agendaSnippetRow")))
                if (b->isVisible()) shown << b->text();
            return shown.size() == 4;
        }, 5000));
        EXPECT_EQ(shown, c.rows) << c.view;
        QPushButton* last = window->findChildren<QPushButton*>(QStringLiteral("agendaSnippetRow")).last();
        QTest::mouseClick(last, Qt::LeftButton);
        // The document of the side being edited has to start with the text of the row, so the
        // click inserts what the sheet showed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return text().startsWith(c.rows.last()); }, 5000)) << text().toStdString();
        close();
    }
}

TEST_F(AgendaInserts, ASnippetWithBothFieldsBlankIsNotSaved) {
    textSnippetRepository().ensureTables();
    // Counted before the dialogs, since the table need not be empty; the checks below are relative
    // to this number.
    const int before = int(textSnippetRepository().all().size());
    open(stored(QStringLiteral("minutes"), QStringLiteral("Minutes_S")));
    (void)screen->_addSnippetDialog();
    answer(QStringLiteral("agendaAddSnippetDialog"), std::nullopt);
    // Gives a wrong save the chance to happen before the rows are counted again.
    QCoreApplication::processEvents();
    EXPECT_EQ(int(textSnippetRepository().all().size()), before);
    (void)screen->_addSnippetDialog();
    QDialog* d = dialogNamed(QStringLiteral("agendaAddSnippetDialog"));
    ASSERT_NE(d, nullptr);
    // One filled field is enough. The blanks around the text are trimmed and the Korean side stays
    // empty.
    d->findChild<QLineEdit*>(QStringLiteral("agendaSnippetEn"))->setText(QStringLiteral("  English only "));
    QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("agendaAskYes")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(textSnippetRepository().all().size()) == before + 1; }, 5000));
    EXPECT_EQ(textSnippetRepository().all().last().contentEn, QStringLiteral("English only"));
    EXPECT_TRUE(textSnippetRepository().all().last().content.isEmpty());
}

TEST_F(AgendaInserts, ANewWritingIsTitledAfterTheCardOrTheDay) {
    // Without a source the title is the word for a writing in the interface language plus month
    // and day: 5 March gives "0305". A source replaces all of it and is trimmed.
    const struct {
        const char* lang;
        const char* source;
        const char* title;
    } cases[] = {{"ko", "", "글 0305"}, {"en", "", "Writing 0305"}, {"ko", "  Hidden Words 5 ", "Hidden Words 5"}};
    for (const auto& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        EXPECT_EQ(agendaNewWritingTitle(card("t", "", c.source), QDate(2026, 3, 5)), u8(c.title)) << c.lang << c.source;
    }
}

TEST_F(AgendaInserts, WithNoEditorOpenAGemMakesAWritingWithTheCard) {
    auto* home = new QWidget;
    // The window is the parent, but the navigator is a local object: it goes at the end of the
    // test, before the fixture destroys the window, so it is not deleted twice.
    DeskNavigator nav(home, window.get());
    nav.resize(900, 700);
    window->show();
    ASSERT_EQ(RefCardInserter::current(), nullptr);
    (void)createWritingAndInsert(home, &nav, card("보석", "Gem", "Source 3"));
    answer(QStringLiteral("agendaNewWritingDialog"), std::nullopt);
    AgendaEditorScreen* opened = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The cast gives null as long as something other than an editor is on top, so the wait
        // covers both the opening and the insertion.
        opened = qobject_cast<AgendaEditorScreen*>(nav.top());
        return opened && opened->mainDoc()->toPlainText().contains(QStringLiteral("Gem"));
    }, 5000));
    // The new document's id contains its title, which here comes from the card's source, "Source
    // 3".
    EXPECT_EQ(opened->doc().id, QStringLiteral("mw:Source 3.qdelta"));
    EXPECT_EQ(opened->doc().kind, QStringLiteral("writing"));
    EXPECT_TRUE(row(QStringLiteral("mw:Source 3.qdelta")).has_value());
    EXPECT_EQ(opened->mainDoc()->toPlainText(), u8("Gem\n— Source 3\n")) << "an English interface inserts the English text";
    nav.pop();
    // The popped screen may only be marked for deletion; running that now lets its destructor save
    // before the row is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QTest::qWaitFor([&] { return agendaPlain(row(QStringLiteral("mw:Source 3.qdelta"))->deltaKo).contains(QStringLiteral("Gem")); }, 5000))
        << "found saved after it closes";
}

TEST_F(AgendaInserts, PicturesAreCopiedAndShownOnlyFromLocalFiles) {
    // The ending is in capitals on purpose: the copies are expected to end in ".png".
    const QString source = TempHome::current()->path() + QStringLiteral("/Photo.PNG");
    QImage big(1600, 1200, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    ASSERT_TRUE(big.save(source, "PNG"));
    dialogs->openAnswer = {source};
    open(stored(QStringLiteral("memo"), QStringLiteral("Memo_P")));
    // The folder is removed first, so the copies counted below come from this test, and inserting
    // has to work without the folder.
    QDir(agendaImagesFolder()).removeRecursively();
    (void)screen->_insertGalleryImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text().count(QChar(0xFFFC)) == 1; }, 5000));
    (void)screen->_insertGalleryImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text().count(QChar(0xFFFC)) == 2; }, 5000));
    const QStringList copies = QDir(agendaImagesFolder()).entryList(QDir::Files);
    ASSERT_EQ(copies.size(), 2);
    // The same picture went in twice and must give two files, so that one copy does not replace
    // the other.
    EXPECT_NE(copies[0], copies[1]);
    for (const QString& name : copies) EXPECT_TRUE(name.endsWith(QStringLiteral(".png"))) << name.toStdString();
    EXPECT_TRUE(screen->isDirty());
    const QImage shown = AgImageEmbed::load(QDir(agendaImagesFolder()).filePath(copies[0]));
    // The picture of 1600 by 1200 has to be scaled down into 640 by 480 when it is shown.
    EXPECT_LE(shown.width(), 640);
    EXPECT_LE(shown.height(), 480);
    // A null image has width and height 0 and would pass both limits above, so this check gives
    // them their meaning.
    EXPECT_FALSE(shown.isNull());

    // Devices, a web address, an empty path and a missing file all have to give a null image;
    // reading one of the devices could block or never end.
    for (const char* path : {"/dev/zero", "/dev/stdin", "http://example.com/a.png", "", "/no/such/file.png"})
        EXPECT_TRUE(AgImageEmbed::load(QString::fromLatin1(path)).isNull()) << path;
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(AgImageEmbed::placeholder(), QStringLiteral("(이미지)"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(AgImageEmbed::placeholder(), QStringLiteral("(image)"));
}

} // namespace
} // namespace zelvora::test
