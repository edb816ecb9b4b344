/*
 * Runs the screen flows around the document-location guide: writing it, viewing it and following
 * its links. An update passes through a confirmation, a progress overlay, the service's coroutine
 * and a result message whose action publishes the new path. Viewing publishes the guide's path and
 * runs the update first when the guide is not current. Both flows publish through
 * docGuideViewRequest() and leave the opening to openViewer(), which sends the viewer's links to
 * followGuideLink(). The calling widget may go while a flow is suspended, so a StillShownGuard is
 * asked before messages are shown on it afterwards.
 */
#include "ui/library/doc_location_ui.h"

#include "repositories/library_tree_repository.h"
#include "services/workspace/database_workspace_service.h"
#include "services/library/doc_location_service.h"
#include "services/settings/l10n_service.h"
#include "ui/shell/navigator.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/pdf/mobile_pdf_page.h"
#include "ui/common/plain_screen_page.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"
#include "util/state_error.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

namespace zelvora {

namespace {

// How long the result message is asked to stay; the bar itself caps its time.
constexpr auto kResultMessageTime = std::chrono::seconds(20);

// The confirmation before an update: an amber hourglass, a title, the warning and two buttons.
QWidget* makeConfirm(int n) {
    auto& l10n = L10nService::instance();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("docGuideConfirm"));
    box->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("⏳"), box);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 22px;").arg(palette::hex(palette::kAmber700)));
    head->addWidget(icon);
    auto* title = new QLabel(l10n.tr(QStringLiteral("locUpdateTitle")), box);
    title->setObjectName(QStringLiteral("docGuideConfirmTitle"));
    title->setWordWrap(true);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(16);
    title->setFont(f);
    head->addWidget(title, 1);
    layout->addLayout(head);
    auto* text = new QLabel(l10n.t(QStringLiteral("locUpdateWarn"), {{QStringLiteral("n"), n}}), box);
    text->setObjectName(QStringLiteral("docGuideConfirmText"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), box);
    cancel->setObjectName(QStringLiteral("docGuideCancel"));
    cancel->setFlat(true);
    auto* go = new QPushButton(l10n.tr(QStringLiteral("locUpdateGo")), box);
    go->setObjectName(QStringLiteral("docGuideGo"));
    go->setDefault(true);
    // Both buttons close the overlay that holds the box, and the bool they hand over becomes the
    // answer that updateWithUi() awaits.
    QObject::connect(cancel, &QPushButton::clicked, box, [cancel] { ModalOverlay::finishFrom(cancel, false); });
    QObject::connect(go, &QPushButton::clicked, box, [go] { ModalOverlay::finishFrom(go, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    layout->addLayout(buttons);
    return box;
}

// A small turning arc.
class BusyRing : public QWidget {
  public:
    // Each tick turns the arc by 30 degrees, so twelve ticks of 80 ms make a full turn in about a
    // second. The timer is a child of the ring and ends with it.
    explicit BusyRing(QWidget* parent) : QWidget(parent) {
        setFixedSize(20, 20);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 30) % 360;
            update();
        });
        timer->start(80);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2.5, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree, counter-clockwise for positive values: the
        // negated start makes the arc turn clockwise, and a span of 270 * 16 leaves a quarter
        // open. The inset of 2 keeps the 2.5 px pen from being cut at the edge.
        p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -_angle * 16, 270 * 16);
    }

  private:
    int _angle = 0;
};

QWidget* makeProgress(int n) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("docGuideProgress"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(new BusyRing(box));
    auto* text = new QLabel(L10nService::instance().t(QStringLiteral("locUpdatingN"), {{QStringLiteral("n"), n}}), box);
    text->setObjectName(QStringLiteral("docGuideProgressText"));
    layout->addWidget(text, 1);
    return box;
}

// The desk's current navigator is preferred to the calling widget; the context serves when there
// is no navigator.
QWidget* rootSurface(QWidget* context) {
    DeskNavigator* nav = vqDeskNavKey().currentNavigator();
    return SnackBarHost::surfaceFor(nav ? static_cast<QWidget*>(nav) : context);
}

// A null context is accepted and shows nothing, which matters for links followed after their page
// has gone.
void snack(QWidget* context, const QString& text, const TimedSnackBarOptions& options = {}) {
    if (context) SnackBarHost::showMessage(context, text, options);
}

// Starts a task that nobody awaits. The task is passed as a parameter because parameters move into
// the coroutine's frame, while a capture would die with the temporary lambda at the end of the
// statement. Failures are logged here, as no caller is left to receive them.
void runHook(QCoro::Task<> task) {
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("guide link"), e);
        }
    }(std::move(task));
}

} // namespace

QCoro::Task<bool> DocLocationUi::updateWithUi(QWidget* context) {
    auto& l10n = L10nService::instance();
    auto& service = DocLocationService::instance();
    StillShownGuard shown(context);
    // Both refusals come before the dialog, so the user is not asked to confirm an update that
    // cannot start.
    if (service.busy()) {
        snack(context, l10n.tr(QStringLiteral("locBusy")));
        co_return false;
    }
    if (DatabaseWorkspaceService::instance().busy()) {
        snack(context, l10n.tr(QStringLiteral("locDbSwitching")));
        co_return false;
    }
    // Read once, so the confirmation and the progress text name the same number.
    const int n = service.docCount();
    const QVariant answer = co_await ModalOverlay::open(context, makeConfirm(n));
    // An answer that does not convert to true counts as a refusal, an empty QVariant included. The
    // guard comes first because the screen may have gone while the dialog was open.
    if (!shown || answer.toBool() != true) co_return false;

    // Held weakly, since the overlay can be destroyed with its surface while the update runs;
    // closeProgress then does nothing.
    QPointer<ModalOverlay> progress = new ModalOverlay(rootSurface(context), makeProgress(n));
    // The user cannot dismiss it, so closeProgress has to run on the success path and on the
    // failure path alike.
    progress->setDismissible(false);
    progress->show();
    auto closeProgress = [&progress] {
        if (progress) progress->finish();
    };
    try {
        const DocLocationResult result = co_await service.update();
        closeProgress();
        TimedSnackBarOptions options;
        const QString path = result.path;
        // The action holds a copy of the path and does not touch the context, so it works whatever
        // became of the calling widget.
        options.action = SnackBarAction{l10n.tr(QStringLiteral("locView")), [path] { docGuideViewRequest().publish(path); }};
        options.duration = std::chrono::duration_cast<std::chrono::microseconds>(kResultMessageTime);
        // Without its screen the update still counts as written: the message is left out and the
        // result stays true.
        if (shown.alive()) {
            TimedSnackBar* bar = SnackBarHost::showMessage(
                context,
                l10n.t(QStringLiteral("locUpdated"),
                       {{QStringLiteral("docs"), result.documents}, {QStringLiteral("folders"), result.folders}}),
                options);
            // The bar is closed from here after the full time. With the bar as the timer's
            // context, the call is dropped if the bar is destroyed earlier.
            if (bar) {
                QPointer<TimedSnackBar> held(bar);
                QTimer::singleShot(kResultMessageTime, bar, [held] {
                    if (held) held->close();
                });
            }
        }
        co_return true;
    } catch (const std::exception& e) {
        closeProgress();
        // A StateError carries its own QString message; for other exceptions the text of what() is
        // read as UTF-8.
        const QString reason = dynamic_cast<const StateError*>(&e) ? static_cast<const StateError&>(e).message()
                                                                    : QString::fromUtf8(e.what());
        if (shown.alive()) snack(context, l10n.tr(QStringLiteral("locUpdateFailed")) + QLatin1Char(' ') + reason);
        co_return false;
    }
}

QCoro::Task<> DocLocationUi::viewWithUi(QWidget* context) {
    auto& service = DocLocationService::instance();
    StillShownGuard shown(context);
    if (DatabaseWorkspaceService::instance().busy()) {
        snack(context, L10nService::instance().tr(QStringLiteral("locDbSwitching")));
        co_return;
    }
    const QString path = service.guidePath();
    // A current guide is published at once. Otherwise the update runs with its own dialogs, and a
    // refusal or failure there ends the view too, its message already shown.
    if (!service.isCurrent(path)) {
        if (!shown) co_return;
        const bool written = co_await updateWithUi(context);
        if (!written) co_return;
    }
    docGuideViewRequest().publish(path);
}

void DocLocationUi::openViewer(QWidget* from, const QString& path) {
    // Without a navigator around `from`, or with a null `from`, the desk's current one is used; if
    // that is missing too, nothing opens.
    DeskNavigator* nav = from ? DeskNavigator::of(from) : nullptr;
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) return;
    // The page is the context of its own links; it exists only once it is made.
    auto holder = std::make_shared<QPointer<QWidget>>();
    // The callback is made before the viewer exists, so it shares a holder that is filled in just
    // afterwards. The QPointer inside reads null once the viewer is deleted.
    auto* viewer = new MobilePdfPage(path, L10nService::instance().tr(QStringLiteral("locTitle")),
                                     [holder](const QUrl& uri) { followGuideLink(*holder, uri); });
    *holder = viewer;
    viewer->setObjectName(QStringLiteral("docGuideViewer"));
    (void)nav->push(viewer);
}

void DocLocationUi::followGuideLink(QWidget* context, const QUrl& uri) {
    auto& tree = LibraryTreeRepository::instance();
    auto& l10n = L10nService::instance();
    if (const auto doc = DocLocationService::guideDocFromUri(uri)) {
        // The link names a folder and a placement in it, not a book, so the book id is looked up
        // among the folder's present links. A placement removed since the guide was written finds
        // none and gives the "gone" message.
        std::optional<qint64> bookId;
        for (const LibraryBookLink& l : tree.linksOf(doc->folderId))
            if (l.id == doc->placementId) bookId = l.bookId;
        if (!bookId) {
            snack(context, l10n.tr(QStringLiteral("locLinkGone")));
            return;
        }
        Navigator* home = Navigator::current();
        // Checked before the guide is popped, so a link that cannot open its book leaves the guide
        // on the screen.
        if (!home || !home->opens(ShellReach::book)) return;
        // The book opens on the home page, under the guide: the guide goes first.
        if (DeskNavigator* nav = context ? DeskNavigator::of(context) : nullptr)
            if (nav->top() == DeskNavigator::pageOf(context)) nav->pop();
        runHook(home->openBookById(*bookId));
        return;
    }
    if (const auto folder = DocLocationService::guideFolderIdFromUri(uri)) {
        if (!tree.nodeById(*folder)) {
            snack(context, l10n.tr(QStringLiteral("locLinkGone")));
            return;
        }
        // The folder view comes with the library browser's tree; until then its place names it.
        [](QPointer<QWidget> from) -> QCoro::Task<> {
            // The lambda has no captures; the widget comes in as a QPointer parameter, which stays
            // valid in the coroutine's frame across the suspension.
            co_await PlainScreenPage::push(from.data(), QStringLiteral("locFolderScreen"));
        }(QPointer<QWidget>(context));
        return;
    }
    // Any other link in a guide is not ours to follow.
    debugLog("DOC-GUIDE", QStringLiteral("link ignored: scheme=") + uri.scheme());
}

} // namespace zelvora
