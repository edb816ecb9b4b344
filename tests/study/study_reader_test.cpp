/*
 * Checks the two study readers, the one with cards and falling stars and the ebook one, together
 * with the image loading and text formatting they use. Most tests build paragraphs in memory, show
 * a view in a window, and wait for the list to create the cell widgets before looking inside them.
 * The star effect is tested on its own with fixed numbers, then through scrolling, where the text
 * dims and two timers bring it back. Timer handlers are fired by hand for exact steps and later
 * left to run for real.
 */
#include "study_fixture.h"
#include "study_views_support.h"

#include "ui/common/paragraph_list_view.h"
#include "ui/reader/formatted_text_view.h"
#include "ui/study/study_reader_views.h"
#include "ui/theme/app_theme.h"

#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>
#include <sys/stat.h>
#include "support/qtry.h"

using namespace zelvora;
using namespace zelvora::test;

namespace {

// RGB32 has no transparency, so the picture is one opaque colour of a known size that a test can
// recognise after decoding.
QByteArray readerPng(int w, int h, QColor c = Qt::red) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Numbers start at 1. The left text is long enough to wrap, while the right one is short and
// leaves bare paper beside it, which the ebook colour test relies on. No paragraph has images
// until a test adds them.
QList<StudyReaderPara> readerParas(int n) {
    QList<StudyReaderPara> out;
    for (int i = 0; i < n; ++i)
        out << StudyReaderPara{QString::number(i + 1), QStringLiteral("Left text of paragraph %1, long enough to wrap "
                                                                      "over a line or two in the reader.")
                                                           .arg(i + 1),
                               QStringLiteral("오른쪽 글 %1").arg(i + 1), {}};
    return out;
}

class ReaderTest : public StudyFixture {
  protected:
    // No event loop runs between tests, so widgets waiting for deletion are removed here.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Waits until the window is exposed, so the view has its size before a test measures it. The
    // view has no parent; the returned pointer owns it.
    std::unique_ptr<ScriptureReaderView> reader(QList<StudyReaderPara> paras) {
        auto v = std::make_unique<ScriptureReaderView>(std::move(paras), "EN", "KO", "Reader title");
        v->resize(900, 700);
        v->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
        return v;
    }
};

TEST_F(ReaderTest, ImageReferencesAreBounded) {
    const QString png = file("a.png");
    writeFile(png, readerPng(40, 30));
    const QString jpeg = file("a.jpg");
    {
        QImage img(20, 10, QImage::Format_RGB32);
        img.fill(Qt::blue);
        ASSERT_TRUE(img.save(jpeg, "JPEG"));
    }
    const QString huge = file("huge.png");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(readerPng(4, 4));
        // The file starts with a valid 4 × 4 PNG and is then stretched to one byte over the limit,
        // so its size is the only reason to refuse it.
        ASSERT_TRUE(f.resize(kStudyImageFileMax + 1));
    }
    const QString bomb = file("bomb.png");
    {
        // Small on disk, 144 MB once decoded.
        QImage img(6000, 6000, QImage::Format_RGB32);
        img.fill(Qt::white);
        ASSERT_TRUE(img.save(bomb, "PNG"));
        // Confirms that the file is small, so the refusal has to come from the decoded size: 6000
        // × 6000 × 4 bytes.
        ASSERT_LT(QFileInfo(bomb).size(), 4 * 1024 * 1024);
    }
    // Opening a pipe for reading normally blocks until someone writes. Nobody does here, so a
    // loader that simply opened it would hang the test.
    const QString fifo = file("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString broken = file("broken.png");
    // The PNG signature is right but what follows is not, so detection by signature succeeds and
    // only decoding can fail.
    writeFile(broken, "\x89PNG\r\n\x1a\nnot really");
    QByteArray small = readerPng(8, 6);
    // Bytes after the end of a PNG are ignored; a length of whole groups leaves no padding, so
    // the oversized text below would decode were it not refused.
    while (small.size() % 3) small.append('\0');
    const QString b64 = QStringLiteral("b64:") + QString::fromLatin1(small.toBase64());
    QString b64Huge = QStringLiteral("b64:") + QString(kStudyImageBase64Max + 4, QLatin1Char('A'));
    // Overwrites the first A characters with the valid text from above, keeping the length at the
    // limit plus 4. The remaining A characters decode to zero bytes after the end of the PNG, so
    // only the length stands against it.
    b64Huge.replace(4, b64.size() - 4, b64.mid(4));
    struct Case {
        QString ref;
        QSize size;
    };
    // An empty size means that no image is expected. /dev/zero can be read without end, so it must
    // be refused by its kind and not by reading it through.
    const Case cases[] = {
        {png, {40, 30}},
        {jpeg, {20, 10}},
        {b64, {8, 6}},
        {huge, {}},
        {bomb, {}},
        {fifo, {}},
        {"/dev/zero", {}},
        {file("missing.png"), {}},
        {QFileInfo(png).absolutePath(), {}},
        {broken, {}},
        {"b64:@@not base64@@", {}},
        {"b64:", {}},
        {b64Huge, {}},
        {"", {}},
    };
    // Qt's limit is one for the process and others change it; ours must hold without it.
    const int qtLimit = QImageReader::allocationLimit();
    // Zero switches Qt's own limit off, so the large picture has to be refused by the function
    // under test.
    QImageReader::setAllocationLimit(0);
    for (const Case& c : cases) {
        // The reference is cut to 80 characters because the oversized one would flood the failure
        // message.
        SCOPED_TRACE(c.ref.left(80).toStdString());
        const QImage img = studyImageFromRef(c.ref);
        // A null image reports 0 × 0 while a default QSize is -1 × -1, so null is mapped to the
        // default to match the empty sizes in the table.
        EXPECT_EQ(img.isNull() ? QSize() : img.size(), c.size);
    }
    // Restored because the limit belongs to the process and would otherwise stay off for later
    // tests. The checks in the loop do not return early, so this line is reached.
    QImageReader::setAllocationLimit(qtLimit);
}

TEST_F(ReaderTest, ModeButtonsAndCards) {
    // Each row leaves out something different: the number and right text, the left text, or
    // nothing.
    QList<StudyReaderPara> paras{{"", "left only", "", {}}, {"2", "", "right only", {}}, {"3", "l", "r", {}}};
    auto v = reader(paras);
    EXPECT_EQ(v->findChild<QToolButton*>("studyMode_both")->text(), QStringLiteral("EN·KO"));
    EXPECT_EQ(v->findChild<QToolButton*>("studyMode_left")->text(), QStringLiteral("EN"));
    EXPECT_EQ(v->findChild<QToolButton*>("studyMode_right")->text(), QStringLiteral("KO"));
    // Waits for the last row, as the rows before it are read straight afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(v->list()->cellWidget(2) != nullptr, 15000);
    // An empty number shows a lone "§".
    EXPECT_EQ(v->list()->cellWidget(0)->findChild<QLabel*>("readerNumber")->property("plain").toString(),
              QStringLiteral("§"));
    // Both with an empty left text: the right text fills the right half and the left stays empty.
    QWidget* card1 = v->list()->cellWidget(1);
    ASSERT_TRUE(card1->findChild<QWidget*>("readerPair"));
    EXPECT_EQ(findPart<FormattedTextView>(card1, "readerLeft")->toPlainText(), QString());
    EXPECT_EQ(findPart<FormattedTextView>(card1, "readerRight")->toPlainText(), QStringLiteral("right only"));
    // Mode right with an empty right text: an empty body.
    v->findChild<QToolButton*>("studyMode_right")->click();
    EXPECT_EQ(v->mode(), QStringLiteral("right"));
    // The cells are waited for again after the mode change, since the list may build new ones.
    QTRY_VERIFY_WITH_TIMEOUT(v->list()->cellWidget(0) != nullptr, 15000);
    QStringList texts;
    for (auto* t : v->list()->cellWidget(0)->findChildren<FormattedTextView*>()) texts << t->toPlainText();
    // Exactly one text view, and an empty one: the left text of this row must not step in for the
    // missing right text.
    EXPECT_EQ(texts, QStringList{QString()});
    v->findChild<QToolButton*>("studyMode_left")->click();
    QTRY_VERIFY_WITH_TIMEOUT(v->list()->cellWidget(1) != nullptr, 15000);
    // Both texts empty in this mode: only the number and images.
    EXPECT_TRUE(findPart<FormattedTextView>(v->list()->cellWidget(1), "readerLeft"));
}

TEST_F(ReaderTest, StarPositionsAlphasAndRepaints) {
    const FallingStar star{0.25, 0.9, 0.5, 2};
    const QPointF at = StarFallPainter::starPoint(star, 0.4, QSizeF(200, 100));
    // Phase 0.9 plus clock 0.4 × speed 0.5 gives 1.1, which wraps to 0.1 of the height: 10 of 100.
    // The x position does not move: 0.25 × 200 = 50.
    EXPECT_NEAR(at.y(), 10, 1e-9);
    EXPECT_NEAR(at.x(), 50, 1e-9);
    // Even at full level neither part is opaque: the trail has 46 of 255 and the dot 191.
    EXPECT_EQ(StarFallPainter::trailAlpha(1), 46);
    EXPECT_EQ(StarFallPainter::dotAlpha(1), 191);
    struct Case {
        double level;
        bool drawn;
    };
    // The two middle levels enclose the threshold: 0.01 draws nothing at all, 0.02 already draws
    // both the dot and its trail.
    for (const Case c : {Case{0, false}, Case{0.01, false}, Case{0.02, true}, Case{1, true}}) {
        SCOPED_TRACE(c.level);
        QImage img(200, 100, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        StarFallPainter{{star}, 0.4, c.level}.paint(p, img.size());
        // Painting has to end before the pixels are read.
        p.end();
        // The dot stands at (50, 10); its trail reaches 14 pixels up.
        EXPECT_EQ(qAlpha(img.pixel(50, 10)) > 0, c.drawn);
        // Eight pixels above the dot, so inside the trail. The next check reads a point far from
        // the star, which must stay transparent at every level.
        EXPECT_EQ(qAlpha(img.pixel(50, 2)) > 0, c.drawn);
        EXPECT_EQ(qAlpha(img.pixel(120, 60)), 0);
    }
    const StarFallPainter a{{}, 0.5, 1};
    EXPECT_FALSE((StarFallPainter{{}, 0.5, 1}.shouldRepaint(a)));
    EXPECT_TRUE((StarFallPainter{{}, 0.6, 1}.shouldRepaint(a)));
    EXPECT_TRUE((StarFallPainter{{}, 0.5, 0}.shouldRepaint(a)));
    // NaN is unequal even to itself, so two painters with the same NaN clock still ask for a
    // repaint.
    EXPECT_TRUE((StarFallPainter{{}, std::nan(""), 1}.shouldRepaint(StarFallPainter{{}, std::nan(""), 1})));
}

TEST_F(ReaderTest, StarsAreMadeInTheirRanges) {
    auto v = reader(readerParas(3));
    ASSERT_EQ(v->stars().size(), 18);
    // Lower bounds are included and upper ones are not. An x or phase of exactly 1 would equal a
    // full turn.
    for (const FallingStar& s : v->stars()) {
        EXPECT_TRUE(s.x >= 0 && s.x < 1);
        EXPECT_TRUE(s.phase >= 0 && s.phase < 1);
        EXPECT_TRUE(s.speed >= 0.25 && s.speed < 1);
        EXPECT_TRUE(s.size >= 0.7 && s.size < 2.5);
    }
    EXPECT_EQ(v->starLevel(), 0);
    EXPECT_EQ(v->textOpacity(), 1);
    // Out, the clock keeps running but nothing is drawn.
    const int before = v->starFrames();
    v->setClockValue(0.3);
    v->setClockValue(0.6);
    // Lets any repaint that was asked for happen before the frames are compared; without it the
    // count could match only because painting was still pending.
    QCoreApplication::processEvents();
    EXPECT_EQ(v->starFrames(), before);
}

TEST_F(ReaderTest, ScrollingDimsTheTextAndBringsOutTheStars) {
    auto v = reader(readerParas(60));
    QTRY_VERIFY_WITH_TIMEOUT(v->list()->maxScrollOffset() > 1000, 15000);
    v->list()->setScrollOffset(200);
    // Both changes are complete as soon as the offset is set, so no waiting is needed here.
    EXPECT_EQ(v->starLevel(), 1);
    EXPECT_EQ(v->textOpacity(), ScriptureReaderView::kDimmed);
    EXPECT_TRUE(v->starHideTimer().isActive());
    // The stars stay for 3200 ms and the text returns after 320 ms, which gives the order checked
    // below.
    EXPECT_EQ(v->starHideTimer().interval(), 3200);
    EXPECT_TRUE(v->textBackTimer().isActive());
    EXPECT_EQ(v->textBackTimer().interval(), 320);
    // The stars are drawn once they are out.
    v->setClockValue(0.5);
    QTRY_VERIFY_WITH_TIMEOUT(v->starFrames() > 0, 15000);
    v->grab().toImage().save(screenshotFolder() + "/study_reader_stars_dimmed.png");
    // The text comes back first, then the stars go out.
    v->fireTextBack();
    EXPECT_EQ(v->textOpacity(), 1);
    EXPECT_EQ(v->starLevel(), 1);
    v->fireStarHide();
    EXPECT_EQ(v->starLevel(), 0);
    // The real timers do the same once scrolling stops.
    v->list()->setScrollOffset(400);
    EXPECT_EQ(v->starLevel(), 1);
    // From here the real timers run; the long limits leave room for a slow machine and are not the
    // expected durations.
    QTRY_COMPARE_WITH_TIMEOUT(v->textOpacity(), 1.0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(v->starLevel(), 0.0, 20000);
    // Once the view is gone from the screen the timers change nothing.
    v->list()->setScrollOffset(600);
    v->hide();
    v->fireTextBack();
    v->fireStarHide();
    // Both handlers ran while the view was hidden, yet the values from the last scroll stand:
    // stars out, text dimmed.
    EXPECT_EQ(v->starLevel(), 1);
    EXPECT_EQ(v->textOpacity(), ScriptureReaderView::kDimmed);
}

TEST_F(ReaderTest, KeysScrollOneStepOfTheViewport) {
    auto v = reader(readerParas(60));
    // More than 2000 pixels of room, so the first step is not cut short by the end of the list.
    QTRY_VERIFY_WITH_TIMEOUT(v->list()->maxScrollOffset() > 2000, 15000);
    // One step is 85% of the viewport height, rounded, so a little of the old text stays in sight:
    // a height of 600 would give 510.
    const int step = int(std::lround(0.85 * v->list()->viewport()->height()));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(v.get(), &down);
    EXPECT_TRUE(down.isAccepted());
    // The target is set at once while the offset gets there later, hence a plain check here and a
    // waiting one next.
    EXPECT_EQ(v->scrollTarget(), step);
    QTRY_COMPARE_WITH_TIMEOUT(v->list()->scrollOffset(), step, 15000);
    // A held key moves one step only.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    repeat.setAccepted(false);
    QCoreApplication::sendEvent(v.get(), &repeat);
    EXPECT_EQ(v->scrollTarget(), step);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(v.get(), &up);
    QTRY_COMPARE_WITH_TIMEOUT(v->list()->scrollOffset(), 0, 15000);
    // Space at the end stays at the end.
    v->list()->setScrollOffset(v->list()->maxScrollOffset());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(v.get(), &space);
    // The target is held at the maximum instead of pointing one step past it.
    EXPECT_EQ(v->scrollTarget(), v->list()->maxScrollOffset());
    EXPECT_EQ(v->list()->scrollOffset(), v->list()->maxScrollOffset());
}

TEST_F(ReaderTest, FormattedTextRunsAndCentring) {
    struct Case {
        const char* text;
        const char* plain;
        bool centered;
        int boldRuns;
    };
    // The centring mark counts only as the very first characters and is then removed. With one
    // space before it, it stays in the text as typed and centres nothing.
    const Case cases[] = {
        {"{center}Hello **world**", "Hello world", true, 1},
        {"plain **b** and **c**", "plain b and c", false, 2},
        {"no markup", "no markup", false, 0},
        {" {center}not first", " {center}not first", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<FormattedTextView> view(tsFmtText(QString::fromUtf8(c.text), {}));
        EXPECT_EQ(view->toPlainText(), QString::fromUtf8(c.plain));
        EXPECT_EQ(view->centered(), c.centered);
        int bold = 0;
        // Counts spans by weight, so two bold words with plain text between them give 2.
        for (const auto& span : view->spans()) bold += span.style.weight >= 700;
        EXPECT_EQ(bold, c.boldRuns);
        // The mask drops the vertical flags, leaving only the horizontal part to compare.
        EXPECT_EQ(view->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                  c.centered ? Qt::AlignHCenter : Qt::AlignLeading);
    }
}

TEST_F(ReaderTest, EbookPaperFollowsTheTheme) {
    struct Case {
        bool dark;
        QColor page;
        QColor text;
        const char* shot;
    };
    const Case cases[] = {{false, QColor(0xFA, 0xF6, 0xEF), QColor(0x2B, 0x26, 0x20), "study_ebook_light.png"},
                          {true, QColor(0x1E, 0x1E, 0x22), QColor(0xE8, 0xE4, 0xDC), "study_ebook_dark.png"}};
    const QString img = file("e.png");
    writeFile(img, readerPng(600, 200, QColor(0x30, 0x80, 0x40)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dark);
        QWidget host;
        // The theme is set on the host before the view is created, so the view can read it from
        // its parent when it is built.
        applyTheme(&host, c.dark ? buildDarkTheme() : buildLightTheme());
        host.resize(1000, 700);
        auto paras = readerParas(8);
        // One picture exists and one does not; the missing one must not keep the cell from being
        // built.
        paras[0].images = {img, file("missing.png")};
        // The host lives on the stack and owns the view as its child, so the view is deleted with
        // it at the end of each round.
        auto* view = new ScriptureEbookView(paras, "EN", "KO", "Ebook", &host);
        view->resize(1000, 700);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        EXPECT_EQ(view->dark(), c.dark);
        EXPECT_EQ(view->paper().page, c.page);
        EXPECT_EQ(view->paper().text, c.text);
        QTRY_VERIFY_WITH_TIMEOUT(view->list()->cellWidget(0) != nullptr, 15000);
        const QImage shot = view->grab().toImage();
        // Three pixels in from the bottom right corner lies the bare page, clear of any text.
        EXPECT_EQ(QColor(shot.pixel(shot.width() - 3, shot.height() - 3)), c.page);
        // The texts stand on the paper: the theme's field box (its fill and border) is not theirs.
        // Read where the box's border would run, beside the short text of the right and below it.
        const auto* right = findPart<FormattedTextView>(view->list()->cellWidget(1), "ebookRight");
        ASSERT_TRUE(right);
        const QPoint origin = right->mapTo(view, QPoint(0, 0));
        // The points are the middle of the right edge, the middle of the bottom edge, and one just
        // inside the corner. The first two would hit a border and the last a fill.
        for (const QPoint at : {QPoint(right->width() - 1, right->height() / 2), QPoint(right->width() / 2, right->height() - 1),
                                QPoint(right->width() - 8, right->height() - 4)})
            EXPECT_EQ(QColor(shot.pixel(origin + at)), c.page) << at.x() << "," << at.y();
        shot.save(screenshotFolder() + "/" + c.shot);
    }
}

TEST_F(ReaderTest, EbookBlocks) {
    QWidget host;
    host.resize(1600, 900);
    const QString img = file("wide.png");
    writeFile(img, readerPng(900, 100));
    // The rows cover one text alone, only spaces, only a missing image, and a full pair with a
    // wide picture.
    QList<StudyReaderPara> paras{{"1", "only left", "", {}},
                                 {"2", "  ", " ", {}},
                                 {"3", "", "", {file("missing.png")}},
                                 {"4", "l", "r", {img}}};
    auto* view = new ScriptureEbookView(paras, "EN", "KO", "t", &host);
    view->resize(1600, 900);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTRY_VERIFY_WITH_TIMEOUT(view->list()->cellWidget(3) != nullptr, 15000);
    // One empty text in mode both: the other alone, across a block up to 1100 wide.
    QWidget* b0 = view->list()->cellWidget(0);
    EXPECT_EQ(b0->findChild<QWidget*>("ebookPair"), nullptr);
    ASSERT_TRUE(findPart<FormattedTextView>(b0, "ebookLeft"));
    // More than 720 shows that the narrower width of a single-sided mode is not used while the
    // mode is still both.
    EXPECT_GT(findPart<FormattedTextView>(b0, "ebookLeft")->width(), 720);
    EXPECT_LE(findPart<FormattedTextView>(b0, "ebookLeft")->width(), 1100);
    // Blocks with nothing shown take no space (the list's floor is one pixel).
    EXPECT_LE(view->list()->rowHeight(1), 1);
    EXPECT_LE(view->list()->rowHeight(2), 1);
    QWidget* b3 = view->list()->cellWidget(3);
    ASSERT_TRUE(b3->findChild<QWidget*>("ebookPair"));
    auto* image = b3->findChild<QWidget*>("studyImage");
    ASSERT_TRUE(image);
    // The picture is held to 520 wide even when offered 1100: 100 × 520 / 900 is 57 in whole
    // numbers, and one more pixel is allowed for rounding.
    EXPECT_LE(image->heightForWidth(1100), 100 * 520 / 900 + 1);
    // Mode left: the block narrows to 720.
    view->findChild<QToolButton*>("studyMode_left")->click();
    QTRY_VERIFY_WITH_TIMEOUT(view->list()->cellWidget(0) != nullptr, 15000);
    EXPECT_LE(findPart<FormattedTextView>(view->list()->cellWidget(0), "ebookLeft")->width(), 720);
    // In mode left the right text gets no view at all, even in a row that has one.
    EXPECT_EQ(findPart<FormattedTextView>(view->list()->cellWidget(3), "ebookRight"), nullptr);
}

} // namespace
