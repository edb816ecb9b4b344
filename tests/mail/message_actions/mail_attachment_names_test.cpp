/*
 * Checks three functions that turn a received attachment name into a file name and decide whether
 * a path lies directly in a folder. A raw name goes through mailSafeAttachmentName, which yields
 * one path component of bounded UTF-8 length. mailUniqueAttachmentName does the same and then
 * numbers the result while a callback reports it as taken, and mailPathInFolder judges folder and
 * path as text. The tests compare inputs with expected outputs and need no event loop and no files
 * on disk.
 */
#include "services/mail/mail_attachment_names.h"

#include "support/qstring_print.h"

#include <QSet>
#include <gtest/gtest.h>

namespace zelvora {
namespace {

// The limit counts UTF-8 bytes, not QChars: a Korean syllable is one QChar but three bytes, an
// emoji two QChars and four bytes.
int namesBytes(const QString& s) { return int(s.toUtf8().size()); }

// What every safe name keeps to, whatever came in.
void expectOneComponent(const QString& out) {
    EXPECT_LE(namesBytes(out), kMailAttachmentNameMaxBytes) << out.toStdString();
    EXPECT_FALSE(out.isEmpty());
    EXPECT_NE(out, QStringLiteral("."));
    EXPECT_NE(out, QStringLiteral(".."));
    for (const QChar c : out) {
        EXPECT_FALSE(QStringLiteral("\\/:*?\"<>|").contains(c)) << out.toStdString();
        // Covers the characters below 0x20; 0x7F, 0x85 and U+202E have rows of their own in the
        // table of the next test.
        EXPECT_GE(c.unicode(), 0x20) << out.toStdString();
    }
    // A lone surrogate has no UTF-8 form and is substituted, so the round trip would differ. This
    // catches a cut through the middle of an emoji.
    EXPECT_EQ(QString::fromUtf8(out.toUtf8()), out) << "not valid UTF-16";
}

TEST(MailAttachmentNames, HostileNamesBecomeOnePlainComponent) {
    const QString a300 = QString(300, u'a');
    const QString ko300 = QString(300, QChar(0xAC00));
    QString emoji;
    for (int i = 0; i < 100; ++i) emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    // The long rows show that the extension is kept and the base is cut at a whole character: 196
    // + 4 = 200 bytes, 65 * 3 + 4 = 199 where a 66th syllable would give 202, and 98 QChars = 49
    // emoji = 196 + 4 bytes. The control character literal is split in two because \x1F followed
    // directly by b would be read as one longer hex escape.
    const struct {
        const char* name;
        QString in;
        QString out;
    } cases[] = {
        {"plain", QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {"upper case", QStringLiteral("BOOKS_PKG.QRVPKG"), QStringLiteral("BOOKS_PKG.QRVPKG")},
        {"Korean", QStringLiteral("안건_회의.txt"), QStringLiteral("안건_회의.txt")},
        {"each reserved character", QStringLiteral("a/b\\c:d*e?f\"g<h>i|j.txt"), QStringLiteral("a_b_c_d_e_f_g_h_i_j.txt")},
        {"a run is one", QStringLiteral("a//\\\\::b"), QStringLiteral("a_b")},
        {"climbing out", QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        {"absolute", QStringLiteral("/tmp/x"), QStringLiteral("_tmp_x")},
        {"windows drive", QStringLiteral("C:\\Windows\\x.dll"), QStringLiteral("C_Windows_x.dll")},
        {"dot", QStringLiteral("."), QStringLiteral("_")},
        {"dot dot", QStringLiteral(".."), QStringLiteral("_")},
        {"empty", QString(), QStringLiteral("_")},
        {"control characters", QStringLiteral("a\x01\x1F" "b\x7F.txt"), QStringLiteral("a_b_.txt")},
        {"line breaks", QStringLiteral("a\r\nb.txt"), QStringLiteral("a_b.txt")},
        {"C1 control", QStringLiteral("a") + QChar(0x85) + QStringLiteral("b"), QStringLiteral("a_b")},
        {"direction override", QChar(0x202E) + QStringLiteral("fdp.exe"), QStringLiteral("_fdp.exe")},
        {"lone surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), QStringLiteral("a_b")},
        {"300 characters", a300 + QStringLiteral(".pdf"), QString(196, u'a') + QStringLiteral(".pdf")},
        {"300 Korean characters", ko300 + QStringLiteral(".hwp"), QString(65, QChar(0xAC00)) + QStringLiteral(".hwp")},
        {"emoji at the cut", emoji + QStringLiteral(".txt"), emoji.left(98) + QStringLiteral(".txt")},
        {"a long ending is no extension", a300 + QStringLiteral(".averyveryverylongending"), QString(200, u'a')},
        {"dots and bars only", QStringLiteral("|"), QStringLiteral("_")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = mailSafeAttachmentName(c.in);
        EXPECT_EQ(out, c.out);
        expectOneComponent(out);
    }
}

// Numbering starts at 2 and skips numbers in use, so a.txt becomes a (3).txt here. The name is
// cleaned before it is looked up: ".." turns into "_", which is taken, and ends as "_ (2)".
TEST(MailAttachmentNames, ATakenNameGetsTheNextNumberBeforeItsExtension) {
    QSet<QString> taken{QStringLiteral("a.txt"), QStringLiteral("a (2).txt"), QStringLiteral("noext"),
                        QStringLiteral("_")};
    // Captures the set by reference, so the long name inserted further down counts as taken too.
    const auto isTaken = [&](const QString& n) { return taken.contains(n); };
    EXPECT_EQ(mailUniqueAttachmentName(QStringLiteral("free.txt"), isTaken), QStringLiteral("free.txt"));
    EXPECT_EQ(mailUniqueAttachmentName(QStringLiteral("a.txt"), isTaken), QStringLiteral("a (3).txt"));
    EXPECT_EQ(mailUniqueAttachmentName(QStringLiteral("noext"), isTaken), QStringLiteral("noext (2)"));
    EXPECT_EQ(mailUniqueAttachmentName(QStringLiteral(".."), isTaken), QStringLiteral("_ (2)"));
    // The cleaned name is already 199 bytes, so the four bytes of " (2)" must come out of the
    // base: at most 64 syllables fit, 192 + 8 = 200.
    const QString longName = QString(300, QChar(0xAC00)) + QStringLiteral(".pdf");
    taken.insert(mailSafeAttachmentName(longName));
    const QString second = mailUniqueAttachmentName(longName, isTaken);
    EXPECT_TRUE(second.endsWith(QStringLiteral(" (2).pdf"))) << second.toStdString();
    EXPECT_LE(namesBytes(second), kMailAttachmentNameMaxBytes);
}

// Exactly one component may follow the folder, as written. x/../a.txt would resolve to a file
// inside, yet it is refused because nothing is resolved first, and _rootx shows that a shared
// prefix is not enough.
TEST(MailAttachmentNames, APathIsInsideOnlyAsOneWrittenComponent) {
    const struct {
        const char* folder;
        const char* path;
        bool inside;
    } cases[] = {
        {"/d/MailAttachments/_root", "/d/MailAttachments/_root/a.txt", true},
        {"/d/MailAttachments/_root/", "/d/MailAttachments/_root/a.txt", true},
        {"/d/MailAttachments/_root", "/d/MailAttachments/_root/sub/a.txt", false},
        {"/d/MailAttachments/_root", "/d/MailAttachments/_root/../a.txt", false},
        {"/d/MailAttachments/_root", "/d/MailAttachments/_root/x/../a.txt", false},
        {"/d/MailAttachments/_root", "/d/MailAttachments/_root/./a.txt", false},
        {"/d/MailAttachments/_root", "/d/MailAttachments/_root//a.txt", false},
        {"/d/MailAttachments/_root", "/d/MailAttachments/_root/", false},
        {"/d/MailAttachments/_root", "/d/MailAttachments/_root", false},
        {"/d/MailAttachments/_root", "/d/MailAttachments/_rootx/a.txt", false},
        {"/d/MailAttachments/_root", "/etc/passwd", false},
        {"/d/MailAttachments/_root", "", false},
        {"", "/a.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " | " + c.path);
        EXPECT_EQ(mailPathInFolder(QString::fromLatin1(c.folder), QString::fromLatin1(c.path)), c.inside);
    }
}

} // namespace
} // namespace zelvora
