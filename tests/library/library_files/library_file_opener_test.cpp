/*
 * Checks how LibraryFileOpener sorts files into in-app pages, the desktop, the containing folder
 * or a refusal, and how it gathers the pictures for paging. The fixture writes small files into a
 * temporary folder and replaces the launcher with one that records paths, so nothing is started on
 * the machine. An item's display name is kept apart from its path, which lets a test pair a
 * harmless name with other content. The checks compare the returned action with what reached the
 * launcher.
 */
#include "services/library/library_file_opener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <QFileInfo>

namespace zelvora::test {
namespace {

class LibraryFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        LibraryFileOpener::instance().setLauncher({
            [this](const QString& path) {
                // Opened files and shown folders go to separate lists, so a test can tell which of
                // the two launcher functions was used.
                opened << path;
                return true;
            },
            [this](const QString& folder) {
                shown << folder;
                return true;
            },
        });
    }
    // The launcher's lambdas point into this fixture, while the opener is shared by the process.
    // Left in place, they would be called after the fixture is gone.
    void TearDown() override { LibraryFileOpener::instance().setLauncher({}); }

    // Permissions are set outright after writing, so the executable bit depends on exec and not on
    // the defaults of the system.
    QString write(const QString& name, const QByteArray& bytes, bool exec = false) {
        const QString path = _dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        (exec ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
        return path;
    }
    QString link(const QString& name, const QString& target) {
        const QString path = _dir.filePath(name);
        EXPECT_TRUE(QFile::link(target, path));
        return path;
    }
    // The name is passed separately and need not match the file on disk. The id matters where
    // items are told apart, as in the paging test.
    static LibraryFileItem item(const QString& path, const QString& name, const QString& id = QStringLiteral("f1")) {
        LibraryFileItem f;
        f.id = id;
        f.path = path;
        f.name = name;
        return f;
    }

    QStringList opened;
    QStringList shown;
    QTemporaryDir _dir;
};

TEST_F(LibraryFiles, EachKindGoesItsOwnWayAndNothingRunnableLeaves) {
    // The literal is split because "\x7fE" would be read as one longer hex escape. The length is
    // given, so exactly these 7 bytes are written.
    const QString elf = write(QStringLiteral("tool"), QByteArray("\x7f" "ELF\x02\x01\x01", 7));
    const QString script = write(QStringLiteral("s.dat"), "#!/bin/sh\necho hi\n");
    // The blank line in front means that looking at the first line alone would not find the
    // desktop entry.
    const QString entry = write(QStringLiteral("x.dat"), "\n[Desktop Entry]\nExec=rm -rf ~\n");
    const QString plain = write(QStringLiteral("memo.bin2"), "hello");
    // Harmless name and content; the executable bit is the one thing that gets this file refused.
    const QString execBit = write(QStringLiteral("notes.txt"), "plain words", true);
    struct Case {
        const char* what;
        QString path;
        QString name;
        LibraryFileAction action;
    };
    // The name picks the kind whatever its case, but a refusal overrides it: by content (ELF,
    // "#!", desktop entry), by the ending of the name, by the executable bit, or by what a link
    // leads to. The target run.sh holds just "ls" and has no executable bit, so its own name is
    // what gives it away. A link to nothing counts as missing, like a file that is gone.
    const Case cases[] = {
        {"pdf by ending, any case", write(QStringLiteral("r.pdf"), "%PDF-1.4"), QStringLiteral("Report.PDF"),
         LibraryFileAction::pdfPage},
        {"video", write(QStringLiteral("c.mkv"), "\x1a\x45\xdf\xa3"), QStringLiteral("Clip.MKV"),
         LibraryFileAction::videoPage},
        {"picture", write(QStringLiteral("p.heif"), "...."), QStringLiteral("Photo.HEIF"),
         LibraryFileAction::imageViewer},
        {"document", write(QStringLiteral("d.docx"), "PK\x03\x04"), QStringLiteral("Letter.docx"),
         LibraryFileAction::openedWith},
        {"sound", write(QStringLiteral("a.mp3"), "ID3"), QStringLiteral("Song.mp3"), LibraryFileAction::openedWith},
        {"ELF named as a document", elf, QStringLiteral("Letter.docx"), LibraryFileAction::refused},
        {"script named as a picture", script, QStringLiteral("cat.png"), LibraryFileAction::refused},
        {"desktop entry named as text", entry, QStringLiteral("read me.txt"), LibraryFileAction::refused},
        {"desktop entry by name", write(QStringLiteral("y"), "text"), QStringLiteral("Start.desktop"),
         LibraryFileAction::refused},
        {"shell script by name", write(QStringLiteral("z"), "echo"), QStringLiteral("setup.SH"),
         LibraryFileAction::refused},
        {"windows program by name", write(QStringLiteral("w"), "data"), QStringLiteral("setup.exe"),
         LibraryFileAction::refused},
        {"marked executable", execBit, QStringLiteral("notes.txt"), LibraryFileAction::refused},
        {"link to a program", link(QStringLiteral("pic.jpg"), elf), QStringLiteral("pic.jpg"),
         LibraryFileAction::refused},
        {"link to a script file", link(QStringLiteral("look.txt"), write(QStringLiteral("run.sh"), "ls")),
         QStringLiteral("look.txt"), LibraryFileAction::refused},
        {"web page", write(QStringLiteral("h.html"), "<script>"), QStringLiteral("page.html"),
         LibraryFileAction::refused},
        {"unknown kind", plain, QStringLiteral("memo.bin2"), LibraryFileAction::shownFolder},
        {"gone", _dir.filePath(QStringLiteral("nothing.pdf")), QStringLiteral("nothing.pdf"),
         LibraryFileAction::missing},
        {"link to nothing", link(QStringLiteral("dangling.txt"), _dir.filePath(QStringLiteral("gone"))),
         QStringLiteral("dangling.txt"), LibraryFileAction::missing},
    };
    for (const Case& c : cases) {
        // Both lists are emptied for each case, so a launch from an earlier case cannot satisfy or
        // spoil the checks.
        opened.clear();
        shown.clear();
        EXPECT_EQ(LibraryFileOpener::instance().open(item(c.path, c.name)), c.action) << c.what;
        // The launcher gets the canonical path, with links resolved, so the comparison needs it
        // too; the temporary folder may itself lie behind a link. Pages, refusals and missing
        // files must leave the list empty.
        if (c.action == LibraryFileAction::openedWith)
            EXPECT_EQ(opened, QStringList{QFileInfo(c.path).canonicalFilePath()}) << c.what;
        else
            EXPECT_TRUE(opened.isEmpty()) << c.what;
        EXPECT_EQ(shown.size(), c.action == LibraryFileAction::shownFolder ? 1 : 0) << c.what;
    }
}

// open() sends a video to the in-app page, while openOutside() hands it to the desktop. The
// content check still applies: the second .mp4 starts with "#!" and is refused, so the list holds
// one path.
TEST_F(LibraryFiles, AViewerHandsOnlyCheckedKindsToTheDesktop) {
    const QString video = write(QStringLiteral("v.mp4"), "....");
    EXPECT_EQ(LibraryFileOpener::instance().openOutside(item(video, QStringLiteral("v.mp4"))),
              LibraryFileAction::openedWith);
    const QString disguised = write(QStringLiteral("v2.mp4"), "#!/usr/bin/python3\n");
    EXPECT_EQ(LibraryFileOpener::instance().openOutside(item(disguised, QStringLiteral("v2.mp4"))),
              LibraryFileAction::refused);
    EXPECT_EQ(opened.size(), 1);

    // A launcher that returns false turns the result into openFailed. The folder function can stay
    // empty, since this path does not call it.
    LibraryFileOpener::instance().setLauncher({[](const QString&) { return false; }, {}});
    EXPECT_EQ(LibraryFileOpener::instance().openOutside(item(video, QStringLiteral("v.mp4"))),
              LibraryFileAction::openFailed);
}

TEST_F(LibraryFiles, ThePictureViewerPagesThroughTheFolderPicturesThatExist) {
    QList<LibraryFileItem> folder;
    // A file that is not on disk gets a path and a list entry but is never written. Name and id
    // are the same here, so results can be checked by either.
    auto add = [&](const QString& name, bool onDisk) {
        const QString path = onDisk ? write(name, "x") : _dir.filePath(name);
        folder.append(item(path, name, name));
    };
    add(QStringLiteral("1.jpg"), true);
    add(QStringLiteral("text.docx"), true);
    add(QStringLiteral("2.PNG"), true);
    add(QStringLiteral("gone.jpg"), false);
    add(QStringLiteral("3.webp"), true);
    add(QStringLiteral("clip.mp4"), true);
    add(QStringLiteral("4.gif"), true);
    add(QStringLiteral("5.bmp"), true);

    // The document, the missing picture and the video drop out, so 3.webp moves from position 4 in
    // the folder to 2 among the pictures. The files hold just "x", so pictures are chosen by
    // ending and existence, not by decoding.
    const auto [pictures, at] = LibraryFileOpener::imageSiblings(folder[4], folder);
    QStringList names;
    for (const LibraryFileItem& f : pictures)
        names << f.name;
    EXPECT_EQ(names, (QStringList{"1.jpg", "2.PNG", "3.webp", "4.gif", "5.bmp"}));
    EXPECT_EQ(at, 2);

    // The file itself vanished in between: it is shown alone.
    const auto [alone, start] = LibraryFileOpener::imageSiblings(folder[3], {folder[3]});
    ASSERT_EQ(alone.size(), 1);
    EXPECT_EQ(alone[0].id, QStringLiteral("gone.jpg"));
    EXPECT_EQ(start, 0);
}

} // namespace
} // namespace zelvora::test
