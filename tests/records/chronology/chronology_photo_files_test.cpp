/*
 * Checks the two directions between a photo's path on disk and the reference stored in an entry.
 * storedName() shortens a file lying directly in the photo folder to folder name plus file name,
 * and localPath() finds the file again under the current home, even from a path written elsewhere.
 */
#include "platform/standard_folders.h"
#include "services/records/chronology_photo_files.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Creates the parent folders too and returns the path, so a case can make a file and name it in
// one step. The content does not matter, as the cases look at paths.
QString photoFilesPut(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
    return path;
}

TEST(ChronologyPhotoFiles, CopiesAreKeptByTheirNameInTheFolderAndFoundUnderThisHome) {
    const QString folder = ChronologyPhotoFiles::folder();
    EXPECT_EQ(folder, QDir(StandardFolders::documents()).filePath(QStringLiteral("chronology_photos")));
    const QString here = photoFilesPut(QDir(folder).filePath(QStringLiteral("1700_hall.png")));
    const QString elsewhere = photoFilesPut(QDir(TempHome::current()->path()).filePath(QStringLiteral("pictures/cat.png")));

    EXPECT_EQ(ChronologyPhotoFiles::storedName(here), QStringLiteral("chronology_photos/1700_hall.png"));
    // None of these is a file lying directly in the photo folder, so each comes back unchanged.
    // That includes a file one level deeper, where folder name plus file name would lose the "sub"
    // part.
    for (const QString& kept : {elsewhere, QStringLiteral("assets/chronology/a.jpg"), QStringLiteral("https://x.example/a.jpg"),
                                QStringLiteral("rdb:7f3c/media-1"), folder + QStringLiteral("/sub/deeper.png")})
        EXPECT_EQ(ChronologyPhotoFiles::storedName(kept), kept);

    struct Case {
        QString ref;
        QString local;
    };
    // Both kinds of slash are understood. An old absolute path is matched by its folder name and
    // file name together, so "1700_hall.png" under Pictures is not taken for the copy here. A
    // relative reference that names no plain file in the folder gives an empty path, while a
    // foreign absolute path with no match is handed back as written.
    const Case cases[] = {
        {QStringLiteral("chronology_photos/1700_hall.png"), here},
        {QStringLiteral("chronology_photos\\1700_hall.png"), here},
        // An older entry, written under another home: the copy that came along is the one here.
        {QStringLiteral("/home/before/Documents/chronology_photos/1700_hall.png"), here},
        {QStringLiteral("C:\\Users\\me\\Documents\\chronology_photos\\1700_hall.png"), here},
        // A file that is there is the file; one that came nowhere stays as it was written.
        {elsewhere, elsewhere},
        {QStringLiteral("/home/before/Documents/chronology_photos/gone.png"),
         QStringLiteral("/home/before/Documents/chronology_photos/gone.png")},
        {QStringLiteral("/home/before/Pictures/1700_hall.png"), QStringLiteral("/home/before/Pictures/1700_hall.png")},
        // Nothing climbs out of the folder.
        {QStringLiteral("chronology_photos/../secret.png"), QString()},
        {QStringLiteral("chronology_photos/.."), QString()},
        {QStringLiteral("chronology_photos/"), QString()},
        {QStringLiteral("/x/chronology_photos/../../etc/passwd"), QStringLiteral("/x/chronology_photos/../../etc/passwd")},
    };
    for (const Case& c : cases) EXPECT_EQ(ChronologyPhotoFiles::localPath(c.ref), c.local) << c.ref.toStdString();
}

} // namespace
} // namespace zelvora::test
