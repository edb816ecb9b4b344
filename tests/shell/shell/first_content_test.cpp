#include "ui/shell/first_content_probe.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zelvora;

// Work put behind the first content waits for the first paint at which the content is ready, and
// what is put there later still runs, on the event loop rather than inside the caller.
TEST(FirstContent, WorkWaitsForTheFirstReadyPaintAndLaterWorkStillRuns) {
    // Home pages of earlier cases put their first content out already.
    forgetFirstContentForTests();
    QWidget content;
    content.resize(200, 100);
    bool ready = false;
    int ran = 0;
    reportFirstContent(&content, [&ready] { return ready; });
    afterFirstContent([&ran] { ++ran; });
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0) << "a paint of content not yet ready is not the first content";
    EXPECT_FALSE(qApp->property(kFirstContentOutProperty).toBool());

    ready = true;
    content.update();
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return ran == 1; }, 10000));
    // The host, which does not link the application, learns it from the application object.
    EXPECT_TRUE(qApp->property(kFirstContentOutProperty).toBool());

    afterFirstContent([&ran] { ++ran; });
    EXPECT_EQ(ran, 1);
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return ran == 2; }, 10000));
}
