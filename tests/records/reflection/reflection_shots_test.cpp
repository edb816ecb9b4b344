/*
 * Writes PNG pictures of the reflection page from the reflectSection widget downwards, once for
 * each mix of language, width and topic count. The test body refills the topic and gem stores,
 * opens the screen, sets the selected topic and hands the page to save(). The topic ids travel in
 * the member ids: addTopics() appends to it, and addLinks() and the test body read it by position.
 * So ids has to be emptied together with the topics, and addTopics() has to run before addLinks().
 */
#include "records/reflection/reflection_fixture.h"
#include "services/records/reflection_tag_service.h"
#include "support/temp_home.h"

#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Pictures of the dashboard's lower half for a look, in both languages and two widths.
class ReflectionShots : public ReflectionScreenFixture {
  protected:
    // Takes n from 0 to 12, the length of names. Ids are appended in the order of names, so ids[0]
    // is the topic of the first name when ids was empty before.
    void addTopics(int n) {
        const char* names[] = {"인내", "Joy", "기도", "Service", "감사", "Unity", "희망", "Justice", "겸손", "Love", "봉사", "Faith"};
        for (int i = 0; i < n; ++i)
            ids << reflectTags().add(QString::fromUtf8(names[i])).id;
    }
    // Needs two ids at least. Topic 0 ends up on both gems and topic 1 on the first only, which
    // gives the two one gem in common.
    void addLinks() {
        gemLibrary().items().push_back(Json{{"id", "g1"}, {"text", "이 세상은 한낱 꿈과 같으니"}, {"textEn", "This world is but a dream"},
                                            {"source", "숨은_진주 §12"}, {"at", "2026-01-02T10:00:00.000"}});
        gemLibrary().items().push_back(Json{{"id", "g2"}, {"text", "마음을 깨끗이 하라"}, {"textEn", "Cleanse thy heart"},
                                            {"source", "숨은_진주 §1"}, {"at", "2026-02-02T10:00:00.000"}});
        gemLibrary().save();
        reflectTags().setTags(QStringLiteral("gem:g1"), {ids[0], ids[1]});
        reflectTags().setTags(QStringLiteral("gem:g2"), {ids[0]});
        // ids[3] exists only from four topics on, so the round with two topics has no written
        // pair.
        if (ids.size() >= 4) reflectTags().setPair(ids[1], ids[3], QStringLiteral("Joy grows in service"), std::nullopt, true);
    }
    void save(const QString& name) {
        auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("reflectionList"));
        ASSERT_TRUE(scroll);
        QWidget* page = scroll->widget();
        ASSERT_TRUE(page);
        const QString dir = screenshotFolder();
        QDir().mkpath(dir);
        const QWidget* section = page->findChild<QWidget*>(QStringLiteral("reflectSection"));
        ASSERT_TRUE(section);
        // Starts 40 pixels above the section and adds the same 40 to the height, so the cut ends
        // at the page's bottom. With the section at 500 on a page 2000 high, the top is 460 and
        // the height 1540.
        const QRect from(0, section->mapTo(page, QPoint(0, 0)).y() - 40, page->width(),
                         page->height() - section->mapTo(page, QPoint(0, 0)).y() + 40);
        EXPECT_TRUE(page->grab(from).save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
    }

    QStringList ids;
};

TEST_F(ReflectionShots, TheLowerHalfWithASelectedTopicGemRelationsAndTheMap) {
    for (const char* lang : {"ko", "en"})
        for (const int width : {600, 1200})
            for (const int topics : {2, 4, 12}) {
                clearTopics();
                ids.clear();
                gemLibrary().items().clear();
                addTopics(topics);
                addLinks();
                setLang(lang);
                open(width);
                screen->_selTagId = ids[0];
                screen->_rebuild();
                QCoreApplication::processEvents();
                save(QStringLiteral("reflection_%1_%2_%3").arg(QString::fromLatin1(lang)).arg(width).arg(topics));
                // One topic count is enough for the connect sheet, so its picture's name carries
                // the language and width alone.
                if (topics == 4) {
                    (void)screen->_linkPick();
                    QWidget* sheet = nullptr;
                    // The lambda also assigns sheet, so the pointer is ready once the wait
                    // succeeds.
                    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = screen->window()->findChild<QWidget*>(QStringLiteral("reflectConnectSheet"))) != nullptr; }, 10000));
                    for (QPushButton* p : sheet->findChildren<QPushButton*>(QStringLiteral("reflectPick")))
                        if (p->property("tagId").toString() == ids[0]) QTest::mouseClick(p, Qt::LeftButton);
                    QCoreApplication::processEvents();
                    const QString dir = screenshotFolder();
                    EXPECT_TRUE(screen->window()->grab().save(
                        dir + QStringLiteral("/reflection_connect_%1_%2.png").arg(QString::fromLatin1(lang)).arg(width)));
                    QTest::keyClick(sheet, Qt::Key_Escape);
                    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->window()->findChild<QWidget*>(QStringLiteral("reflectConnectSheet")) == nullptr; }, 5000));
                }
                // The next round opens its own screen; clearing the member keeps it from pointing
                // at the deleted one.
                delete screen;
                screen = nullptr;
            }
}

} // namespace
} // namespace zelvora::test
