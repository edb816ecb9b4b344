/*
 * Follows a press on a source to where it leads. The first fixture records what rsOpenLink does
 * with a link: a desk gets web links and local copies when one is present, the browser gets web
 * links otherwise, and a local path is launched or merely asked about. The second binds a small
 * session database, lets a chip resolve its reference to a paragraph, and looks at who gets the
 * focus: a shell opener, or the shared holder that an open reader watches. Focus and link cache
 * are shared state, so they are reset around each chip test.
 */
#include "board_fixture.h"
#include "board_workspaces.h"
#include "link_recorders.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/library/library_file_opener.h"
#include "services/library/media_file_kinds.h"
#include "services/reading/src_focus.h"
#include "services/reading/src_link_snap.h"
#include "services/research/board/source_links.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/database_workspace_service.h"
#include "support/await_task.h"
#include "support/fake_openers.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/research/board/cards/source_link_chips.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QUuid>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

// Every road out of rsOpenLink recorded; nothing reaches the desktop.
class SourceLinkOpen : public BoardTest, public LinkRecorders {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        _base = BoardWorkspaces::make(1, {"media/research_docs"}).base;
        ASSERT_TRUE(QDir().mkpath(_base + QStringLiteral("/elsewhere")));
        install();
    }
    void TearDown() override {
        uninstall();
        BoardWorkspaces::leave(_base);
        BoardTest::TearDown();
    }
    QString ws(const char* rel) const { return _base + QStringLiteral("/ws/") + QString::fromUtf8(rel); }
    static void write(const QString& path, const QByteArray& bytes, bool exec = false) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // The execute bit is added after the content is written, to make a file that starts like a
        // PDF and is still executable.
        if (exec) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    QString _base;
};

TEST_F(SourceLinkOpen, WebLinksGoToTheDeskWhenItOffersLinksElseToTheBrowser) {
    rsOpenLink(nullptr, u8("  https://x.org/docs/tablet  "));
    EXPECT_EQ(web, QStringList{u8("https://x.org/docs/tablet")});
    clear();
    {
        FakeDeskTabOpener desk;
        QStringList opened;
        desk.onLink = [&](const QString& a, const QString& t) { opened << a << t; };
        rsOpenLink(nullptr, u8("https://x.org/docs/tablet/"));
        rsOpenLink(nullptr, u8("https://x.org"));
        // A blank link is dropped without a tab, a browser or a question.
        rsOpenLink(nullptr, u8("   "));
        // Pairs of address and tab label: the address keeps its final slash, while the label drops
        // it.
        EXPECT_EQ(opened, (QStringList{u8("https://x.org/docs/tablet/"), u8("x.org · tablet"), u8("https://x.org"), u8("x.org")}));
    }
    EXPECT_TRUE(web.isEmpty());
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(SourceLinkOpen, ALocalDocumentOpensInTheDeskAndOtherwiseTheLinkItself) {
    write(ws("media/research_docs/t.pdf"), "%PDF-1.4");
    write(ws("media/research_docs/index.json"), R"({"https://x.org/t":{"title":"Tablet","pdf_alt":"t.pdf"}})");
    {
        FakeDeskTabOpener desk;
        QStringList opened;
        desk.onLink = [&](const QString& a, const QString& t) { opened << a << t; };
        rsOpenLink(nullptr, u8("https://x.org/t"));
        // The desk gets the copy as a file URL with the title from the index, not the web address.
        EXPECT_EQ(opened, (QStringList{QUrl::fromLocalFile(ws("media/research_docs/t.pdf")).toString(), u8("📄 Tablet")}));
    }
    // With the desk gone the same link goes to the browser as a web address, and the local copy is
    // not launched.
    rsOpenLink(nullptr, u8("https://x.org/t"));
    EXPECT_EQ(web, QStringList{u8("https://x.org/t")});
    EXPECT_TRUE(launched.isEmpty());
}

TEST_F(SourceLinkOpen, OnlyViewableRegularFilesInOurFoldersOpenEverythingElseIsOnlyAsked) {
    write(ws("media/a.pdf"), "%PDF-1.4");
    write(ws("media/run.sh"), "echo hi");
    // The name says PDF but the content is a script, so a fitting suffix alone is not enough to
    // open it.
    write(ws("media/run.pdf"), "#!/bin/sh\necho hi\n");
    write(ws("media/x.pdf"), "%PDF-1.4", true);
    write(ws("media/tool.exe"), "MZ");
    write(ws("media/page.html"), "<script>");
    write(_base + QStringLiteral("/elsewhere/b.pdf"), "%PDF-1.4");
    ASSERT_TRUE(QFile::link(_base + QStringLiteral("/elsewhere/b.pdf"), ws("media/link.pdf")));
    ASSERT_EQ(::mkfifo(ws("media/pipe.pdf").toLocal8Bit().constData(), 0600), 0);
    // A path opens when it leads to a regular, viewable, non-executable file in the workspace. The
    // detour through media/../media still does, while the same file written as a file: URL does
    // not, nor does a symbolic link, a pipe, a folder or a text of 100000 characters. Each refused
    // link asks exactly once and launches nothing.
    struct Case {
        QString link;
        bool opens;
    } cases[] = {
        {ws("media/a.pdf"), true},
        {QStringLiteral("  ") + ws("media/a.pdf"), true},
        {ws("media/../media/a.pdf"), true},
        {ws("media/run.sh"), false},
        {ws("media/run.pdf"), false},
        {ws("media/x.pdf"), false},
        {ws("media/tool.exe"), false},
        {ws("media/page.html"), false},
        {ws("media/link.pdf"), false},
        {ws("media/pipe.pdf"), false},
        {ws("media"), false},
        {_base + QStringLiteral("/elsewhere/b.pdf"), false},
        {QStringLiteral("file://") + ws("media/a.pdf"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("mailto:a@b.org"), false},
        {QStringLiteral("\\\\server\\share\\a.pdf"), false},
        {QStringLiteral("/usr/bin/env"), false},
        {QString(100000, QLatin1Char('a')), false},
    };
    for (const Case& c : cases) {
        clear();
        rsOpenLink(nullptr, c.link);
        EXPECT_TRUE(web.isEmpty()) << c.link.left(80).toStdString();
        if (c.opens) {
            EXPECT_EQ(launched, QStringList{QFileInfo(ws("media/a.pdf")).canonicalFilePath()}) << c.link.toStdString();
            EXPECT_TRUE(asked.isEmpty());
        } else {
            EXPECT_TRUE(launched.isEmpty()) << c.link.left(80).toStdString();
            EXPECT_EQ(asked.size(), 1) << c.link.left(80).toStdString();
        }
    }
}

TEST_F(SourceLinkOpen, AMissingPathOpensItsReceivedCopy) {
    const QString ref = u8("research/photo 1.png");
    // A relative path that does not exist as given is looked up under docsDir with its subfolder
    // kept.
    const QString received = MediaSync::docsDir() + QStringLiteral("/research/photo 1.png");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(received).absolutePath()));
    write(received, "\x89PNG\r\n\x1a\n");
    rsOpenLink(nullptr, ref);
    EXPECT_EQ(launched, QStringList{QFileInfo(received).canonicalFilePath()});
    QFile::remove(received);
}

TEST_F(SourceLinkOpen, TheLinkChipShowsItsLabelAndPassesThePress) {
    int presses = 0;
    // The chip has no parent here, so the unique_ptr owns it. The callback decides what a press
    // does; the chip shows the decoded label and keeps the raw address in its tooltip.
    std::unique_ptr<QToolButton> chip(rsLinkChip(u8("https://www.example.org/a/longer%20name"), [&] { ++presses; }));
    EXPECT_EQ(chip->text(), u8("example.org · longer name"));
    EXPECT_EQ(chip->toolTip(), u8("https://www.example.org/a/longer%20name"));
    chip->click();
    EXPECT_EQ(presses, 1);
}

// A test workspace with one book of two paragraphs, bound as the session database.
class SourceLinkChip : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        db = openFreshSessionDatabase();
        KqzBridge::install(*db);
        // Answers cached for an earlier database must not serve this one, so the cache is emptied
        // at both ends of a test.
        resetSrcLinkCache();
        db->sql().execScript(QStringLiteral(
            "INSERT INTO books (id, code, title_en, title_ko, order_index) VALUES (3, 'SOL', 'Solvard', '솔바르', 0);"
            "INSERT INTO paragraphs (id, book_id, chapter_id, number, body_en, body_ko, order_index) VALUES"
            " (31, 3, NULL, '1', 'First.', '', 0), (32, 3, NULL, '2', 'The light of the day.', '', 1);"));
        // A focus can wait in two places, the published holder and the shell's pending slot. Both
        // start empty so that a test can tell which one a press used.
        srcFocus().set(std::nullopt);
        ShellOpener::pendingSrcFocus().reset();
    }
    void TearDown() override {
        srcFocus().set(std::nullopt);
        ShellOpener::pendingSrcFocus().reset();
        resetSrcLinkCache();
        setSessionDatabase(nullptr);
        BoardTest::TearDown();
    }
    // True means the lookup has ended, with a paragraph or as missing, so the tests check the
    // state as well.
    static bool resolvedOf(RsSrcLink& chip) {
        return QTest::qWaitFor([&] { return chip.state() != RsSrcLink::State::resolving; }, 15000);
    }
    std::shared_ptr<AppDatabase> db;
};

TEST_F(SourceLinkChip, APressOpensTheCitedParagraphThroughTheShellWhichTakesTheFocus) {
    FakeShellOpener shell({ShellReach::para});
    std::optional<SrcFocus> seen;
    QStringList opened;
    shell.onPara = [&](QString code, qint64 id, QString num) -> QCoro::Task<> {
        // The focus already waits in the pending slot when the shell is called. The callback takes
        // it and empties the slot, which the checks after the press rely on.
        seen = ShellOpener::pendingSrcFocus();
        ShellOpener::pendingSrcFocus().reset();
        opened << code << QString::number(id) << num;
        co_return;
    };
    RsSrcLink chip(u8("솔바르 2절"), js(R"({"label":"솔바르 2절","code":"SOL","num":"2","hl":"  light  "})"), u8("Card"), u8("e7"));
    ASSERT_TRUE(resolvedOf(chip));
    ASSERT_EQ(chip.state(), RsSrcLink::State::resolved);
    awaitTask(chip.press());
    EXPECT_EQ(opened, (QStringList{u8("SOL"), u8("32"), u8("2")}));
    ASSERT_TRUE(seen);
    // Paragraph number 2 of SOL is row 32 in book 3. Card and e7 come from the chip's arguments,
    // and the highlight arrives without its blanks.
    EXPECT_EQ(*seen, (SrcFocus{3, 32, u8("2"), u8("Card"), u8("e7"), u8("light"), std::nullopt}));
    EXPECT_FALSE(ShellOpener::pendingSrcFocus());
    EXPECT_FALSE(srcFocus().value());
}

TEST_F(SourceLinkChip, WithoutAnOpenerTheFocusIsPublishedForAnOpenReader) {
    QSignalSpy published(&srcFocus(), &SrcFocusHolder::changed);
    RsSrcLink chip(u8("x"), js(R"({"code":"SOL","num":"1","hl":""})"), u8("Card"), u8("e8"));
    ASSERT_TRUE(resolvedOf(chip));
    awaitTask(chip.press());
    EXPECT_EQ(published.size(), 1);
    // An empty hl becomes no highlight at all rather than an empty text.
    EXPECT_EQ(srcFocus().value(), (SrcFocus{3, 31, u8("1"), u8("Card"), u8("e8"), std::nullopt, std::nullopt}));
    EXPECT_FALSE(ShellOpener::pendingSrcFocus());
}

TEST_F(SourceLinkChip, AReferenceToNoBookStaysGreyAndItsPressOpensNothing) {
    FakeShellOpener shell({ShellReach::para});
    int opens = 0;
    shell.onPara = [&](QString, qint64, QString) -> QCoro::Task<> {
        ++opens;
        co_return;
    };
    RsSrcLink chip(u8("gone"), js(R"({"code":"NOPE","num":"1"})"), u8("Card"), u8("e9"));
    ASSERT_TRUE(resolvedOf(chip));
    EXPECT_EQ(chip.state(), RsSrcLink::State::missing);
    // The press still finishes as a task; it opens nothing and leaves no focus waiting for a later
    // reader.
    awaitTask(chip.press());
    EXPECT_EQ(opens, 0);
    EXPECT_FALSE(ShellOpener::pendingSrcFocus());
}

} // namespace
} // namespace zelvora::test
