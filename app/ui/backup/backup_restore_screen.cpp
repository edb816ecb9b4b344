/*
 * Draws the page where backups are made, listed, exported, deleted and restored, leaving packing
 * and staging to DeviceBackupService. Making, deleting and staging run as coroutines that go on to
 * _reload(), which copies the folder, list and pending flag into members and calls rebuild(); the
 * service's changed signal leads there too. rebuild() replaces the parts around the cards only
 * when a string of their state differs, then lets _patchCards() reuse the cards of unchanged
 * backups. Long lists arrive in batches over several event loop turns, and a generation number
 * stops batches that were overtaken. A restore is only staged here and takes effect at the next
 * start.
 */
#include "ui/backup/backup_restore_screen.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "services/sync/sync_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/plain_screen_page.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/shell/share_files.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// One picker for the whole process, made on first use. Left empty, it makes _chooseFolder() fall
// back to Qt's folder dialog.
BackupRestoreScreen::FolderPicker& brFolderPicker() {
    static BackupRestoreScreen::FolderPicker picker;
    return picker;
}
BackupRestoreScreen::FilePicker& brFilePicker() {
    static BackupRestoreScreen::FilePicker picker;
    return picker;
}
// While this is empty, _restore() ends the event loop through QCoreApplication::exit(0).
std::function<void(int)>& brQuit() {
    static std::function<void(int)> quit;
    return quit;
}

// Korean joined from its parts; English through the translation table with "{0}", "{1}".
QString brFormat(const QString& korean, const QString& english, const QVariantList& args) {
    if (koreanUi()) {
        QString out = korean;
        for (int i = 0; i < args.size(); ++i) out.replace(QStringLiteral("{%1}").arg(i), args[i].toString());
        return out;
    }
    return L10nService::instance().tF(english, args);
}

// A QCoro task starts running when it is called, and its coroutine lives on after the task object
// is dropped, so nothing is cancelled here. Nobody awaits the result either: a launched coroutine
// has to show its own errors.
void brLaunch(QCoro::Task<>&& task) { Q_UNUSED(task); }

// A wrapped label whose text is set once. A wrapped QLabel lays its text out again at every height
// question, and a page of 200 backup cards asks each card's two lines at every layout pass.
class BrLabel : public QLabel {
  public:
    using QLabel::QLabel;
    // Heights are remembered by width, so the same question at the same width costs one hash
    // lookup. At most 8 widths are held: a ninth one empties the table first, which keeps it small
    // while the window is being resized.
    int heightForWidth(int width) const override {
        if (const auto it = _heights.constFind(width); it != _heights.constEnd()) return *it;
        if (_heights.size() >= 8) _heights.clear();
        const int h = QLabel::heightForWidth(width);
        _heights.insert(width, h);
        return h;
    }

  protected:
    // A new font or style changes how the text wraps, so the remembered heights are dropped before
    // QLabel handles the event. A new text does not come through here, which is why the text has
    // to stay as constructed.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) _heights.clear();
        QLabel::changeEvent(event);
    }

  private:
    // Mutable because heightForWidth() is const and fills it.
    mutable QHash<int, int> _heights;
};

// Plain text format matters because file names, folder paths and failure texts are shown through
// these labels: with Qt's automatic detection, a name that looks like markup would be rendered
// instead of shown as written.
QLabel* brLabel(const QString& text, QWidget* parent, int px = 14, bool bold = false, bool hint = false) {
    auto* l = new BrLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    if (hint) l->setStyleSheet(QStringLiteral("color: #5F6368;"));
    return l;
}

// The name becomes the object name. The cards' buttons share names such as "br-export", so a
// lookup has to start from one card to find that card's button. The filled style carries its own
// :disabled colour, since the fixed background would otherwise look the same when the button is
// off.
QPushButton* brButton(const QString& text, const QString& name, QWidget* parent, bool filled = false) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    if (filled)
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 8px 14px; border-radius: 6px; "
                                        "border: none; } QPushButton:disabled { background: #B0B8BC; }")
                             .arg(palette::kBrand.name()));
    return b;
}

// The style sheet selects by object name, so the background and the round corners stay on the card
// itself and do not pass down to the labels and buttons inside it.
QFrame* brCard(QWidget* parent, const QString& name, const QString& background) {
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }").arg(name, background));
    return card;
}

} // namespace

// Builds the fixed skeleton: the bar, the scroll area and the box for the cards. The rest comes
// from rebuild(), which relies on _body having its column layout and on _cardsBox standing in it,
// so it may run only after both are set up.
BackupRestoreScreen::BackupRestoreScreen(QWidget* parent) : QWidget(parent), _service(DeviceBackupService::instance()) {
    setObjectName(QStringLiteral("backupRestoreScreen"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 4, 8, 4);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("br-back"));
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setAutoRaise(true);
    back->setToolTip(L10nService::instance().tr(QStringLiteral("homePlainBack")));
    connect(back, &QToolButton::clicked, this, [this] { _back(); });
    barRow->addWidget(back);
    auto* title = brLabel(koOrE("백업 · 복원", "Backup & Restore"), bar, 17, true);
    title->setObjectName(QStringLiteral("br-title"));
    barRow->addWidget(title, 1);
    root->addWidget(bar);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(_scroll, 1);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("br-body"));
    _scroll->setWidget(_body);
    auto* bodyColumn = new QVBoxLayout(_body);
    bodyColumn->setContentsMargins(16, 4, 16, 24);
    bodyColumn->setSpacing(10);
    // The cards have a box of their own, outside _column and _tail, so those two can be thrown
    // away and built again while the cards stay. It is hidden until there is a card to show.
    _cardsBox = new QWidget(_body);
    _cardsBox->setObjectName(QStringLiteral("br-cards"));
    _cardsBox->setMaximumWidth(720);
    _cards = new QVBoxLayout(_cardsBox);
    _cards->setContentsMargins(0, 0, 0, 0);
    _cards->setSpacing(10);
    _cardsBox->hide();
    bodyColumn->addWidget(_cardsBox);
    // The stretch stays last and takes the spare height. _column and _tail are inserted at
    // positions before it, so a short page keeps to the top.
    bodyColumn->addStretch(1);

    connect(&_service, &DeviceBackupService::changed, this, [this] { _changed(); });
    // Draws the page from the still empty members first; _reload() then fills them and draws
    // again.
    rebuild();
    brLaunch(_reload());
}

BackupRestoreScreen::~BackupRestoreScreen() = default;

// Both pickers are process-wide, so they stay in force for screens opened later until they are set
// again. Passing empty functions brings the real dialogs back.
void BackupRestoreScreen::setPickersForTests(FolderPicker folder, FilePicker file) {
    brFolderPicker() = std::move(folder);
    brFilePicker() = std::move(file);
}

void BackupRestoreScreen::setQuitForTests(std::function<void(int)> quit) { brQuit() = std::move(quit); }

// Times are shown in the device's own zone: 00:30 UTC on 1 May reads "05-01 09:30" after the year
// on a device at UTC+9.
QString BackupRestoreScreen::when(const QDateTime& t) {
    const QDateTime local = t.toLocalTime();
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Units are decimal, not powers of 1024, and each has its own precision: 2'345'678'901 bytes give
// "2.35 GB", 2'345'678 give "2.3 MB" and 450'000 give "450 KB". There is no byte unit, so a file
// of 120 bytes reads "0 KB".
QString BackupRestoreScreen::sizeText(qint64 bytes) {
    if (bytes >= 1'000'000'000) return QString::number(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
    if (bytes >= 1'000'000) return QString::number(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1e3, 'f', 0) + QStringLiteral(" KB");
}

// The manifest comes out of a file the user picked, so each field may be absent. A missing or
// unreadable time and a missing device become "-", a missing count becomes 0, and a missing
// platform leaves the brackets empty.
QString BackupRestoreScreen::confirmationText(const QVariantMap& manifest) {
    const QDateTime created = parseIsoTime(manifest.value(QStringLiteral("created")).toString());
    const QString createdText = created.isValid() ? when(created) : QStringLiteral("-");
    const QVariant device = manifest.value(QStringLiteral("device"));
    const QString deviceText = device.isValid() && device.canConvert<QString>() ? device.toString() : QStringLiteral("-");
    const QString platform = manifest.value(QStringLiteral("platform")).toString();
    const QVariant files = manifest.value(QStringLiteral("files"));
    const qint64 count = files.isValid() ? files.toLongLong() : 0;
    return brFormat(
        QStringLiteral("만든 때: {0}\n만든 기기: {1} ({2})\n파일 {3}개\n\n이 기기의 작업 DB·리서치·Inventory·순례 기록·문서 폴더·설정이 "
                       "백업 때 상태로 바뀝니다.\n앱을 다시 열 때 적용됩니다. 이 기기는 새 기기로 같은 아이디 동기화에 들어갑니다."),
        QStringLiteral("Created: {0}\nFrom: {1} ({2})\n{3} files\n\nThe work DB, research, Inventory, pilgrimage journal, "
                       "Documents folder and settings on this device will be replaced with the backup. It is applied when "
                       "the app is opened again. This device joins sync for the same ID as a new device."),
        {createdText, deviceText, platform, QString::number(count)});
}

// A hidden page does no work on the service's signals; showEvent() rebuilds, so whatever changed
// in the meantime is caught up with then.
void BackupRestoreScreen::_changed() {
    if (isVisible()) rebuild();
}

// An overlay around the page is closed first, and if that worked nothing else happens. Otherwise
// the page is popped only when it is on top of its navigator and is not the home page, so a late
// call cannot take away some other page.
void BackupRestoreScreen::_back() {
    if (ModalOverlay::finishFrom(this, {})) return;
    DeskNavigator* nav = DeskNavigator::of(this);
    QWidget* page = DeskNavigator::pageOf(this);
    if (nav && page && page != nav->home() && nav->top() == page) nav->pop();
}

// Only a bare Escape goes back. It is accepted before _back(), so that a parent widget does not
// act on the same key press; other keys go on to QWidget.
void BackupRestoreScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        _back();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The page needs the focus to receive Escape. It takes it only when no widget inside the page has
// it already, so coming back does not pull the focus out of a field or button.
void BackupRestoreScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
    rebuild();
}

// There is no co_await in the body, so it has run to its end, rebuild() included, when the call
// returns. Handlers that launch it therefore see the page redrawn inside their own click.
QCoro::Task<> BackupRestoreScreen::_reload() {
    QPointer<BackupRestoreScreen> self(this);
    try {
        // The values are collected in locals and assigned together at the end. If one of the calls
        // throws, the folder and the list keep their earlier values instead of being half
        // replaced.
        _service.load();
        const QString folder = _service.backupsDir();
        const QList<DeviceBackupInfo> backups = _service.list();
        const bool pending = _service.hasPending();
        if (!self) co_return;
        _folder = folder;
        _backups = backups;
        _pending = pending;
    } catch (const std::exception& e) {
        if (!self) co_return;
        // A failed load or listing says nothing about a staged restore, so the pending flag is
        // read again on its own and the waiting card stays right.
        _pending = _service.hasPending();
        SnackBarHost::showError(this, e);
    }
    rebuild();
    co_return;
}

// Two guards with different jobs: `self` tells whether the page still exists, which the reload
// needs, and `shown` whether a message may still appear on it. A page that exists but is no longer
// shown is brought up to date without a message.
QCoro::Task<> BackupRestoreScreen::_backupNow() {
    StillShownGuard shown(this);
    QPointer<BackupRestoreScreen> self(this);
    auto made = _service.create(syncService().deviceName());
    const std::optional<QString> path = co_await std::move(made);
    if (!self) co_return;
    // The list is renewed before the message, so the new file already has its card when the user
    // reads that it was made.
    auto reloading = _reload();
    co_await std::move(reloading);
    if (!self || !shown) co_return;
    if (!path)
        SnackBarHost::showMessage(this, brFormat(QStringLiteral("백업을 만들지 못했습니다: {0}"), QStringLiteral("Backup failed: {0}"),
                                                 {_service.status()}));
    else
        SnackBarHost::showMessage(this, koOrE("백업을 만들었습니다 — 「내보내기」로 드라이브·iCloud·컴퓨터에 보관하세요",
                                              "Backup created — use Export to keep it on Drive, iCloud or a computer"));
}

// The test picker comes first, then the registered plugin, then Qt's own dialog. An empty path
// means nothing was chosen and ends the call without a message. The catch covers only the
// choosing; _restore() runs outside it.
QCoro::Task<> BackupRestoreScreen::_pickAndRestore() {
    QString path;
    try {
        if (const FilePicker& picker = brFilePicker()) {
            path = picker();
        } else {
            FileDialogPlugin* dialogs = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs);
            // Static, so one fallback serves all later calls and outlives the reference taken to
            // it below.
            static QtFileDialogPlugin qtDialogs;
            const QStringList picked = (dialogs ? *dialogs : static_cast<FileDialogPlugin&>(qtDialogs)).pickOpenFiles({}, false);
            if (!picked.isEmpty()) path = picked.first();
        }
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        co_return;
    }
    if (path.isEmpty()) co_return;
    auto restoring = _restore(path);
    co_await std::move(restoring);
}

// Inspects, asks, stages, reloads, then offers the restart; a refusal or failure ends the chain at
// that step. The path is taken by value because the caller may pass a string held by a card's
// click handler, and that card can be deleted while this coroutine waits.
QCoro::Task<> BackupRestoreScreen::_restore(QString path) {
    StillShownGuard shown(this);
    QPointer<BackupRestoreScreen> self(this);
    auto inspecting = _service.inspect(path);
    const std::optional<QVariantMap> manifest = co_await std::move(inspecting);
    if (!self || !shown) co_return;
    if (!manifest) {
        SnackBarHost::showMessage(this, koOrE("Orvendale 백업 파일(.qrvbak)이 아닙니다", "Not a Orvendale backup (.qrvbak)"));
        co_return;
    }
    auto asking = _ask(QStringLiteral("br-confirm"), koOrE("이 백업으로 되돌릴까요?", "Restore this backup?"),
                       confirmationText(*manifest), koOrE("취소", "Cancel"), koOrE("되돌리기", "Restore"), true);
    const bool confirmed = co_await std::move(asking);
    // Once the user has confirmed, only the page's existence is checked. Staging goes ahead even
    // if the page is no longer shown; the reload then reads the pending flag, and the waiting card
    // is what tells of it when the page is seen again.
    if (!self || !confirmed) co_return;
    auto staging = _service.stage(path);
    const QString answer = co_await std::move(staging);
    if (!self) co_return;
    auto reloading = _reload();
    co_await std::move(reloading);
    if (!self || !shown) co_return;
    if (answer != QLatin1String("ok")) {
        // The service's two answer words are shown in the user's language; failure texts already are.
        QString reason = answer;
        if (answer == QLatin1String("busy"))
            reason = koOrE("다른 백업 작업이 진행 중입니다", "another backup is under way");
        else if (answer == QLatin1String("not a backup"))
            reason = koOrE("Orvendale 백업 파일(.qrvbak)이 아닙니다", "Not a Orvendale backup (.qrvbak)");
        SnackBarHost::showMessage(this, brFormat(QStringLiteral("불러오지 못했습니다: {0}"), QStringLiteral("Could not load: {0}"), {reason}));
        co_return;
    }
    // "Later" changes nothing: the backup stays staged and can be withdrawn from the waiting card.
    auto ready = _ask(QStringLiteral("br-ready"), koOrE("준비됐습니다", "Ready"),
                      koOrE("「지금 다시 시작」을 누르면 앱이 닫힙니다. 다시 열면 백업이 적용됩니다.",
                            "Tap \"Restart now\" — the app closes. Open it again to apply the backup."),
                      koOrE("나중에", "Later"), koOrE("지금 다시 시작", "Restart now"), false);
    const bool restart = co_await std::move(ready);
    // Nothing below touches the page, so `self` does not have to be checked after this wait.
    if (!restart) co_return;
    // A normal quit: the preferences and the open databases are flushed on the way out.
    debugLog("BAK", QStringLiteral("restart for the staged restore"));
    if (const auto& quit = brQuit())
        quit(0);
    else
        QCoreApplication::exit(0);
}

// The info is a copy because the card it came from may be replaced while the question is open. The
// new list is asked of the service rather than made by taking one entry out of _backups, so
// folder, list and pending flag stay in step.
QCoro::Task<> BackupRestoreScreen::_delete(DeviceBackupInfo info) {
    QPointer<BackupRestoreScreen> self(this);
    auto asking = _ask(QStringLiteral("br-delete"), koOrE("백업 지우기", "Delete backup"), QFileInfo(info.path).fileName(),
                       koOrE("취소", "Cancel"), koOrE("지우기", "Delete"), true);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) co_return;
    QFile::remove(info.path);
    auto reloading = _reload();
    co_await std::move(reloading);
}

// `button` is a bare pointer and is used only before the first wait, since its card may be gone
// afterwards; later only `self` is consulted. The options live in the coroutine's frame and so
// last as long as the sharing does.
QCoro::Task<> BackupRestoreScreen::_export(DeviceBackupInfo info, QWidget* button) {
    QPointer<BackupRestoreScreen> self(this);
    ShareOptions options;
    options.context = button ? button : this;
    // The rectangle is in screen coordinates: an 80 by 30 button whose corner is at (100, 400) on
    // the screen gives (100, 400, 80, 30).
    if (button) options.origin = QRectF(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    options.subject = QFileInfo(info.path).fileName();
    try {
        auto sharing = shareFilesSafe({info.path}, options);
        co_await std::move(sharing);
    } catch (const std::exception& e) {
        if (self) SnackBarHost::showError(this, e);
    }
}

// No coroutine is needed because the dialog returns only once it is answered. An empty answer
// means it was cancelled and leaves the current folder setting alone. After a choice the reload is
// what brings in the new folder's path and its backups.
void BackupRestoreScreen::_chooseFolder() {
    const QString title = koOrE("백업 폴더 고르기", "Choose backup folder");
    const QString picked = brFolderPicker() ? brFolderPicker()(title)
                                            : QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, _folder);
    if (picked.isEmpty()) return;
    _service.setCustomDir(picked);
    brLaunch(_reload());
}

// Shows a question with two buttons and gives true only for the second one. The buttons are named
// after the dialog, so "br-delete" yields "br-delete-no" and "br-delete-yes".
QCoro::Task<bool> BackupRestoreScreen::_ask(QString objectName, QString title, QString body, QString no, QString yes,
                                            bool dismissible) {
    auto* content = new QWidget;
    content->setObjectName(objectName);
    content->setMinimumWidth(320);
    content->setMaximumWidth(440);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    column->addWidget(brLabel(title, content, 17, true));
    column->addWidget(brLabel(body, content, 14));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* noButton = brButton(no, objectName + QStringLiteral("-no"), content);
    noButton->setFlat(true);
    auto* yesButton = brButton(yes, objectName + QStringLiteral("-yes"), content, true);
    buttons->addWidget(noButton);
    buttons->addWidget(yesButton);
    column->addLayout(buttons);
    // The content widget is both the context of the connection and the handle by which its overlay
    // is found, so these handlers do not depend on the page.
    QObject::connect(noButton, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, false); });
    QObject::connect(yesButton, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, true); });
    auto opened = ModalOverlay::open(this, content, dismissible);
    const QVariant result = co_await std::move(opened);
    // An overlay closed without either button can leave an invalid value. That counts as "no", so
    // a question that was merely closed never deletes or restores anything.
    co_return result.isValid() && result.toBool();
}

// The card belongs to _column and is not kept up to date by itself. Cancelling clears the staged
// restore and reloads; the changed pending flag alters the frame state, so the whole column is
// built again without this card.
QWidget* BackupRestoreScreen::_waitingCard(QWidget* parent) {
    QFrame* card = brCard(parent, QStringLiteral("br-waiting"), QStringLiteral("#FFF4D6"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    auto* icon = new QLabel(card);
    icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(22, 22));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->addWidget(brLabel(koOrE("불러온 백업이 기다리는 중", "A loaded backup is waiting"), card, 15, true));
    texts->addWidget(brLabel(koOrE("앱을 다시 열면 적용됩니다", "It is applied when the app is opened again"), card, 13, false, true));
    row->addLayout(texts, 1);
    auto* cancel = brButton(koOrE("취소", "Cancel"), QStringLiteral("br-waiting-cancel"), card);
    connect(cancel, &QPushButton::clicked, this, [this] {
        _service.cancelPending();
        brLaunch(_reload());
    });
    row->addWidget(cancel);
    return card;
}

// One card stands for one file as it was listed. The click handlers hold copies of the info, since
// _backups may be replaced while the card lives on. The card is not entered in _cardWidgets here;
// the caller does that.
QWidget* BackupRestoreScreen::_backupCard(const DeviceBackupInfo& info, QWidget* parent) {
    QFrame* card = brCard(parent, QStringLiteral("br-card"), QStringLiteral("#F1F3F4"));
    card->setProperty("backupPath", info.path);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);
    column->addWidget(brLabel(QFileInfo(info.path).fileName(), card, 14, true));
    column->addWidget(brLabel(when(info.modified) + QStringLiteral(" · ") + sizeText(info.size), card, 12, false, true));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const bool busy = _service.busy();
    // _cardsBusy is the state the cards are known to share. A card made in another state breaks
    // that, so the note is dropped and the next _restateCards() goes over them all. For example,
    // cards noted as not busy plus one made while busy leave it empty.
    if (_cardsBusy != busy) _cardsBusy.reset();
    auto* exportButton = brButton(koOrE("내보내기", "Export"), QStringLiteral("br-export"), card);
    auto* restoreButton = brButton(koOrE("되돌리기", "Restore"), QStringLiteral("br-restore"), card);
    auto* deleteButton = brButton(koOrE("지우기", "Delete"), QStringLiteral("br-delete-button"), card);
    for (QPushButton* b : {exportButton, restoreButton, deleteButton}) {
        b->setEnabled(!busy);
        row->addWidget(b);
    }
    connect(exportButton, &QPushButton::clicked, this, [this, info, exportButton] { brLaunch(_export(info, exportButton)); });
    connect(restoreButton, &QPushButton::clicked, this, [this, info] { brLaunch(_restore(info.path)); });
    connect(deleteButton, &QPushButton::clicked, this, [this, info] { brLaunch(_delete(info)); });
    column->addLayout(row);
    return card;
}

// Adds the cards from index `from` on and books the next batch on a zero timer, so painting and
// input get a turn in between. `generation` is the number in force when the run began; a batch
// that finds another number has been overtaken and must not append to the newer list.
void BackupRestoreScreen::_addCards(int from, int generation) {
    if (generation != _generation) return;
    const int batch = from == 0 ? kFirstCards : kCardBatch;
    // Clamped to the size of the list, so the last batch may be short. With an empty list the loop
    // does not run, the box stays hidden and no timer is set.
    const int end = std::min<int>(from + batch, int(_backups.size()));
    for (int i = from; i < end; ++i) {
        QWidget* card = _backupCard(_backups[i], _cardsBox);
        _cards->addWidget(card);
        _cardWidgets.append(card);
        _cardInfos.append(_backups[i]);
    }
    _restateCards(_service.busy());
    _cardsBox->setVisible(!_cardWidgets.isEmpty());
    _cardsPending = end < _backups.size();
    // With the page as the timer's context, a batch still outstanding is dropped when the page is
    // destroyed.
    if (_cardsPending) QTimer::singleShot(0, this, [this, end, generation] { _addCards(end, generation); });
}

namespace {

// The path alone is not enough: a file rewritten under the same name has another size or time, and
// its card would go on showing the old ones.
bool sameBackup(const DeviceBackupInfo& a, const DeviceBackupInfo& b) {
    return a.path == b.path && a.size == b.size && a.modified == b.modified;
}

} // namespace

// An empty _cardsBusy equals neither true nor false, so unknown states always go through the loop.
// The new state is noted only after the buttons have it.
void BackupRestoreScreen::_restateCards(bool busy) {
    // A card is made with the state of its moment; all are told again only when it changed.
    if (_cardsBusy == busy) return;
    for (QWidget* card : std::as_const(_cardWidgets))
        for (QPushButton* b : card->findChildren<QPushButton*>()) b->setEnabled(!busy);
    _cardsBusy = busy;
}

// Brings the cards in line with _backups at the least cost. It has three ways: leave a batch run
// going, start afresh when no card can be kept, or keep the matching cards and make only the new
// ones.
void BackupRestoreScreen::_patchCards() {
    const bool busy = _service.busy();
    // Cards still coming in batches for this same list: those made take the state, the rest
    // are made with it.
    if (_cardsPending && _cardInfos.size() < _backups.size() &&
        std::equal(_cardInfos.cbegin(), _cardInfos.cend(), _backups.cbegin(), sameBackup)) {
        // The generation is left as it is, so the outstanding batch still counts as current. It
        // goes on by index in _backups, which fits because the cards made so far match the head of
        // that list.
        _restateCards(busy);
        return;
    }
    // Maps a path to its place in _cardInfos, which is also its place in _cardWidgets; the two
    // lists must stay parallel for this to hold.
    QHash<QString, int> kept;
    for (qsizetype i = 0; i < _cardInfos.size(); ++i) kept.insert(_cardInfos[i].path, int(i));
    int reused = 0;
    for (const DeviceBackupInfo& info : _backups) {
        const auto at = kept.constFind(info.path);
        if (at != kept.constEnd() && sameBackup(_cardInfos[*at], info)) ++reused;
    }
    if (reused == 0) {
        // Nothing to keep: the whole list, the first cards now and the rest in later turns.
        for (QWidget* card : std::as_const(_cardWidgets)) {
            _cards->removeWidget(card);
            card->hide();
            card->deleteLater();
        }
        _cardWidgets.clear();
        _cardInfos.clear();
        // The number is raised before the new run starts, so a batch still waiting from the
        // earlier list stops at its first line. This branch also serves the very first build and a
        // list that has become empty.
        _addCards(0, ++_generation);
        return;
    }
    // The new order is put together aside, because `kept` and `used` hold indices into the old
    // lists, which have to stay unchanged until the leftover cards are taken out.
    QList<QWidget*> widgets;
    QList<DeviceBackupInfo> infos;
    QSet<int> used;
    for (const DeviceBackupInfo& info : _backups) {
        const auto at = kept.constFind(info.path);
        QWidget* card = nullptr;
        if (at != kept.constEnd() && sameBackup(_cardInfos[*at], info)) {
            card = _cardWidgets[*at];
            used.insert(*at);
        } else {
            card = _backupCard(info, _cardsBox);
        }
        widgets.append(card);
        infos.append(info);
    }
    for (qsizetype i = 0; i < _cardWidgets.size(); ++i) {
        if (used.contains(int(i))) continue;
        _cards->removeWidget(_cardWidgets[i]);
        // Hidden at once because deleteLater() acts only on a later event loop turn, and until
        // then the card would still be drawn in the box.
        _cardWidgets[i]->hide();
        _cardWidgets[i]->deleteLater();
    }
    // With the gone ones out, the kept cards stand in their old order: a card is moved only where
    // it is not already in place, so a backup more or less moves none of the others (a kept
    // card's layout item keeps the heights it measured, and asking each of 200 again costs more
    // than the patch).
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        const QLayoutItem* item = _cards->itemAt(int(i));
        if (item && item->widget() == widgets[i]) continue;
        // A card standing further down is taken out first, as it would otherwise have two items in
        // the layout.
        if (_cards->indexOf(widgets[i]) >= 0) _cards->removeWidget(widgets[i]);
        _cards->insertWidget(int(i), widgets[i]);
    }
    // A child made under a visible parent stays hidden until it is shown. While the box itself is
    // hidden this is not needed: its cards appear together with it.
    for (QWidget* card : std::as_const(widgets))
        if (_cardsBox->isVisible() && card->isHidden()) card->show();
    _cardWidgets = std::move(widgets);
    _cardInfos = std::move(infos);
    _restateCards(busy);
    // All cards of the list exist now, so a batch left over from before is made stale; it would
    // add some of them a second time.
    ++_generation;
    _cardsPending = false;
    _cardsBox->setVisible(!_cardWidgets.isEmpty());
}

// Joins everything the parts around the cards show into one string, for comparing with the one
// from the last build. A value newly shown in _column or _tail has to be added here too, or a
// change in it will not be drawn. Of the list only its emptiness counts, since that decides the
// "None yet" line.
QString BackupRestoreScreen::_frameState() const {
    const auto slot = [this](const char* name) {
        const std::optional<QDateTime> t = _service.slotAt(QString::fromLatin1(name));
        return t ? t->toString(Qt::ISODateWithMs) : QString();
    };
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The null character between the values keeps neighbours apart: without a separator, "ab" next
    // to "c" would equal "a" next to "bc".
    return QStringList{L10nService::instance().uiLanguage(), flag(_service.busy()), flag(_pending), flag(_service.includeBooks()),
                       flag(_service.autoEnabled()), slot("1"), slot("2"), _folder, flag(_service.customDir().has_value()),
                       flag(_backups.isEmpty())}
        .join(QChar(0));
}

// May be called at any time after the constructor has set up the body, and as often as wanted:
// with nothing changed it costs one string comparison and a look at the cards.
void BackupRestoreScreen::rebuild() {
    ++_rebuilds;
    // The parts above and below the cards stay while what they show is as it was: a backup more
    // or less changes only the cards, and building the texts again cost more than the cards' patch.
    const QString frame = _frameState();
    // The boxes are compared as well because a click changes them without a rebuild. If the
    // service did not take the new value, the frame string is the same as before while the box
    // differs, and only a full build sets the box back. Testing _column and _tail first keeps the
    // box pointers from being read before they exist.
    if (_column && _tail && frame == _builtFrame && _booksBox->isChecked() == _service.includeBooks() &&
        _autoBox->isChecked() == _service.autoEnabled()) {
        _patchCards();
        return;
    }
    _builtFrame = frame;
    // The cast holds because the constructor gives _body a QVBoxLayout.
    auto* bodyColumn = static_cast<QVBoxLayout*>(_body->layout());
    if (_column) {
        // Hidden now and deleted later: this can run inside the click of a button in this very
        // column, as with cancelling the waiting restore or going back to the default folder, and
        // deleting that button during its own signal would crash.
        _column->hide();
        _column->deleteLater();
    }
    _column = new QWidget(_body);
    _column->setObjectName(QStringLiteral("br-column"));
    _column->setMaximumWidth(720);
    bodyColumn->insertWidget(0, _column);
    auto* column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const bool busy = _service.busy();

    column->addWidget(brLabel(
        koOrE("작업 DB · 리서치 DB · Inventory · 순례 기록과 사진 · 문서 폴더 · 앱 설정을 파일 하나(.qrvbak)로 묶습니다. 폰을 바꿀 때는 "
              "이 파일을 드라이브·iCloud·컴퓨터에 보관했다가 새 폰에서 「백업 불러오기」를 하세요.",
              "Bundles the work DB, research DBs, Inventory, pilgrimage journal and photos, Documents folder and app settings "
              "into one file (.qrvbak). When you change phones, keep it on Drive, iCloud or a computer, then use \"Load a "
              "backup\" on the new phone."),
        _column, 13, false, true));
    if (_pending) column->addWidget(_waitingCard(_column));

    auto* backupRow = new QHBoxLayout;
    auto* backupNow = brButton(busy ? koOrE("만드는 중… (몇 분 걸릴 수 있음)", "Working… (may take a few minutes)")
                                    : koOrE("지금 백업 만들기", "Back up now"),
                               QStringLiteral("br-backup-now"), _column, true);
    backupNow->setEnabled(!busy);
    connect(backupNow, &QPushButton::clicked, this, [this] { brLaunch(_backupNow()); });
    backupRow->addWidget(backupNow, 1);
    if (busy) {
        auto* progress = new QProgressBar(_column);
        progress->setObjectName(QStringLiteral("br-progress"));
        // A range of 0 to 0 makes Qt show a moving bar without a percentage, as no progress figure
        // is read from the service.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(48, 8);
        backupRow->addWidget(progress);
    }
    column->addLayout(backupRow);

    auto* books = new QCheckBox(koOrE("서재 책 꾸러미·동기화 파일도 넣기", "Include library book packages and synced files"), _column);
    books->setObjectName(QStringLiteral("br-books"));
    // Set before the signal is connected, so filling the box in does not write the value back to
    // the service. The automatic backup box below keeps the same order.
    books->setChecked(_service.includeBooks());
    books->setEnabled(!busy);
    connect(books, &QCheckBox::toggled, this, [this](bool on) { _service.setBooks(on); });
    column->addWidget(books);
    _booksBox = books;
    column->addWidget(brLabel(koOrE("크기가 많이 늘어납니다(동기화로 다시 받을 수 있음)", "Much larger (they can be re-synced)"),
                              _column, 12, false, true));

    auto* autoBox = new QCheckBox(koOrE("자동 백업 (10일마다 · 두 벌)", "Automatic backup (every 10 days · two copies)"), _column);
    autoBox->setObjectName(QStringLiteral("br-auto"));
    autoBox->setChecked(_service.autoEnabled());
    connect(autoBox, &QCheckBox::toggled, this, [this](bool on) { _service.setAuto(on); });
    column->addWidget(autoBox);
    _autoBox = autoBox;
    // A slot without a time is shown as "-".
    auto slotText = [this](const char* slot) {
        const std::optional<QDateTime> t = _service.slotAt(QString::fromLatin1(slot));
        return t ? when(*t) : QStringLiteral("-");
    };
    auto* slotLine = brLabel(brFormat(QStringLiteral("1차 {0} · 2차 {1}"), QStringLiteral("Copy 1 {0} · Copy 2 {1}"),
                                   {slotText("1"), slotText("2")}),
                          _column, 12, false, true);
    slotLine->setObjectName(QStringLiteral("br-slots"));
    column->addWidget(slotLine);

    column->addSpacing(6);
    column->addWidget(brLabel(koOrE("이 기기의 백업", "Backups on this device"), _column, 15, true));
    auto* folderLine = brLabel(brFormat(QStringLiteral("폴더: {0}"), QStringLiteral("Folder: {0}"), {QDir::toNativeSeparators(_folder)}),
                               _column, 12, false, true);
    folderLine->setObjectName(QStringLiteral("br-folder"));
    column->addWidget(folderLine);
    auto* folderRow = new QHBoxLayout;
    auto* choose = brButton(koOrE("백업 폴더 지정", "Choose backup folder"), QStringLiteral("br-choose-folder"), _column);
    connect(choose, &QPushButton::clicked, this, [this] { _chooseFolder(); });
    folderRow->addWidget(choose);
    // Offered only while a folder of the user's own is set. Clearing it with nullopt and reloading
    // changes the frame state, so the button goes away with the next build.
    if (_service.customDir()) {
        auto* reset = brButton(koOrE("기본 폴더로", "Use default folder"), QStringLiteral("br-default-folder"), _column);
        connect(reset, &QPushButton::clicked, this, [this] {
            _service.setCustomDir(std::nullopt);
            brLaunch(_reload());
        });
        folderRow->addWidget(reset);
    }
    auto* open = brButton(koOrE("폴더 열기", "Open folder"), QStringLiteral("br-open-folder"), _column);
    connect(open, &QPushButton::clicked, this, [this] {
        // The folder is empty until a reload has succeeded, and then there is nothing to open.
        if (!_folder.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(_folder));
    });
    folderRow->addWidget(open);
    folderRow->addStretch(1);
    column->addLayout(folderRow);

    if (_backups.isEmpty()) {
        auto* none = brLabel(koOrE("아직 없습니다", "None yet"), _column, 13, false, true);
        none->setObjectName(QStringLiteral("br-empty"));
        column->addWidget(none);
    }
    // The cards are patched on the full build too, because the list may have changed along with
    // the frame.
    _patchCards();

    if (_tail) {
        _tail->hide();
        _tail->deleteLater();
    }
    _tail = new QWidget(_body);
    _tail->setMaximumWidth(720);
    auto* tail = new QVBoxLayout(_tail);
    tail->setContentsMargins(0, 0, 0, 0);
    auto* load = brButton(koOrE("백업 불러오기 (새 폰으로 옮길 때)", "Load a backup (moving to a new phone)"), QStringLiteral("br-load"),
                          _tail);
    load->setEnabled(!busy);
    connect(load, &QPushButton::clicked, this, [this] { brLaunch(_pickAndRestore()); });
    tail->addWidget(load);
    // The place is looked up each time, since the old column may still be in the layout awaiting
    // deletion. On the first build the order is column, cards, stretch, so the tail goes to 2;
    // with an old column present the cards stand at 2 and the tail goes to 3, still ahead of the
    // stretch.
    bodyColumn->insertWidget(bodyColumn->indexOf(_cardsBox) + 1, _tail);
    // Shown now rather than on a later turn, so the page never shows an empty body between builds.
    if (_body->isVisible()) {
        _column->show();
        _tail->show();
    }
}

// Without a navigator, neither around `context` nor as the current one, it returns an invalid
// value. That is settled before the page is made, so no page is left without an owner. Otherwise
// the caller waits until the push is done and gets its result.
QCoro::Task<QVariant> showBackupRestore(QWidget* context) {
    DeskNavigator* nav = context ? DeskNavigator::of(context) : nullptr;
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) co_return QVariant();
    auto* page = new BackupRestoreScreen();
    PlainScreenPage::applyPageTheme(page);
    einkFilter(page);
    auto pushed = nav->push(page);
    co_return co_await std::move(pushed);
}

} // namespace zelvora
