// The first-run seeding of the home page: the seeds come from the first-run seed service, then the
// share-in service takes the files shared in while they ran.
#include "ui/home/mobile_home_page.h"

#include "services/shell/first_run_seed_service.h"
#include "services/shell/share_in_service.h"
#include "ui/common/still_shown_guard.h"

namespace zelvora {

QCoro::Task<> MobileHomePage::_bootstrapShareIn() {
    using Step = FirstRunSeedService::Step;
    const StillShownGuard page(this);
    QPointer<MobileHomePage> self(this);
    FirstRunSeedService::Hooks hooks;
    // The settings seed follows the seed workspace while the page exists; the later steps only
    // while it is still open.
    hooks.goOn = [self, page](Step next) { return self && (next == Step::settings || page.alive()); };
    hooks.booksAdded = [self] {
        if (self) self->_rebuild();
    };
    hooks.owner = this;
    const FirstRunSeedService::Report report = co_await FirstRunSeedService::instance().run(std::move(hooks));
    if (!report.finished || !self || !page.alive()) co_return;
    shareInService().setWorkspaceReady(true);
}

} // namespace zelvora
