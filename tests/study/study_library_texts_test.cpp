/*
 * Checks the text helpers of TavirStudyPage and its PDF check through tables of inputs and
 * expected answers, calling the helpers straight on the class without building a page. The loops
 * use EXPECT and print the input, so one wrong row does not hide the others. Two things reach
 * beyond plain strings: the title test switches the locale of the shared L10nService, and the PDF
 * test makes real files, a link and a pipe in a folder of the fixture.
 */
#include "study_page_fixture.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvora;
using namespace zelvora::test;

namespace {

class StudyLibraryTexts : public StudyPageFixture {};

// An accented letter counts as its base letter, so "Déjà Vu (2)" gives "dejavu2". Letters without
// such a base are dropped: "Ünïcödé—ØÆ" keeps only "unicode", and a Hangul title gives an empty
// key. Different titles can therefore share the empty key.
TEST_F(StudyLibraryTexts, TitleKeysFoldAccentsAndKeepOnlyLettersAndDigits) {
    const struct {
        QString text;
        QString key;
    } cases[] = {
        {QStringLiteral("Déjà Vu (2)"), QStringLiteral("dejavu2")},
        {QStringLiteral("The Kitáb-i-Aqdas"), QStringLiteral("thekitabiaqdas")},
        {QStringLiteral("ḤAṢṬ ẒĠ-ŽŠČÑÇ"), QStringLiteral("hastzgzscnc")},
        {QStringLiteral("Bahá'u'lláh's  Tablets"), QStringLiteral("bahaullahstablets")},
        {QStringLiteral("숨겨진 말씀"), QString()},
        {QStringLiteral("Ünïcödé—ØÆ"), QStringLiteral("unicode")},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(TavirStudyPage::_normScripKey(c.text), c.key) << c.text.toStdString();
}

// The lookup ignores case, accents, spacing and punctuation, yet a trailing number survives:
// "Paris Talks (2)" becomes "파리 강연 2". An unknown title comes back as it was typed. In English
// even a known title keeps its own spelling, such as "the   HIDDEN words!".
TEST_F(StudyLibraryTexts, KnownTitlesShowInKoreanOnlyInAKoreanInterface) {
    const struct {
        QString name;
        QString ko;
    } cases[] = {
        {QStringLiteral("The Hidden Words"), QStringLiteral("숨겨진 말씀")},
        {QStringLiteral("the   HIDDEN words!"), QStringLiteral("숨겨진 말씀")},
        {QStringLiteral("Kitab-i-Iqan"), QStringLiteral("키타비 이칸")},
        {QStringLiteral("Kitáb-i-Íqán"), QStringLiteral("키타비 이칸")},
        {QStringLiteral("Paris Talks (2)"), QStringLiteral("파리 강연 2")},
        {QStringLiteral("My own notes"), QStringLiteral("My own notes")},
    };
    for (const auto& c : cases) {
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        EXPECT_EQ(TavirStudyPage::_canonScrip(c.name), c.ko) << c.name.toStdString();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        EXPECT_EQ(TavirStudyPage::_canonScrip(c.name), c.name) << c.name.toStdString();
    }
}

TEST_F(StudyLibraryTexts, DatesShowInLocalTimeToTheMinuteAndOtherTextsUnchanged) {
    // The expected text is worked out through the machine's own zone, so the row with a Z holds
    // wherever the test runs. One second past 23:59 also shows that seconds are cut off; near
    // midnight the local date may differ from the UTC one.
    const QDateTime utc(QDate(2024, 11, 30), QTime(23, 59, 1), Qt::UTC);
    const QDateTime local = utc.toLocalTime();
    // The year is not padded while the other parts are, which agrees with the row where 0987 is
    // shown as 987.
    const QString utcShown = QStringLiteral("%1-%2-%3 %4:%5")
                                 .arg(local.date().year())
                                 .arg(local.date().month(), 2, 10, QLatin1Char('0'))
                                 .arg(local.date().day(), 2, 10, QLatin1Char('0'))
                                 .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
                                 .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
    // A text without a zone keeps its clock time, and fractions of three or six digits are both
    // accepted. Month 13 with hour 99 is no date, so that text is returned whole.
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("2024-03-05T07:08:09.123"), QStringLiteral("2024-03-05 07:08")},
        {QStringLiteral("2024-03-05T07:08:09.123456"), QStringLiteral("2024-03-05 07:08")},
        {QStringLiteral("0987-01-02T03:04:05"), QStringLiteral("987-01-02 03:04")},
        {QStringLiteral("2024-11-30T23:59:01Z"), utcShown},
        {QStringLiteral("yesterday"), QStringLiteral("yesterday")},
        {QStringLiteral("2024-13-45T99:00"), QStringLiteral("2024-13-45T99:00")},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(TavirStudyPage::_fmtScriptureDate(c.text), c.shown) << c.text.toStdString();
}

TEST_F(StudyLibraryTexts, OnlyARegularFileThatStartsWithPdfIsAPdf) {
    const QString dir = file(QStringLiteral("pdfs"));
    QDir().mkpath(dir);
    drawPdfPages(dir + QStringLiteral("/real.pdf"), 1);
    writeFile(dir + QStringLiteral("/four.pdf"), "%PDF");
    writeFile(dir + QStringLiteral("/three.pdf"), "%PD");
    writeFile(dir + QStringLiteral("/text.pdf"), "just some words, not a PDF");
    writeFile(dir + QStringLiteral("/lower.pdf"), "%pdf-1.4");
    writeFile(dir + QStringLiteral("/empty.pdf"), "");
    QDir().mkpath(dir + QStringLiteral("/folder.pdf"));
    // The pipe has to exist for the second half of the test, hence the ASSERT. It is kept out of
    // the table below because a blocking read there would hang the whole run.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/fifo.pdf")).constData(), 0600), 0);
    QFile::link(dir + QStringLiteral("/real.pdf"), dir + QStringLiteral("/link.pdf"));
    // Four bytes are enough: "%PDF" passes and "%PD" does not, and the case of the letters counts.
    // A link is judged by the file it leads to. The extension alone proves nothing, as the folder
    // and the text file show.
    const struct {
        QString path;
        bool pdf;
    } cases[] = {
        {dir + QStringLiteral("/real.pdf"), true},   {dir + QStringLiteral("/four.pdf"), true},
        {dir + QStringLiteral("/link.pdf"), true},   {dir + QStringLiteral("/three.pdf"), false},
        {dir + QStringLiteral("/text.pdf"), false},  {dir + QStringLiteral("/lower.pdf"), false},
        {dir + QStringLiteral("/empty.pdf"), false}, {dir + QStringLiteral("/folder.pdf"), false},
        {dir + QStringLiteral("/missing.pdf"), false},
        {QStringLiteral("/dev/zero"), false},        {QString(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(TavirStudyPage::_isValidPdf(c.path), c.pdf) << c.path.toStdString();

    // A pipe is never opened: a read of it would wait for a writer for ever. Should it wait, the
    // test writes a PDF's start into it to end the wait, and fails.
    const QByteArray fifo = QFile::encodeName(dir + QStringLiteral("/fifo.pdf"));
    // Holds -1 until the reader thread has stored 0 or 1. It is atomic because this thread polls
    // it while the other one writes it.
    std::atomic<int> answer{-1};
    std::thread reader([&] { answer = TavirStudyPage::_isValidPdf(QFile::decodeName(fifo)) ? 1 : 0; });
    const bool ended = QTest::qWaitFor([&] { return answer >= 0; }, 15000);
    if (!ended) {
        // Opening a pipe for writing without blocking succeeds only if a reader has it open, so
        // this cannot hang the test in its turn. Closing the end afterwards lets a reader that
        // wants more see the end of the data.
        const int w = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        const QByteArray start = "%PDF-1.4\n" + QByteArray(65536, ' ');
        if (w >= 0) {
            (void)!::write(w, start.constData(), start.size());
            ::close(w);
        }
    }
    // The thread must be joined before its object goes out of scope, or the program is terminated;
    // this is why a stuck read has to be released first.
    reader.join();
    EXPECT_TRUE(ended) << "the pipe was opened";
    EXPECT_EQ(answer, 0);
}

// Unlike the title keys above, these keep accents and hyphens: "Kitáb-i-Aqdas" is only lowercased.
// Tabs count as blanks, and a title made of nothing but brackets and blanks gives an empty key.
TEST_F(StudyLibraryTexts, BridgeKeysDropBlanksAndBracketsOnly) {
    const struct {
        QString title;
        QString key;
    } cases[] = {
        {QStringLiteral(" The (Hidden) [Words] {1} "), QStringLiteral("thehiddenwords1")},
        {QStringLiteral("Kitáb-i-Aqdas"), QStringLiteral("kitáb-i-aqdas")},
        {QStringLiteral("( ) [ ]\t{}"), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(TavirStudyPage::_bridgeKey(c.title), c.key) << c.title.toStdString();
}

} // namespace
