/*
 * Checks how the writing editor loads, copies, shows, sizes, moves and saves embedded images, and
 * how the gem morph overlay lays out and times its characters. The image tests build real files
 * and a Delta document in the fixture's folder, act on the panel, then turn the document back into
 * Delta, so they judge what would be saved rather than widget state. An image takes one character,
 * U+FFFC, in the document, and its position is the handle passed to the panel's methods. The drop
 * tests also go through the process-wide workspace service, so what one test leaves active there
 * can reach the next. The overlay tests need neither panel nor files and compare plain numbers.
 */
#include "writing_fixture.h"

#include "services/workspace/database_workspace_service.h"
#include "ui/writing/gem_morph_overlay.h"
#include "ui/writing/local_image.h"
#include "ui/writing/writing_image_bar.h"

#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>
#include <QToolButton>
#include <QUrl>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

using Json = RichTextDelta::Json;

class WritingImages : public WritingFixture {
  protected:
    // Writes a one-colour picture into the test folder and returns its full path. A failed save is
    // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
    QString image(const QString& name, const char* format, QSize size = QSize(200, 100)) const {
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(0x33, 0x99, 0xCC));
        const QString path = QDir(folder).filePath(name);
        EXPECT_TRUE(img.save(path, format)) << name.toStdString();
        return path;
    }
    // A document of `ops` whose editor offers images a line `lineWidth` wide.
    WritingEditorPanel* withLine(const QString& ops, double lineWidth) {
        WritingEditorPanel* panel = open(put(QStringLiteral("img.qdelta"), ops.toUtf8()));
        // The text width of a document includes its margin on both sides, so both are added to
        // leave exactly `lineWidth` for the content.
        panel->document()->setTextWidth(lineWidth + 2 * panel->document()->documentMargin());
        return panel;
    }
    // Reads the image data back from the Delta embed at a character position, so a size that is
    // only shown and not yet written does not appear here.
    static ImageEmbedData dataAt(WritingEditorPanel* panel, int position) {
        const Json insert = RichTextDelta::embedAt(*panel->document(), position);
        EXPECT_TRUE(insert.is_object()) << position;
        return ImageEmbedData::parse(JsonText::field(insert, "image"));
    }
};

TEST_F(WritingImages, OnlyRegularImageFilesAreRead) {
    const QString png = image(QStringLiteral("ok.png"), "PNG");
    const QString jpeg = image(QStringLiteral("ok.jpg"), "JPEG");
    const QString bmp = image(QStringLiteral("ok.bmp"), "BMP");
    // The smallest GIF: one transparent pixel.
    const QString gif = put(QStringLiteral("dot.gif"), QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"));
    // The GIF comes from bytes because Qt reads that format but does not write it.
    for (const QString& path : {png, jpeg, bmp, gif}) EXPECT_FALSE(loadLocalImage(path, 480).isNull()) << path.toStdString();
    // WebP support is an optional Qt plugin, so it is checked only where the test itself can write
    // such a file.
    if (QImageWriter::supportedImageFormats().contains("webp")) {
        EXPECT_FALSE(loadLocalImage(image(QStringLiteral("ok.webp"), "WEBP"), 480).isNull());
    }
    // The second argument caps the width: 2000 pixels come back as 480.
    EXPECT_EQ(loadLocalImage(image(QStringLiteral("wide.png"), "PNG", QSize(2000, 100)), 480).width(), 480);

    // Opening a FIFO for reading blocks until a writer appears, so a loader that opened it before
    // checking the file type would hang here instead of failing.
    const QString fifo = QDir(folder).filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString broken = put(QStringLiteral("broken.png"), "not an image at all");
    // Each path fails for its own reason: a pipe, a regular file with no image in it, a device
    // that never ends, a web address, a relative path, an empty path and a directory.
    for (const QString& path : {fifo, broken, QStringLiteral("/dev/zero"), QStringLiteral("https://example.org/a.png"),
                                QStringLiteral("relative.png"), QString(), folder})
        EXPECT_TRUE(loadLocalImage(path, 480).isNull()) << path.toStdString();
    // The name check goes by extension and ignores case; a bare "png" without a dot has no
    // extension and is refused.
    EXPECT_TRUE(isEditorImageName(QStringLiteral("A.PNG")));
    EXPECT_TRUE(isEditorImageName(QStringLiteral("b.webp")));
    EXPECT_FALSE(isEditorImageName(QStringLiteral("c.txt")));
    EXPECT_FALSE(isEditorImageName(QStringLiteral("png")));
}

TEST_F(WritingImages, DroppedImagesAreCopiedIntoTheWorkspaceAndInserted) {
    WritingEditorPanel* panel = open(put(QStringLiteral("drop.qdelta"), R"([{"insert":"abcd\n"}])"));
    const QString png = image(QStringLiteral("Photo.PNG"), "PNG");
    const QString txt = put(QStringLiteral("notes.txt"), "text");
    // No workspace is open in this program yet: nothing can be copied, nothing is inserted.
    ASSERT_FALSE(DatabaseWorkspaceService::instance().activeWorkspaceId().has_value());
    awaitTask(panel->onImageDrop({png}));
    // Four letters and the closing line break make 5, so the document is unchanged.
    EXPECT_EQ(panel->document()->characterCount(), 5);

    const QString root = QDir(folder).filePath(QStringLiteral("ws"));
    QDir().mkpath(root);
    DatabaseWorkspaceService::instance().createWorkspace(QStringLiteral("Images"), root, true);
    // The workspace becomes active some time after the call, so the test runs the event loop until
    // it does, for at most 15 seconds.
    ASSERT_TRUE(QTest::qWaitFor([] { return DatabaseWorkspaceService::instance().activeWorkspaceId().has_value(); }, 15000));
    placeCaret(panel, 2);
    // The text file comes first to show that a file which is no image is skipped without stopping
    // the ones after it.
    awaitTask(panel->onImageDrop({txt, png}));
    const ImageEmbedData data = dataAt(panel, 2);
    // The copy keeps the original name behind a prefix and an underscore, letter case included.
    EXPECT_TRUE(QFileInfo(data.path).fileName().endsWith(QStringLiteral("_Photo.PNG")));
    EXPECT_EQ(QFileInfo(data.path).dir().dirName(), QStringLiteral("editorImages"));
    EXPECT_TRUE(QFileInfo(data.path).isFile());
    EXPECT_FALSE(data.width.has_value());
    EXPECT_EQ(data.align, QStringLiteral("center"));
    // The image in the middle of a line is followed by a line break; the caret after both.
    EXPECT_EQ(panel->document()->toPlainText(), QStringLiteral("ab\uFFFC\ncd"));
    // The image sits at 2 and the added line break at 3, so the caret lands at 4.
    EXPECT_EQ(panel->editor()->textCursor().position(), 4);

    // A drop of files from outside comes as URLs.
    QMimeData mime;
    // Of the two URLs only the local file may add an image, which takes the count from one to two.
    mime.setUrls({QUrl::fromLocalFile(png), QUrl(QStringLiteral("https://example.org/x.png"))});
    EXPECT_TRUE(panel->acceptDrop(&mime, QPoint(5, 5)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->document()->toPlainText().count(QChar(0xFFFC)) == 2; }, 15000));
    const Json saved = RichTextDelta::toDelta(*panel->document());
    // Op 0 is the text "ab" and op 1 the first image, which the second drop must leave as it was.
    // The image value is a string holding the dumped data, not a nested object.
    EXPECT_EQ(saved[1]["insert"]["image"], JsonText::str(data.dump()));
}

TEST_F(WritingImages, PicturesOfOneNameDroppedTogetherAreEachKept) {
    WritingEditorPanel* panel = open(put(QStringLiteral("twins.qdelta"), R"([{"insert":"ab\n"}])"));
    const QString root = QDir(folder).filePath(QStringLiteral("ws"));
    QDir().mkpath(root);
    DatabaseWorkspaceService::instance().createWorkspace(QStringLiteral("Twins"), root, true);
    ASSERT_TRUE(QTest::qWaitFor([] { return DatabaseWorkspaceService::instance().activeWorkspaceId().has_value(); }, 15000));
    QStringList drop;
    for (const QString& sub : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        QDir(folder).mkpath(sub);
        // Same file name in three folders, but widths of 10, 11 and 12, so that each copy can be
        // told apart by its content.
        drop << image(sub + QStringLiteral("/same.png"), "PNG", QSize(10 + drop.size(), 10));
    }
    placeCaret(panel, 1);
    awaitTask(panel->onImageDrop(drop));
    ASSERT_EQ(panel->document()->toPlainText().count(QChar(0xFFFC)), 3);
    QSet<QString> kept;
    for (int at = 0; at < panel->document()->characterCount(); ++at)
        if (panel->document()->characterAt(at) == QChar(0xFFFC)) kept << dataAt(panel, at).path;
    // Three different paths show that no two embeds share a file; the widths below show that no
    // copy was written over another.
    ASSERT_EQ(kept.size(), 3);
    QSet<int> widths;
    for (const QString& path : kept) widths << QImage(path).width();
    EXPECT_EQ(widths, (QSet<int>{10, 11, 12}));
}

TEST_F(WritingImages, SizesStepsAndFitAreWrittenIntoTheEmbed) {
    const QString png = image(QStringLiteral("s.png"), "PNG");
    // The image data may itself be JSON full of quotes, so it is dumped as a JSON string before it
    // goes into the op.
    auto doc = [&](const QString& data) {
        return QStringLiteral(R"([{"insert":{"image":%1}},{"insert":"\n"}])").arg(JsonText::dump(JsonText::str(data)));
    };
    ImageEmbedData d;
    d.path = png;
    d.width = 100;
    WritingEditorPanel* panel = withLine(doc(d.dump()), 500);
    EXPECT_DOUBLE_EQ(panel->shownImageWidth(0), 100);
    panel->selectImage(0);
    EXPECT_EQ(panel->selectedImage(), 0);
    ASSERT_TRUE(panel->imageBar()->isVisibleTo(panel));
    panel->imageBar()->button(WritingImageBar::Action::smaller)->click();
    EXPECT_EQ(dataAt(panel, 0).width, std::optional<int>(87));
    // Every written change shows the image afresh, unselected.
    EXPECT_EQ(panel->selectedImage(), -1);
    EXPECT_TRUE(panel->isDirty());

    d.width = 480;
    panel = withLine(doc(d.dump()), 500);
    // 480 * 1.15 is 552, which is held to the line's 500.
    panel->sizeImageStep(0, 1.15);
    EXPECT_EQ(dataAt(panel, 0).width, std::optional<int>(500));
    // A width of 50 is raised to the minimum of 80.
    panel->persistImage(0, 50.0, std::nullopt);
    EXPECT_DOUBLE_EQ(panel->shownImageWidth(0), 80);

    // A bare path: centred at the smaller of 480 and the line; fit stores the line's width.
    panel = withLine(doc(png), 300);
    EXPECT_DOUBLE_EQ(panel->shownImageWidth(0), 300);
    EXPECT_EQ(dataAt(panel, 0).align, QStringLiteral("center"));
    panel->fitImage(0);
    EXPECT_EQ(dataAt(panel, 0).width, std::optional<int>(300));

    // A corner handle changes the width live and writes it when the drag ends.
    panel = withLine(doc(png), 600);
    panel->selectImage(0);
    // The document's rectangle is used directly as a viewport position, which relies on the editor
    // not being scrolled.
    const QRectF box = panel->document()->imageRect(0);
    ASSERT_FALSE(box.isEmpty());
    auto hover = [&](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, panel->editor()->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the move before it returns, so the cursor shape can be read straight
        // away.
        QCoreApplication::sendEvent(panel->editor()->viewport(), &move);
        return panel->editor()->viewport()->cursor().shape();
    };
    EXPECT_EQ(hover(box.topLeft()), Qt::SizeFDiagCursor);
    EXPECT_EQ(hover(box.topRight()), Qt::SizeBDiagCursor);
    EXPECT_EQ(hover(box.center()), Qt::IBeamCursor);
    // The bare path is shown at 480 on this 600 wide line, so -100 gives 380, while the embed
    // still has no width.
    panel->dragImageHandle(0, -100, false);
    EXPECT_DOUBLE_EQ(panel->shownImageWidth(0), 380);
    EXPECT_FALSE(dataAt(panel, 0).width.has_value());
    // The offset adds to the width reached so far: 0 keeps 380 and does not go back to 480. The
    // last argument ends the drag and writes the width.
    panel->dragImageHandle(0, 0, true);
    EXPECT_EQ(dataAt(panel, 0).width, std::optional<int>(380));

    // Writing the width dropped the selection, so the image is selected again before the bar is
    // used.
    panel->selectImage(0);
    panel->imageBar()->button(WritingImageBar::Action::alignRight)->click();
    EXPECT_EQ(dataAt(panel, 0).align, QStringLiteral("right"));
    EXPECT_EQ(dataAt(panel, 0).width, std::optional<int>(380));
    EXPECT_EQ(panel->selectedImage(), -1);
}

TEST_F(WritingImages, ImagesMoveOneLineUpOrDown) {
    const QString img = QStringLiteral(R"({"insert":{"image":"/x.png"}})");
    // Lines: "", "ab", image, "cd".
    WritingEditorPanel* panel =
        withLine(QStringLiteral(R"([{"insert":"\nab\n"},%1,{"insert":"\ncd\n"}])").arg(img), 500);
    ASSERT_EQ(panel->document()->toPlainText(), QStringLiteral("\nab\n\uFFFC\ncd"));
    // The image at 4 goes to position 1 with a line break of its own, and the line it left stays
    // behind empty, before "cd".
    panel->moveImageLine(4, -1);
    // To the start of the line above, on a line of its own.
    EXPECT_EQ(panel->document()->toPlainText(), QStringLiteral("\n\uFFFC\nab\n\ncd"));
    panel->moveImageLine(1, -1);
    // The line above is the first one, empty: the image goes to position 0.
    EXPECT_EQ(panel->document()->toPlainText(), QStringLiteral("\uFFFC\n\nab\n\ncd"));
    // There is no line above the first, so nothing changes.
    panel->moveImageLine(0, -1);
    EXPECT_EQ(panel->document()->toPlainText(), QStringLiteral("\uFFFC\n\nab\n\ncd"));
    panel->moveImageLine(0, 1);
    // To the end of the line below, which is empty here.
    EXPECT_EQ(panel->document()->toPlainText(), QStringLiteral("\n\uFFFC\nab\n\ncd"));

    WritingEditorPanel* last = withLine(QStringLiteral(R"([{"insert":"ab\n"},%1,{"insert":"\n"}])").arg(img), 500);
    // The image is already on the last line, so moving down does nothing; positions outside the
    // document are ignored just below.
    last->moveImageLine(3, 1);
    EXPECT_EQ(last->document()->toPlainText(), QStringLiteral("ab\n\uFFFC"));
    last->moveImageLine(99, 1);
    last->moveImageLine(-1, -1);
    EXPECT_EQ(last->document()->toPlainText(), QStringLiteral("ab\n\uFFFC"));
}

TEST_F(WritingImages, OddEmbedDataOpensAndIsKept) {
    const QString text = QStringLiteral(
        R"([{"insert":{"image":"{broken"}},{"insert":"\n"},{"insert":{"image":42}},{"insert":"\n"},{"insert":{"image":"/dev/zero"}},{"insert":"\n"},{"insert":{"formula":"e=mc2"}},{"insert":"\n"}])");
    const QString path = put(QStringLiteral("odd.qdelta"), text.toUtf8());
    WritingEditorPanel* panel = open(path);
    // Four embeds of one character, each with its line break, make 8, so even unreadable data
    // keeps its place.
    EXPECT_EQ(panel->document()->characterCount(), 8);
    // Drawn as placeholders without reading anything.
    panel->editor()->viewport()->grab();
    EXPECT_EQ(RichTextDelta::toDelta(*panel->document()), JsonText::parse(text));
    // Position 2 holds the embed whose image is the number 42, which has no width to show.
    EXPECT_EQ(panel->shownImageWidth(2), 0);
}

TEST(GemMorph, LayoutIsTheSameEveryTimeAndFollowsTheRules) {
    const QString text = QStringLiteral("ab 한\n\n") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("z");
    // Line breaks produce no entry of their own, and both calls must agree in every compared
    // value, so the scatter has to depend on the input alone.
    const auto a = GemMorphOverlay::layout(text, 15, 1.7, 1000, std::nullopt, QSizeF(600, 400));
    const auto b = GemMorphOverlay::layout(text, 15, 1.7, 1000, std::nullopt, QSizeF(600, 400));
    ASSERT_EQ(a.size(), 6u); // a, b, blank, 한, the emoji (one character), z
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].ch, b[i].ch);
        EXPECT_DOUBLE_EQ(a[i].startX, b[i].startX);
        EXPECT_DOUBLE_EQ(a[i].spin, b[i].spin);
        EXPECT_GE(a[i].delay, 0);
        EXPECT_LT(a[i].delay, 0.5);
        EXPECT_GE(a[i].gemSize, 11);
        EXPECT_LT(a[i].gemSize, 19);
        // Every gem starts on the ring 40 to 260 around the bottom middle of the area.
        const double r = std::hypot(a[i].startX - (300 - 28), a[i].startY - 280);
        EXPECT_GE(r, 40 - 1e-9);
        EXPECT_LE(r, 260 + 1e-9);
    }
    // A blank keeps its column but gets no gem.
    EXPECT_FALSE(a[2].gem);
    EXPECT_TRUE(a[3].gem);
    // Three narrow characters of 0.62 * 15 come before it, so x is 27.9.
    EXPECT_DOUBLE_EQ(a[3].x, 3 * 0.62 * 15);
    EXPECT_EQ(a[4].ch.size(), 2);
    // The empty line still takes its height.
    EXPECT_DOUBLE_EQ(a[4].y, 2 * 15 * 1.7);
    // The emoji counts as 1.7 narrow characters wide, so "z" starts at 15.81.
    EXPECT_DOUBLE_EQ(a[5].x, 0.62 * 15 * 1.7);

    // Narrow lines wrap; at most 90 gems.
    const auto wrapped = GemMorphOverlay::layout(QString(200, QLatin1Char('x')), 15, 1.7, 100, QPointF(0, 0), QSizeF(600, 400));
    EXPECT_GT(wrapped.back().y, 0);
    // All 200 characters are laid out, but those beyond the cap have no gem.
    EXPECT_EQ(std::count_if(wrapped.begin(), wrapped.end(), [](const MorphChar& c) { return c.gem; }), 90);
}

TEST(GemMorph, DurationAndCurve) {
    // The three values fit 1100 plus 7 per character with a floor of 1400: 30 characters would
    // give 1310 and are raised, 50 give 1450 and 220 give 2640.
    EXPECT_EQ(GemMorphOverlay::durationFor(30), 1400);
    EXPECT_EQ(GemMorphOverlay::durationFor(50), 1450);
    EXPECT_EQ(GemMorphOverlay::durationFor(220), 2640);
    // Longer text is cut to 220 characters, the length of the longest duration checked above.
    EXPECT_EQ(GemMorphOverlay::cut(QString(300, QLatin1Char('q'))).size(), 220);
    const QEasingCurve e = GemMorphOverlay::easeIn();
    EXPECT_NEAR(e.valueForProgress(0), 0, 1e-6);
    EXPECT_NEAR(e.valueForProgress(1), 1, 1e-6);
    // Ease-in: slow at first.
    EXPECT_LT(e.valueForProgress(0.5), 0.35);
}

} // namespace
} // namespace zelvora::test
