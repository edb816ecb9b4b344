/*
 * Checks the editor's photo area, from the single edit steps to the picture files that Done
 * writes. PhotoEditorHost plays the editor: it owns the image list and the RsPhotoState, hands
 * them to the rsPhoto functions through copy(), and builds the area anew when asked. The edit
 * steps change just that list and state, where quarter turns are kept per path; rsPhotoDone turns
 * them into new files, while rsPhotoCancel goes back to the snapshot taken by rsPhotoEnter.
 * Decoding and writing go on in the background, so the tests wait in the event loop for results.
 */
#include "research/board/board_fixture.h"
#include "research/board/board_workspaces.h"

#include "services/research/board/card_pictures.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"
#include "support/held_pool.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/event_editor/event_photos.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtEndian>

namespace zelvora::test {
namespace {

// The photo area over one working image list, rebuilt as the editor rebuilds it.
class PhotoEditorHost {
  public:
    explicit PhotoEditorHost(QStringList list) : images(std::move(list)) {
        widget.resize(560, 400);
        new QVBoxLayout(&widget);
        rebuild();
    }
    // The bundle refers to the host's own list and state, so a step run on a temporary copy still
    // shows in images. The host therefore has to outlive a Done in progress, whose callbacks also
    // hold its address.
    RsPhotoCopy copy() { return RsPhotoCopy{&widget, images, state, [this] { rebuild(); }, [this] { ++pageRedraws; }}; }
    void rebuild() {
        if (area) {
            // A click on a button inside the area can lead here, so the old area is detached now
            // and deleted once control is back in the event loop. Deleting it at once would
            // destroy the button while it is still emitting its signal.
            area->setParent(nullptr);
            area->deleteLater();
        }
        area = rsPhotoArea(copy(), &widget);
        widget.layout()->addWidget(area);
        ++builds;
    }
    // Searches the current area. After a step that rebuilds, an earlier pointer belongs to a
    // discarded area, so callers look the button up again each time.
    QPushButton* button(const char* name) const { return area->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // The buttons shown, in their order, as "name=label" with "!" for a disabled one.
    QStringList buttons() const {
        QStringList out;
        // The cut of 7 characters removes the common prefix rsPhoto, so rsPhotoAdd is listed as
        // Add. The stars are QToolButtons and do not appear here.
        for (QPushButton* b : area->findChildren<QPushButton*>())
            out << b->objectName().mid(7) + u'=' + b->text() + (b->isEnabled() ? QString() : QStringLiteral("!"));
        return out;
    }
    QList<RsTurnedPhoto*> thumbs() const { return area->findChildren<RsTurnedPhoto*>(QStringLiteral("rsPhotoThumb")); }
    RsTurnedPhoto* mainPhoto() const { return area->findChild<RsTurnedPhoto*>(QStringLiteral("rsPhotoMain")); }

    QStringList images;
    RsPhotoState state;
    QWidget widget;
    QPointer<QWidget> area;
    int builds = 0;
    int pageRedraws = 0;
};

// A picture whose corners differ, so a turn shows in its pixels.
QImage photoCorners(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x90, 0xCA, 0xF9));
    QPainter p(&img);
    p.fillRect(0, 0, w / 4, h / 4, Qt::red);
    p.fillRect(w - w / 4, h - h / 4, w / 4, h / 4, Qt::darkGreen);
    return img;
}

// CRC-32 as PNG uses it: start with all ones, work through the bits from the low end, and invert
// the result.
quint32 photoCrc(const QByteArray& bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= quint8(ch);
        // The subtraction from 0u gives all ones when the low bit is set and zero otherwise, so
        // the polynomial is mixed in for a set bit only, without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A real PNG whose header claims `w` × `h` pixels, with its header checksum mended.
QByteArray photoClaiming(int w, int h) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photoCorners(8, 8).save(&buffer, "PNG");
    // Signature (8), length (4), "IHDR" (4), then width and height.
    qToBigEndian<quint32>(quint32(w), png.data() + 16);
    qToBigEndian<quint32>(quint32(h), png.data() + 20);
    // The checksum covers the chunk type and 13 data bytes, 17 bytes from offset 12, and follows
    // them at 12 + 17 = 29. Left stale, it would make the file fail as damaged and not because of
    // its claimed size.
    qToBigEndian<quint32>(photoCrc(png.mid(12, 17)), png.data() + 29);
    return png;
}

// Needs the pngcheck program on the path. If it cannot be started, the wait fails and the result
// is false, just as for a damaged file or a run of more than 30 seconds.
bool photoPngcheck(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pngcheck"), {QStringLiteral("-q"), path});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class EventPhotos : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        _base = BoardWorkspaces::make(1, {"research"}).base;
        _dir = _base + QStringLiteral("/ws/research/");
        _rsForgetResolved();
    }
    void TearDown() override {
        _rsForgetResolved();
        PluginRegistry::instance().clear();
        BoardWorkspaces::leave(_base);
        BoardTest::TearDown();
    }
    QString pic(const char* name, const QImage& img = photoCorners(40, 20)) const {
        const QString path = _dir + QString::fromUtf8(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }
    // Writes the bytes unchanged, so a test can plant a damaged file. The QFile closes when the
    // function returns, which hands over the whole content before a reader opens it.
    QString raw(const char* name, const QByteArray& bytes) const {
        const QString path = _dir + QString::fromUtf8(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QStringList files() const { return QDir(_dir).entryList(QDir::Files, QDir::Name); }
    // Either outcome, shown or failed, ends the wait, so the caller still has to check which one
    // it was. False means the picture was still decoding after 15 seconds.
    static bool settled(RsTurnedPhoto* p) {
        return QTest::qWaitFor([p] { return p->state() != RsTurnedPhoto::State::decoding; }, 15000);
    }
    QString _base;
    QString _dir;
};

TEST_F(EventPhotos, EditStepsChangeOnlyTheWorkingListAndCancelRestoresTheSnapshot) {
    const QString a = u8("/p/a.jpg"), b = u8("/p/b.jpg"), c = u8("/p/c.jpg"), n = u8("/p/new.jpg");
    struct Case {
        const char* what;
        std::function<void(const RsPhotoCopy&)> steps;
        QStringList want;
        QHash<QString, int> turns;
    };
    // The rows fix several rules. A fourth turn removes the entry instead of storing 0. Replacing
    // may leave a path twice, adding may not. Making a photo main moves it to the front, so a, b,
    // c becomes c, a, b and not c, b, a. Removing from an empty list does nothing, and the turn of
    // n stays recorded after n was replaced.
    const QList<Case> cases = {
        {"add a new path", [&](const RsPhotoCopy& k) { rsPhotoAdd(k, n); }, {a, b, c, n}, {}},
        {"add a path already there", [&](const RsPhotoCopy& k) { rsPhotoAdd(k, b); }, {a, b, c}, {}},
        {"replace with a new path", [&](const RsPhotoCopy& k) { rsPhotoReplace(k, n); }, {n, b, c}, {}},
        {"replace with a path already there", [&](const RsPhotoCopy& k) { rsPhotoReplace(k, c); }, {c, b, c}, {}},
        {"rotate once", [&](const RsPhotoCopy& k) { rsPhotoRotate(k); }, {a, b, c}, {{a, 1}}},
        {"rotate four times", [&](const RsPhotoCopy& k) { for (int i = 0; i < 4; ++i) rsPhotoRotate(k); }, {a, b, c}, {}},
        {"remove the main photo, the next keeps its turns",
         [&](const RsPhotoCopy& k) {
             // From a, b, c this gives b, a, c; b is turned and a brought back to the front, so
             // the removal takes a and leaves b with its one turn.
             rsPhotoMakeMain(k, 1);
             rsPhotoRotate(k);
             rsPhotoMakeMain(k, 1);
             rsPhotoRemove(k);
         },
         {b, c},
         {{b, 1}}},
        {"make the last one main", [&](const RsPhotoCopy& k) { rsPhotoMakeMain(k, 2); }, {c, a, b}, {}},
        {"make main out of range", [&](const RsPhotoCopy& k) { rsPhotoMakeMain(k, 3); rsPhotoMakeMain(k, 0); }, {a, b, c}, {}},
        {"remove every photo, then add", [&](const RsPhotoCopy& k) { for (int i = 0; i < 4; ++i) rsPhotoRemove(k); rsPhotoAdd(k, n); rsPhotoRotate(k); rsPhotoReplace(k, a); }, {a}, {{n, 1}}},
    };
    for (const Case& cs : cases) {
        PhotoEditorHost host({a, b, c});
        rsPhotoEnter(host.copy());
        EXPECT_TRUE(host.state.editMode);
        EXPECT_EQ(host.state.snapshot, (QStringList{a, b, c}));
        cs.steps(host.copy());
        EXPECT_EQ(host.images, cs.want) << cs.what;
        EXPECT_EQ(host.state.turns, cs.turns) << cs.what;
        rsPhotoCancel(host.copy());
        EXPECT_EQ(host.images, (QStringList{a, b, c})) << cs.what;
        EXPECT_FALSE(host.state.editMode);
        EXPECT_FALSE(host.state.snapshot);
        EXPECT_TRUE(host.state.turns.isEmpty());
    }
    // Cancel with no snapshot leaves the list empty.
    PhotoEditorHost bare({a});
    rsPhotoCancel(bare.copy());
    EXPECT_TRUE(bare.images.isEmpty());
}

TEST_F(EventPhotos, TheButtonsFollowTheModeTheImagesAndTheLanguage) {
    const struct {
        const char* ui;
        bool images;
        bool edit;
        bool applying;
        QStringList want;
    } cases[] = {
        {"ko", true, false, false, {u8("Edit=사진 편집")}},
        {"ko", false, false, false, {u8("Edit=사진 넣기")}},
        {"ko", true, true, false,
         {u8("Replace=사진 바꾸기"), u8("Add=사진 더하기"), u8("Rotate=회전 90°"), u8("Remove=이 사진 빼기"), u8("Done=✓ 완료"), u8("Cancel=취소")}},
        {"ko", false, true, false, {u8("Add=사진 넣기"), u8("Done=✓ 완료"), u8("Cancel=취소")}},
        {"en", true, false, false, {u8("Edit=Edit photos")}},
        {"en", false, false, false, {u8("Edit=Add photo")}},
        {"en", true, true, false,
         {u8("Replace=Replace photo"), u8("Add=Add another"), u8("Rotate=Rotate 90°"), u8("Remove=Remove this photo"), u8("Done=✓ Done"), u8("Cancel=Cancel")}},
        // While Done writes, only Done and Cancel wait.
        {"en", true, true, true,
         {u8("Replace=Replace photo"), u8("Add=Add another"), u8("Rotate=Rotate 90°"), u8("Remove=Remove this photo"), u8("Done=✓ Done!"), u8("Cancel=Cancel!")}},
    };
    for (const auto& c : cases) {
        ui(c.ui);
        PhotoEditorHost host(c.images ? QStringList{pic("a.png")} : QStringList());
        // The constructor has already built the area for the default state. Buttons take their
        // look from the state when they are built, so rebuild() has to come after these
        // assignments.
        host.state.editMode = c.edit;
        host.state.applying = c.applying;
        host.rebuild();
        EXPECT_EQ(host.buttons(), c.want) << c.ui << c.images << c.edit << c.applying;
        EXPECT_EQ(host.mainPhoto() != nullptr, c.images);
        EXPECT_EQ(host.area->findChild<QWidget*>(QStringLiteral("rsPhotoSpinner")) != nullptr, c.applying);
    }
}

TEST_F(EventPhotos, TheStripHoldsEveryImageButTheFirstWithStarsInEditMode) {
    const QString a = pic("a.png"), b = pic("b.png"), c = pic("c.png");
    PhotoEditorHost one({a});
    EXPECT_FALSE(one.area->findChild<QScrollArea*>(QStringLiteral("rsPhotoStrip")));
    PhotoEditorHost host({a, b});
    ASSERT_EQ(host.thumbs().size(), 1);
    EXPECT_EQ(host.thumbs()[0]->entry(), b);
    EXPECT_EQ(host.thumbs()[0]->size(), QSize(96, 64));
    EXPECT_EQ(host.area->findChild<QScrollArea*>(QStringLiteral("rsPhotoStrip"))->height(), 64);
    EXPECT_TRUE(host.area->findChildren<QToolButton*>(QStringLiteral("rsPhotoStar")).isEmpty());
    // The list grows without a rebuild here, so c reaches the strip when the Edit click builds the
    // area again, now with two stars.
    host.images << c;
    host.button("rsPhotoEdit")->click();
    const QList<QToolButton*> stars = host.area->findChildren<QToolButton*>(QStringLiteral("rsPhotoStar"));
    ASSERT_EQ(stars.size(), 2);
    EXPECT_EQ(stars[1]->toolTip(), u8("대표 사진으로"));
    // The strip starts at the second image, so stars[1] belongs to images[2], which is c. It moves
    // to the front and a, b follow in their old order.
    stars[1]->click();
    EXPECT_EQ(host.images, (QStringList{c, a, b}));
    EXPECT_EQ(host.mainPhoto()->entry(), c);
}

TEST_F(EventPhotos, PicturesAreDrawnTurnedAndBadOnesShowTheirMark) {
    const QString wide = pic("wide.png", photoCorners(40, 20));
    const QString broken = raw("broken.png", QByteArray("\x89PNG\r\n\x1a\nnot really"));
    // A small file that claims 900 million pixels, about 3.6 GB at four bytes each; it has to be
    // refused and not decoded.
    const QString huge = raw("huge.png", photoClaiming(30000, 30000));
    const QString empty = raw("empty.jpg", QByteArray());
    PhotoEditorHost host({wide, broken, huge, empty, u8("/nowhere/gone.png")});
    host.state.turns = {{wide, 1}};
    host.rebuild();
    ASSERT_TRUE(settled(host.mainPhoto()));
    EXPECT_EQ(host.mainPhoto()->state(), RsTurnedPhoto::State::shown);
    EXPECT_EQ(host.mainPhoto()->turns(), 1);
    const QImage shown = host.mainPhoto()->image();
    EXPECT_LT(shown.width(), shown.height());                  // a quarter turn stands it up
    EXPECT_EQ(QColor(shown.pixel(shown.width() - 1, 0)), QColor(Qt::red)); // the red corner went right
    for (RsTurnedPhoto* t : host.thumbs()) {
        ASSERT_TRUE(settled(t));
        EXPECT_EQ(t->state(), RsTurnedPhoto::State::failed) << t->entry().toStdString();
    }
}

TEST_F(EventPhotos, DoneWritesEachTurnedPhotoAndCountsTheOnesThatFail) {
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        const QString a = pic((QByteArray(lang) + "-a.png").constData(), photoCorners(40, 20));
        const QString b = pic((QByteArray(lang) + "-b.png").constData(), photoCorners(30, 10));
        const QString bad = raw((QByteArray(lang) + "-bad.png").constData(), QByteArray("GIF89a but no"));
        const QString huge = raw((QByteArray(lang) + "-huge.png").constData(), photoClaiming(30000, 30000));
        PhotoEditorHost host({a, bad, b, huge});
        SnackBarHost::install(&host.widget);
        host.widget.show();
        // A turn applies to the photo in front, so each one is brought there before it is turned.
        // The order goes from a, bad, b, huge to bad, a, b, huge, back to a, bad, b, huge, then to
        // b, a, bad, huge, and ends as huge, b, a, bad.
        rsPhotoEnter(host.copy());
        rsPhotoRotate(host.copy()); // a: 1
        rsPhotoMakeMain(host.copy(), 1);
        rsPhotoRotate(host.copy()); // bad: 1
        rsPhotoMakeMain(host.copy(), 1);
        rsPhotoMakeMain(host.copy(), 2);
        rsPhotoRotate(host.copy());
        rsPhotoRotate(host.copy()); // b: 2
        rsPhotoMakeMain(host.copy(), 3);
        rsPhotoRotate(host.copy()); // huge: 1
        ASSERT_EQ(host.images, (QStringList{huge, b, a, bad}));
        const int before = host.pageRedraws;
        // The task yields the number of failures, here bad and huge. Those two keep their old
        // paths in the list, while a and b are replaced in their places by new files.
        EXPECT_EQ(awaitTask(rsPhotoDone(host.copy(), &host.widget), 30000), 2);
        ASSERT_EQ(host.images.size(), 4);
        EXPECT_EQ(host.images[0], huge);
        EXPECT_EQ(host.images[3], bad);
        for (int i : {1, 2}) {
            const QString& turned = host.images[i];
            EXPECT_NE(turned, (i == 1 ? b : a));
            EXPECT_TRUE(turned.endsWith(QStringLiteral(".png"))) << turned.toStdString();
            EXPECT_TRUE(photoPngcheck(turned)) << turned.toStdString();
        }
        EXPECT_EQ(QImage(host.images[1]).size(), QSize(30, 10)); // two turns
        EXPECT_EQ(QImage(host.images[2]).size(), QSize(20, 40));
        EXPECT_EQ(QImage(a).size(), QSize(40, 20)); // the original stays beside it
        EXPECT_FALSE(host.state.editMode);
        EXPECT_FALSE(host.state.applying);
        EXPECT_FALSE(host.state.snapshot);
        EXPECT_TRUE(host.state.turns.isEmpty());
        EXPECT_EQ(host.pageRedraws, before + 1);
        TimedSnackBar* bar = SnackBarHost::of(&host.widget)->current();
        ASSERT_TRUE(bar);
        // lang is a plain char pointer, so the view is there to compare its characters; comparing
        // it with a literal directly would compare addresses.
        EXPECT_EQ(bar->message(), u8(lang == QByteArrayView("ko") ? "사진 2장은 돌리지 못했습니다(원래 사진 그대로)."
                                                             : "Could not rotate 2 photo(s) — kept as they were."));
    }
}

TEST_F(EventPhotos, FourTurnsRotateNothingAndGiveNoMessage) {
    const QString a = pic("a.png");
    PhotoEditorHost host({a});
    SnackBarHost::install(&host.widget);
    host.widget.show();
    rsPhotoEnter(host.copy());
    // Four quarter turns cancel out, so Done has nothing to write and the folder listing must stay
    // the same. The button is fetched anew each time, as a click rebuilds the area.
    for (int i = 0; i < 4; ++i) host.button("rsPhotoRotate")->click();
    const QStringList before = files();
    EXPECT_EQ(awaitTask(rsPhotoDone(host.copy(), &host.widget), 30000), 0);
    EXPECT_EQ(host.images, QStringList{a});
    EXPECT_EQ(files(), before);
    EXPECT_FALSE(SnackBarHost::of(&host.widget)->current());
    EXPECT_FALSE(host.state.editMode);
}

TEST_F(EventPhotos, ListChangesWhileDoneWritesDoNotDisturbIt) {
    const QString a = pic("a.png"), b = pic("b.png"), c = pic("c.png");
    PhotoEditorHost host({a, b, c});
    host.state.editMode = true;
    host.state.snapshot = host.images;
    host.state.turns = {{a, 1}, {b, 1}};
    host.rebuild();
    // Painting hands its blending to the global pool: windows left from earlier steps are drawn
    // before it is held.
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    QApplication::processEvents();
    std::optional<int> failed;
    {
        // While held lives, the global pool does no work, so Done stays in progress and the clicks
        // below fall into its run. Leaving the block releases the pool.
        HeldPool held;
        host.button("rsPhotoDone")->click();
        ASSERT_TRUE(host.state.applying);
        EXPECT_FALSE(host.button("rsPhotoDone")->isEnabled());
        EXPECT_FALSE(host.button("rsPhotoCancel")->isEnabled());
        // The user takes the main photo away and puts another at the front meanwhile.
        host.button("rsPhotoRemove")->click();
        // With a removed the list is b, c, so the first star belongs to c and the click gives c,
        // b.
        host.area->findChildren<QToolButton*>(QStringLiteral("rsPhotoStar")).at(0)->click();
        ASSERT_EQ(host.images, (QStringList{c, b}));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.state.applying; }, 30000));
    // Place 0 held a when Done began and holds c now, so a result stored by position would
    // overwrite c. The result for a must not bring that photo back either.
    ASSERT_EQ(host.images.size(), 2);
    EXPECT_EQ(host.images[0], c);
    EXPECT_NE(host.images[1], b);
    EXPECT_EQ(QImage(host.images[1]).size(), QSize(20, 40));
    EXPECT_FALSE(host.images.contains(a));
    (void)failed;
}

TEST_F(EventPhotos, PickTakesOneImageAndIgnoresACancelOrABlankAnswer) {
    // Stands in for the real file dialog: it answers with openAnswer and records what was asked
    // for, which the checks then read.
    FakeFileDialogs& dialogs = FakeFileDialogs::install();
    const struct {
        QStringList answer;
        std::optional<QString> want;
    } cases[] = {
        {{}, std::nullopt},
        {{u8("")}, std::nullopt},
        {{u8("  \t")}, std::nullopt},
        {{u8("/photos/a b.JPG")}, u8("/photos/a b.JPG")},
    };
    for (const auto& c : cases) {
        dialogs.openAnswer = c.answer;
        EXPECT_EQ(rsPickImage(), c.want) << c.answer.value(0).toStdString();
        EXPECT_FALSE(dialogs.openMultiple);
        EXPECT_TRUE(dialogs.openExtensions.contains(QStringLiteral("png")));
        EXPECT_TRUE(dialogs.openExtensions.contains(QStringLiteral("jpg")));
    }
    // Through the buttons: a cancelled choice changes nothing, a chosen one replaces or adds.
    const QString a = pic("a.png"), b = pic("b.png");
    PhotoEditorHost host({a});
    host.button("rsPhotoEdit")->click();
    dialogs.openAnswer = {};
    host.button("rsPhotoReplace")->click();
    host.button("rsPhotoAdd")->click();
    EXPECT_EQ(host.images, QStringList{a});
    dialogs.openAnswer = {b};
    host.button("rsPhotoAdd")->click();
    host.button("rsPhotoAdd")->click();
    EXPECT_EQ(host.images, (QStringList{a, b}));
    host.button("rsPhotoReplace")->click();
    EXPECT_EQ(host.images, (QStringList{b, b}));
}

TEST_F(EventPhotos, ATapOnAPhotoOpensTheViewerOnlyOutsideEditMode) {
    const QString a = pic("a.png"), b = pic("b.png");
    PhotoEditorHost host({a, b});
    host.widget.show();
    // The viewer is a window of its own, so it is searched among the top-level widgets. The cast
    // gives both returns the same type, which the lambda needs to deduce its own.
    const auto viewer = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<RsImageViewer*>(w); v && v->isVisible()) return v;
        return static_cast<RsImageViewer*>(nullptr);
    };
    host.button("rsPhotoEdit")->click();
    QTest::mouseClick(host.mainPhoto(), Qt::LeftButton);
    QTest::mouseClick(host.thumbs()[0], Qt::LeftButton, {}, QPoint(10, 50));
    // The strip still opens the viewer in edit mode; the main photo does not.
    RsImageViewer* v = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (v = viewer()) != nullptr; }, 15000));
    // Finding b, and not a, shows that this viewer came from the tap on the strip and not from the
    // one on the main photo.
    EXPECT_EQ(v->pictures().value(v->index()), b);
    v->close();
    // Waits until the window is gone, or the next search could find this viewer instead of the new
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer() == nullptr; }, 15000));
    host.button("rsPhotoCancel")->click();
    QTest::mouseClick(host.mainPhoto(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (v = viewer()) != nullptr; }, 15000));
    EXPECT_EQ(v->pictures().value(v->index()), a);
    v->close();
}

TEST_F(EventPhotos, EditModeShots) {
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        const QString a = pic("shot-a.png", photoCorners(800, 450));
        const QString b = pic("shot-b.png", photoCorners(300, 400));
        const QString c = pic("shot-c.png", photoCorners(640, 480));
        PhotoEditorHost host({a, b, c});
        host.widget.show();
        host.button("rsPhotoEdit")->click();
        host.button("rsPhotoRotate")->click();
        // A grab taken while pictures are still decoding would miss them, so the main photo and
        // the thumbs are awaited before the pending paint events run.
        for (RsTurnedPhoto* p : host.area->findChildren<RsTurnedPhoto*>()) ASSERT_TRUE(settled(p));
        QApplication::processEvents();
        EXPECT_TRUE(host.widget.grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("event_photos_edit_%1.png").arg(QLatin1String(lang)))));
    }
}

} // namespace
} // namespace zelvora::test
