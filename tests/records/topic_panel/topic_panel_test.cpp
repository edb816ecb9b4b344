/*
 * Tests topic suggestions, the panel for choosing an item's topics, the topic chips on item rows,
 * and the panel as the library browser opens it. The suggestion tests feed term files and search
 * history in and compare the groups that come out. The Panel fixture empties the topic store,
 * supplies its own suggestions and opens the panel over a plain host window; tests then act
 * through mouse and key events and read widgets by object name and property. BrowserPanel reuses
 * those helpers with a real browser as the host. Panel updates are waited for, so widgets are
 * looked up again after an action, and stored topics are read after the panel has closed.
 */
#include "library/library_ui/library_ui_fixture.h"
#include "services/records/json_list_store.h"
#include "services/records/reflection_tag_service.h"
#include "services/records/tag_suggestions.h"
#include "services/research/study/topic_map_service.h"
#include "services/settings/l10n_service.h"
#include "shell/ui_common/await_helpers.h"
#include "support/fake_openers.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/reflect_tag_picker.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/library/book_browser.h"
#include "ui/library/gem_bookmark_row.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Returns a pointer into the caller's list, or null when no group has the name. The list must stay
// alive and unchanged while the pointer is used, so results are kept in a variable before they are
// searched.
const SuggestionGroup* groupNamed(const QList<SuggestionGroup>& groups, const QString& name) {
    for (const SuggestionGroup& g : groups)
        if (g.name == name) return &g;
    return nullptr;
}

// ---- suggestions ------------------------------------------------------------------------------

struct TermFileCase {
    // Printed with a failed check to tell which case it was.
    const char* what;
    QByteArray text;
    QList<SuggestionGroup> expected;
};

TEST(TagTerms, TermFilesGiveTheirGroupsOrStopAtTheFirstWrongElement) {
    // An unnamed group takes its name in the UI language, which an earlier case may have changed.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // Two kinds of damage differ. Text that is not valid JSON gives nothing, even where its first
    // element is complete, while a wrong element inside a valid array keeps the groups before it.
    // Blank and missing group names fall into one shared group, so x and y of that case come out
    // together.
    const QList<TermFileCase> cases = {
        {"an empty array", "[]", {}},
        {"an object at the top", R"({"group":"A","terms":["x"]})", {}},
        {"not JSON", "[{\"group\":\"A\",\"terms\":[\"x\"]", {}},
        {"duplicates kept once, blanks dropped, trimmed",
         R"([{"group":" A ","terms":["x"," x ","","  ","y"]}])",
         {{"A", {"x", "y"}}}},
        {"the same term in two groups", R"([{"group":"A","terms":["x"]},{"group":"B","terms":["x"]}])",
         {{"A", {"x"}}, {"B", {"x"}}}},
        {"blank and missing group names are Other", R"([{"group":"  ","terms":["x"]},{"terms":["y"]}])",
         {{"기타", {"x", "y"}}}},
        {"numbers in text form, nulls dropped", R"([{"group":7,"terms":[3,null,true,"z"]}])",
         {{"7", {"3", "true", "z"}}}},
        {"a wrong element ends the file, what came before stays",
         R"([{"group":"A","terms":["x"]},5,{"group":"B","terms":["y"]}])", {{"A", {"x"}}}},
        {"terms that are no array end the file", R"([{"group":"A","terms":["x"]},{"group":"B","terms":"y"}])",
         {{"A", {"x"}}}},
        {"missing terms add nothing", R"([{"group":"A"},{"group":"B","terms":["y"]}])", {{"B", {"y"}}}},
    };
    for (const TermFileCase& c : cases) {
        // A new builder for each case, so that no groups carry over from the one before.
        TagSuggestionsBuilder b;
        b.addExtra(c.text);
        const QList<SuggestionGroup> got = b.take();
        // Stops here on a wrong count, because the loop below indexes both lists with the same i.
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].name) << c.what;
            EXPECT_EQ(got[i].terms, c.expected[i].terms) << c.what;
        }
    }
}

class Suggestions : public LibraryUi {
  protected:
    // Sets up a documents folder in the temporary home and makes the fake shell opener name it, so
    // that tagSuggestions() finds the file writeUser() writes. The old file and the search history
    // are removed first, since either would add groups that a test does not expect.
    void SetUp() override {
        LibraryUi::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        docs = QDir(TempHome::current()->path()).filePath(QStringLiteral("sugdocs"));
        ASSERT_TRUE(QDir().mkpath(docs + QStringLiteral("/tag_terms")));
        QFile::remove(docs + QStringLiteral("/tag_terms/extra_terms.json"));
        shell.emplace();
        shell->onDocumentsFolder = [this]() -> std::optional<QString> { return docs; };
        searchHistory().load();
        searchHistory().items().clear();
        searchHistory().save();
    }
    // The opener's callback captures this fixture, so it goes before the base class is torn down.
    void TearDown() override {
        shell.reset();
        searchHistory().items().clear();
        searchHistory().save();
        LibraryUi::TearDown();
    }
    // Replaces the user's term file. The file closes when f goes out of scope, so its text is on
    // disk before the next call to tagSuggestions().
    void writeUser(const QByteArray& text) {
        QFile f(docs + QStringLiteral("/tag_terms/extra_terms.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString docs;
    std::optional<FakeShellOpener> shell;
};

// The four sources are the study packs' topic map, the search history, the user's term file and
// the shipped terms. The map's groups come first, and a user term for an existing group joins that
// group instead of opening a second one of the same name.
TEST_F(Suggestions, AllFourSourcesMeetInOneOrderedListOfGroups) {
    const QList<TopicEntry> map = topicMapService().load();
    ASSERT_FALSE(map.isEmpty()) << "the study packs' topic map";
    // Odd entries beside good ones. The first is trimmed and, having a blank category, goes to the
    // plain search group; the number 12 becomes text there. The empty query opens no group for x,
    // light goes under its category, and the entry that is no object is passed over.
    searchHistory().items() = {
        Json{{"id", "a"}, {"q", " grace "}, {"cat", "  "}},
        Json{{"id", "b"}, {"q", ""}, {"cat", "x"}},
        Json{{"id", "c"}, {"q", "light"}, {"cat", "말씀"}},
        Json{{"id", "d"}, {"cat", 5}},
        Json{{"id", "e"}, {"q", 12}},
        Json("not an entry"),
    };
    searchHistory().save();
    // The same name as a topic-map term under the same group is listed once.
    writeUser(QStringLiteral(R"([{"group":"%1","terms":["%2","새 말"]}])")
                  .arg(map.first().group, map.first().name)
                  .toUtf8());

    const QList<SuggestionGroup> got = tagSuggestions();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.first().name, map.first().group.trimmed());
    const SuggestionGroup* first = groupNamed(got, map.first().group.trimmed());
    ASSERT_NE(first, nullptr);
    // The user file repeats the map's first name and adds one new term. One hit for the name and
    // the new term in last place show that user terms are appended after the map's and checked for
    // repeats.
    EXPECT_EQ(first->terms.count(map.first().name.trimmed()), 1);
    EXPECT_EQ(first->terms.last(), QStringLiteral("새 말"));
    const SuggestionGroup* plain = groupNamed(got, QStringLiteral("검색어"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->terms, (QStringList{QStringLiteral("grace"), QStringLiteral("12")}));
    EXPECT_EQ(groupNamed(got, QStringLiteral("검색어 · x")), nullptr) << "an empty query adds nothing";
    ASSERT_NE(groupNamed(got, QStringLiteral("검색어 · 말씀")), nullptr);
    EXPECT_EQ(groupNamed(got, QStringLiteral("검색어 · 말씀"))->terms, QStringList{QStringLiteral("light")});
    ASSERT_NE(groupNamed(got, QStringLiteral("덕목")), nullptr) << "the shipped asset";

    // The heading follows the language at the time of the call, while the category after the dot
    // stays as it was stored. The language is set back at the end because the service is shared by
    // the tests.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const QList<SuggestionGroup> en = tagSuggestions();
    EXPECT_NE(groupNamed(en, QStringLiteral("Search terms")), nullptr);
    EXPECT_NE(groupNamed(en, QStringLiteral("Search terms · 말씀")), nullptr);
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
}

TEST_F(Suggestions, BrokenHugeOrOddUserFilesAddNothingAndTheRestStays) {
    // The number of terms without a user file, the measure for the checks below. A file that is
    // refused must leave it as it is: no term added and none of the other sources lost.
    const qsizetype base = [] {
        qsizetype n = 0;
        for (const SuggestionGroup& g : tagSuggestions()) n += g.terms.size();
        return n;
    }();
    ASSERT_GT(base, 0);
    // Asks for the suggestions anew on each call, so each check sees the file as it is on disk
    // then.
    auto total = [] {
        qsizetype n = 0;
        for (const SuggestionGroup& g : tagSuggestions()) n += g.terms.size();
        return n;
    };
    // Over the cap: a valid array padded past 4 MiB with blanks is not read at all.
    QByteArray huge = R"([{"group":"Huge","terms":["big"]}])";
    // Blanks after the array keep the JSON valid, so only the size can be the reason for leaving
    // the file out. It is over the cap by the length of the array.
    huge.append(QByteArray(TagSuggestionsBuilder::kMaxTermFileBytes, ' '));
    writeUser(huge);
    EXPECT_EQ(total(), base);
    writeUser(R"({"group":"Obj","terms":["o"]})");
    EXPECT_EQ(total(), base);
    writeUser("\xff\xfe garbage");
    EXPECT_EQ(total(), base);
    // A folder in the file's place.
    QFile::remove(docs + QStringLiteral("/tag_terms/extra_terms.json"));
    // mkpath makes a folder with the file's name, which cannot be read as a file. It has to be
    // removed again before writeUser() can create a file of that name.
    ASSERT_TRUE(QDir().mkpath(docs + QStringLiteral("/tag_terms/extra_terms.json")));
    EXPECT_EQ(total(), base);
    ASSERT_TRUE(QDir(docs + QStringLiteral("/tag_terms/extra_terms.json")).removeRecursively());
    // Just under the cap it is read.
    QByteArray fits = R"([{"group":"Fits","terms":["f"]}])";
    // The padding is the cap less the array's own length, so the file is exactly as long as the
    // cap: the limit itself still counts as readable.
    fits.append(QByteArray(TagSuggestionsBuilder::kMaxTermFileBytes - fits.size(), ' '));
    writeUser(fits);
    EXPECT_EQ(total(), base + 1);
}

// ---- the panel --------------------------------------------------------------------------------

TEST(PanelWidth, FollowsTheScreenAndIgnoresStoredWidthsThatAreNoWidth) {
    // A missing stored width means the user has not set one.
    struct Case {
        int screen;
        std::optional<double> stored;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows fit one rule. Without a usable stored width, a screen of 1280 gives 560 and
    // narrower ones 0.88 of the screen: 899 gives 791.12 and 500 gives 440. The result is kept to
    // 320 at least and then to 0.92 of the screen at most, the upper limit winning: 300 would give
    // 264, is raised to 320 and ends at 276. A stored 1e308 is finite and is clamped to 920 on a
    // screen of 1000, while infinity is ignored.
    const QList<Case> cases = {
        {1280, std::nullopt, 560}, {899, std::nullopt, 791.12}, {500, std::nullopt, 440},
        {300, std::nullopt, 276},  {1000, 2000.0, 920},        {1000, 100.0, 320},
        {1280, nan, 560},          {1280, -5.0, 560},          {1280, 0.0, 560},
        {1280, inf, 560},          {1000, 1e308, 920},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ReflectTagPicker::widthFor(c.screen, c.stored), c.expected, 1e-9)
            << c.screen << " " << (c.stored ? *c.stored : -1);
    // storedWidth() drops what cannot be a width, but hands back 1e308 untouched, because the
    // upper limit depends on the screen and belongs to widthFor().
    for (const double bad : {nan, -5.0, inf}) {
        Preferences::instance().setDouble(QStringLiteral("tag_panel_w"), bad);
        EXPECT_EQ(ReflectTagPicker::storedWidth(), std::nullopt) << bad;
    }
    Preferences::instance().setString(QStringLiteral("tag_panel_w"), QStringLiteral("wide"));
    EXPECT_EQ(ReflectTagPicker::storedWidth(), std::nullopt);
    Preferences::instance().setDouble(QStringLiteral("tag_panel_w"), 1e308);
    EXPECT_EQ(ReflectTagPicker::storedWidth(), std::optional<double>(1e308));
    // Preferences are shared, so a width left here would change the panel in later tests.
    Preferences::instance().remove(QStringLiteral("tag_panel_w"));
}

// The text before the colon picks the icon, and each bar in the rest becomes a section sign:
// w:a|b|c reads a §b §c. An unknown kind gets the dot. Without a colon the whole key is the label,
// and a lone colon gives an empty one.
TEST(PanelRefs, KeysNoReferenceResolvesShowTheirKindsIconAndCannotOpen) {
    const QList<std::tuple<QString, QString, QString>> cases = {
        {"cell:CODE|12", "🔍", "CODE §12"}, {"dr:2024-01-02", "📖", "2024-01-02"},
        {"w:a|b|c", "📝", "a §b §c"},        {"pr:x", "🙏", "x"},
        {"med:y", "🕯️", "y"},               {"gem:g", "💎", "g"},
        {"bm:b", "🔖", "b"},                 {"zz:q", "•", "q"},
        {"nocolon|1", "•", "nocolon §1"},     {":", "•", ""},
    };
    for (const auto& [key, icon, label] : cases) {
        const TagItemRef ref = ReflectTagPicker::plainRef(key);
        EXPECT_EQ(ref.icon, icon) << qPrintable(key);
        EXPECT_EQ(ref.label, label) << qPrintable(key);
        EXPECT_FALSE(ref.open) << qPrintable(key);
    }
    // Spells the icon's bytes out, including the invisible variation selector at its end, so the
    // check does not depend on how the character in the table above was saved.
    EXPECT_EQ(ReflectTagPicker::plainRef(QStringLiteral("med:y")).icon, QString::fromUtf8("\xF0\x9F\x95\xAF\xEF\xB8\x8F"));
}

class Panel : public LibraryUi {
  protected:
    // Starts from an empty topic store, no stored width and a host window of 1280 by 900, the size
    // that the expected widths and click points in the tests rely on.
    void SetUp() override {
        LibraryUi::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        Preferences::instance().remove(QStringLiteral("tag_panel_w"));
        reflectTags().load();
        // Both loops run over copies, because remove() and setTags() change the very lists being
        // walked.
        for (const ReflectTag& t : QList<ReflectTag>(reflectTags().tags())) reflectTags().remove(t.id);
        for (const QString& k : QStringList(reflectTags().links().keys())) reflectTags().setTags(k, {});
        // Reads the member suggestions at the time of the call, so a test sets it before it opens
        // the panel.
        ReflectTagPicker::setSuggestionSourceForTests([this] { return suggestions; });
        host = std::make_unique<QWidget>();
        host->resize(1280, 900);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    // The host goes first, with any panel still in it, while the members its callbacks use are
    // alive. The suggestion source captures this fixture and must be taken back before the fixture
    // ends.
    void TearDown() override {
        host.reset();
        drainEvents();
        ReflectTagPicker::setSuggestionSourceForTests({});
        Preferences::instance().remove(QStringLiteral("tag_panel_w"));
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        LibraryUi::TearDown();
    }
    // Opens the panel for one item and returns it once it is visible, or null if it does not
    // appear in time. The task's end sets done, which closed() waits for; done is cleared here so
    // that an earlier panel's end does not count.
    ReflectTagPicker* open(const QString& key, const QString& title = QStringLiteral("An item"),
                           PickTagsOptions options = {}) {
        done = false;
        auto task = pickReflectTags(host.get(), key, title, std::move(options));
        QCoro::connect(std::move(task), host.get(), [this] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return picker() != nullptr; }, 15000));
        drainEvents();
        return picker();
    }
    // Only a visible panel counts, so one that is hidden but not yet deleted is not taken for the
    // open one.
    ReflectTagPicker* picker() const {
        for (auto* p : host->findChildren<ReflectTagPicker*>())
            if (p->isVisible()) return p;
        return nullptr;
    }
    // Handles pending events first, so a rebuild that is due has happened before the search.
    // isVisibleTo() leaves out widgets hidden inside the panel, such as those of a folded part.
    // The pointers hold only until the panel rebuilds, which is why tests call this again after
    // each action.
    template <class T = QWidget> QList<T*> shown(const QString& name) const {
        drainEvents();
        QList<T*> out;
        if (!picker()) return out;
        for (T* w : picker()->findChildren<T*>(name))
            if (w->isVisibleTo(picker())) out << w;
        return out;
    }
    ReflectTagChip* chip(const QString& id) const {
        for (auto* c : shown<ReflectTagChip>(QStringLiteral("tagPanelChip")))
            if (c->tagId() == id) return c;
        return nullptr;
    }
    QWidget* card(const QString& id) const {
        for (QWidget* c : shown(QStringLiteral("tagCard")))
            if (c->property("tagId").toString() == id) return c;
        return nullptr;
    }
    // Sorts by y because the order of child objects need not be the order on screen. The values
    // are comparable as long as the cards share one parent.
    QStringList cardOrder() const {
        QList<QWidget*> cards = shown(QStringLiteral("tagCard"));
        std::sort(cards.begin(), cards.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        QStringList out;
        for (QWidget* c : cards) out << c->property("tagId").toString();
        return out;
    }
    template <class T> static QStringList textsOf(QWidget* in, const QString& name) {
        QStringList out;
        if (!in) return out;
        for (T* w : in->findChildren<T*>(name)) out << w->text();
        return out;
    }
    // These rows are not child labels, so their texts come from the view's texts property. A
    // missing card or view gives an empty list, the same as a view without rows.
    static QStringList lines(QWidget* inCard, const QString& name) {
        if (!inCard) return {};
        QWidget* view = inCard->findChild<QWidget*>(name);
        return view ? view->property("texts").toStringList() : QStringList();
    }
    // Clicks in the middle across and at most 8 pixels down: a widget 200 high is hit at 8, one 10
    // high at 5. For a null widget the assertion marks the test as failed and leaves only this
    // helper.
    static void click(QWidget* w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, std::min(8, w->height() / 2)));
        drainEvents();
    }
    // Waits for the end of the task that opened the panel, not just for the panel to vanish, so
    // what the panel stores is read after the whole call is over.
    void closed() const { EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 15000)); }
    QStringList sugTerms() const {
        QStringList out;
        for (QWidget* w : shown(QStringLiteral("tagSugChips"))) out << w->property("terms").toStringList();
        return out;
    }
    // Deals the terms out in turn, even numbers to A and odd ones to B. With 31 terms A gets 16
    // and B 15, and within a group the numbers rise.
    static QList<SuggestionGroup> termsInAll(int n) {
        QList<SuggestionGroup> out{{QStringLiteral("A"), {}}, {QStringLiteral("B"), {}}};
        for (int i = 0; i < n; ++i) out[i % 2].terms << QStringLiteral("term%1").arg(i);
        return out;
    }
    // Sends an event with a chosen time stamp, so the speed of a drag comes from the test's
    // numbers and not from how fast the test runs. Points may lie outside the widget, as the event
    // goes to it directly. A release reports no button as held, as real release events do.
    static void mouse(QWidget* w, QEvent::Type type, QPoint at, quint64 ms) {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        e.setTimestamp(ms);
        QCoreApplication::sendEvent(w, &e);
        drainEvents();
    }
    void shot(const QString& name) {
        drainEvents();
        ASSERT_TRUE(host->grab().save(screenshotFolder() + QStringLiteral("/") + name + QStringLiteral(".png")));
    }

    QList<SuggestionGroup> suggestions;
    std::unique_ptr<QWidget> host;
    bool done = false;
};

// What a chip shows at its own size: its text, ground and edge.
QImage pictureOf(ReflectTagChip* chip) {
    // Takes the chip out of the size its row gave it, so chips from different rows can be compared
    // pixel by pixel.
    chip->resize(chip->sizeHint());
    return chip->grab().toImage();
}

// A row shown again for other items, as a list's standing rows are at a keystroke: it shows what a
// row made afresh for each item shows, and a chip's tap names the topic it shows now.
TEST_F(Panel, AChipRowShownForAnotherItemShowsItsTopicsAndTapsNameThem) {
    const QString a = reflectTags().add(QStringLiteral("Patience")).id;
    const QString b = reflectTags().add(QStringLiteral("Joy")).id;
    const QString c = reflectTags().add(QStringLiteral("Hope")).id;
    reflectTags().setTags(QStringLiteral("gem:x"), {a, b});
    reflectTags().setTags(QStringLiteral("gem:y"), {c, a});
    reflectTags().setTags(QStringLiteral("gem:z"), {b});
    // Describes each chip in the row's layout by id, text, cursor shape and a hash of its pixels.
    // Comparing these lists covers order, look and target at once. A null row gives an empty list.
    const auto chipsIn = [](QWidget* row) {
        QStringList out;
        for (int i = 0; row && i < row->layout()->count(); ++i)
            if (auto* chip = qobject_cast<ReflectTagChip*>(row->layout()->itemAt(i)->widget()))
                out << chip->tagId() + u' ' + chip->text() + u' ' + QString::number(chip->cursor().shape()) + u' ' +
                           QString::number(qHashBits(pictureOf(chip).constBits(), size_t(pictureOf(chip).sizeInBytes())));
        return out;
    };
    QStringList taps;
    const auto onTap = [&taps](const QString& id) { taps << id; };
    QWidget* row = reflectTagChips(QStringLiteral("gem:x"), onTap, host.get());
    ASSERT_TRUE(row);
    row->show();
    // Starting from gem:x, the row passes from two chips to two others, down to one, up to two and
    // on to two again, so chips are reused, dropped and added.
    for (const char* item : {"gem:y", "gem:z", "gem:x", "gem:y"}) {
        const QString key = QString::fromLatin1(item);
        row = refillReflectTagChips(row, key, onTap, host.get());
        ASSERT_TRUE(row) << item;
        // Made without a parent, so the unique_ptr owns it. That also keeps its chips out of the
        // host, where the last check of this test counts them.
        std::unique_ptr<QWidget> fresh(reflectTagChips(key, onTap));
        EXPECT_EQ(chipsIn(row), chipsIn(fresh.get())) << item;
        // Searches the child objects rather than the layout, so a chip taken out of the layout but
        // left in the row would be counted.
        EXPECT_EQ(row->findChildren<ReflectTagChip*>().size(), reflectTags().tagsOf(key).size()) << item;
    }
    // The row last showed gem:y, whose first topic is c.
    auto* first = qobject_cast<ReflectTagChip*>(row->layout()->itemAt(0)->widget());
    ASSERT_TRUE(first);
    // The chip that showed another topic has the ground of its new one: the topic's colour at an
    // eighth over what lies under the chip (its rounded corner shows it) beside the text, and the
    // darker edge at its top.
    const QImage shown = pictureOf(first);
    const QColor colour = reflectTagColour(reflectTags().byId(c)->c);
    const QColor under = shown.pixelColor(0, 0);
    // Lays part over base with the given share: a share of 0.12, a part of 55 and a base of 255
    // give 255 - 0.12 * 200 = 231.
    const auto over = [](double share, int part, int base) { return base - share * (base - part); };
    const QColor ground = shown.pixelColor(4, shown.height() / 2);
    EXPECT_NEAR(ground.red(), over(0.12, colour.red(), under.red()), 3);
    EXPECT_NEAR(ground.green(), over(0.12, colour.green(), under.green()), 3);
    EXPECT_NEAR(ground.blue(), over(0.12, colour.blue(), under.blue()), 3);
    // The edge is worked out over the tinted ground measured above, not over what lies under the
    // chip, as it is a second layer on top of it.
    const QColor edge = shown.pixelColor(shown.width() / 2, 0);
    EXPECT_NEAR(edge.red(), over(0.35, colour.red(), ground.red()), 12);
    EXPECT_NEAR(edge.blue(), over(0.35, colour.blue(), ground.blue()), 12);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    EXPECT_EQ(taps, QStringList{c});
    // An item without topics takes the row away.
    EXPECT_EQ(refillReflectTagChips(row, QStringLiteral("gem:none"), onTap, host.get()), nullptr);
    // No events are handled in between, so the chips must be out of the host by the time the
    // refill call returns.
    EXPECT_TRUE(host->findChildren<ReflectTagChip*>().isEmpty());
}

// The topic is added with blanks around its name and then typed in another case without them. Both
// the Add button and the Return key are used, the one for the blank text and the other for the
// match.
TEST_F(Panel, AddingFindsTheSameNameInAnyCaseAndABlankNameDoesNothing) {
    const QString dawn = reflectTags().add(QStringLiteral(" Dawn ")).id;
    ReflectTagPicker* p = open(QStringLiteral("dr:1"));
    ASSERT_TRUE(p);
    auto* field = shown<QLineEdit>(QStringLiteral("tagPanelNew")).value(0);
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("   "));
    click(shown<QPushButton>(QStringLiteral("tagPanelAdd")).value(0));
    EXPECT_EQ(reflectTags().tags().size(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("   ")) << "the field keeps a blank text";
    EXPECT_TRUE(p->selection().isEmpty());
    field->setText(QStringLiteral("dAWN"));
    QTest::keyClick(field, Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(reflectTags().tags().size(), 1);
    // The existing topic is selected instead of a second one being made, and the field is emptied,
    // unlike after a blank text.
    EXPECT_EQ(p->selection(), QStringList{dawn});
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_TRUE(chip(dawn));
    EXPECT_TRUE(chip(dawn)->property("selected").toBool());
}

// Two things are kept apart here: the selection, which lives in the panel until Save, and the
// deletion of a topic, which changes the store at once.
TEST_F(Panel, CloseAfterTogglingKeepsTheTopicsAndDeleteThenSaveStoresTheRest) {
    const QString a = reflectTags().add(QStringLiteral("a")).id;
    const QString b = reflectTags().add(QStringLiteral("b")).id;
    reflectTags().setTags(QStringLiteral("dr:1"), {a});
    open(QStringLiteral("dr:1"));
    EXPECT_EQ(cardOrder(), (QStringList{a, b}));
    click(chip(a));
    click(chip(b));
    ASSERT_TRUE(chip(a) && chip(b));
    EXPECT_FALSE(chip(a)->property("selected").toBool());
    EXPECT_TRUE(chip(b)->property("selected").toBool());
    EXPECT_TRUE(chip(b)->text().startsWith(QStringLiteral("✓ ")));
    // Topic a still has its stored link to this item and b has none, so b's card is first because
    // it is selected, not because of its count.
    EXPECT_EQ(cardOrder(), (QStringList{b, a})) << "the selected topic's card comes first";
    click(shown<QToolButton>(QStringLiteral("tagPanelClose")).value(0));
    closed();
    EXPECT_EQ(reflectTags().tagsOf(QStringLiteral("dr:1")), QStringList{a});

    ReflectTagPicker* p = open(QStringLiteral("dr:1"));
    click(chip(b));
    // The new panel starts from the stored topic a, not from the selection thrown away with Close,
    // and b is added after it.
    EXPECT_EQ(p->selection(), (QStringList{a, b}));
    QToolButton* del = nullptr;
    // A card's delete button carries no id of its own; the id is on the card, its parent.
    for (QToolButton* t : shown<QToolButton>(QStringLiteral("tagCardDelete")))
        if (t->parentWidget()->property("tagId").toString() == a) del = t;
    click(del);
    // The question is looked for under the host, as it need not be a child of the panel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->findChild<QPushButton*>(QStringLiteral("tagDeleteYes")); }, 15000));
    click(host->findChild<QPushButton*>(QStringLiteral("tagDeleteYes")));
    // The topic is gone before Save is pressed, and it has left the selection too: saving stores b
    // alone.
    EXPECT_EQ(reflectTags().byId(a), nullptr);
    click(shown<QPushButton>(QStringLiteral("tagPanelSave")).value(0));
    closed();
    EXPECT_EQ(reflectTags().tagsOf(QStringLiteral("dr:1")), QStringList{b});
}

TEST_F(Panel, CardsListItemsEightAtFirstAndRelatedTopicsWithTheirCountsAndNotes) {
    const QString big = reflectTags().add(QStringLiteral("big")).id;
    const QString pal = reflectTags().add(QStringLiteral("pal")).id;
    const QString lone = reflectTags().add(QStringLiteral("lone")).id;
    const QString quiet = reflectTags().add(QStringLiteral("quiet")).id;
    for (int i = 0; i < 9; ++i) reflectTags().setTags(QStringLiteral("cell:CODE|%1").arg(i), {big});
    // Overwrites the first cell's topics, so big still has nine items and pal shares one of them.
    // The item counts are then 9, 1, 0 and 0, which gives the card order checked below, with the
    // equal ones left in the order they were added.
    reflectTags().setTags(QStringLiteral("cell:CODE|0"), {big, pal});
    reflectTags().setPair(lone, quiet, QStringLiteral(" line one\nline two "));
    ReflectTagPicker* p = open(QStringLiteral("dr:9"));
    EXPECT_EQ(cardOrder(), (QStringList{big, pal, lone, quiet})) << "most items first, stored order after";

    QWidget* c = card(big);
    ASSERT_TRUE(c);
    const QStringList rows = lines(c, QStringLiteral("tagCardItems"));
    // Eight of the nine rows show, and the button names the one left over.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0], QStringLiteral("🔍 CODE §0"));
    const QVariantList openable = c->findChild<QWidget*>(QStringLiteral("tagCardItems"))->property("openable").toList();
    EXPECT_FALSE(openable.value(0).toBool()) << "a cell key without a reference does not open";
    // The second number counts related topics: pal is the only one, through the shared cell.
    EXPECT_EQ(textsOf<QLabel>(c, QStringLiteral("tagCardCounts")), QStringList{QStringLiteral("글 9 · 맵 1")});
    EXPECT_EQ(lines(c, QStringLiteral("tagCardRelated")), QStringList{QStringLiteral("↔ # pal  함께 1")});
    EXPECT_EQ(textsOf<QToolButton>(c, QStringLiteral("tagCardMore")), QStringList{QStringLiteral("1개 더 보기")});
    // A tap on the unopenable row leaves the panel open.
    QWidget* itemsView = c->findChild<QWidget*>(QStringLiteral("tagCardItems"));
    QTest::mouseClick(itemsView, Qt::LeftButton, {}, QPoint(5, 5));
    drainEvents();
    EXPECT_EQ(picker(), p);

    click(c->findChild<QToolButton*>(QStringLiteral("tagCardMore")));
    // The card is looked up again because unfolding may have replaced it.
    c = card(big);
    EXPECT_EQ(lines(c, QStringLiteral("tagCardItems")).size(), 9);
    EXPECT_EQ(textsOf<QToolButton>(c, QStringLiteral("tagCardMore")), QStringList{QStringLiteral("접기")});

    // A pair record holding only a note: listed with the note and no count.
    EXPECT_EQ(lines(card(lone), QStringLiteral("tagCardRelated")),
              QStringList{QStringLiteral("↔ # quiet  💡 line one line two")});
    EXPECT_TRUE(lines(card(lone), QStringLiteral("tagCardItems")).isEmpty());
    // Changes the store while the panel is open. No action on the panel follows, so the new text
    // shows that the card follows the store; the line break in the note is shown as a blank.
    reflectTags().setPair(lone, quiet, QStringLiteral("a\nb"));
    drainEvents();
    EXPECT_EQ(lines(card(lone), QStringLiteral("tagCardRelated")), QStringList{QStringLiteral("↔ # quiet  💡 a b")});

    // The texts are checked on a panel opened after the switch, so this says nothing about a
    // change of language in an open one.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    click(shown<QToolButton>(QStringLiteral("tagPanelClose")).value(0));
    closed();
    open(QStringLiteral("dr:9"));
    EXPECT_EQ(textsOf<QLabel>(card(big), QStringLiteral("tagCardCounts")), QStringList{QStringLiteral("9 items · 1 map links")});
    EXPECT_EQ(textsOf<QToolButton>(card(big), QStringLiteral("tagCardMore")), QStringList{QStringLiteral("Show 1 more")});
    EXPECT_EQ(lines(card(big), QStringLiteral("tagCardRelated")), QStringList{QStringLiteral("↔ # pal  together 1")});
}

// Leaving through an item row saves the selection and then runs the item's opener, while leaving
// through the note button runs its callback and drops the selection.
TEST_F(Panel, OpeningALinkedItemStoresTheSelectionFirstAndTheReflectionDoesNot) {
    const QString t = reflectTags().add(QStringLiteral("t")).id;
    const QString u = reflectTags().add(QStringLiteral("u")).id;
    reflectTags().setTags(QStringLiteral("w:doc1"), {t});
    QStringList seen;
    PickTagsOptions options;
    // The opener and the note callback refer to local variables of this test. That holds because
    // closed() waits for the task to end before the test goes on.
    options.items.insert(QStringLiteral("w:doc1"), TagItemRef{QStringLiteral("📝"), QStringLiteral("My\nwriting"),
                                                              [&]() -> QCoro::Task<> {
                                                                  // Records what is stored at the moment of opening.
                                                                  // An empty entry here would mean that the opener ran
                                                                  // before the save.
                                                                  seen << reflectTags().tagsOf(QStringLiteral("dr:5"));
                                                                  co_return;
                                                              }});
    QString noteFor;
    options.onOpenNote = [&](const ReflectTag& tag) { noteFor = tag.id; };
    open(QStringLiteral("dr:5"), QStringLiteral("title"), options);
    click(chip(u));
    QWidget* view = card(t)->findChild<QWidget*>(QStringLiteral("tagCardItems"));
    EXPECT_EQ(view->property("texts").toStringList(), QStringList{QStringLiteral("📝 My writing")});
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
    closed();
    EXPECT_EQ(seen, QStringList{u}) << "stored before the item opened";

    // Clears the topics that the first half stored, so that the empty result at the end can only
    // come from the second.
    reflectTags().setTags(QStringLiteral("dr:5"), {});
    open(QStringLiteral("dr:5"), QStringLiteral("title"), options);
    click(chip(t));
    const QList<QToolButton*> notes = shown<QToolButton>(QStringLiteral("tagCardNote"));
    // One button for each of the two cards.
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0]->text(), QStringLiteral("💡 이 주제의 성찰 글 쓰기"));
    click(card(t)->findChild<QToolButton*>(QStringLiteral("tagCardNote")));
    closed();
    EXPECT_EQ(noteFor, t);
    EXPECT_TRUE(reflectTags().tagsOf(QStringLiteral("dr:5")).isEmpty()) << "the reflection stores nothing";
}

// The filter field depends on the number of terms. Here 30 terms give none, and in the second half
// 32 are offered, of which 31 can be seen.
TEST_F(Panel, TheFilterShowsFromThirtyOneTermsAndTermsThatAreTopicsHide) {
    suggestions = termsInAll(30);
    open(QStringLiteral("dr:1"));
    EXPECT_TRUE(shown(QStringLiteral("tagSugFilter")).isEmpty());
    EXPECT_EQ(sugTerms().size(), 30);
    click(shown<QToolButton>(QStringLiteral("tagPanelClose")).value(0));
    closed();

    suggestions = termsInAll(31);
    suggestions[0].terms << QStringLiteral("Patience");
    // The topic's name differs from the suggested term in case and in the blanks around it, and
    // still hides it.
    reflectTags().add(QStringLiteral(" patience "));
    ReflectTagPicker* p = open(QStringLiteral("dr:1"));
    auto* filter = shown<QLineEdit>(QStringLiteral("tagSugFilter")).value(0);
    ASSERT_TRUE(filter);
    EXPECT_EQ(sugTerms().size(), 31) << "a term in another case of a topic's name is hidden";
    filter->setText(QStringLiteral(" TERM1 "));
    drainEvents();
    // The filter trims and ignores case. Matches stay under their groups, so the even numbers of A
    // come before the odd ones of B, and term1 follows term18.
    EXPECT_EQ(sugTerms(), (QStringList{"term10", "term12", "term14", "term16", "term18", "term1", "term11", "term13",
                                       "term15", "term17", "term19"}));
    const QList<QToolButton*> groupHeads = shown<QToolButton>(QStringLiteral("tagSugGroup"));
    ASSERT_EQ(groupHeads.size(), 2);
    EXPECT_EQ(groupHeads[0]->text(), QStringLiteral("▾ A (5)"));
    filter->setText(QStringLiteral("b"));
    // No visible term contains a b, so these are the 15 odd terms of group B, let through by the
    // group's name.
    EXPECT_EQ(sugTerms().size(), 15) << "the group name matches";
    filter->setText(QStringLiteral("nothing like it"));
    EXPECT_TRUE(sugTerms().isEmpty());
    // The field and the section head stay when nothing matches; without them the filter text could
    // not be changed back.
    EXPECT_EQ(shown(QStringLiteral("tagSugFilter")).size(), 1);
    EXPECT_EQ(shown(QStringLiteral("tagSecSuggest")).size(), 1);
    filter->clear();
    // A tapped term becomes a selected topic and leaves the suggestions.
    QWidget* chips = shown(QStringLiteral("tagSugChips")).value(0);
    ASSERT_TRUE(chips);
    // The point lies on the first term of the first group, which is term0 once the filter is
    // empty. The new topic follows patience in the store, hence index 1 below.
    QTest::mouseClick(chips, Qt::LeftButton, {}, QPoint(5, 5));
    drainEvents();
    ASSERT_EQ(reflectTags().tags().size(), 2);
    EXPECT_EQ(reflectTags().tags()[1].name, QStringLiteral("term0"));
    EXPECT_EQ(p->selection(), QStringList{reflectTags().tags()[1].id});
    EXPECT_FALSE(sugTerms().contains(QStringLiteral("term0")));
}

// Tells two empty states apart: terms exist but each is already a topic, which keeps the section's
// head, and no terms at all, which removes the section.
TEST_F(Panel, WhenEveryTermIsATopicTheHeadStaysWithoutGroups) {
    suggestions = {{QStringLiteral("G"), {QStringLiteral("one"), QStringLiteral("Two")}}};
    reflectTags().add(QStringLiteral("ONE"));
    reflectTags().add(QStringLiteral("two"));
    open(QStringLiteral("dr:1"));
    EXPECT_EQ(shown(QStringLiteral("tagSecSuggest")).size(), 1);
    EXPECT_TRUE(shown(QStringLiteral("tagSugGroup")).isEmpty());
    suggestions = {};
    click(shown<QToolButton>(QStringLiteral("tagPanelClose")).value(0));
    closed();
    open(QStringLiteral("dr:1"));
    EXPECT_TRUE(shown(QStringLiteral("tagSecSuggest")).isEmpty()) << "no terms at all: no section";
}

// A topic name with markup, ten thousand more letters and a link to an id that no topic has. The
// name must appear as typed in the chip, the card and the question, and must not stretch the
// panel.
TEST_F(Panel, NamesFromOtherDevicesShowAsPlainText) {
    const QString html = QStringLiteral("<b>bold</b><img src=x>") + QString(10000, QLatin1Char('n'));
    const QString id = reflectTags().add(html).id;
    reflectTags().setTags(QStringLiteral("zz:1"), {id, QStringLiteral("t-gone")});
    reflectTags().setPair(id, QStringLiteral("t-gone"), QStringLiteral("note"));
    open(QStringLiteral("zz:1"), QStringLiteral("<i>title</i>"));
    ASSERT_TRUE(chip(id));
    EXPECT_EQ(chip(id)->textFormat(), Qt::PlainText);
    // A label's text() returns the string as it was set, whatever the format, so this finds the
    // labels naming the topic and their format can be checked.
    auto namedLabels = [&](QWidget* in) {
        QList<QLabel*> out;
        for (QLabel* l : in->findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("<b>"))) out << l;
        return out;
    };
    const QList<QLabel*> named = namedLabels(picker());
    EXPECT_FALSE(named.isEmpty()) << "the card's head names the topic";
    for (QLabel* l : named) EXPECT_EQ(l->textFormat(), Qt::PlainText) << qPrintable(l->objectName());
    // The question before deleting names it too.
    QToolButton* del = nullptr;
    // Here the id sits on the button itself, unlike on the delete button of a card.
    for (QToolButton* t : shown<QToolButton>(QStringLiteral("tagPanelDelete")))
        if (t->property("tagId").toString() == id) del = t;
    click(del);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->findChild<QWidget*>(QStringLiteral("tagDeleteAsk")); }, 15000));
    QWidget* ask = host->findChild<QWidget*>(QStringLiteral("tagDeleteAsk"));
    ASSERT_EQ(namedLabels(ask).size(), 1);
    EXPECT_EQ(namedLabels(ask)[0]->textFormat(), Qt::PlainText);
    click(ask->findChild<QPushButton*>(QStringLiteral("tagDeleteCancel")));
    // Waits until the question is gone, so that the checks after it see the panel as it is after
    // Cancel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host->findChild<QWidget*>(QStringLiteral("tagDeleteAsk")); }, 15000));
    EXPECT_NE(reflectTags().byId(id), nullptr);
    EXPECT_TRUE(lines(card(id), QStringLiteral("tagCardRelated")).isEmpty()) << "a link to an absent topic is no relation";
    EXPECT_EQ(lines(card(id), QStringLiteral("tagCardItems")), QStringList{QStringLiteral("• 1")});
    EXPECT_EQ(picker()->findChild<QWidget*>(QStringLiteral("tagPanelTitle"))->property("texts").toStringList(),
              QStringList{QStringLiteral("<i>title</i>")});
    EXPECT_LE(picker()->width(), 560);
}

// Covers two gestures told apart by where they start: a drag from the left edge resizes, a quick
// drag to the right from inside closes.
TEST_F(Panel, TheGripDragsTheWidthWhichHoldsAfterReopeningAndASwipeCloses) {
    ReflectTagPicker* p = open(QStringLiteral("dr:1"));
    EXPECT_EQ(p->width(), 560);
    // Pressed on the panel itself at its left edge, while the second drag goes to the grip widget;
    // both must resize. From 3 to -97 is 100 pixels, so 560 becomes 660.
    mouse(p, QEvent::MouseButtonPress, QPoint(3, 200), 1000);
    mouse(p, QEvent::MouseMove, QPoint(-97, 200), 1100);
    EXPECT_EQ(p->width(), 660) << "dragging to the left widens";
    EXPECT_FALSE(Preferences::instance().getDouble(QStringLiteral("tag_panel_w")).has_value()) << "written on release";
    mouse(p, QEvent::MouseButtonRelease, QPoint(-97, 200), 1200);
    EXPECT_EQ(Preferences::instance().getDouble(QStringLiteral("tag_panel_w")), std::optional<double>(660));
    // Far past the screen: clamped to 0.92 of it.
    QWidget* grip = p->findChild<QWidget*>(QStringLiteral("tagPanelGrip"));
    mouse(grip, QEvent::MouseButtonPress, QPoint(3, 200), 2000);
    mouse(grip, QEvent::MouseMove, QPoint(-3000, 200), 2100);
    mouse(grip, QEvent::MouseButtonRelease, QPoint(-3000, 200), 2200);
    // 0.92 * 1280 is 1177.6, cut down to 1177.
    EXPECT_EQ(p->width(), int(0.92 * 1280));
    // Written past the open panel, so it is first seen when the panel is opened again below.
    Preferences::instance().setDouble(QStringLiteral("tag_panel_w"), 700);

    // A slow drag to the right keeps the panel; a quick one closes it unsaved.
    mouse(p, QEvent::MouseButtonPress, QPoint(300, 300), 5000);
    mouse(p, QEvent::MouseMove, QPoint(320, 300), 5100);
    mouse(p, QEvent::MouseButtonRelease, QPoint(340, 300), 5200);
    EXPECT_EQ(picker(), p);
    // Selects a topic before the swipe; with an empty selection the check that nothing was stored
    // would prove nothing.
    click(chip(reflectTags().add(QStringLiteral("x")).id));
    mouse(p, QEvent::MouseButtonPress, QPoint(300, 300), 6000);
    mouse(p, QEvent::MouseMove, QPoint(310, 300), 6010);
    mouse(p, QEvent::MouseButtonRelease, QPoint(330, 300), 6050);
    closed();
    EXPECT_TRUE(reflectTags().tagsOf(QStringLiteral("dr:1")).isEmpty());

    p = open(QStringLiteral("dr:1"));
    EXPECT_EQ(p->width(), 700) << "the stored width";
    click(shown<QToolButton>(QStringLiteral("tagPanelClose")).value(0));
    closed();
    // Widths that are no width must not only be refused by storedWidth() but also leave a newly
    // opened panel at its default.
    for (const double bad : {std::nan(""), -5.0}) {
        Preferences::instance().setDouble(QStringLiteral("tag_panel_w"), bad);
        p = open(QStringLiteral("dr:1"));
        EXPECT_EQ(p->width(), 560) << bad;
        click(shown<QToolButton>(QStringLiteral("tagPanelClose")).value(0));
        closed();
    }
}

// Opened without an item, the panel has no title and its save button reads as close. A chip is
// selected first, so the empty link list at the end shows that pressing that button stores
// nothing.
TEST_F(Panel, TheManagingUseStoresNoSelectionAndClosesWithClose) {
    const QString a = reflectTags().add(QStringLiteral("a")).id;
    done = false;
    auto task = openReflectTopicPanel(host.get());
    // Does by hand what open() does, because that helper needs an item's key.
    QCoro::connect(std::move(task), host.get(), [this] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker() != nullptr; }, 15000));
    drainEvents();
    EXPECT_TRUE(picker()->managing());
    EXPECT_TRUE(shown(QStringLiteral("tagPanelTitle")).isEmpty());
    EXPECT_EQ(textsOf<QLabel>(picker(), QStringLiteral("tagPanelHeading")), QStringList{QStringLiteral("성찰 주제 관리")});
    click(chip(a));
    auto* save = shown<QPushButton>(QStringLiteral("tagPanelSave")).value(0);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->text(), QStringLiteral("닫기"));
    click(save);
    closed();
    EXPECT_TRUE(reflectTags().links().isEmpty());
}

// The panel as the library browser opens it on a gem, with the suggestions the program offers.
class BrowserPanel : public Panel {
  protected:
    // Runs the base set-up and then undoes two parts of it: the fixed suggestion source and the
    // plain host. The stores and the book row are filled before the browser is created, so it
    // finds them when it is built.
    void SetUp() override {
        Panel::SetUp();
        // An empty function brings back the program's own suggestions, which the tests here look
        // for.
        ReflectTagPicker::setSuggestionSourceForTests({});
        docs = QDir(TempHome::current()->path()).filePath(QStringLiteral("browserdocs"));
        ASSERT_TRUE(QDir().mkpath(docs));
        shell.emplace();
        shell->onDocumentsFolder = [this]() -> std::optional<QString> { return docs; };
        searchHistory().load();
        searchHistory().items().clear();
        searchHistory().save();
        resetBrowser();
        GemBookmarkState::unfolded() = true;
        GemBookmarkState::lastOpenedKey().reset();
        gemLibrary().load();
        bookmarkLibrary().load();
        bookmarkLibrary().items().clear();
        bookmarkLibrary().save();
        gemLibrary().items() = {Json{{"id", "g1"}, {"text", "The first gem"}, {"source", "Kitab §1"}},
                                Json{{"id", "g2"}, {"text", "The second gem"}, {"source", "Kitab §2"}}};
        gemLibrary().save();
        // The gems name their source as Kitab; this row links that title to the code ka, under
        // which the opened book is recorded.
        sql().insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('ka', 'Kitab', '키탑', 0)"));
        BookBrowserOps ops;
        // Notes the book's code and the paragraph number instead of opening a book, for example
        // ka/1.
        ops.openBookAtPara = [this](const QString& code, qint64, const QString& num) -> QCoro::Task<> {
            opened << code + QLatin1Char('/') + num;
            co_return;
        };
        // Replaces the base's window and destroys it. The inherited helpers search through host,
        // so they work on the browser without change.
        host = std::make_unique<BookBrowser>(ops);
        host->resize(700, 900);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        drainEvents();
    }
    // The browser's callback captures this fixture, so the browser goes first; the base's own
    // reset of host then has nothing left to do. The unfolded state is shared and is set back for
    // later tests.
    void TearDown() override {
        host.reset();
        drainEvents();
        GemBookmarkState::unfolded() = false;
        gemLibrary().items().clear();
        gemLibrary().save();
        shell.reset();
        Panel::TearDown();
    }
    QWidget* gemCard(const QString& key) const {
        drainEvents();
        for (QWidget* c : host->findChildren<QWidget*>(QStringLiteral("gbCard")))
            if (c->isVisible() && c->property("itemKey").toString() == key) return c;
        return nullptr;
    }
    // Opens the panel through the topic button on the gem's card. The browser holds the task here,
    // so done is not set; waitClosed() watches for the panel to vanish instead.
    ReflectTagPicker* openFromGem(const QString& key) {
        QWidget* c = gemCard(key);
        EXPECT_TRUE(c);
        if (!c) return nullptr;
        click(c->findChild<QToolButton*>(QStringLiteral("gbTagButton")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return picker() != nullptr; }, 15000));
        drainEvents();
        return picker();
    }
    void waitClosed() const { EXPECT_TRUE(QTest::qWaitFor([&] { return picker() == nullptr; }, 15000)); }

    QString docs;
    std::optional<FakeShellOpener> shell;
    QStringList opened;
};

TEST_F(BrowserPanel, AGemsTopicButtonOpensCardsRelatedTopicsAndSuggestionsThatBecomeTopics) {
    const QString calm = reflectTags().add(QStringLiteral("calm")).id;
    const QString hope = reflectTags().add(QStringLiteral("hope")).id;
    reflectTags().setTags(QStringLiteral("gem:g1"), {calm});
    reflectTags().setTags(QStringLiteral("gem:g2"), {calm, hope});
    drainEvents();

    ReflectTagPicker* p = openFromGem(QStringLiteral("gem:g1"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->window(), host.get()) << "over the browser's own window";
    EXPECT_EQ(p->selection(), QStringList{calm});
    // calm is selected and has both gems, hope has only the second.
    EXPECT_EQ(cardOrder(), (QStringList{calm, hope}));
    const QStringList rows = lines(card(calm), QStringLiteral("tagCardItems"));
    EXPECT_EQ(rows, (QStringList{QStringLiteral("💎 Kitab §1 · The first gem"), QStringLiteral("💎 Kitab §2 · The second gem")}))
        << "the rows the browser's cards give";
    EXPECT_EQ(lines(card(calm), QStringLiteral("tagCardRelated")), QStringList{QStringLiteral("↔ # hope  함께 1")});
    // The shipped term asset's group, among the topic map's and the history's.
    QWidget* virtues = nullptr;
    for (QToolButton* g : shown<QToolButton>(QStringLiteral("tagSugGroup")))
        if (g->property("group").toString() == QStringLiteral("덕목")) virtues = g;
    ASSERT_TRUE(virtues);
    auto* filter = shown<QLineEdit>(QStringLiteral("tagSugFilter")).value(0);
    ASSERT_TRUE(filter) << "the program offers more than 30 terms";
    // Narrows the list so that the wanted term comes first in its row, where the click at 5, 5
    // hits it.
    filter->setText(QStringLiteral("인내"));
    QWidget* terms = nullptr;
    for (QWidget* t : shown(QStringLiteral("tagSugChips")))
        if (t->property("terms").toStringList().value(0) == QStringLiteral("인내")) terms = t;
    ASSERT_TRUE(terms);
    QTest::mouseClick(terms, Qt::LeftButton, {}, QPoint(5, 5));
    drainEvents();
    const ReflectTag* made = nullptr;
    for (const ReflectTag& t : reflectTags().tags())
        if (t.name == QStringLiteral("인내")) made = &t;
    ASSERT_TRUE(made) << "the tapped suggestion is a topic";
    // Copied because made points into the store's list, which later changes can move.
    const QString madeId = made->id;
    EXPECT_EQ(p->selection(), (QStringList{calm, madeId}));
    EXPECT_FALSE(sugTerms().contains(QStringLiteral("인내")));
    click(shown<QPushButton>(QStringLiteral("tagPanelSave")).value(0));
    waitClosed();
    EXPECT_EQ(reflectTags().tagsOf(QStringLiteral("gem:g1")), (QStringList{calm, madeId}));
    QStringList chipIds;
    for (ReflectTagChip* c : gemCard(QStringLiteral("gem:g1"))->findChildren<ReflectTagChip*>(QStringLiteral("reflectTagChip")))
        chipIds << c->tagId();
    EXPECT_TRUE(chipIds.contains(madeId)) << "the gem's card shows its new topic";

    // An item row opens the gem in this browser after the selection is stored.
    p = openFromGem(QStringLiteral("gem:g2"));
    ASSERT_TRUE(p);
    // Selects the new topic for the second gem without pressing Save, so finding it stored below
    // shows that the tap on the row saved it.
    click(chip(madeId));
    QWidget* items = card(calm)->findChild<QWidget*>(QStringLiteral("tagCardItems"));
    ASSERT_TRUE(items);
    QTest::mouseClick(items, Qt::LeftButton, {}, QPoint(5, 5));
    waitClosed();
    // The book may open only after the panel has gone, so it gets a wait of its own. The first row
    // belongs to the first gem, hence ka/1 although the panel was opened from the second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 15000));
    EXPECT_EQ(opened, QStringList{QStringLiteral("ka/1")});
    EXPECT_EQ(reflectTags().tagsOf(QStringLiteral("gem:g2")), (QStringList{calm, hope, madeId}));
}

// The browser is 700 wide, so the panel starts at 0.88 of that, 616. Dragging by 20 gives 636,
// still below the limit of 644, so no clamping hides the result.
TEST_F(BrowserPanel, TheGripsWidthHoldsAfterReopeningFromTheGemAndASwipeCloses) {
    ReflectTagPicker* p = openFromGem(QStringLiteral("gem:g1"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width(), int(0.88 * 700));
    QWidget* grip = p->findChild<QWidget*>(QStringLiteral("tagPanelGrip"));
    mouse(grip, QEvent::MouseButtonPress, QPoint(3, 300), 1000);
    mouse(grip, QEvent::MouseMove, QPoint(-17, 300), 1100);
    mouse(grip, QEvent::MouseButtonRelease, QPoint(-17, 300), 1200);
    EXPECT_EQ(p->width(), int(0.88 * 700) + 20);
    click(shown<QToolButton>(QStringLiteral("tagPanelClose")).value(0));
    waitClosed();

    p = openFromGem(QStringLiteral("gem:g1"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width(), int(0.88 * 700) + 20) << "the dragged width holds";
    click(chip(reflectTags().add(QStringLiteral("x")).id));
    // 60 pixels in 40 ms, well away from the grip, which counts as a quick swipe.
    mouse(p, QEvent::MouseButtonPress, QPoint(200, 400), 3000);
    mouse(p, QEvent::MouseMove, QPoint(230, 400), 3020);
    mouse(p, QEvent::MouseButtonRelease, QPoint(260, 400), 3040);
    waitClosed();
    EXPECT_TRUE(reflectTags().tagsOf(QStringLiteral("gem:g1")).isEmpty()) << "the swipe closes without saving";
}

// Checks short terms in both scripts on a wide and on a narrow host, where the panel is 560 and
// 276 wide.
TEST_F(Panel, SuggestedTermsShowWholeWhereThePanelHasRoom) {
    suggestions = {{QStringLiteral("Life"), {QStringLiteral("Unity of the family"), QStringLiteral("Prayer"), QStringLiteral("Service")}},
                   {QStringLiteral("덕목"), {QStringLiteral("인내"), QStringLiteral("겸손"), QStringLiteral("가정의 화합")}}};
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    for (const int w : {1280, 300}) {
        SCOPED_TRACE(w);
        host->resize(w, 900);
        drainEvents();
        open(QStringLiteral("dr:1"));
        auto* head = shown<QToolButton>(QStringLiteral("tagSecSuggest")).value(0);
        ASSERT_TRUE(head);
        // Opens the section only when it is folded, as a click on an open one would fold it.
        if (!head->property("open").toBool()) click(head);
        drainEvents();
        shot(QStringLiteral("topic_panel_suggestions_en_%1").arg(w));
        const auto chipsList = shown(QStringLiteral("tagSugChips"));
        ASSERT_EQ(chipsList.size(), 2);
        for (QWidget* chips : chipsList) {
            const QStringList terms = chips->property("terms").toStringList();
            ASSERT_FALSE(terms.isEmpty());
            // repaint() paints at once, so shownTerms is read after a painting at the present
            // width.
            chips->repaint();
            EXPECT_EQ(chips->property("shownTerms").toStringList(), terms) << "no short term is cut";
        }
        click(shown<QToolButton>(QStringLiteral("tagPanelClose")).value(0));
        closed();
    }
}

// A chip row whose terms the filter changes is measured for the terms it has now: a term in the
// place of a shorter one is shown whole.
TEST_F(Panel, ChipsTheFilterChangesShowTheirTermsWhole) {
    SuggestionGroup group{QStringLiteral("G"), {QStringLiteral("one"), QStringLiteral("two, a much longer suggested term")}};
    // Thirty fillers bring the group to 32 terms, enough for the filter field to appear. Their
    // endings run from aa to az and on from ba to bd, and none contains one or two, so each typed
    // word leaves a single term.
    for (int i = 0; i < 30; ++i) group.terms << QStringLiteral("filler %1%2").arg(QChar(u'a' + i / 26)).arg(QChar(u'a' + i % 26));
    suggestions = {group};
    open(QStringLiteral("dr:1"));
    auto* filter = shown<QLineEdit>(QStringLiteral("tagSugFilter")).value(0);
    ASSERT_TRUE(filter);
    // The short term gives way to the long one and comes back, so a width kept from the term
    // before would show as a cut text.
    for (const char* typed : {"one", "two", "one"}) {
        SCOPED_TRACE(typed);
        filter->setText(QString::fromLatin1(typed));
        drainEvents();
        QWidget* chips = shown(QStringLiteral("tagSugChips")).value(0);
        ASSERT_TRUE(chips);
        ASSERT_EQ(chips->property("terms").toStringList().size(), 1);
        chips->repaint();
        EXPECT_EQ(chips->property("shownTerms").toStringList(), chips->property("terms").toStringList());
    }
}

// The item's title takes a second row only where the panel is too narrow for it, and that row
// gives way at its end.
TEST_F(Panel, TheTitleWrapsOnlyWhereItDoesNotFit) {
    const QString longTitle = QStringLiteral("Hidden Pearls §12 — the first passage of the book, read at dawn in the garden");
    struct Case {
        int hostWidth;
        QString title;
        int rows;
    };
    // The doubled title needs far more than two rows at 300 and still gets two. The last title
    // would fit in one row at 1280, but its line separator forces a second.
    const Case cases[] = {{300, longTitle + longTitle, 2},
                          {1280, longTitle, 1},
                          {300, QStringLiteral("Short"), 1},
                          {300, longTitle, 2},
                          {1280, QStringLiteral("Short") + QChar(QChar::LineSeparator) + QStringLiteral("title"), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostWidth);
        SCOPED_TRACE(c.title.toStdString());
        host->resize(c.hostWidth, 900);
        drainEvents();
        open(QStringLiteral("dr:1"), c.title);
        QWidget* title = shown(QStringLiteral("tagPanelTitle")).value(0);
        ASSERT_TRUE(title);
        // The height must be exact, so the title widget may hold no margins besides its rows.
        EXPECT_EQ(title->height(), c.rows * QFontMetrics(title->font()).lineSpacing());
        click(shown<QToolButton>(QStringLiteral("tagPanelClose")).value(0));
        closed();
    }
}

TEST_F(Panel, Pictures) {
    std::vector<QString> ids;
    for (const char* n : {"인내", "봉사", "가정의 화합", "감사", "Patience"}) ids.push_back(reflectTags().add(QString::fromUtf8(n)).id);
    // The first topic is on ten items, more than the eight a card lists at first, so its card has
    // the button pressed below. The second and third topics share the items, six to four.
    for (int i = 0; i < 10; ++i) reflectTags().setTags(QStringLiteral("cell:HP|%1").arg(i + 1), {ids[0], i % 3 ? ids[1] : ids[2]});
    reflectTags().setPair(ids[0], ids[3], QStringLiteral("기다림 속의 감사"));
    // 43 terms in three groups, so the filter field used below is there.
    suggestions = termsInAll(40);
    suggestions << SuggestionGroup{QStringLiteral("덕목"), {QStringLiteral("겸손"), QStringLiteral("정직"), QStringLiteral("용기")}};
    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        for (const int w : {300, 1280}) {
            host->resize(w, 900);
            drainEvents();
            ReflectTagPicker* p = open(QStringLiteral("dr:1"), QStringLiteral("Hidden Pearls §12 — the first passage of the book"));
            // Selects the topic in each round, since the panel is closed without saving and the
            // item never gets a stored topic.
            click(chip(ids[0]));
            click(card(ids[0])->findChild<QToolButton*>(QStringLiteral("tagCardMore")));
            shown<QLineEdit>(QStringLiteral("tagSugFilter")).value(0)->setText(QStringLiteral("term1"));
            // At 300 the width is 0.92 of the host, at 1280 the default.
            EXPECT_EQ(p->width(), w >= 900 ? 560 : 276);
            shot(QStringLiteral("topic_panel_pick_%1_%2").arg(QString::fromLatin1(lang)).arg(w));
            click(shown<QToolButton>(QStringLiteral("tagPanelClose")).value(0));
            closed();
            auto task = openReflectTopicPanel(host.get(), {}, [](const ReflectTag&) {});
            // done is not set for this panel, so its end is seen by the panel vanishing. That wait
            // also keeps the next round from finding the old panel.
            QCoro::connect(std::move(task), host.get(), [] {});
            ASSERT_TRUE(QTest::qWaitFor([&] { return picker() != nullptr; }, 15000));
            shot(QStringLiteral("topic_panel_manage_%1_%2").arg(QString::fromLatin1(lang)).arg(w));
            click(shown<QPushButton>(QStringLiteral("tagPanelSave")).value(0));
            ASSERT_TRUE(QTest::qWaitFor([&] { return picker() == nullptr; }, 15000));
        }
    }
}

} // namespace
} // namespace zelvora::test
