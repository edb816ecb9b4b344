/*
 * Checks how the text of .doc files is fetched through the external antiword program: what it is
 * called with, how its output is cleaned, and which reason is given when there is no text. Most
 * tests put a shell script named antiword first on PATH, so that its output, exit code and timing
 * can be chosen freely. The last test uses the real program and is skipped where it is not
 * installed.
 */
#include "import/office/office_fixture.h"

#include "support/qstring_print.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>

namespace zelvora::test {
namespace {

// What a Word 97-2003 file starts with: antiword (here a fake one) is only asked about such files.
const QByteArray kCompound = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "DOC";

// Puts a fake `antiword` (a shell script) first on the search path for one test.
class DocText : public OfficeFiles {
  protected:
    void SetUp() override {
        OfficeFiles::SetUp();
        _oldPath = qgetenv("PATH");
    }
    // PATH belongs to the whole process, so a fake left on it would be found by the tests that run
    // later.
    void TearDown() override { qputenv("PATH", _oldPath); }

    // Each call replaces the script and builds PATH from the saved value, so repeated calls do not
    // pile up. The old folders stay behind the new one because the scripts still need tools such
    // as sleep.
    void fakeAntiword(const QByteArray& script) {
        const QString bin = path(QStringLiteral("bin"));
        const QString p = write(QStringLiteral("bin/antiword"), "#!/bin/sh\n" + script);
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.toLocal8Bit() + ':' + _oldPath);
    }

  private:
    QByteArray _oldPath;
};

TEST_F(DocText, AntiwordGetsAnArgumentListWithTheAbsolutePath) {
    const QString args = path(QStringLiteral("args"));
    // The script writes each argument in its own brackets, so an argument that was split or joined
    // on the way would show.
    fakeAntiword("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + args.toLocal8Bit() +
                 "'\necho 'Converted \u2019text'\n");
    // Quotes, a command substitution and a typographic apostrophe stay part of the one argument.
    const QString doc = write(QStringLiteral("it's \u2019$(touch pwned) \"x\".doc"), kCompound);
    EXPECT_EQ(svc().extractDocText(doc), QStringLiteral("Converted 'text"));
    EXPECT_EQ(QString::fromUtf8(readAll(args)), QStringLiteral("[-m]\n[UTF-8.txt]\n[%1]\n").arg(doc));
    // Looked for in the test's folder and in the working directory, the places where a shell that
    // ran the substitution would most likely have left the file.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
    EXPECT_EQ(svc().extractTextByFormat(doc, FileFormat::doc), svc().extractDocText(doc));
}

TEST_F(DocText, AFailingMissingOrSilentAntiwordGivesNothingAndSaysWhy) {
    auto& l10n = L10nService::instance();
    auto unreadable = [&](const char* detail) {
        return l10n.t(QStringLiteral("textImportDocUnreadable"), {{QStringLiteral("detail"), QLatin1String(detail)}});
    };
    const QString doc = write(QStringLiteral("a.doc"), kCompound);
    // A failed run gives no text even if it printed some. Its reason is the first line of the
    // error output, trimmed, or the exit code when there is none. Blank output with exit code 0 is
    // no failure, so the reason is empty.
    const struct {
        const char* name;
        QByteArray script;
        QString why;
    } cases[] = {
        {"fails", "echo 'partial text' ; printf '  is encrypted \\nmore\\n' >&2 ; exit 1\n", unreadable("is encrypted")},
        {"fails without a word", "exit 3\n", unreadable("3")},
        {"prints only blanks", "printf '  \\n\\n'\n", QString()},
    };
    for (const auto& c : cases) {
        fakeAntiword(c.script);
        // A starting value that no case expects, so the last case shows that the reason is
        // actually cleared.
        QString why = QStringLiteral("unset");
        EXPECT_EQ(TextImportService::_extractDocTextWithin(doc, TextImportService::kDocTimeLimitMs, &why), QString()) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
    fakeAntiword("echo text; kill -9 $$\n");
    QString why;
    EXPECT_EQ(TextImportService::_extractDocTextWithin(doc, TextImportService::kDocTimeLimitMs, &why), QString());
    EXPECT_FALSE(why.isEmpty()) << "a reader killed by a signal";
    // Line ends become plain line feeds, and the two blank lines in between shrink to one.
    fakeAntiword("echo 'Word text\r\n\r\n\r\nnext'\n");
    EXPECT_EQ(svc().extractDocText(doc), QStringLiteral("Word text\n\nnext"));
    EXPECT_EQ(svc().extractDocText(path(QStringLiteral("missing.doc"))), QString());
    // The old folders are left out this time, so that an installed antiword cannot be found
    // either.
    qputenv("PATH", path(QStringLiteral("empty")).toLocal8Bit());
    EXPECT_EQ(TextImportService::_extractDocTextWithin(doc, TextImportService::kDocTimeLimitMs, &why), QString());
    EXPECT_EQ(why, l10n.tr(QStringLiteral("textImportDocNoReader")));
    // A file that is no Word file at all never reaches antiword.
    expectWrongKind([&] { svc().extractDocText(write(QStringLiteral("typed.doc"), "Typed by hand.")); }, "DOC");
}

TEST_F(DocText, AHangingAntiwordIsKilledAtTheLimit) {
    const QString pidFile = path(QStringLiteral("pid"));
    // exec turns the shell itself into sleep, so the recorded process id is that of the process
    // that hangs. The early output checks that text from a run cut short is thrown away.
    fakeAntiword(QByteArray("echo $$ > '") + pidFile.toLocal8Bit() + "'\necho 'early output'\nexec sleep 60\n");
    const QString doc = write(QStringLiteral("hang.doc"), kCompound);
    QElapsedTimer timer;
    timer.start();
    QString why;
    EXPECT_EQ(TextImportService::_extractDocTextWithin(doc, 700, &why), QString());
    EXPECT_EQ(why, L10nService::instance().tr(QStringLiteral("textImportDocTimedOut")));
    // Far above the limit of 700 ms, to allow for a slow machine, but well below the 60 seconds of
    // the sleep.
    EXPECT_LT(timer.elapsed(), 10'000);
    const pid_t pid = readAll(pidFile).trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and only asks whether the process exists. A killed process that
    // nobody has waited for still counts as existing, so it must have been reaped too.
    EXPECT_NE(::kill(pid, 0), 0) << "the process outlived the limit";
}

TEST_F(DocText, ARealDocumentGivesAntiwordsText) {
    const QString antiword = QStandardPaths::findExecutable(QStringLiteral("antiword"));
    if (antiword.isEmpty()) GTEST_SKIP() << "antiword is not installed (scripts/install-deps.sh installs it)";
    const QString doc = fixture("letter.doc");
    QProcess proc;
    // Runs the real program directly with the arguments the service is expected to use, which
    // gives a reference for the service's own result.
    proc.start(antiword, {QStringLiteral("-m"), QStringLiteral("UTF-8.txt"), doc});
    ASSERT_TRUE(proc.waitForFinished(20000));
    ASSERT_EQ(proc.exitCode(), 0);
    const QString direct = QString::fromUtf8(proc.readAllStandardOutput());
    const QString ours = svc().extractDocText(doc);
    EXPECT_EQ(ours, TextImportService::_normalizeExtractedText(direct));
    EXPECT_TRUE(ours.startsWith(QStringLiteral("Dear friend,\nThe harvest came in early this year;"))) << ours.toStdString();

    // The same file marked encrypted: antiword refuses it, and so there is no text.
    QByteArray bytes = readAll(doc);
    const qsizetype flags = 3 * 512 + 0x0B; // the WordDocument stream starts at the third sector
    // Byte 3 * 512 + 11 = 1547 holds the encryption flag in its lowest bit. Setting only that bit
    // leaves the other flags as they were. The offset fits this fixture's layout and must be
    // worked out again if letter.doc is replaced.
    bytes[flags] = char(bytes.at(flags) | 0x01);
    EXPECT_EQ(svc().extractDocText(write(QStringLiteral("locked.doc"), bytes)), QString());
}

} // namespace
} // namespace zelvora::test
