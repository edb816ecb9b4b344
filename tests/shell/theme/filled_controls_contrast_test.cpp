// The labels of buttons that carry their own style sheet, measured on the pixels each theme paints.

#include "platform/preferences.h"
#include "repositories/biz_repository.h"
#include "repositories/tavir_calendar_repository.h"
#include "research/mind_map/mm_fixture.h"
#include "services/records/pilgrimage_store.h"
#include "services/research/tree/my_research_store.h"
#include "services/settings/l10n_service.h"
#include "support/animations_settled.h"
#include "support/await_task.h"
#include "support/fake_openers.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"
#include "ui/biz/finance_entry_form.h"
#include "ui/biz/finance_page.h"
#include "ui/calendar/community_event_editor.h"
#include "ui/calendar/tavir_calendar_mobile_screen.h"
#include "ui/common/drop_picker.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/mail/email_accounts_list_dialog.h"
#include "ui/pilgrimage/holy_place_screen.h"
#include "ui/pilgrimage/pilgrimage_journal_screen.h"
#include "ui/research/mind_map/mind_map_year_pick.h"
#include "ui/research/mind_map/rs_mind_map.h"
#include "ui/study/my_research_tree.h"
#include "ui/study/tavir_study_page.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/button_style.h"
#include "ui/theme/chip_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

const char* themeName(ThemeKind kind) {
    switch (kind) {
    case ThemeKind::Light: return "light";
    case ThemeKind::Dark: return "dark";
    case ThemeKind::Sepia: return "sepia";
    case ThemeKind::Eink: return "eink";
    }
    return "?";
}

// The theme as the application puts it on: its style, palette, font and sheet.
class AppliedTheme {
  public:
    explicit AppliedTheme(ThemeKind kind) : _palette(QApplication::palette()), _font(QApplication::font()) {
        const AppTheme theme = buildTheme(kind);
        if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
        QApplication::setPalette(theme.palette);
        QApplication::setFont(theme.font);
        qApp->setStyleSheet(theme.styleSheet);
    }
    ~AppliedTheme() {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(_palette);
        QApplication::setFont(_font);
    }

  private:
    QPalette _palette;
    QFont _font;
};

struct PaintedLabel {
    double contrast = 1.0;
    QColor ink, ground;
    bool whole = false; // the button is as large as its label asks
};

// The text's pixels are those that differ between the pictures with and without it; the ground
// is the commonest colour under them without the text, the ink the text pixel that stands out
// from it most.
void inkOnGround(const QImage& with, const QImage& without, PaintedLabel& out) {
    QHash<QRgb, int> grounds;
    QList<QPoint> textPixels;
    for (int y = 0; y < with.height() && y < without.height(); ++y)
        for (int x = 0; x < with.width() && x < without.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                textPixels.append({x, y});
                ++grounds[without.pixel(x, y)];
            }
    if (textPixels.isEmpty()) return;
    QRgb ground = 0;
    int most = -1;
    for (auto it = grounds.cbegin(); it != grounds.cend(); ++it)
        if (it.value() > most) most = it.value(), ground = it.key();
    out.ground = QColor::fromRgb(ground);
    for (const QPoint& p : textPixels) {
        const QColor ink = QColor::fromRgb(with.pixel(p));
        const double c = contrastRatio(ink, out.ground);
        if (c > out.contrast) out.contrast = c, out.ink = ink;
    }
}

// The label's contrast as painted: the button's region of its window drawn with and without its
// text (its icon taken off in both, since an icon can read where the text does not).
PaintedLabel paintedLabel(QAbstractButton* b) {
    PaintedLabel out;
    const QSize hint = b->sizeHint();
    out.whole = b->width() >= hint.width() && b->height() >= hint.height();
    b->setFixedSize(b->size());
    b->setIcon(QIcon());
    QWidget* top = b->window();
    const QRect area(b->mapTo(top, QPoint(0, 0)), b->size());
    const QImage with = top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    const QString text = b->text();
    b->setText(QString());
    const QImage without = top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    b->setText(text);
    inkOnGround(with, without, out);
    return out;
}

// The same for a chip a list paints: the chip drawn with and without its text over the ground the
// list stands on.
PaintedLabel paintedChip(MmYearList* list, const MmYearItem& item) {
    QWidget* top = list->window();
    const QRect area(list->mapTo(top, item.rect.topLeft()), item.rect.size());
    list->hide();
    const QImage ground = top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    list->show();
    MmYearItem at = item;
    at.rect.moveTopLeft(QPoint(0, 0));
    const auto drawn = [&](bool withText) {
        QImage image = ground;
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        list->paintItem(p, at, withText);
        return image;
    };
    const QImage with = drawn(true), without = drawn(false);
    PaintedLabel out;
    QFont font = list->font();
    if (item.heavy) font.setWeight(QFont::ExtraBold);
    const QFontMetrics fm(font);
    out.whole = item.rect.width() >= fm.horizontalAdvance(item.text) + 8 && item.rect.height() >= fm.height();
    inkOnGround(with, without, out);
    return out;
}

HolyPlace visitedPlace() {
    const nlohmann::ordered_json j = {{"id", "contrast-place"}, {"name_en", "Shrine of the Bab"}, {"name_ko", "바브의 성소"},
                                      {"region", "haifa"},      {"city", "Haifa"},                {"category", "shrine"}};
    return HolyPlace(j);
}

// Events of years of one era, so that the picker's first section, the one in view, holds them all.
RsEventList yearEvents(std::initializer_list<int> years = {1850, 1851, 1852}) {
    RsEventList out;
    for (int y : years)
        out.append(mmEvent(QStringLiteral("y%1").arg(y), QStringLiteral("t"), {}, {}, QString::number(y)));
    return out;
}

struct Screen {
    const char* name;
    // Builds the screen as a window of the given size; returns the widget whose children hold the
    // buttons (it may be a window the screen opened).
    std::function<QWidget*(std::vector<std::unique_ptr<QWidget>>& keep)> open;
    // Object names of the buttons, as a pattern.
    const char* buttons;
};

QWidget* shown(std::vector<std::unique_ptr<QWidget>>& keep, QWidget* w, QSize size = QSize(1400, 900)) {
    keep.emplace_back(w);
    w->resize(size);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    QCoreApplication::processEvents();
    return w;
}

// The year picker over those years: one year to pick, or several with `mindYear` chosen.
QWidget* yearPicker(std::vector<std::unique_ptr<QWidget>>& keep, std::initializer_list<int> years, bool several,
                    std::optional<int> mindYear) {
    rsMindSubject() = {};
    rsMindSubject().multi = several;
    TavirResearchPageState::rsMvMindYear() = mindYear;
    auto* host = new QWidget;
    // Anchored near the top, so that the whole list drops into view.
    auto* anchor = new QWidget(host);
    anchor->setGeometry(16, 8, 40, 24);
    shown(keep, host, QSize(900, 900));
    DropPicker* picker = _YearPickUi::_pickMindYearX(host, anchor, yearEvents(years));
    EXPECT_TRUE(picker);
    // It fades in: measure it drawn whole.
    EXPECT_TRUE(waitAnimationsSettled(host));
    return picker;
}

CommunityEvent timedEvent() {
    CommunityEvent e = CommunityEvent::make(QDateTime(QDate(2026, 6, 10), QTime(0, 0)), QStringLiteral("Feast"), std::nullopt);
    e.time = QStringLiteral("09:30");
    return e;
}

const Screen kScreens[] = {
    {"calendar", [](auto& keep) { return shown(keep, new TavirCalendarMobileScreen, QSize(420, 900)); }, "^monthToday$"},
    {"event-editor-no-time",
     [](auto& keep) { return shown(keep, new CommunityEventEditor(std::nullopt, QDate(2026, 6, 10), nullptr), QSize(420, 800)); },
     "^cal-ev-time$"},
    {"event-editor-time",
     [](auto& keep) { return shown(keep, new CommunityEventEditor(timedEvent(), QDate(2026, 6, 10), nullptr), QSize(420, 800)); },
     "^cal-ev-time$"},
    {"pilgrimage-journal", [](auto& keep) { return shown(keep, new PilgrimageJournalScreen, QSize(420, 900)); }, "^pilAddPlace$"},
    {"holy-place-visited", [](auto& keep) { return shown(keep, new HolyPlaceScreen(visitedPlace()), QSize(420, 900)); },
     "^holyPlaceVisit$"},
    {"finance-form",
     [](auto& keep) {
         auto* page = static_cast<FinancePage*>(shown(keep, new FinancePage({})));
         page->tabs()->setCurrentIndex(1);
         EXPECT_TRUE(QTest::qWaitFor([page] { return page->form() && page->form()->isVisible(); }, 10000));
         QCoreApplication::processEvents();
         return page;
     },
     "^fin-kind-(income|expense)$|^fin-show-forecast$"},
    {"mail-accounts", [](auto& keep) { return shown(keep, new EmailAccountsListDialog, QSize(560, 400)); }, "^emailAccountsAdd$"},
    {"study-tabs", [](auto& keep) { return shown(keep, new TavirStudyPage({})); }, "^studyTab\\d+$"},
    {"my-research",
     [](auto& keep) {
         // The bar with the panels' buttons shows over a main title.
         MyResearchStore& store = MyResearchStore::instance();
         store.loaded = true;
         if (store.roots.isEmpty()) store.roots.append(std::make_shared<MrNode>(mrNewId(), QStringLiteral("Main")));
         return shown(keep, new MyResearchTree([] { return QList<MrCard>(); }));
     },
     "^mr(Sr|Mind|Ref)Toggle$"},
    {"my-research-panel-open",
     [](auto& keep) {
         MyResearchStore& store = MyResearchStore::instance();
         store.loaded = true;
         if (store.roots.isEmpty()) store.roots.append(std::make_shared<MrNode>(mrNewId(), QStringLiteral("Main")));
         auto* tree = static_cast<MyResearchTree*>(shown(keep, new MyResearchTree([] { return QList<MrCard>(); })));
         // An open panel's button shows a close mark on its tint.
         tree->toggleRef();
         QCoreApplication::processEvents();
         return tree;
     },
     "^mrRefToggle$"},
    {"year-picker", [](auto& keep) { return yearPicker(keep, {1850, 1851, 1852}, false, std::nullopt); }, "^mmYear$"},
    {"year-picker-1844", [](auto& keep) { return yearPicker(keep, {1844}, false, std::nullopt); }, "^mmYear$"},
    {"year-picker-several", [](auto& keep) { return yearPicker(keep, {1850, 1851, 1852}, true, 1851); }, "^mmYear$"},
    {"mind-map", [](auto& keep) { return shown(keep, new RsMindMap(mmParams(yearEvents()))); }, "^mm(OpenAll|Clear)$"},
};

class FilledControlsContrast : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        db = openFreshSessionDatabase();
        BizRepository::instance().reload();
        TavirCalendarRepository::instance().ensureTables();
        const QString docs = TempHome::current()->documents();
        opener.emplace();
        opener->onDocumentsFolder = [docs]() -> std::optional<QString> { return docs; };
        PilgrimageStore& pil = PilgrimageStore::instance();
        awaitTask(pil.load());
        pil.visited.insert(visitedPlace().id, 1000);
    }
    void TearDown() override {
        rsMindSubject() = {};
        TavirResearchPageState::rsMvMindYear().reset();
        PilgrimageStore::instance().visited.remove(visitedPlace().id);
        opener.reset();
        setSessionDatabase(nullptr);
    }
    std::shared_ptr<AppDatabase> db;
    std::optional<FakeShellOpener> opener;
};

TEST_F(FilledControlsContrast, EveryLabelReadsOnItsFillInEveryTheme) {
    const QString shots = test::screenshotFolder();
    for (ThemeKind kind : {ThemeKind::Light, ThemeKind::Dark, ThemeKind::Sepia, ThemeKind::Eink}) {
        AppliedTheme theme(kind);
        for (const Screen& s : kScreens) {
            SCOPED_TRACE(std::string(s.name) + " / " + themeName(kind));
            std::vector<std::unique_ptr<QWidget>> keep;
            QWidget* root = s.open(keep);
            ASSERT_TRUE(root);
            const QRegularExpression names(QString::fromLatin1(s.buttons));
            QList<QAbstractButton*> buttons;
            for (QAbstractButton* b : root->findChildren<QAbstractButton*>(names))
                if (b->isVisible() && !b->visibleRegion().isEmpty() && !b->text().isEmpty()) buttons.append(b);
            // The year picker paints its chips.
            QList<std::pair<MmYearList*, MmYearItem>> chips;
            if (QString::fromLatin1(s.buttons) == QLatin1String("^mmYear$"))
                for (MmYearList* list : root->findChildren<MmYearList*>())
                    for (const MmYearItem& item : list->items())
                        if (item.kind == MmYearItem::year && list->visibleRegion().contains(item.rect)) chips.append({list, item});
            if (buttons.isEmpty() && chips.isEmpty()) {
                ADD_FAILURE() << "no button shown";
                continue;
            }
            root->window()->grab().save(QDir(shots).filePath(QStringLiteral("contrast-%1-%2.png").arg(QLatin1String(s.name),
                                                                                                  QLatin1String(themeName(kind)))));
            for (QAbstractButton* b : buttons) {
                const QString label = b->objectName() + QLatin1Char(' ') + b->text() + (b->isChecked() ? QStringLiteral(" (checked)") : QString());
                const PaintedLabel painted = paintedLabel(b);
                EXPECT_GE(painted.contrast, 4.5) << label.toStdString() << ": " << painted.ink.name().toStdString() << " on "
                                                 << painted.ground.name().toStdString();
                EXPECT_TRUE(painted.whole) << label.toStdString() << " is drawn smaller than its label";
            }
            for (const auto& [list, item] : chips) {
                const QString label = QStringLiteral("mmYear ") + item.text + (item.checked ? QStringLiteral(" (checked)") : QString());
                const PaintedLabel painted = paintedChip(list, item);
                EXPECT_GE(painted.contrast, 4.5) << label.toStdString() << ": " << painted.ink.name().toStdString() << " on "
                                                 << painted.ground.name().toStdString();
                EXPECT_TRUE(painted.whole) << label.toStdString() << " is drawn smaller than its label";
            }
        }
    }
}

// The rules themselves, on the palettes of the four themes and on grounds the screens pick.
TEST(ButtonStyle, TheTextOfEveryFillReadsAndPaletteFillsKeepTheirOnColour) {
    for (ThemeKind kind : {ThemeKind::Light, ThemeKind::Dark, ThemeKind::Sepia, ThemeKind::Eink}) {
        SCOPED_TRACE(themeName(kind));
        const QPalette p = buildTheme(kind).palette;
        EXPECT_EQ(onColourOf(p.color(QPalette::Highlight), p), p.color(QPalette::HighlightedText));
        EXPECT_EQ(onColourOf(p.color(QPalette::Window), p), p.color(QPalette::WindowText));
        for (const QColor& fill : {QColor(0xD9, 0xEC, 0xF8), QColor(0x1D, 0x60, 0x73), QColor(Qt::white), QColor(0x11, 0x11, 0x11),
                                   QColor(0x2A, 0x78, 0xD6, 40), p.color(QPalette::Mid)})
            EXPECT_GE(contrastRatio(onColourOf(fill, p), [&] {
                          const double a = fill.alphaF();
                          const QColor g = p.color(QPalette::Window);
                          return QColor::fromRgbF(float(fill.redF() * a + g.redF() * (1 - a)), float(fill.greenF() * a + g.greenF() * (1 - a)),
                                                  float(fill.blueF() * a + g.blueF() * (1 - a)));
                      }()),
                      4.5)
                << fill.name(QColor::HexArgb).toStdString();
    }
}

} // namespace
} // namespace zelvora::test
