/*
 * Checks that a page reference reaches its page while it lives and turns null once it is deleted,
 * whether it was made from a raw pointer or from a QPointer. A small stand-alone page counts its
 * rebuilds, so calls through the reference can be seen to arrive.
 */
#include "ui/research/board/page/rs_page_host.h"

#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// The least of a research page: the host a view keeps while the page lives.
class HostPage : public QWidget, public RsPageHost {
  public:
    QWidget* hostWidget() override { return this; }
    TavirResearchPageState* state() const override { return nullptr; }
    void rebuild() override { ++rebuilds; }
    void _openDetail(const std::shared_ptr<ResearchStory>&) override {}
    std::shared_ptr<ResearchStory> _openStory() const override { return nullptr; }
    void _leave() override {}
    QWidget* _rail() override { return nullptr; }
    void _placeMain(QBoxLayout*, int, QPointer<QWidget>&, QString&, const QString&, bool) override {}
    QString _viewKey() const override { return {}; }

    int rebuilds = 0;
};

// Both references point at one page, so one rebuild through each makes two.
TEST(RsPageRef, ReachesThePageWhileItLivesAndTurnsNullWhenItGoes) {
    auto* page = new HostPage;
    const RsPageRef direct(page);
    const RsPageRef guarded{QPointer<HostPage>(page)};
    const RsPageRef none;
    EXPECT_EQ(none.data(), nullptr);
    for (const RsPageRef* ref : {&direct, &guarded}) {
        ASSERT_EQ(ref->data(), page);
        EXPECT_EQ(ref->widget(), page);
        (*ref)->rebuild();
    }
    EXPECT_EQ(page->rebuilds, 2);
    // A plain delete, not deleteLater(), so the references must be null at once, with no event
    // loop in between.
    delete page;
    for (const RsPageRef* ref : {&direct, &guarded}) {
        EXPECT_EQ(ref->data(), nullptr);
        EXPECT_EQ(ref->widget(), nullptr);
        EXPECT_FALSE(static_cast<RsPageHost*>(*ref));
    }
}

} // namespace
} // namespace zelvora::test
