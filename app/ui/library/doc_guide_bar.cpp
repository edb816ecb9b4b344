/*
 * Shows a right-aligned row of two flat buttons that start the document guide's view and update
 * flows as coroutines. It also answers view requests left in a shared value, which a visible bar
 * takes and clears before opening the viewer. The update flow passes its scope through fields of
 * the shared DocLocationService, set before the call and cleared after it.
 */
#include "ui/library/doc_guide_bar.h"

#include "repositories/library_tree_repository.h"
#include "services/doc_location_service.h"
#include "services/l10n_service.h"
#include "ui/common/snack_bar_host.h"
#include "ui/library/doc_location_ui.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSet>

namespace zelvora {

QSet<QString> DocGuideBar::excludedRoots() {
    return {LibraryTreeRepository::defaultId, LibraryTreeRepository::mediaId, LibraryTreeRepository::researchId,
            LibraryTreeRepository::mindmapsId};
}

DocGuideBar::DocGuideBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("docGuideBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addStretch(1);
    _view = new QPushButton(this);
    _view->setObjectName(QStringLiteral("docGuideView"));
    _view->setFlat(true);
    _update = new QPushButton(this);
    _update->setObjectName(QStringLiteral("docGuideUpdate"));
    _update->setFlat(true);
    row->addWidget(_view);
    row->addWidget(_update);
    connect(_view, &QPushButton::clicked, this, &DocGuideBar::_viewClicked);
    connect(_update, &QPushButton::clicked, this, &DocGuideBar::_updateClicked);
    connect(&L10nService::instance(), &L10nService::changed, this, &DocGuideBar::_retext);
    connect(&docGuideViewRequest(), &DocGuideViewRequest::changed, this, &DocGuideBar::_onViewRequest);
    // The buttons are created without text, so this first call fills them; later calls come from
    // the language signal.
    _retext();
}

void DocGuideBar::_retext() {
    auto& l10n = L10nService::instance();
    _view->setText(l10n.tr(QStringLiteral("locGuideView")));
    _update->setText(l10n.tr(QStringLiteral("locGuideUpdate")));
}

void DocGuideBar::_onViewRequest() {
    // The first shown bar takes a request; the value, not the signal, says whether one is left.
    const auto path = docGuideViewRequest().value();
    // A hidden bar leaves the request in place for another bar to take.
    if (!path || !isVisible()) return;
    // Cleared before the viewer opens, so other bars reached by the same signal find no value and
    // do not open a second one.
    docGuideViewRequest().set(std::nullopt);
    DocLocationUi::openViewer(this, *path);
}

void DocGuideBar::_viewClicked() {
    // The bar is passed as a parameter, not captured, because parameters are copied into the
    // coroutine frame while captures would die with the temporary lambda. The QPointer turns null
    // if the bar is destroyed during the wait. Nothing awaits the task, so errors are reported
    // here.
    [](QPointer<DocGuideBar> self) -> QCoro::Task<> {
        try {
            co_await DocLocationUi::viewWithUi(self.data());
        } catch (const std::exception& e) {
            if (self) SnackBarHost::showError(self, e);
        }
    }(this);
}

void DocGuideBar::_updateClicked() {
    [](QPointer<DocGuideBar> self) -> QCoro::Task<> {
        auto& service = DocLocationService::instance();
        // The whole library, as this browser shows it; the fields go back whatever happens.
        service.scopeFolderId = std::nullopt;
        // The scope must be in place before updateWithUi starts, as it is not passed as an
        // argument.
        service.excludedRootIds = excludedRoots();
        service.folderTitleFn = nullptr;
        try {
            co_await DocLocationUi::updateWithUi(self.data());
        } catch (const std::exception& e) {
            if (self) SnackBarHost::showError(self, e);
        }
        // Reached after success and after a caught exception, even if the bar is gone, because
        // service is not owned by it. The fields get fixed empty values, not ones saved earlier.
        service.scopeFolderId = std::nullopt;
        service.excludedRootIds.clear();
        service.folderTitleFn = nullptr;
    }(this);
}

} // namespace zelvora
