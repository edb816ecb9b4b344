/*
 * Drives the agenda editor screen through its life: typing and the delayed save, a failing write,
 * view switches with the flip, full screen, renaming, deleting, sharing, odd stored bodies and
 * formatting. Apart from the pure geometry check of the flip, a test stores a document, opens it
 * in the fixture's window, acts through widgets or the screen's own methods, and then compares
 * repository rows, text documents, widgets or signals. Tests that change the interface language
 * leave it to the base fixture to set English again.
 */
#include "agenda_editor_fixture.h"

#include "services/agenda/agenda_text.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zelvora::test {
namespace {

class AgendaEditor : public AgendaEditorFixture {};

// What the program prints while it lives: standard output goes to a file of its own.
class AgendaCapturedOutput {
  public:
    AgendaCapturedOutput() : _file(TempHome::current()->path() + QStringLiteral("/stdout.txt")) {
        // Text buffered before the capture still belongs to the real output, so it is written out
        // before descriptor 1 changes.
        std::fflush(stdout);
        // This duplicate keeps the real output reachable once descriptor 1 points at the file;
        // restore() needs it to switch back.
        _saved = ::dup(1);
        const int fd = ::open(QFile::encodeName(_file).constData(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ::dup2(fd, 1);
        ::close(fd);
    }
    ~AgendaCapturedOutput() { restore(); }
    // Ends the capture before reading, so that the buffered text has reached the file; whatever is
    // printed later goes to the real output again. A file that cannot be opened gives an empty
    // text.
    QString text() {
        restore();
        QFile f(_file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

  private:
    void restore() {
        // Both text() and the destructor come here. -1 marks the switch back as done, so the
        // second call does not touch a descriptor that is already closed.
        if (_saved < 0) return;
        // Flushed while descriptor 1 is still the file; any later, the buffered text would land in
        // the real output.
        std::fflush(stdout);
        ::dup2(_saved, 1);
        ::close(_saved);
        _saved = -1;
    }
    QString _file;
    int _saved = -1;
};

TEST_F(AgendaEditor, TypingSavesOnceAfterTheLastKeystroke) {
    const AgendaDoc doc = stored(QStringLiteral("memo"), QStringLiteral("Memo_Plan"), agendaDelta(QStringLiteral("old")));
    open(doc);
    QSignalSpy saves(screen, &AgendaEditorScreen::saveEnded);
    AgendaCapturedOutput output;
    screen->mainEdit()->setFocus();
    screen->mainEdit()->moveCursor(QTextCursor::End);
    // Eight keystrokes, yet one save is expected: the write waits for a pause in the typing and
    // does not follow each key.
    QTest::keyClicks(screen->mainEdit(), QStringLiteral(" and new"));
    EXPECT_TRUE(screen->isDirty());
    EXPECT_TRUE(screen->saveTimerActive());
    EXPECT_EQ(saves.count(), 0) << "nothing before the timer";
    ASSERT_TRUE(saves.wait(10000));
    EXPECT_EQ(saves.count(), 1);
    EXPECT_TRUE(saves.first().first().toBool());
    EXPECT_FALSE(screen->saveTimerActive());
    EXPECT_FALSE(screen->isDirty());
    EXPECT_EQ(agendaPlain(row(doc.id)->deltaKo), QStringLiteral("old and new"));
    EXPECT_TRUE(row(doc.id)->deltaEn.isEmpty());
    const QString log = output.text();
    EXPECT_EQ(log.count(QStringLiteral("WQM-SAVE timer fire")), 1) << log.toStdString();
    // The log gives the length of the stored delta, not of the visible text: "old and new" has 11
    // characters, its delta more because of the JSON around them.
    const QString line = QStringLiteral("WQM-SAVE ok id=%1 kind=memo ko=%2 en=0 ").arg(doc.id).arg(row(doc.id)->deltaKo.size());
    EXPECT_EQ(log.count(line), 1) << "both delta lengths: " << log.toStdString();
    close();
    EXPECT_EQ(saves.count(), 1) << "nothing left to save on leaving";
}

TEST_F(AgendaEditor, AFailedWriteIsShownAndTheEditsStay) {
    const AgendaDoc doc = stored(QStringLiteral("memo"), QStringLiteral("Memo_F"), agendaDelta(QStringLiteral("stored")));
    open(doc);
    QSignalSpy saves(screen, &AgendaEditorScreen::saveEnded);
    // Takes the session's database away so that the write has nowhere to go. `db` still holds it
    // and gives it back below.
    setSessionDatabase(nullptr);
    screen->mainEdit()->setFocus();
    screen->mainEdit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(screen->mainEdit(), QStringLiteral(" typed"));
    ASSERT_TRUE(saves.wait(10000));
    EXPECT_FALSE(saves.last().first().toBool());
    // The message is compared only up to its colon, because the error text that follows is not
    // known here.
    const QString failed = l10n().t(QStringLiteral("nodeSaveFailed"), {{QStringLiteral("error"), QString()}});
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (const QString& m : snacks())
            if (m.startsWith(failed.left(failed.indexOf(QLatin1Char(':'))))) return true;
        return false;
    }, 5000)) << snacks().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(agendaPlain(RichTextDelta::toText(*screen->mainDoc())), QStringLiteral("stored typed")) << "the edits stay";
    EXPECT_FALSE(screen->isDirty());
    setSessionDatabase(db);
    EXPECT_EQ(agendaPlain(row(doc.id)->deltaKo), QStringLiteral("stored")) << "the stored document is intact";
    // The screen no longer counts as dirty at this point, so the stored text can change only if
    // the button writes regardless of that flag.
    click(QStringLiteral("agendaSave"));
    // Had the click not led to another save, last() would still be the failed one and this check
    // would fail.
    EXPECT_TRUE(saves.last().first().toBool());
    EXPECT_EQ(agendaPlain(row(doc.id)->deltaKo), QStringLiteral("stored typed"));
}

TEST_F(AgendaEditor, SwitchingViewsWritesAtOnceAndFlipsOnlyWhereTheLanguageSwaps) {
    const AgendaDoc doc = stored(QStringLiteral("agenda"), QStringLiteral("Task_A"), agendaDelta(QStringLiteral("source")),
                                 agendaDelta(QStringLiteral("translation")));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    open(doc);
    QSignalSpy saves(screen, &AgendaEditorScreen::saveEnded);
    flipTo("both");
    EXPECT_EQ(saves.count(), 1) << "a view switch writes even without edits";
    EXPECT_TRUE(screen->isDual());
    EXPECT_FALSE(screen->savedUiLang().has_value()) << "source to dual is no flip";
    EXPECT_EQ(agendaPlain(RichTextDelta::toText(*screen->transDoc())), QStringLiteral("translation"));
    flipTo("ko");
    EXPECT_FALSE(screen->isDual());
    EXPECT_EQ(l10n().uiLanguage(), QStringLiteral("ko"));

    // `ui` is the interface language before the flip to the translation and `swapped` the one
    // expected after it: Korean turns into English, while English and Japanese both turn into
    // Korean.
    const struct {
        const char* ui;
        const char* swapped;
    } cases[] = {{"ko", "en"}, {"en", "ko"}, {"ja", "ko"}};
    for (const auto& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.ui));
        flipTo("en");
        EXPECT_EQ(l10n().uiLanguage(), QString::fromLatin1(c.swapped)) << c.ui;
        EXPECT_EQ(screen->viewLang(), QStringLiteral("en"));
        // The earlier language has to be remembered for the way back: English and Japanese both
        // end in Korean, so it could not be worked out from the swapped one.
        EXPECT_EQ(screen->savedUiLang().value_or(QString()), QString::fromLatin1(c.ui));
        EXPECT_EQ(agendaPlain(RichTextDelta::toText(*screen->mainDoc())), QStringLiteral("translation"));
        EXPECT_EQ(screen->chip(QStringLiteral("en"))->text(), l10n().tr(QStringLiteral("wqmViewTrans"))) << "rebuilt in the new language";
        flipTo("both");
        EXPECT_EQ(l10n().uiLanguage(), QString::fromLatin1(c.ui)) << "flipping back restores " << c.ui;
        EXPECT_TRUE(screen->isDual());
        EXPECT_FALSE(screen->savedUiLang().has_value());
        // Returns to the source view, so that the next case starts from the same view and with no
        // language put aside.
        flipTo("ko");
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    flipTo("en");
    ASSERT_EQ(l10n().uiLanguage(), QStringLiteral("en"));
    close();
    EXPECT_EQ(l10n().uiLanguage(), QStringLiteral("ko")) << "leaving restores the swapped language";
}

TEST_F(AgendaEditor, ClosingMidFlipRestoresTheLanguageAndSavesNothingTwice) {
    // One moment on each side of 0.5, where the sheet is edge-on, so that the close is tried both
    // while it turns away and while it turns back in.
    const struct {
        double at;
    } moments[] = {{0.2}, {0.7}};
    for (const auto& m : moments) {
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        const AgendaDoc doc = stored(QStringLiteral("memo"), QStringLiteral("Memo_Mid"), agendaDelta(QStringLiteral("kept")));
        open(doc);
        (void)screen->_flipTo(QStringLiteral("en"));
        // The fixture's flipTo() would end the animation at once; the flip is started directly
        // here because it has to be caught while it runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->flipValue() > m.at; }, 10000)) << m.at;
        close();
        // Lets queued work run after the screen is gone, so that a late step of the flip would
        // show up in the checks below.
        QCoreApplication::processEvents();
        EXPECT_EQ(l10n().uiLanguage(), QStringLiteral("ko")) << m.at;
        EXPECT_EQ(agendaPlain(row(doc.id)->deltaKo), QStringLiteral("kept"));
    }
}

TEST_F(AgendaEditor, TheFlipTurnsAwayToNinetyDegreesAndBackIn) {
    // The centre is (640, 400). The points mapped below lie at mid height, y = 400, and only their
    // horizontal movement is measured.
    const QSizeF size(1280, 800);
    EXPECT_TRUE(AgendaEditorScreen::flipTransform(0, size).isIdentity());
    const QTransform edge = AgendaEditorScreen::flipTransform(0.5, size);
    EXPECT_NEAR(edge.map(QPointF(0, 400)).x(), 640, 1) << "edge-on at half way";
    EXPECT_NEAR(edge.map(QPointF(1280, 400)).x(), 640, 1);
    const QTransform quarter = AgendaEditorScreen::flipTransform(0.25, size);
    const QTransform threeQuarter = AgendaEditorScreen::flipTransform(0.75, size);
    EXPECT_NEAR(quarter.map(QPointF(640, 400)).x(), 640, 0.01) << "about the centre";
    const double left = quarter.map(QPointF(0, 400)).x();
    const double right = quarter.map(QPointF(1280, 400)).x();
    EXPECT_GT(left, 0) << "the far side shrinks towards the centre";
    // Both distances are taken from the centre line at x = 640. A plain horizontal squeeze would
    // make them equal, so the difference is what proves the perspective.
    EXPECT_GT(right - 640, 640 - left) << "the near side comes closer";
    // Turning in from the other side mirrors turning away.
    EXPECT_NEAR(threeQuarter.map(QPointF(1280, 400)).x() - 640, 640 - left, 0.01);
    // With numbers: if the quarter turn put the right edge at x = 1100, this turn would have to
    // put the left edge at 1280 - 1100 = 180.
    EXPECT_NEAR(threeQuarter.map(QPointF(0, 400)).x(), 1280 - right, 0.01);
}

TEST_F(AgendaEditor, FullScreenHidesTheBarsAndKeepsTheActions) {
    open(stored(QStringLiteral("memo"), QStringLiteral("Memo_Full")));
    screen->mainEdit()->setFocus();
    // Held across the clicks, so the button has to be relabelled in place; if the row were
    // rebuilt, this pointer would dangle.
    QAbstractButton* full = screen->actionButton(QStringLiteral("agendaFull"));
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->text().endsWith(l10n().tr(QStringLiteral("wqmFullscreen"))));
    click(QStringLiteral("agendaFull"));
    EXPECT_TRUE(screen->isFull());
    EXPECT_FALSE(screen->topBar()->isVisible());
    EXPECT_FALSE(screen->toolbar()->isVisible());
    EXPECT_TRUE(full->isVisible()) << "the action row stays";
    EXPECT_TRUE(screen->mainEdit()->isVisible());
    EXPECT_FALSE(screen->mainEdit()->hasFocus()) << "the keyboard is put away";
    EXPECT_TRUE(full->text().endsWith(l10n().tr(QStringLiteral("wqmFullscreenExit"))));
    click(QStringLiteral("agendaFull"));
    EXPECT_TRUE(screen->topBar()->isVisible());
    EXPECT_TRUE(screen->toolbar()->isVisible());
}

TEST_F(AgendaEditor, RenameKeepsTheKindPrefix) {
    // Typed names are trimmed and get the kind's prefix in the interface language unless they
    // already carry it: "  Board  " becomes "Minutes_Board", and "Minutes_Board" is not prefixed
    // twice. A writing gets no prefix, and a blank name leaves the old title alone.
    const struct {
        const char* lang;
        const char* kind;
        const char* typed;
        const char* storedTitle;
    } cases[] = {
        {"en", "minutes", "  Board  ", "Minutes_Board"},
        {"en", "minutes", "Minutes_Board", "Minutes_Board"},
        {"ko", "minutes", "이사회", "회의록_이사회"},
        {"en", "writing", "Essay", "Essay"},
        {"en", "memo", "   ", "Memo_Old"},
    };
    for (const auto& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        const AgendaDoc doc = stored(QString::fromLatin1(c.kind), QStringLiteral("Memo_Old"));
        open(doc);
        screen->_renameTo(u8(c.typed));
        EXPECT_EQ(row(doc.id)->title, u8(c.storedTitle)) << c.typed;
        close();
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const AgendaDoc doc = stored(QStringLiteral("memo"), QStringLiteral("Memo_Old"));
    open(doc);
    // The same rename, now through the title button and its dialog. The row is polled because the
    // answer may be handled after the click has returned.
    click(QStringLiteral("agendaTitle"));
    answer(QStringLiteral("agendaRenameDialog"), QStringLiteral("Fresh"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return row(doc.id)->title == QStringLiteral("Memo_Fresh"); }, 5000));
    EXPECT_TRUE(screen->topBar()->findChild<QAbstractButton*>(QStringLiteral("agendaTitle"))->text().startsWith(QStringLiteral("Memo_Fresh")));
}

TEST_F(AgendaEditor, NothingIsSavedAfterTheTrashEvenWithFreshEdits) {
    const AgendaDoc doc = stored(QStringLiteral("memo"), QStringLiteral("Memo_Bin"), agendaDelta(QStringLiteral("kept")));
    open(doc);
    QSignalSpy saves(screen, &AgendaEditorScreen::saveEnded);
    screen->mainEdit()->setFocus();
    // Leaves unsaved text and a save due, which the deletion has to cancel.
    QTest::keyClicks(screen->mainEdit(), QStringLiteral("typed late"));
    click(QStringLiteral("agendaDelete"));
    answer(QStringLiteral("agendaDeleteDialog"), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isDeleted(); }, 5000));
    EXPECT_FALSE(screen->saveTimerActive());
    // Leaving a screen writes its pending edits; for a deleted document that write must not
    // happen, or the document could be back among the live ones.
    close();
    EXPECT_EQ(saves.count(), 0);
    EXPECT_FALSE(row(doc.id).has_value());
    const QList<AgendaDoc> trash = repo().trashByKind(QStringLiteral("memo"));
    ASSERT_EQ(trash.size(), 1);
    // The trash keeps the text as last stored, without "typed late".
    EXPECT_EQ(agendaPlain(trash[0].deltaKo), QStringLiteral("kept"));
}

TEST_F(AgendaEditor, ShareJoinsTheSidesUnderTheTitle) {
    // A blank line, ten U+2500 strokes and another blank line. The rule stands only between two
    // filled sides, so the case with just a translation has none.
    const QString rule = QStringLiteral("\n\n") + QString(10, QChar(0x2500)) + QStringLiteral("\n\n");
    const struct {
        QString ko, en, text;
    } cases[] = {
        {agendaDelta(QStringLiteral("원문")), agendaDelta(QStringLiteral("English")),
         QStringLiteral("Memo_S\n\n원문") + rule + QStringLiteral("English")},
        {{}, agendaDelta(QStringLiteral("only translation")), QStringLiteral("Memo_S\n\nonly translation")},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        // Requests pile up in the share sheet over the loop, while the check below expects exactly
        // one for the current case.
        share->requests.clear();
        open(stored(QStringLiteral("memo"), QStringLiteral("Memo_S"), c.ko, c.en));
        click(QStringLiteral("agendaShare"));
        // An empty expected text marks the case in which nothing is shared and a message appears
        // instead.
        if (c.text.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return snacks().contains(l10n().tr(QStringLiteral("wqmEmptyKoBody"))); }, 5000));
            EXPECT_TRUE(share->requests.isEmpty());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return share->requests.size() == 1; }, 5000));
            EXPECT_EQ(share->requests[0].text, c.text);
            EXPECT_EQ(share->requests[0].subject, QStringLiteral("Memo_S"));
        }
        close();
    }
}

TEST_F(AgendaEditor, BodiesThatAreNoDeltaOpenAsTextAndSaveAsADelta) {
    // 300 nested arrays are correct JSON syntax but hold no insert, so the body has to come back
    // as its own 600 characters.
    const QString deep = QString(300, QLatin1Char('[')) + QString(300, QLatin1Char(']'));
    const struct {
        QString body;
        QString shown;
    } cases[] = {
        {QStringLiteral("plain words, not JSON"), QStringLiteral("plain words, not JSON")},
        {QStringLiteral(R"({"text":"an object"})"), QStringLiteral(R"({"text":"an object"})")},
        {deep, deep},
        {QStringLiteral(R"([{"insert":{"image":"/dev/zero"}},{"insert":"\n"}])"), QString(QChar(0xFFFC))},
    };
    for (const auto& c : cases) {
        const AgendaDoc doc = stored(QStringLiteral("memo"), QStringLiteral("Memo_X"), c.body);
        open(doc);
        // In the last case the picture counts as one object replacement character in the plain
        // text. Reading /dev/zero never reaches an end, so a load that simply read the path would
        // hang here.
        EXPECT_EQ(screen->mainDoc()->toPlainText(), c.shown) << c.body.left(30).toStdString();
        // Nothing was edited, so it is the save itself that has to turn the text into a delta.
        click(QStringLiteral("agendaSave"));
        const Json saved = JsonText::parse(row(doc.id)->deltaKo);
        EXPECT_TRUE(saved.is_array()) << "stored as a proper delta";
        close();
    }
}

TEST_F(AgendaEditor, TheToolbarHasTheEditorsOwnSetAndWrapsOnANarrowWindow) {
    open(stored(QStringLiteral("memo"), QStringLiteral("Memo_T")));
    QStringList tips;
    for (QAbstractButton* b : screen->toolbar()->findChildren<QAbstractButton*>()) tips << b->toolTip();
    for (const char* present : {"Bold", "Small text", "Find", "Align centre", "Indent less", "Link"})
        EXPECT_TRUE(tips.contains(QString::fromLatin1(present))) << present;
    for (const char* absent : {"Undo", "Redo", "Quote", "Cut", "Copy", "Paste"})
        EXPECT_FALSE(tips.contains(QString::fromLatin1(absent))) << absent;
    // Whole tooltips are compared, so the bare "Quote" can be absent while this one, with the
    // marks in its name, is present.
    EXPECT_TRUE(tips.contains(QStringLiteral("Quote \u201C \u201D")));
    // Taken at the fixture's width of 900. After narrowing to 360, a growth of more than 40 pixels
    // counts as added rows.
    const int wide = screen->toolbar()->height();
    window->resize(360, 700);
    // The screen is given its size by hand, as in open(), so resizing the window alone is not
    // relied on.
    screen->resize(360, 700);
    QTRY_VERIFY_WITH_TIMEOUT(screen->toolbar()->height() > wide + 40, 5000) << "more rows";
    for (QAbstractButton* b : screen->toolbar()->findChildren<QAbstractButton*>())
        EXPECT_LE(b->geometry().right(), screen->toolbar()->width()) << b->toolTip().toStdString() << " wraps, never cut";
}

TEST_F(AgendaEditor, FormattingFollowsTheActivePaneOfTheDualView) {
    open(stored(QStringLiteral("memo"), QStringLiteral("Memo_D"), agendaDelta(QStringLiteral("ko side")),
                agendaDelta(QStringLiteral("en side"))));
    flipTo("both");
    EXPECT_FALSE(screen->findChild<AgendaEditCard*>(QStringLiteral("agendaCardMain"))->activeBorder() &&
                 screen->findChild<AgendaEditCard*>(QStringLiteral("agendaCardTrans"))->activeBorder());
    EXPECT_TRUE(screen->findChild<AgendaEditCard*>(QStringLiteral("agendaCardMain"))->activeBorder());
    // Focus decides which pane is active, and the toolbar formats that pane's document; the bold
    // click below depends on it.
    screen->transEdit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->transActive(); }, 5000));
    EXPECT_TRUE(screen->findChild<AgendaEditCard*>(QStringLiteral("agendaCardTrans"))->activeBorder());
    EXPECT_EQ(screen->activeDoc(), screen->transDoc());
    screen->transEdit()->selectAll();
    QAbstractButton* bold = nullptr;
    for (QAbstractButton* b : screen->toolbar()->findChildren<QAbstractButton*>())
        if (b->toolTip() == QLatin1String("Bold")) bold = b;
    ASSERT_NE(bold, nullptr);
    QTest::mouseClick(bold, Qt::LeftButton);
    EXPECT_EQ(ops(*screen->transDoc())[0]["attributes"]["bold"], true);
    EXPECT_FALSE(ops(*screen->mainDoc())[0].contains("attributes")) << "the source side is untouched";
    flipTo("ko");
    EXPECT_FALSE(screen->findChild<AgendaEditCard*>(QStringLiteral("agendaCardMain"))->activeBorder())
        << "the teal border only in the dual view";
}

TEST_F(AgendaEditor, TheSelectionMenuTogglesStylesAndPassesTheSelection) {
    open(stored(QStringLiteral("memo"), QStringLiteral("Memo_M"),
                QStringLiteral(R"([{"insert":"bold","attributes":{"bold":true}},{"insert":" plain\n"}])")));
    auto* edit = static_cast<AgendaPaneEdit*>(screen->mainEdit());
    QTextCursor c = edit->textCursor();
    // In "bold plain" the positions 0 to 4 cover the first word, 4 is where the blank stands, and
    // 5 to 10 cover the second word.
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    screen->_selectionMenu(edit, edit->mapToGlobal(QPoint(20, 20)));
    ASSERT_NE(screen->selectionMenu(), nullptr);
    QStringList labels;
    QAbstractButton* boldItem = nullptr;
    for (QAbstractButton* b : screen->selectionMenu()->buttons()) {
        labels << b->text();
        if (b->text() == QLatin1String("B")) boldItem = b;
    }
    for (const char* l : {"B", "I", "U", "S"}) EXPECT_TRUE(labels.contains(QString::fromLatin1(l))) << l;
    ASSERT_NE(boldItem, nullptr);
    boldItem->click();
    // The attribute has to disappear altogether; a bold stored as false would still leave an
    // attributes field behind.
    EXPECT_FALSE(ops(*screen->mainDoc())[0].contains("attributes")) << "bold text loses bold";
    c.setPosition(5);
    c.setPosition(10, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    screen->_toggleInline("bold");
    const Json after = ops(*screen->mainDoc());
    bool boldPlain = false;
    // Looks for a run that is exactly "plain". Had the blank before it turned bold as well, the
    // run would read " plain" and the check would fail.
    for (const Json& op : after)
        if (JsonText::field(op, "insert") == QLatin1String("plain")) boldPlain = op["attributes"]["bold"] == true;
    EXPECT_TRUE(boldPlain) << after.dump();
}

} // namespace
} // namespace zelvora::test
