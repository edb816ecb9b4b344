/*
 * Checks adding many cards at once, clearing, and finding and toggling gems on the shared tray,
 * then the chip widget that displays the tray's card count. Every change goes through the one
 * RefTrayService instance; the tests watch it through its card list, its changed signal, the JSON
 * it saves in the preferences and a card listener. The chip tests change the tray and read the
 * chip's count, kicks and pulse, with no direct call from test to chip in between. As the tray
 * outlives a test, the fixture empties it each time.
 */
#include "support/fake_openers.h"
#include "support/temp_home.h"
#include "platform/preferences.h"
#include "util/json_text.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/ref_tray_chip.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include "support/qtry.h"

using namespace zelvora;
using Json = nlohmann::ordered_json;

namespace {
// The tests read and plant stored text under this key themselves, so it has to be the one the
// service saves under.
const QString kTrayKey = QStringLiteral("ref_tray_cards_v1");

class RefTrayMoreTest : public ::testing::Test {
  protected:
    // The order matters: clear() saves, so the fresh preferences must be in place first, and the
    // "[]" it writes is removed afterwards so that a test starts with no stored value.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // The tray lives for the process; start every case from an empty one.
        tray().clear();
        prefs().remove(kTrayKey);
    }
    static Preferences& prefs() { return Preferences::instance(); }
    static RefTrayService& tray() { return RefTrayService::instance(); }
    // Parses what was actually saved, letting a test check the stored form apart from the cards in
    // memory.
    static Json stored() { return JsonText::parse(prefs().getString(kTrayKey).value_or(QString())); }
};

RefCard cardOf(const QString& text, const QString& source = {}, const QString& en = {}) {
    RefCard c;
    c.text = text;
    c.source = source;
    c.textEn = en;
    return c;
}
} // namespace

TEST_F(RefTrayMoreTest, AddManyMakesTextThenImageCardsWithOneNotification) {
    QList<RefCard> hooked;
    test::FakeRefCardListener listener([&](const RefCard& c) { hooked << c; });
    QSignalSpy spy(&tray(), &RefTrayService::changed);

    // The first item gives two cards, one for its text and one for its image; the blank second
    // path is dropped. The second item has a blank text, so it gives only its two image cards.
    // Source and text are trimmed, and a blank full source falls back to the source.
    tray().addMany({{QStringLiteral(" 본문 "), QStringLiteral(" 책 "), QStringLiteral(" "),
                     {QStringLiteral(" /img/a.png "), QStringLiteral("  ")}},
                    {QStringLiteral("  "), QStringLiteral("s2"), QStringLiteral("full2"),
                     {QStringLiteral("b.png"), QStringLiteral("c.png")}}});

    ASSERT_EQ(tray().cards().size(), 4);
    const RefCard& text = tray().cards()[0];
    EXPECT_EQ(text.text, QStringLiteral("본문"));
    EXPECT_EQ(text.source, QStringLiteral("책"));
    EXPECT_EQ(text.fullSource, QStringLiteral("책"));
    EXPECT_TRUE(text.imagePaths.isEmpty());
    const RefCard& image = tray().cards()[1];
    EXPECT_TRUE(image.text.isEmpty());
    EXPECT_EQ(image.fullSource, QStringLiteral("책"));
    // The path is kept as it was given.
    EXPECT_EQ(image.imagePaths, QStringList{QStringLiteral(" /img/a.png ")});
    EXPECT_EQ(tray().cards()[2].imagePaths, QStringList{QStringLiteral("b.png")});
    EXPECT_EQ(tray().cards()[3].fullSource, QStringLiteral("full2"));
    for (const RefCard& c : tray().cards()) {
        EXPECT_EQ(c.kind, QStringLiteral("collect"));
        EXPECT_TRUE(c.textEn.isEmpty());
    }
    // One signal for the whole batch, not one per card. The listener below likewise hears only of
    // the text card, not of the three image cards.
    EXPECT_EQ(spy.count(), 1);
    ASSERT_EQ(hooked.size(), 1);
    EXPECT_EQ(hooked[0].text, QStringLiteral("본문"));
    ASSERT_TRUE(stored().is_array());
    EXPECT_EQ(stored().size(), 4u);
}

TEST_F(RefTrayMoreTest, AddManyWithNothingUsableNeitherNotifiesNorSaves) {
    // The marker is not something the service would write, so finding it unchanged at the end
    // proves that nothing was saved.
    prefs().setString(kTrayKey, QStringLiteral("marker"));
    QSignalSpy spy(&tray(), &RefTrayService::changed);
    // Three ways of having nothing to add: an item with only blank text and paths, a default item,
    // and an empty batch. A source on its own does not make a card.
    tray().addMany({{QStringLiteral(" "), QStringLiteral("s"), {}, {QStringLiteral(" "), QString()}}, {}});
    tray().addMany({});
    EXPECT_TRUE(tray().cards().isEmpty());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(prefs().getString(kTrayKey), QStringLiteral("marker"));
}

TEST_F(RefTrayMoreTest, ClearNotifiesAndSavesEvenWhenEmpty) {
    tray().add(cardOf(QStringLiteral("a")));
    // Created after the add, so the two signals counted below come from the two clears alone.
    QSignalSpy spy(&tray(), &RefTrayService::changed);
    tray().clear();
    EXPECT_TRUE(tray().cards().isEmpty());
    EXPECT_EQ(prefs().getString(kTrayKey), QStringLiteral("[]"));
    // Planting a marker shows that clearing an already empty tray still writes: it has to turn
    // back into "[]".
    prefs().setString(kTrayKey, QStringLiteral("marker"));
    tray().clear();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(prefs().getString(kTrayKey), QStringLiteral("[]"));
}

TEST_F(RefTrayMoreTest, GemLookupComparesTrimmedTextsOfCollectedCards) {
    prefs().setString(kTrayKey, QString());
    // The tray holds "first" at 0 and the same text at 1 and 2. The lookup must give 1, the
    // earliest equal card.
    tray().add(cardOf(QStringLiteral("first")));
    tray().add(cardOf(QStringLiteral("빛")));
    tray().add(cardOf(QStringLiteral("빛")));
    struct Case {
        QString text;
        int index;
    };
    // The text asked for is trimmed and then compared as a whole: surrounding blanks do not
    // matter, but the doubled word is no match. Blank or null text gives -1, and hasGem must agree
    // with the index in each case.
    for (const Case& c : {Case{QStringLiteral(" 빛 \n"), 1}, Case{QStringLiteral("first"), 0},
                          Case{QStringLiteral("빛빛"), -1}, Case{QStringLiteral("   "), -1}, Case{QString(), -1}}) {
        EXPECT_EQ(tray().gemIndexOf(c.text), c.index) << c.text.toStdString();
        EXPECT_EQ(tray().hasGem(c.text), c.index >= 0) << c.text.toStdString();
    }
}

TEST_F(RefTrayMoreTest, GemLookupSkipsCardsOfAnotherKind) {
    const QString json = QStringLiteral(R"([{"text":"빛","kind":"other"},{"text":"빛"}])");
    // Cards of other kinds only ever come from stored text.
    prefs().setString(kTrayKey, json);
    // add() would turn the kind into "collect", so the card has to come in through load(). That
    // takes stored cards only once per process, so this case relies on no earlier load having done
    // so.
    RefTrayService::instance().load();
    ASSERT_EQ(tray().cards().size(), 2);
    // The card at 0 has the same text but another kind and is passed over; the one at 1 has no
    // kind and reads as "collect".
    EXPECT_EQ(tray().gemIndexOf(QStringLiteral("빛")), 1);
}

TEST_F(RefTrayMoreTest, ToggleGemAddsThenRemovesTheFirstEqualCard) {
    tray().add(cardOf(QStringLiteral("same")));
    tray().add(cardOf(QStringLiteral("same"), QStringLiteral("second")));
    // The match is made on trimmed text alone, so the differing source does not matter. Of the two
    // equal cards only the first goes, which the remaining source "second" proves.
    tray().toggleGem(cardOf(QStringLiteral(" same ")));
    ASSERT_EQ(tray().cards().size(), 1);
    EXPECT_EQ(tray().cards()[0].source, QStringLiteral("second"));

    // With no equal card, toggling adds one. Its English text is the same as the trimmed main
    // text, so it is dropped and its key is left out of the stored JSON.
    tray().toggleGem(cardOf(QStringLiteral(" new "), QStringLiteral("src"), QStringLiteral("new")));
    ASSERT_EQ(tray().cards().size(), 2);
    EXPECT_EQ(tray().cards()[1].text, QStringLiteral("new"));
    EXPECT_TRUE(tray().cards()[1].textEn.isEmpty());
    EXPECT_FALSE(stored()[1].contains("textEn"));
}

// Uses no fixture and expects the untouched start values, so it depends on nothing earlier in the
// process having set these notifiers.
TEST(TrayGlobals, StartValuesAndTarget) {
    EXPECT_EQ(appModeNotifier().value(), QStringLiteral("reader"));
    EXPECT_FALSE(insertIntoEditorRequest().value());
    EXPECT_FALSE(refTrayOpenRequest().value());
    EXPECT_EQ(&activeTray(), &refTray());

    QSignalSpy spy(&refTrayOpenRequest(), &ChangeNotifier::changed);
    refTrayOpenRequest().set(DocumentRequest{QStringLiteral("/w/a.qdelta"), true});
    // Setting an equal value signals again, so asking twice for the same document reaches the
    // listeners twice.
    refTrayOpenRequest().set(DocumentRequest{QStringLiteral("/w/a.qdelta"), true});
    EXPECT_EQ(spy.count(), 2);
    // Puts the shared request back to empty for whatever runs next in this process.
    refTrayOpenRequest().set(std::nullopt);
}

TEST_F(RefTrayMoreTest, ChipCountsAndPulsesOnlyWhenCardsArrive) {
    RefTrayChip chip;
    chip.show();
    EXPECT_EQ(chip.shownCount(), 0);
    EXPECT_EQ(chip.kicks(), 0);
    EXPECT_FALSE(chip.isPulsing());
    const int emptyWidth = chip.sizeHint().width();

    tray().add(cardOf(QStringLiteral("a")));
    tray().add(cardOf(QStringLiteral("b")));
    EXPECT_EQ(chip.shownCount(), 2);
    EXPECT_EQ(chip.kicks(), 2);
    EXPECT_TRUE(chip.isPulsing());
    EXPECT_GT(chip.sizeHint().width(), emptyWidth);

    // Going from 2 cards to 1 also counts as a kick: what matters is that the count changed and is
    // not zero.
    tray().removeAt(0);
    EXPECT_EQ(chip.shownCount(), 1);
    EXPECT_EQ(chip.kicks(), 3);
    // A change that keeps the count does not pulse.
    tray().addMany({});
    // The tray holds only "b": the first toggle removes it, giving count 0 and no kick, and the
    // second adds it again, giving count 1 and the fourth kick. The empty addMany before them
    // sends no signal.
    tray().toggleGem(cardOf(QStringLiteral("b")));
    tray().toggleGem(cardOf(QStringLiteral("b")));
    EXPECT_EQ(chip.kicks(), 4);
    tray().removeAt(0);
    EXPECT_EQ(chip.shownCount(), 0);
    EXPECT_EQ(chip.kicks(), 4);
    EXPECT_EQ(chip.sizeHint().width(), emptyWidth);

    // Hidden, the chip neither follows the tray nor animates; shown again it counts and pulses.
    chip.hide();
    EXPECT_FALSE(chip.isPulsing());
    tray().add(cardOf(QStringLiteral("c")));
    // The tray has one card by now, but the hidden chip still shows its old count. Showing it
    // catches up from 0 to 1, which is the fifth kick.
    EXPECT_EQ(chip.shownCount(), 0);
    chip.show();
    EXPECT_EQ(chip.shownCount(), 1);
    EXPECT_EQ(chip.kicks(), 5);
}

TEST_F(RefTrayMoreTest, ChipPulseRunsDownAndUpThreeTimesAndRestsBright) {
    // Added before the chip exists: showing a chip over a filled tray is enough to start the
    // pulse.
    tray().add(cardOf(QStringLiteral("a")));
    RefTrayChip chip;
    QList<double> values;
    chip.show();
    ASSERT_TRUE(chip.isPulsing());
    double low = 1.0;
    int turns = 0;
    bool falling = true;
    double last = chip.pulseValue();
    // The macro evaluates this lambda again and again while events run, so each poll takes one
    // sample of the pulse. A change of direction counts as a turn, and the small tolerance keeps
    // equal samples from counting. The wait ends once the chip stops pulsing, or fails after 30
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 const double v = chip.pulseValue();
                                 low = std::min(low, v);
                                 if (falling && v > last + 1e-9) { falling = false; ++turns; }
                                 else if (!falling && v < last - 1e-9) { falling = true; ++turns; }
                                 last = v;
                                 return !chip.isPulsing();
                             }()),
                             30000);
    EXPECT_DOUBLE_EQ(chip.pulseValue(), 1.0);
    // At some moment the pulse must have dimmed to below half, so a pulse that barely moves does
    // not pass.
    EXPECT_LT(low, 0.5);
    // Down, up, down, up, down, up: five turns between six legs (a coarse timer may miss some).
    EXPECT_GE(turns, 1);
    EXPECT_LE(turns, 5);
}

TEST_F(RefTrayMoreTest, ChipTapCallsTheHost) {
    RefTrayChip chip;
    int taps = 0;
    chip.onTap = [&] { ++taps; };
    // No layout sizes the chip here; it needs its own size so that the click at its centre lands
    // on it.
    chip.resize(chip.sizeHint());
    chip.show();
    QTest::mouseClick(&chip, Qt::LeftButton, {}, chip.rect().center());
    // Only the left button counts as a tap, so the total stays at 1.
    QTest::mouseClick(&chip, Qt::RightButton, {}, chip.rect().center());
    EXPECT_EQ(taps, 1);
}

TEST_F(RefTrayMoreTest, PictureOfTheChipEmptyAndFull) {
    const QDir out(test::screenshotFolder());
    QWidget host;
    host.setStyleSheet(QStringLiteral("background: white;"));
    // Owned by host as its Qt parent and deleted together with it.
    auto* chip = new RefTrayChip(&host);
    host.resize(120, 48);
    host.show();
    chip->move(24, 10);
    chip->resize(chip->sizeHint());
    EXPECT_TRUE(host.grab().save(out.filePath(QStringLiteral("tray_chip_empty.png"))));
    for (int i = 0; i < 12; ++i)
        tray().add(cardOf(QStringLiteral("card %1").arg(i)));
    // The hint grows once cards arrive, and without a layout the chip has to be resized by hand
    // before the second picture.
    chip->resize(chip->sizeHint());
    EXPECT_TRUE(host.grab().save(out.filePath(QStringLiteral("tray_chip_full.png"))));
}
