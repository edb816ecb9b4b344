/*
 * Adds signatures to the compose fixture, and the means to read and drive the compose body. SetUp
 * lets the base create the accounts, then saves four signatures and makes sigAB the default of
 * acc1 for new mails and replies. opened() shows a compose and waits for its opening signature
 * step, after which body(), caret() and placeCaret() work on its text field. Steps that return a
 * task go through finish(), which runs the event loop until they end.
 */
#pragma once

#include "mail/compose/compose_fixture.h"
#include "repositories/mail_template_repository.h"

#include <QCoro/QCoroTask>
#include <QTextCursor>
#include <memory>

namespace zelvora::test {

// A picture under build/test-shots/mcc.
inline bool mccShot(QWidget* w, const QString& name) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString dir = screenshotFolder() + QStringLiteral("/mcc");
    QDir().mkpath(dir);
    return w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// An inline compose of that width in the window, as the mail screen's pane holds it.
inline MailComposeDialog* mccInlineCompose(QWidget* window, const EmailAccount& account, int width, int height = 640) {
    MailComposeOptions o;
    o.inlinePane = true;
    // A do-nothing handler: the compose is built directly here, not through show(), so there is no
    // result to wait for. The window owns it as its parent.
    o.onClose = [](bool) {};
    auto* c = new MailComposeDialog(account, o, window);
    c->resize(width, height);
    c->show();
    return c;
}

// A compose fixture whose accounts keep the store's default signatures, with signatures of its own:
// "sigAB" (en, renders "A" and "B"), "sigKo" (ko), "sigAny" (no language), "sigBlank" (renders blank).
class MccComposeFixture : public ComposeFixture {
  protected:
    // Keeps the seeding in the base SetUp from clearing the default signatures.
    bool withoutSignatures() const override { return false; }
    void SetUp() override {
        ComposeFixture::SetUp();
        auto& store = MailTemplateRepository::instance();
        // The store's own signatures are put in place before the fixture adds its four.
        store.ensureSignatures();
        sigKo = saveSig(QStringLiteral("Korean"), QStringLiteral("ko"), QStringLiteral("김\n{my_email}"));
        sigAB = saveSig(QStringLiteral("AB"), QStringLiteral("en"), QStringLiteral("A\nB"));
        sigAny = saveSig(QStringLiteral("Any"), QString(), QStringLiteral("any"));
        sigBlank = saveSig(QStringLiteral("Blank"), QStringLiteral("en"), QStringLiteral("{my_phone}\n  "));
        store.setSignatureDelimiter(true);
        store.setDefaultSignature(QStringLiteral("acc1"), false, sigAB);
        store.setDefaultSignature(QStringLiteral("acc1"), true, sigAB);
    }
    static QString saveSig(const QString& name, const QString& lang, const QString& body) {
        MailSignature s;
        s.name = name;
        s.lang = lang;
        s.body = body;
        // The caller needs the id of the saved signature, because the one built here has none set.
        return MailTemplateRepository::instance().saveSignature(s).id;
    }
    static MailTemplate tpl(const QString& lang, const QString& subject, const QString& body) {
        MailTemplate t;
        // The id follows from the language alone, so two templates in the same language share one:
        // en gives t-en.
        t.id = QStringLiteral("t-") + lang;
        t.lang = lang;
        t.name = QStringLiteral("T");
        t.subject = subject;
        t.body = body;
        return t;
    }
    // Runs a step of the compose to its end.
    static bool finish(QCoro::Task<> task, int ms = 10000) {
        // Shared with the coroutine, so a task that ends after the timeout still writes to live
        // memory.
        auto done = std::make_shared<bool>(false);
        auto run = [](QCoro::Task<> t, std::shared_ptr<bool> into) -> QCoro::Task<> {
            co_await std::move(t);
            *into = true;
        };
        auto runner = run(std::move(task), done);
        return QTest::qWaitFor([&] { return *done; }, ms);
    }
    static QString body(MailComposeDialog* c) { return c->state()._body->toPlainText(); }
    static int caret(MailComposeDialog* c) { return c->state()._body->textCursor().position(); }
    static void placeCaret(MailComposeDialog* c, int at) {
        // textCursor() returns a copy, so moving it has no effect until it is set back. Moving it
        // this way also drops a selection.
        QTextCursor cur = c->state()._body->textCursor();
        cur.setPosition(at);
        c->state()._body->setTextCursor(cur);
    }
    // The compose once its opening signature step ran.
    MailComposeDialog* opened(MailComposeOptions o = {}) {
        MailComposeDialog* c = open(std::move(o));
        // The outcome of the wait is ignored: a compose that gets no signature uses up the three
        // seconds and is returned all the same.
        if (c) (void)QTest::qWaitFor([&] { return c->state()._sigBlock.has_value() || c->state()._signatureId.has_value(); }, 3000);
        drainEvents();
        return c;
    }

    QString sigAB, sigKo, sigAny, sigBlank;
    // The text sigAB adds to a body: two line breaks, the delimiter line with its trailing blank,
    // then A and B. That makes 2 + 3 + 1 + 3 = 9 characters, which matters when counting caret
    // positions.
    const QString blockAB = QStringLiteral("\n\n-- \nA\nB");
};

} // namespace zelvora::test
