/*
 * Checks how signatures and templates get into the body of a compose and out of it again. The
 * compose remembers the chosen signature and the exact block it inserted, and later changes look
 * for that block in the body to replace or remove it, leaving the user's text and any quote as
 * they are. Templates go to the cursor or in front of the block, and may change the subject and
 * the signature's language. Most of these operations are coroutines, so the tests pass them to
 * finish() or wait for their effect. Store settings that shape the opening body have to be made
 * before the compose is opened.
 */
#include "mail/compose/compose_signatures_fixture.h"

#include "services/mail/mail_template_fill.h"
#include "support/qtry.h"
#include "ui/mail/compose/mail_compose_dialog.h"

#include <QFocusEvent>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ComposeBody : public MccComposeFixture {};

// The mail that replies and forwards refer to. Its date is fixed, so the header text does not
// change with the day of the run.
MailHeaderItem bodySource() {
    MailHeaderItem h;
    h.fa = QStringLiteral("kim@example.org");
    h.s = QStringLiteral("Plans");
    h.d = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 1), Qt::UTC);
    return h;
}

// A forward whose text under its header holds the very signature block.
MailComposeOptions forwardOptions(const QString& block) {
    MailComposeOptions o;
    o.mode = ComposeMode::forward;
    o.source = bodySource();
    // The block appears here once, below the header. After the compose has put in its own
    // signature the body holds two copies.
    o.initialBody = QStringLiteral("\n\n\n") + L10nService::instance().tr(QStringLiteral("mailForwardHeader")) + QStringLiteral("\nx") + block;
    return o;
}

TEST_F(ComposeBody, ANewMailStartsWithItsDefaultSignatureAndCountsAsUnchanged) {
    for (const bool delimiter : {true, false}) {
        // Set before the compose opens, because the opening signature is rendered with it.
        MailTemplateRepository::instance().setSignatureDelimiter(delimiter);
        MailComposeDialog* c = opened();
        ASSERT_TRUE(c);
        EXPECT_EQ(body(c), delimiter ? blockAB : QStringLiteral("\n\nA\nB"));
        EXPECT_EQ(caret(c), 0);
        EXPECT_EQ(c->state()._signatureId, sigAB);
        // Has to be checked before the next signature is set, since that one does count as a
        // change.
        EXPECT_FALSE(c->_isDirty()) << "the opening signature is no edit";
        EXPECT_TRUE(finish(c->_setSignature(sigAny)));
        EXPECT_EQ(body(c), delimiter ? QStringLiteral("\n\n-- \nany") : QStringLiteral("\n\nany"));
        EXPECT_TRUE(c->_isDirty()) << "a signature picked afterwards is";
        window.reset();
        drainEvents();
    }
}

TEST_F(ComposeBody, AReplyGetsTheSignatureAboveTheQuote) {
    MailComposeOptions o;
    o.mode = ComposeMode::reply;
    o.source = bodySource();
    o.sourceBody = MailBody{std::nullopt, QStringLiteral("line"), std::nullopt, {}};
    MailComposeDialog* c = opened(o);
    ASSERT_TRUE(c);
    // The signature comes first, then the gap, then the quote, whose first line is kept as the
    // anchor.
    EXPECT_EQ(body(c), blockAB + QStringLiteral("\n\n\n") + *c->state()._quoteAnchor + QStringLiteral("\n> line"));
}

TEST_F(ComposeBody, AForwardReplacesTheFirstCopyOfTheBlock) {
    MailComposeDialog* c = opened(forwardOptions(blockAB));
    ASSERT_TRUE(c);
    const QString header = *c->state()._quoteAnchor;
    ASSERT_TRUE(body(c).startsWith(blockAB + QStringLiteral("\n\n\n") + header)) << body(c).toStdString();
    const QString below = body(c).mid(blockAB.size());
    // Without a second copy below the header the check at the end would prove nothing.
    ASSERT_TRUE(below.contains(blockAB)) << below.toStdString();
    // The forwarded message holds the same text: only the block above it changes.
    EXPECT_TRUE(finish(c->_setSignature(sigAny)));
    EXPECT_EQ(body(c), QStringLiteral("\n\n-- \nany") + below);
}

TEST_F(ComposeBody, NoneRemovesTheBlockTheSameAgainRendersInPlaceBlankInsertsNothing) {
    MailComposeDialog* c = opened();
    ASSERT_TRUE(c);
    // The text is set directly but holds the block the compose remembers, so the next call can
    // find it between the user's lines.
    c->state()._body->setPlainText(QStringLiteral("Hi") + blockAB + QStringLiteral("\nP.S."));
    EXPECT_TRUE(finish(c->_setSignature(sigAB)));
    EXPECT_EQ(body(c), QStringLiteral("Hi") + blockAB + QStringLiteral("\nP.S.")) << "rendered anew in place";
    EXPECT_TRUE(finish(c->_setSignature(std::nullopt)));
    // The two line feeds that open the block go with it. The one before P.S. is the user's and
    // stays.
    EXPECT_EQ(body(c), QStringLiteral("Hi\nP.S."));
    EXPECT_EQ(c->state()._signatureId, std::nullopt);
    EXPECT_EQ(c->state()._sigBlock, std::nullopt);
    EXPECT_TRUE(finish(c->_setSignature(sigBlank)));
    EXPECT_EQ(body(c), QStringLiteral("Hi\nP.S."));
    EXPECT_EQ(c->state()._sigBlock, std::nullopt);
    // A signature without text is still remembered as the choice, though no block stands in the
    // body for it.
    EXPECT_EQ(c->state()._signatureId, sigBlank);
}

TEST_F(ComposeBody, AnEditedBlockIsLeftAloneAndADeletedSignatureLeavesTheBody) {
    MailComposeDialog* c = opened();
    ASSERT_TRUE(c);
    c->state()._body->setPlainText(QStringLiteral("Hi\n\n-- \nA\nB edited"));
    // The last argument asks for a change just where the block is found, so nothing is inserted
    // when it is not.
    EXPECT_TRUE(finish(c->_setSignature(sigAB, false, true)));
    EXPECT_EQ(body(c), QStringLiteral("Hi\n\n-- \nA\nB edited")) << "only-if-found does nothing to an edited block";
    c->state()._body->setPlainText(QStringLiteral("Hi") + blockAB);
    MailTemplateRepository::instance().deleteSignature(sigAB);
    // The block is found this time, but its signature is gone from the store: the block is taken
    // out and the choice cleared.
    EXPECT_TRUE(finish(c->_setSignature(sigAB, false, true)));
    EXPECT_EQ(body(c), QStringLiteral("Hi"));
    EXPECT_EQ(c->state()._signatureId, std::nullopt);
}

TEST_F(ComposeBody, ATemplateGoesInFrontOfTheSignatureOrAtTheCursor) {
    MailComposeDialog* c = opened();
    ASSERT_TRUE(c);
    EXPECT_TRUE(finish(c->_insertTemplate(tpl(QStringLiteral("en"), QString(), QStringLiteral("T")))));
    EXPECT_EQ(body(c), QStringLiteral("T") + blockAB);
    // The body has not been visited yet, so the template goes to the very start, and the cursor
    // ends up behind its one character.
    EXPECT_EQ(caret(c), 1);
    EXPECT_EQ(c->state()._templateLang, QStringLiteral("en"));
    // The user typed and left the cursor after the text: the template goes right there.
    c->state()._body->setFocus();
    c->state()._body->setPlainText(QStringLiteral("Dear ") + blockAB);
    // The focus event is sent by hand, as a test window may not become the active one. It sets
    // _bodyTouched, from which point the cursor position counts.
    QFocusEvent visit(QEvent::FocusIn);
    QCoreApplication::sendEvent(c->state()._body, &visit);
    ASSERT_TRUE(c->state()._bodyTouched);
    // Position 5 is the end of "Dear ", so T goes there and the cursor moves on to 6.
    placeCaret(c, 5);
    EXPECT_TRUE(finish(c->_insertTemplate(tpl(QStringLiteral("en"), QString(), QStringLiteral("T")))));
    EXPECT_EQ(body(c), QStringLiteral("Dear T") + blockAB);
    EXPECT_EQ(caret(c), 6);
    // "Dear T" is 6 characters long, so position 10 lies within the signature block. The template
    // then goes before the block, set off from the text by a blank line.
    placeCaret(c, 10);
    EXPECT_TRUE(finish(c->_insertTemplate(tpl(QStringLiteral("en"), QString(), QStringLiteral("U")))));
    EXPECT_EQ(body(c), QStringLiteral("Dear T\n\nU") + blockAB) << "a cursor inside the signature is not used";
}

TEST_F(ComposeBody, AnEnglishTemplateSwitchesAKoreanSignatureButNotOneForAnyLanguage) {
    MailComposeDialog* c = opened();
    ASSERT_TRUE(c);
    EXPECT_TRUE(finish(c->_setSignature(sigKo)));
    EXPECT_TRUE(finish(c->_insertTemplate(tpl(QStringLiteral("en"), QString(), QStringLiteral("T")))));
    // The store lists the shipped English signatures first: the first English one in store order wins.
    QString firstEn;
    // Looks up the expected signature in the store itself, so the test does not depend on which
    // signatures are shipped.
    for (const MailSignature& s : MailTemplateRepository::instance().signatures())
        if (s.lang == QLatin1String("en")) {
            firstEn = s.id;
            break;
        }
    EXPECT_EQ(c->state()._signatureId, firstEn);
    EXPECT_TRUE(body(c).startsWith(QStringLiteral("T"))) << body(c).toStdString();
    // A signature for any language fits a Korean template too, so this one has to stay.
    EXPECT_TRUE(finish(c->_setSignature(sigAny)));
    EXPECT_TRUE(finish(c->_insertTemplate(tpl(QStringLiteral("ko"), QString(), QStringLiteral("K")))));
    EXPECT_EQ(c->state()._signatureId, sigAny);
}

TEST_F(ComposeBody, TheSubjectIsSetWhenEmptyAskedWhenDifferentAndKeptWhenEqual) {
    MailComposeDialog* c = opened();
    ASSERT_TRUE(c);
    // Two blanks count as an empty subject, so the template's subject replaces them without a
    // question.
    c->state()._subject->setText(QStringLiteral("  "));
    EXPECT_TRUE(finish(c->_insertTemplate(tpl(QStringLiteral("en"), QString(), QStringLiteral("T")))));
    EXPECT_EQ(c->state()._subject->text(), QString()) << "an empty subject is set even to an empty one";
    c->state()._subject->setText(QStringLiteral("Same"));
    EXPECT_TRUE(finish(c->_insertTemplate(tpl(QStringLiteral("en"), QStringLiteral("Same"), QStringLiteral("T")))));
    EXPECT_FALSE(window->findChild<QDialog*>(QStringLiteral("mtpl-replaceSubject")));
    for (const char* answer : {"mtpl_keepSubject", "mtpl_replaceSubject"}) {
        c->state()._subject->setText(QStringLiteral("Mine"));
        // Despite its name the flag starts false and turns true once the insertion is done.
        auto running = std::make_shared<bool>(false);
        // The lambda captures nothing and takes task and flag as parameters, which a coroutine
        // keeps in its own frame; captures would belong to the lambda object. The shared pointer
        // keeps the flag alive even if a failed assertion leaves the test early.
        auto run = [](QCoro::Task<> t, std::shared_ptr<bool> into) -> QCoro::Task<> {
            co_await std::move(t);
            *into = true;
        };
        // The insertion stops at the question until a button is clicked, so it has to run beside
        // the test instead of being waited for with finish().
        auto runner = run(c->_insertTemplate(tpl(QStringLiteral("en"), QStringLiteral("Theirs"), QStringLiteral("T"))), running);
        QDialog* ask = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = window->findChild<QDialog*>(QStringLiteral("mtpl-replaceSubject"))); }, 5000));
        ask->findChild<QPushButton*>(QString::fromLatin1(answer))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return *running; }, 5000));
        EXPECT_EQ(c->state()._subject->text(), QString::fromLatin1(answer) == QLatin1String("mtpl_keepSubject") ? QStringLiteral("Mine")
                                                                                                          : QStringLiteral("Theirs"));
        // Lets the answered dialog be cleaned up, so the search in the next round does not pick it
        // up again.
        drainEvents();
    }
}

TEST_F(ComposeBody, AnOpeningTemplateKeepsAGivenSubjectWithoutAskingAndCountsAsUnchanged) {
    MailComposeOptions o;
    o.initialSubject = QStringLiteral("Given");
    o.initialTemplate = tpl(QStringLiteral("en"), QStringLiteral("From template"), QStringLiteral("Hello {my_email}"));
    MailComposeDialog* c = open(o);
    ASSERT_TRUE(c);
    // The opening template arrives after the compose is shown, so the test waits for its text
    // before it looks at subject and changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return body(c).startsWith(QStringLiteral("Hello")); }, 5000)) << body(c).toStdString();
    EXPECT_EQ(body(c), QStringLiteral("Hello me1@example.org") + blockAB);
    EXPECT_EQ(c->state()._subject->text(), QStringLiteral("Given"));
    EXPECT_FALSE(window->findChild<QDialog*>(QStringLiteral("mtpl-replaceSubject")));
    EXPECT_FALSE(c->_isDirty());
}

TEST_F(ComposeBody, AValueThatLooksLikeATokenGoesInAsText) {
    // The name is written straight to the database, so the repository has to reload before a
    // compose reads it.
    database().sql().exec(QStringLiteral("UPDATE email_accounts SET display_name = '{my_email}' WHERE id = 'acc1'"));
    EmailAccountRepository::instance().reload();
    const QString sig = saveSig(QStringLiteral("Name"), QStringLiteral("en"), QStringLiteral("{my_name}"));
    MailTemplateRepository::instance().setDefaultSignature(QStringLiteral("acc1"), false, sig);
    MailComposeDialog* c = opened();
    ASSERT_TRUE(c);
    EXPECT_EQ(body(c), QStringLiteral("\n\n-- \n{my_email}"));
    EXPECT_TRUE(finish(c->_insertTemplate(tpl(QStringLiteral("en"), QStringLiteral("{my_name}"), QStringLiteral("{my_name}/{my_email}")))));
    EXPECT_EQ(c->state()._subject->text(), QStringLiteral("{my_email}"));
    EXPECT_TRUE(body(c).startsWith(QStringLiteral("{my_email}/me1@example.org"))) << body(c).toStdString();
}

TEST_F(ComposeBody, ReplacingTheBodyKeepsTheCursorAndIsOneUndoStep) {
    MailComposeDialog* c = opened();
    ASSERT_TRUE(c);
    c->state()._body->setPlainText(QStringLiteral("abc {x} def"));
    placeCaret(c, 9);
    // Position 9 lies between d and e of def. Three characters become five before it, so the
    // cursor moves to 11 and stays between the same letters.
    c->_replaceBodyKeepingCursor(QStringLiteral("abc XXXXX def"));
    EXPECT_EQ(caret(c), 11) << "a change before the cursor moves it";
    placeCaret(c, 2);
    c->_replaceBodyKeepingCursor(QStringLiteral("abc Y def"));
    EXPECT_EQ(caret(c), 2) << "a change after it leaves it";
    c->state()._body->undo();
    // One undo takes back the last replacement alone; the earlier one is a step of its own.
    EXPECT_EQ(body(c), QStringLiteral("abc XXXXX def"));
}

TEST_F(ComposeBody, TheSignatureMenuListsNoneTheSignaturesAndManage) {
    MailComposeDialog* c = opened();
    ASSERT_TRUE(c);
    auto* button = c->findChild<QToolButton*>(QStringLiteral("msig_button"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), tr("msig_label") + QStringLiteral(": AB"));
    EXPECT_LE(button->width(), 150);
    ASSERT_TRUE(c->findChild<QToolButton*>(QStringLiteral("mtpl_button")));
    QMenu* menu = button->menu();
    // The entries are checked after aboutToShow, which is raised here without opening the menu.
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QStringList values;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) values << a->data().toString();
    const QList<MailSignature>& sigs = MailTemplateRepository::instance().signatures();
    // One entry for no signature comes before the stored ones and one for the manager after them,
    // hence the 2 here and the shift by one below.
    ASSERT_EQ(values.size(), sigs.size() + 2);
    EXPECT_EQ(values.first(), QString());
    EXPECT_EQ(values.last(), QStringLiteral("__manage__"));
    for (int i = 0; i < sigs.size(); ++i) EXPECT_EQ(values.at(i + 1), sigs.at(i).id);
    for (QAction* a : menu->actions())
        if (a->data().toString() == sigAB) { EXPECT_TRUE(a->isChecked()); }
    // Separators carry no data either, so the entry for no signature is the one with empty data
    // that is not a separator.
    for (QAction* a : menu->actions())
        if (a->data().toString().isEmpty() && !a->isSeparator()) a->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->state()._signatureId; }, 5000));
    EXPECT_EQ(body(c), QString());
    // The words differ by language and the face is at most 150 pixels wide, so the text is either
    // whole or cut with an ellipsis.
    EXPECT_TRUE(tr("msig_label") + QStringLiteral(": ") + tr("msig_none") == button->text() || button->text().endsWith(QChar(0x2026)));
    // A long name is cut with an ellipsis and the face keeps its width.
    MailSignature longName = *MailTemplateRepository::instance().signatureById(sigAny);
    longName.name = QString(80, QLatin1Char('N'));
    MailTemplateRepository::instance().saveSignature(longName);
    // Choosing the signature brings its new, long name to the button.
    EXPECT_TRUE(finish(c->_setSignature(sigAny)));
    EXPECT_TRUE(button->text().endsWith(QChar(0x2026))) << button->text().toStdString();
    EXPECT_TRUE(button->text().startsWith(tr("msig_label") + QStringLiteral(": N")));
    EXPECT_LE(button->width(), 150);
}

TEST_F(ComposeBody, ASwitchOfSenderTakesItsDefaultOrRendersTheChosenOneAnew) {
    seedAccounts(3);
    auto& store = MailTemplateRepository::instance();
    // One account for each case: acc1 opens with the Korean signature, acc2 has another default
    // and acc3 has none.
    store.setDefaultSignature(QStringLiteral("acc1"), false, sigKo);
    store.setDefaultSignature(QStringLiteral("acc2"), false, sigAny);
    store.setDefaultSignature(QStringLiteral("acc3"), false, std::nullopt);
    MailComposeDialog* c = opened();
    ASSERT_TRUE(c);
    ASSERT_EQ(body(c), QStringLiteral("\n\n-- \n김\nme1@example.org"));
    // The account without a default comes first, while the chosen signature still holds the
    // sender's address: me1 turning into me3 shows that it was rendered again.
    c->_switchAccount(account(3));
    QTRY_COMPARE_WITH_TIMEOUT(body(c), QStringLiteral("\n\n-- \n김\nme3@example.org"), 5000);
    EXPECT_EQ(c->state()._signatureId, sigKo) << "no default: the chosen one stays, with the new sender";
    c->_switchAccount(account(2));
    QTRY_COMPARE_WITH_TIMEOUT(body(c), QStringLiteral("\n\n-- \nany"), 5000);
    EXPECT_EQ(c->state()._signatureId, sigAny);
}

TEST_F(ComposeBody, TheManagerClosingRendersAnEditedSignatureInPlace) {
    MailComposeDialog* c = opened();
    ASSERT_TRUE(c);
    c->state()._body->setPlainText(QStringLiteral("Hi") + blockAB);
    auto* button = c->findChild<QToolButton*>(QStringLiteral("msig_button"));
    // Fills the menu first, so that the entry for the manager can be found and triggered.
    QMetaObject::invokeMethod(button->menu(), "aboutToShow");
    QAction* manage = nullptr;
    for (QAction* a : button->menu()->actions())
        if (a->data().toString() == QLatin1String("__manage__")) manage = a;
    ASSERT_TRUE(manage);
    manage->trigger();
    QDialog* manager = nullptr;
    // The manager opens from the menu entry, so the test looks for it by class name until it is
    // visible.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QDialog* d : window->findChildren<QDialog*>())
            if (d->inherits("zelvora::MailSignatureManager") && d->isVisible()) manager = d;
        return manager != nullptr;
    }, 5000));
    // The signature is changed in the store while the manager is open, and closing the manager is
    // what makes the compose take it over.
    MailSignature edited = *MailTemplateRepository::instance().signatureById(sigAB);
    edited.body = QStringLiteral("A\nC");
    MailTemplateRepository::instance().saveSignature(edited);
    manager->reject();
    QTRY_COMPARE_WITH_TIMEOUT(body(c), QStringLiteral("Hi\n\n-- \nA\nC"), 5000);
    // The remembered block has to follow the new text, or the next change would look for a block
    // that is no longer in the body.
    EXPECT_EQ(c->state()._sigBlock, QStringLiteral("\n\n-- \nA\nC"));
}

TEST_F(ComposeBody, TheTemplateButtonInsertsThePickedTemplate) {
    MailTemplateRepository::instance().ensureLoaded();
    ASSERT_FALSE(MailTemplateRepository::instance().templates().isEmpty()) << "the shipped templates";
    MailComposeDialog* c = opened();
    ASSERT_TRUE(c);
    const QString before = body(c);
    c->findChild<QToolButton*>(QStringLiteral("mtpl_button"))->click();
    QDialog* picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = window->findChild<QDialog*>(QStringLiteral("mtpl-picker"))) && picker->isVisible(); }, 5000));
    auto* list = picker->findChild<QListView*>(QStringLiteral("mtpl-picker-list"));
    ASSERT_TRUE(list && list->model()->rowCount() > 0);
    // The id comes from the list's first row, so the test works with whichever template is shipped
    // first.
    const QString id = list->model()->index(0, 0).data(Qt::UserRole).toString();
    const std::optional<MailTemplate> t = MailTemplateRepository::instance().templateById(id);
    ASSERT_TRUE(t);
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    // The click goes to the viewport, since visualRect() gives its coordinates in that space.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    picker->findChild<QPushButton*>(QStringLiteral("mtpl-picker-insert"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(c->state()._templateLang, t->lang, 5000);
    EXPECT_NE(body(c), before);
    // The template's language may have brought another signature, so the end of the body is
    // compared with the block the compose holds now and not with blockAB.
    ASSERT_TRUE(c->state()._sigBlock);
    EXPECT_TRUE(body(c).endsWith(*c->state()._sigBlock)) << "the signature stays below the template";
}

TEST_F(ComposeBody, OddTemplatesKeepWhatTheUserWrote) {
    QString big;
    while (big.size() < 1024 * 1024) big += QStringLiteral("line of a long template {foo}\n");
    struct Case {
        const char* name;
        QString text;
        QString expectedStart;
    };
    // Tokens that are not known and braces without a name have to come through unchanged. The long
    // template repeats a line of 30 characters, so the 40 checked reach into its second line.
    const Case cases[] = {
        {"empty template", QString(), QStringLiteral("Typed")},
        {"unknown and doubled-brace tokens", QStringLiteral("{foo} {{bar}} {}"), QStringLiteral("Typed{foo} {{bar}} {}")},
        {"a 1 MB template", big, QStringLiteral("Typed") + big.left(40)},
    };
    MailComposeDialog* c = opened();
    ASSERT_TRUE(c);
    // Marks the body as visited once for all cases, so each template goes to the cursor behind
    // Typed.
    QFocusEvent visit(QEvent::FocusIn);
    QCoreApplication::sendEvent(c->state()._body, &visit);
    for (const Case& k : cases) {
        c->state()._body->setPlainText(QStringLiteral("Typed") + blockAB);
        placeCaret(c, 5);
        EXPECT_TRUE(finish(c->_insertTemplate(tpl(QStringLiteral("en"), QString(), k.text))));
        EXPECT_TRUE(body(c).startsWith(k.expectedStart)) << k.name;
        EXPECT_TRUE(body(c).endsWith(blockAB)) << k.name;
        // 5 is the length of Typed. The exact sum shows that nothing was trimmed, added or lost,
        // not even the line feed that ends the long template.
        EXPECT_EQ(body(c).size(), 5 + k.text.size() + blockAB.size()) << k.name;
    }
}

TEST_F(ComposeBody, TheInlineHandleInsertsIntoTheAttachedComposeOnly) {
    openWindow();
    MailComposeHandle handle;
    EXPECT_FALSE(handle.isAttached());
    EXPECT_TRUE(finish(handle.popOut())) << "nothing attached: done at once";
    // With no compose attached this insertion is dropped and not kept for later; the body checked
    // further down holds a single T.
    EXPECT_TRUE(finish(handle.insertTemplate(tpl(QStringLiteral("en"), QStringLiteral("S"), QStringLiteral("T")))));
    MailComposeOptions o;
    o.inlinePane = true;
    // The compose gets a plain pointer to the handle, so the handle has to outlive it. It is
    // declared first, and the compose is deleted before the test ends.
    o.handle = &handle;
    o.onClose = [](bool) {};
    auto* c = new MailComposeDialog(account(), o, window.get());
    c->show();
    EXPECT_TRUE(handle.isAttached());
    EXPECT_EQ(handle.attachedState(), c);
    // The opening signature arrives after show(). Waiting for it makes sure the template has a
    // block to go in front of.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->state()._sigBlock.has_value(); }, 5000));
    EXPECT_TRUE(finish(handle.insertTemplate(tpl(QStringLiteral("en"), QStringLiteral("S"), QStringLiteral("T")))));
    EXPECT_EQ(body(c), QStringLiteral("T") + blockAB);
    EXPECT_EQ(c->state()._subject->text(), QStringLiteral("S"));
    // Deleting the compose has to detach the handle by itself, or the handle would go on pointing
    // at a destroyed dialog.
    delete c;
    EXPECT_FALSE(handle.isAttached());
    EXPECT_EQ(handle.attachedState(), nullptr);
}

} // namespace
} // namespace zelvora::test
