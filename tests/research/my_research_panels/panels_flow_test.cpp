/*
 * Tests the reference panel on cards with odd pictures, years, names and colours, then the whole
 * research page with its reference and scripture panels. In the panel tests the cards come from a
 * list in the fixture that the panel reads through a callback, so a test can swap the list and
 * call reload(). Pictures decode in the background, so waitImages() has to run before thumbnails
 * or detail images are checked. The page test goes the full way from the My Research button to the
 * tray, once per language.
 */
#include "research/my_research_panels/panels_fixture.h"

#include "platform/standard_folders.h"
#include "services/research/hub/research_db_hub.h"
#include "support/sqlite_file.h"
#include "ui/common/drop_picker.h"
#include "ui/research/tavir_research_page.h"
#include "ui/study/hover_preview.h"
#include "ui/study/mr_ref_panel.h"
#include "ui/study/my_research_tree.h"

#include <QClipboard>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QSignalSpy>
#include <sys/stat.h>

namespace zelvora::test {
namespace {

QString png(const QString& path, int w, int h, QRgb colour) {
    writeFile(path, pngBytes(w, h, colour));
    return path;
}

// Fills in every field the panel groups or draws by, so a test changes only what it is about. The
// images come from a callback that holds its own copy of the list, so the card does not depend on
// the caller's variable.
MrCard pictureCard(const QString& id, const QStringList& images, const QString& kind = "photo") {
    MrCard c;
    c.id = id;
    c.title = "Picture " + id;
    c.note = "a note";
    c.dateTrack = "1900 · Pics";
    c.kind = kind;
    c.kindLabel = MrCard::kindLabelOf(kind);
    c.kindColor = MrCard::kindColorOf(kind);
    c.trackLabel = "Pics";
    c.trackColor = QColor(0x2E7D32);
    c.group = "tavir";
    c.year = 1900;
    c.images = [images] { return images; };
    return c;
}

class RefFlow : public PanelsTest {
  protected:
    MrRefPanel* make(QList<MrCard> cards) {
        source = std::move(cards);
        // The callback reads `source` anew on each call, so the list has to outlive the panel. It
        // does, as TearDown destroys the window before the fixture's members go. Width 0 lets the
        // panel choose its own.
        return place(new MrRefPanel([this] { return source; }, {}), 0);
    }
    void waitImages(MrRefPanel* p) {
        // The spy is made before decoding() is read, and the wait is skipped when nothing is
        // pending, as no signal would then arrive.
        QSignalSpy done(p, &MrRefPanel::imagesDecoded);
        if (p->decoding() > 0) {
            ASSERT_TRUE(done.wait(30000));
        }
        drain();
    }
    QList<MrCard> source;
};

// Every picture path a synced card may carry: only regular image files are read.
TEST_F(RefFlow, ThumbnailsAndDetailImagesReadOnlyRegularPictures) {
    const QString dir = TempHome::current()->path() + "/pics";
    const QString big = png(dir + "/big.png", 3000, 2000, 0x1565C0);
    // An extreme shape: scaled to 100 wide, the height would be 2 × 100 / 30000, which is less
    // than one pixel. The thumbnail still has to be a picture and not an empty image.
    const QString wide = png(dir + "/wide.png", 30000, 2, 0xC62828);
    const QString broken = dir + "/broken.png";
    writeFile(broken, "not a picture");
    // The suffix says PNG, but this is a folder, so judging a path by its name would not be
    // enough.
    QDir().mkpath(dir + "/folder.png");
    const QString fifo = dir + "/fifo.png";
    // Opening a FIFO for reading normally blocks until something writes to it, so a decoder that
    // tried would hang and the wait for images would run out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        const char* name;
        QString path;
        bool picture;
    };
    const Case cases[] = {{"a 3000 × 2000 PNG", big, true},      {"30,000 pixels wide, 2 high", wide, true}, {"not a picture", broken, false},
                          {"a folder", dir + "/folder.png", false}, {"a FIFO", fifo, false},            {"missing", dir + "/gone.png", false},
                          {"a URL", "https://example.com/a.png", false}};
    QList<MrCard> cards;
    for (const Case& c : cases) cards << pictureCard(QString::fromUtf8(c.name), {c.path});
    MrRefPanel* p = make(cards);
    // Level 3 opens group, kind and track, which brings the card lines with their thumbnails into
    // view.
    p->_level(3);
    drain();
    waitImages(p);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A picture that could not be read also has an entry: a null QImage, not an empty
        // optional.
        const std::optional<QImage> thumb = p->image(c.path, MrRefPanel::kThumbWidth);
        ASSERT_TRUE(thumb) << "decoded once per path and width";
        EXPECT_EQ(!thumb->isNull(), c.picture);
        if (c.picture) {
            EXPECT_EQ(thumb->width(), 100);
        }
    }
    shot(p, "my_research_ref_thumbs_on.png");
    p->setThumbs(false);
    shot(p, "my_research_ref_thumbs_off.png");
    // A card with every path in the detail pane: one picture and grey boxes for the rest.
    QStringList all;
    for (const Case& c : cases) all << c.path;
    source = {pictureCard("three", all)};
    // The panel keeps showing the old cards until reload() reads `source` again, so the card to
    // select is fetched from all() only afterwards.
    p->reload();
    p->select(p->all()[0]);
    waitImages(p);
    // Selected once more after the decoding, so that the labels are read from a pane built when
    // the pictures were ready.
    p->select(p->all()[0]);
    const QList<QLabel*> images = p->detailPane()->findChildren<QLabel*>("mrRefDetailImage");
    // Every path gets a label, readable or not, in the order of the paths; that is why images[i]
    // can be matched with cases[i] below.
    ASSERT_EQ(images.size(), qsizetype(std::size(cases)));
    EXPECT_FALSE(images[0]->pixmap().isNull());
    // The picture 3000 wide is scaled down to 320 here, against 100 for its thumbnail.
    EXPECT_EQ(images[0]->pixmap().width(), 320);
    for (int i = 0; i < images.size(); ++i)
        if (!cases[i].picture) {
            EXPECT_EQ(images[i]->height(), 80) << cases[i].name;
        }
    EXPECT_FALSE(QFileInfo(fifo).size()) << "the FIFO was never opened for reading";
    shot(p, "my_research_ref_detail_images.png");
}

TEST_F(RefFlow, PickersCountYearsAndPeopleAndOnlyOkChangesTheFilters) {
    QList<MrCard> cards;
    auto add = [&](const QString& id, int year, const QStringList& people) {
        MrCard c = pictureCard(id, {}, "event");
        c.year = year;
        c.people = people;
        cards << c;
    };
    // The five cards cover a name repeated on one card, a blank name, the year 0, a year before
    // it, a five-digit year and a name that looks like markup.
    add("a", 1844, {"Ann", "Ann", "Ben"});
    add("b", 1844, {"Ben", " "});
    add("c", 0, {"Cy"});
    add("d", -5, {});
    add("e", 12000, {"<b>Dee</b>"});
    MrRefPanel* p = make(cards);
    // Only four of the five cards are counted: 1 for -5, 2 for 1844 and 1 for 12000.
    EXPECT_EQ(p->yearCounts(), (QList<QPair<int, int>>{{-5, 1}, {1844, 2}, {12000, 1}})) << "year 0 is no year";
    EXPECT_EQ(p->peopleCounts(), (QList<QPair<QString, int>>{{"Ann", 2}, {"Ben", 2}, {"Cy", 1}, {"<b>Dee</b>", 1}}))
        << "a name twice on one card counts twice; blanks are nobody";

    // The year picker: a chip per year; cancel keeps the filters, OK takes the working copy.
    QTest::mouseClick(shown<QPushButton>("mrRefYearChip"), Qt::LeftButton);
    ASSERT_TRUE(p->picker());
    EXPECT_EQ(p->picker()->panel()->size(), QSize(380, 440));
    // The chips follow the order of yearCounts(), so index 1 is 1844.
    QList<QPushButton*> chips = p->picker()->findChildren<QPushButton*>("mrPickChip");
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[1]->text(), "1844 · 2");
    chips[1]->click();
    // The picker carries a graphics effect for a while after it opens; the screenshot waits until
    // that is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!p->picker()->graphicsEffect(), 10000);
    shot(p, "my_research_ref_pick_years.png");
    // A chip was pressed in the working copy, but after Cancel all five cards are still shown.
    QTest::mouseClick(shown<QPushButton>("mrPickCancel"), Qt::LeftButton);
    drain();
    EXPECT_EQ(p->shownCards().size(), 5);
    QTest::mouseClick(shown<QPushButton>("mrRefYearChip"), Qt::LeftButton);
    // The same chip is pressed in a newly opened picker. Had the cancelled choice been kept, this
    // press would switch it off again and five cards would show instead of two.
    p->picker()->findChildren<QPushButton*>("mrPickChip")[1]->click();
    QTest::mouseClick(shown<QPushButton>("mrPickOk"), Qt::LeftButton);
    drain();
    EXPECT_EQ(p->shownCards().size(), 2);
    // The number is that of chosen years, not of cards: one year, though two cards match.
    EXPECT_EQ(shown<QPushButton>("mrRefYearChip")->text(), "Year 1");
    // A different button from mrRefYearChip: that one opens the picker, this one drops the filter
    // without it.
    QTest::mouseClick(shown<QPushButton>("mrRefYear"), Qt::LeftButton);
    drain();
    EXPECT_EQ(p->shownCards().size(), 5) << "the year chip's remove mark";

    // The people picker: searched, a chip per name, the clear row empties the working copy.
    QTest::mouseClick(shown<QPushButton>("mrRefPeopleChip"), Qt::LeftButton);
    ASSERT_TRUE(p->picker());
    EXPECT_EQ(p->picker()->panel()->size(), QSize(380, 460));
    auto* field = p->picker()->findChild<QLineEdit*>("mrPickSearch");
    ASSERT_TRUE(field);
    // The blank in front is ignored, and so is case: “ B” finds “Ben” and also the b inside
    // “<b>Dee</b>”.
    QTest::keyClicks(field, " B");
    drain();
    chips = p->picker()->findChildren<QPushButton*>("mrPickChip");
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->text(), "Ben · 2");
    // The tags have to appear as typed, so the chip shows the name as plain text.
    EXPECT_EQ(chips[1]->text(), "<b>Dee</b> · 1");
    chips[0]->click();
    QTRY_VERIFY_WITH_TIMEOUT(!p->picker()->graphicsEffect(), 10000);
    shot(p, "my_research_ref_pick_people.png");
    QTest::mouseClick(shown<QPushButton>("mrPickOk"), Qt::LeftButton);
    drain();
    // Ben is on cards a and b.
    EXPECT_EQ(p->shownCards().size(), 2);
    QTest::mouseClick(shown<QPushButton>("mrRefPeopleChip"), Qt::LeftButton);
    // Clear empties only the working copy. The cards come back after the OK press below, not here.
    QTest::mouseClick(shown<QPushButton>("mrPickClear"), Qt::LeftButton);
    drain();
    for (QPushButton* c : p->picker()->findChildren<QPushButton*>("mrPickChip")) EXPECT_FALSE(c->isChecked());
    QTest::mouseClick(shown<QPushButton>("mrPickOk"), Qt::LeftButton);
    drain();
    EXPECT_EQ(p->shownCards().size(), 5);
}

TEST(PeoplePicker, AtMost300NamesAreShownAndTheQueryNarrowsThem) {
    QList<QPair<QString, int>> counts;
    for (int i = 0; i < 5000; ++i) counts << qMakePair(QStringLiteral("Name %1").arg(i), 1);
    struct Case {
        const char* query;
        qsizetype shown;
        const char* first;
    };
    // “name 12” finds 12 itself, 120 to 129 and 1200 to 1299, so 1 + 10 + 100 = 111. The
    // lower-case queries find “Name” as well. An empty query matches all 5000, and the cap leaves
    // the first 300.
    const Case cases[] = {{"", 300, "Name 0"}, {"name 4999", 1, "Name 4999"}, {"name 12", 111, "Name 12"}, {"nobody", 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto shown = MrRefPanel::peopleShown(counts, QString::fromLatin1(c.query));
        EXPECT_EQ(shown.size(), c.shown);
        if (!shown.isEmpty()) {
            EXPECT_EQ(shown[0].first, QString::fromLatin1(c.first));
        }
    }
}

TEST_F(RefFlow, RestingOnACardLinePreviewsItAndBadCardsNeverBreakThePanel) {
    QList<MrCard> cards;
    MrCard bad = pictureCard("", {});
    // One copy has 19 characters, a control character among them, so the title is 190,000
    // characters long.
    bad.title = QString("<script>x</script>\x01").repeated(10000);
    bad.kind = "unknown-kind";
    // One colour is fully transparent and the other invalid. The check on the rows below wants a
    // valid, visible colour for each, so the panel has to put something in their place.
    bad.kindColor = QColor(0, 0, 0, 0);
    bad.trackColor = QColor();
    cards << bad << bad << pictureCard("ok", {png(TempHome::current()->path() + "/p.png", 3000, 2000, 0x2E7D32)});
    MrRefPanel* p = make(cards);
    p->_level(3);
    drain();
    ASSERT_EQ(p->rows().size(), 8) << "the group, two kinds with a track each, three cards";
    int okRow = -1;
    // Group, kind and track rows have no card, hence the null test before the id is read.
    for (int i = 0; i < p->rows().size(); ++i)
        if (p->rows()[i].card && p->rows()[i].card->id == "ok") okRow = i;
    ASSERT_GE(okRow, 0);
    for (const _MrRow& r : p->rows()) EXPECT_TRUE(r.color.isValid() && r.color.alpha() > 0) << r.key.toStdString();
    p->_add(p->all()[0]);
    EXPECT_TRUE(p->_inTray(p->all()[1])) << "an empty id matches the tray's ending '#', as repeated ids do";

    HoverPreview* hover = p->hover();
    // The preview opens some time after the pointer comes to rest, so the spy is set before the
    // pointer moves.
    QSignalSpy shownSpy(hover, &HoverPreview::shown);
    const QPoint at = p->list()->visualRect(p->model()->index(okRow)).center();
    QTest::mouseMove(p->list()->viewport(), at);
    // The enter event is sent to the preview object directly, so the test does not depend on the
    // platform delivering one for the moved pointer.
    QEnterEvent enter(at, at, p->list()->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(hover, &enter);
    ASSERT_TRUE(shownSpy.wait(10000));
    ASSERT_TRUE(hover->entry());
    EXPECT_EQ(hover->entry()->width(), 460);
    EXPECT_EQ(hover->entry()->findChild<QLabel*>("mrRefPreviewTitle")->text(), "Picture ok");
    shot(p, "my_research_ref_preview.png");
}

// The research page with a research database attached, as the application shows it.
class PanelsOnPage : public PanelsTest {
  protected:
    void SetUp() override {
        PanelsTest::SetUp();
        rsView() = RsViewState{};
        attachResearchDb();
    }
};

TEST_F(PanelsOnPage, MyResearchOpensTheReferenceAndScripturePanelsAndTheirActionsReachTheTray) {
    for (const char* lang : {"en", "ko"}) {
        SCOPED_TRACE(lang);
        const bool ko = QString::fromLatin1(lang) == "ko";
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        // Both languages run inside one test and SetUp ran only once, so each round clears the
        // shared store, view state, send box and tray itself.
        store()._reset();
        store().loaded = true;
        rsView() = RsViewState{};
        SrSendBox::instance().resetForTests();
        RefTrayService::instance().clear();
        auto* page = new TavirResearchPage;
        host(page, QSize(1700, 900));
        QPushButton* my = shown<QPushButton>("rsMyResearch");
        ASSERT_TRUE(my);
        QTest::mouseClick(my, Qt::LeftButton);
        drain();
        QPushButton* addMain = shown<QPushButton>("mrAddMain");
        ASSERT_TRUE(addMain);
        // The title has to be added through the dialog first; an empty outline shows just its
        // hint, with no panels.
        QTest::mouseClick(addMain, Qt::LeftButton);
        answerTitle(QStringLiteral("Main"));
        drain();
        MyResearchTree* tree = page->tree();
        ASSERT_TRUE(tree);
        ASSERT_FALSE(tree->isEmptyHint());

        QPushButton* ref = shown<QPushButton>("mrRefToggle");
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->text(), ko ? QStringLiteral("레퍼런스") : QStringLiteral("Reference"));
        QTest::mouseClick(ref, Qt::LeftButton);
        drain();
        ASSERT_TRUE(tree->refPanel());
        EXPECT_EQ(shown<QLabel>("mrRefTitle")->text(), ko ? QStringLiteral("레퍼런스 · 0/0") : QStringLiteral("Reference · 0/0"))
            << "the page gives no board cards yet";

        SrSendBox::instance().load();
        // The newest item comes first: after s1, s2 and s3, row 0 is s3, which the tray source
        // below confirms.
        for (const char* id : {"s1", "s2", "s3"}) SrSendBox::instance().add(sent(id, QString("text ") + id, "본문"));
        QPushButton* sr = shown<QPushButton>("mrSrToggle");
        // This label is expected in English in both rounds, unlike the reference toggle above.
        EXPECT_EQ(sr->text(), "Scripture 3");
        QTest::mouseClick(sr, Qt::LeftButton);
        drain();
        MrSrPanel* panel = tree->srPanel();
        ASSERT_TRUE(panel);
        // The rectangle of row 0 serves all three presses. Removing comes last because it puts
        // another item in that row.
        const QRect first = panel->list()->visualRect(panel->model()->index(0));
        QTest::mouseClick(panel->list()->viewport(), Qt::LeftButton, {}, MrSrDelegate::partRect(first, MrSrDelegate::Part::copy).center());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), SrSendBox::instance().items()[0].fullText());
        QTest::mouseClick(panel->list()->viewport(), Qt::LeftButton, {}, MrSrDelegate::partRect(first, MrSrDelegate::Part::gem).center());
        ASSERT_EQ(RefTrayService::instance().cards().size(), 1);
        EXPECT_EQ(RefTrayService::instance().cards()[0].fullSource, "Scripture Research · Genesis · § s3 #sr:s3");
        QTest::mouseClick(panel->list()->viewport(), Qt::LeftButton, {}, MrSrDelegate::partRect(first, MrSrDelegate::Part::remove).center());
        drain();
        EXPECT_EQ(shown<QPushButton>("mrSrToggle")->text(), "Scripture 2");
        shot(page, QStringLiteral("my_research_page_panels_%1.png").arg(QString::fromLatin1(lang)));
        QPushButton* clear = shown<QPushButton>("mrSrClear");
        ASSERT_TRUE(clear);
        // Clearing the box asks first, so the press alone empties nothing until the confirmation
        // is answered.
        QTest::mouseClick(clear, Qt::LeftButton);
        answerConfirm(true);
        drain();
        EXPECT_TRUE(SrSendBox::instance().items().isEmpty());
        EXPECT_EQ(shown<QPushButton>("mrSrToggle")->text(), "Scripture");
        EXPECT_EQ(RefTrayService::instance().cards().size(), 1) << "the tray keeps the card";
        // The page is destroyed at the end of each round. Otherwise shown() could find a button of
        // the old page under the same name in the next language.
        window.reset();
        drain();
    }
}

} // namespace
} // namespace zelvora::test
