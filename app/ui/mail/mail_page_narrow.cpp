/*
 * Builds and runs the single-column form of the mail page: a toolbar with an account box, a bar
 * naming the folder, a reading view and two side drawers. The builders must run first, as the
 * other methods use their widgets without testing for them. From then on _placeForLayout moves the
 * shared folder and reader panes between the wide row and the narrow containers, and
 * _refreshNarrow derives from _s what is visible. The two drawers share one close callback in _s,
 * so their handlers depend on each other.
 */
#include "ui/mail/mail_page.h"
#include "ui/mail/mail_page_parts.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "repositories/email_account_repository.h"
#include "repositories/mail_attachment_file_repository.h"
#include "repositories/mail_draft_repository.h"
#include "repositories/mail_folder_repository.h"
#include "repositories/mail_translation_repository.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_account_colors.h"
#include "services/settings/l10n_service.h"
#include "ui/common/cascade_chip.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/gestures/page_pop_guard.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/mail/compose/mail_signature_dialog.h"
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/email_accounts_list_dialog.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/mail/mail_account_dot.h"
#include "ui/mail/mail_attachment_actions.h"
#include "ui/mail/mail_attachment_imports.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_drafts_list.h"
#include "ui/mail/mail_fitted_text.h"
#include "ui/mail/mail_folder_ops.h"
#include "ui/mail/mail_folder_tree.h"
#include "ui/mail/mail_move_copy.h"
#include "ui/mail/mail_view_translation.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvora {

// Widgets join the row in the order they are made. Title and account box have the same stretch, as
// _fillNarrowAccounts shows only one of them at a time.
void MailPage::_buildNarrowToolbar() {
    _narrowToolbar = new QWidget(this);
    _narrowToolbar->setObjectName(QStringLiteral("mail-narrow-toolbar"));
    auto* row = new QHBoxLayout(_narrowToolbar);
    row->setContentsMargins(4, 4, 4, 4);
    const QColor ink(0x1D, 0x60, 0x73);
    const auto iconButton = [this, row](const char* name, IconFamily family, const QString& icon, const QString& tip) {
        return mpIconButton(_narrowToolbar, row, name, family, icon, tip);
    };
    QToolButton* back = iconButton("mail-narrow-back", IconFamily::line, QStringLiteral("chevron_left"), mpTr("mailBackToLibrary"));
    connect(back, &QToolButton::clicked, this, [this] {
        if (_onBack) _onBack();
    });
    auto* icon = new QLabel(_narrowToolbar);
    icon->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("mail"), ink, 20).pixmap(20, 20));
    row->addWidget(icon);
    _narrowTitle = new QLabel(mpTr("mailTitle"), _narrowToolbar);
    _narrowTitle->setObjectName(QStringLiteral("mail-narrow-title"));
    QFont bold = _narrowTitle->font();
    bold.setBold(true);
    _narrowTitle->setFont(bold);
    row->addWidget(_narrowTitle, 1);
    _narrowAccountBox = new QComboBox(_narrowToolbar);
    _narrowAccountBox->setObjectName(QStringLiteral("mail-narrow-account-box"));
    _narrowAccountBox->setFrame(false);
    // The width hint comes from two characters plus the icon, not from the longest entry, so a
    // long mail address cannot force the toolbar wider.
    _narrowAccountBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _narrowAccountBox->setMinimumContentsLength(2);
    _narrowAccountBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt emits activated for choices by the user, also when the current entry is chosen again. The
    // flag shuts out anything that arrives while the items are being refilled.
    connect(_narrowAccountBox, &QComboBox::activated, this, [this](int index) {
        if (_fillingNarrow) return;
        _chooseNarrowAccount(_narrowAccountBox->itemData(index).toString());
    });
    row->addWidget(_narrowAccountBox, 1);
    _narrowCompose = iconButton("mail-narrow-compose", IconFamily::glyph, QStringLiteral("edit"), mpTr("mailCompose"));
    connect(_narrowCompose, &QToolButton::clicked, this, [this] { (void)_openCompose(); });
    _narrowFetch = iconButton("mail-narrow-fetch", IconFamily::glyph, QStringLiteral("download"), mpTr("mailFetch"));
    connect(_narrowFetch, &QToolButton::clicked, this, [this] { (void)_refreshCurrentList(); });
    _narrowMore = iconButton("mail-narrow-more", IconFamily::glyph, QStringLiteral("more_vert"), mpTr("mtpl_more"));
    _narrowMore->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(_narrowMore);
    menu->setObjectName(QStringLiteral("mail-narrow-menu"));
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
    _narrowReplyItem = menu->addAction(mpTr("mailReply"));
    _narrowReplyItem->setData(QStringLiteral("reply"));
    connect(_narrowReplyItem, &QAction::triggered, this, [this] { (void)_openReply(); });
    _narrowForwardItem = menu->addAction(mpTr("mailForward"));
    _narrowForwardItem->setData(QStringLiteral("forward"));
    connect(_narrowForwardItem, &QAction::triggered, this, [this] { (void)_openForward(); });
    _narrowDeleteItem = menu->addAction(mpTr("mailDelete"));
    _narrowDeleteItem->setData(QStringLiteral("delete"));
    connect(_narrowDeleteItem, &QAction::triggered, this, [this] { (void)_confirmDelete(); });
    menu->addSeparator();
    QAction* accounts = menu->addAction(mpTr("mlay_accounts"));
    accounts->setData(QStringLiteral("accounts"));
    connect(accounts, &QAction::triggered, this, [this] { (void)_openAccountManager(); });
    QAction* signatures = menu->addAction(mpTr("msig_title"));
    signatures->setData(QStringLiteral("signatures"));
    connect(signatures, &QAction::triggered, this, [this] { (void)showMailSignatureManager(this, _s._account); });
    _narrowMore->setMenu(menu);
}

// Gives the data value of the entry to select. The merged entries exist only with two or more
// accounts, so the kind sent gives __all_sent for two accounts but the current account's id for
// one.
QString MailPage::_narrowAccountValue() const {
    if (EmailAccountRepository::instance().accounts().size() >= 2 && _s._unifiedKind)
        return QStringLiteral("__all_") + *_s._unifiedKind;
    return _s._account ? _s._account->id : QString();
}

// Any value other than the two merged ones is taken as an account id. _openUnified runs up to its
// first wait before it returns, so _s holds the new kind when the toolbar is refreshed.
void MailPage::_chooseNarrowAccount(const QString& value) {
    if (value == u"__all_inbox") (void)_openUnified(QStringLiteral("inbox"));
    else if (value == u"__all_sent") (void)_openUnified(QStringLiteral("sent"));
    else _switchAccount(value);
    _refreshToolbar();
}

// Brings the account box and the buttons in line with _s. It runs on every narrow refresh, so the
// items are rebuilt only when they differ.
void MailPage::_fillNarrowAccounts() {
    const auto& accounts = EmailAccountRepository::instance().accounts();
    _narrowTitle->setVisible(accounts.isEmpty());
    _narrowAccountBox->setVisible(!accounts.isEmpty());
    _narrowCompose->setEnabled(_s._account.has_value());
    _narrowFetch->setEnabled(_s._account.has_value());
    _narrowReplyItem->setEnabled(_s._current != nullptr);
    _narrowForwardItem->setEnabled(_s._current != nullptr);
    // Delete also acts on checked messages, so it needs no current one, unlike reply and forward.
    _narrowDeleteItem->setEnabled(_s._current != nullptr || !_s._selected.isEmpty());
    // One line per account, made of its id and what its entry displays. A new colour or address
    // thus triggers a rebuild just as an added or reordered account does.
    QStringList shape;
    for (const EmailAccount& a : accounts) shape << a.id + u'|' + a.emailAddress + u'|' + mailAccountColors().of(a.id).name();
    _fillingNarrow = true;
    if (shape != _narrowAccountItems) {
        _narrowAccountItems = shape;
        _narrowAccountBox->clear();
        // Three accounts give five entries, the merged ones at 0 and 1 and the accounts from 2 on.
        // A single account gets its own entry only.
        if (accounts.size() >= 2) {
            _narrowAccountBox->addItem(mpTr("mbox_allInboxes"), QStringLiteral("__all_inbox"));
            QFont bold = _narrowAccountBox->font();
            bold.setBold(true);
            _narrowAccountBox->setItemData(0, bold, Qt::FontRole);
            _narrowAccountBox->addItem(mpTr("mbox_allSent"), QStringLiteral("__all_sent"));
        }
        for (const EmailAccount& a : accounts) {
            // The dot is a widget used only as a picture. No layout sizes it, so it takes its size
            // hint before grab renders it.
            MailAccountDot dot(a.id, 9);
            dot.resize(dot.sizeHint());
            _narrowAccountBox->addItem(QIcon(dot.grab()), a.emailAddress, a.id);
            const int i = _narrowAccountBox->count() - 1;
            _narrowAccountBox->setItemData(i, mailAccountColors().of(a.id), Qt::ForegroundRole);
            QFont semi = _narrowAccountBox->font();
            semi.setWeight(QFont::DemiBold);
            _narrowAccountBox->setItemData(i, semi, Qt::FontRole);
        }
    }
    // This is needed after a rebuild, which drops the selection, and also without one, as the
    // account can change elsewhere. If no entry matches, findData gives -1 and the box shows no
    // selection.
    const int at = _narrowAccountBox->findData(_narrowAccountValue());
    if (_narrowAccountBox->currentIndex() != at) _narrowAccountBox->setCurrentIndex(at);
    _fillingNarrow = false;
}

QString MailPage::_narrowFolderLabel() const { return MailFolderTree::_narrowFolderLabel(_s); }

// Creates the folder bar, the reading view and both drawers. The reader and the folder pane are
// not placed here but in _placeForLayout, as both layouts share them.
void MailPage::_buildNarrowBody() {
    // The folder bar over the column.
    _narrowFolderBar = new QWidget(this);
    _narrowFolderBar->setObjectName(QStringLiteral("mail-narrow-folder-bar"));
    _narrowFolderBar->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so the page watches the bar's events instead.
    _narrowFolderBar->installEventFilter(this);
    auto* bar = new QHBoxLayout(_narrowFolderBar);
    bar->setContentsMargins(10, 6, 10, 6);
    auto* folder = new QLabel(_narrowFolderBar);
    folder->setPixmap(IconPainter::icon(IconFamily::glyph, QStringLiteral("folder"), QColor(0x1D, 0x60, 0x73), 18).pixmap(18, 18));
    bar->addWidget(folder);
    _narrowFolderText = new MailElidedLabel(_narrowFolderBar);
    _narrowFolderText->setObjectName(QStringLiteral("mail-narrow-folder-label"));
    QFont semi = _narrowFolderText->font();
    semi.setWeight(QFont::DemiBold);
    _narrowFolderText->setFont(semi);
    bar->addWidget(_narrowFolderText, 1);
    auto* folders = new QLabel(mpTr("mlay_folders"), _narrowFolderBar);
    folders->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 11px;"));
    bar->addWidget(folders);
    auto* arrow = new QLabel(QStringLiteral("\u25BE"), _narrowFolderBar);
    arrow->setStyleSheet(QStringLiteral("color: #757575;"));
    bar->addWidget(arrow);

    // The reading view: its bar over the reader.
    _narrowReadingPage = new QWidget(this);
    _narrowReadingPage->setObjectName(QStringLiteral("mail-narrow-reading"));
    _narrowReadingColumn = new QVBoxLayout(_narrowReadingPage);
    _narrowReadingColumn->setContentsMargins(0, 0, 0, 0);
    _narrowReadingColumn->setSpacing(0);
    _readingBar = new QWidget(_narrowReadingPage);
    _readingBar->setObjectName(QStringLiteral("mail-reading-bar"));
    auto* row = new QHBoxLayout(_readingBar);
    row->setContentsMargins(4, 4, 4, 4);
    const auto barButton = [this, row](const char* name, IconFamily family, const QString& icon, const QString& tip) {
        return mpIconButton(_readingBar, row, name, family, icon, tip);
    };
    QToolButton* back = barButton("mread-back", IconFamily::glyph, QStringLiteral("arrow_back"), mpTr("mlay_backToList"));
    connect(back, &QToolButton::clicked, this, [this] {
        // Only the open flag is cleared; _s._current is kept, so the message stays picked.
        _s._narrowOpen = false;
        _changed();
    });
    _readingSubject = new MailElidedLabel(_readingBar);
    _readingSubject->setObjectName(QStringLiteral("mread-subject"));
    QFont bold = _readingSubject->font();
    bold.setBold(true);
    _readingSubject->setFont(bold);
    // The subject starts fully transparent and appears as the animation's values raise the
    // opacity. The label takes ownership of the effect.
    _readingSubjectFade = new QGraphicsOpacityEffect(_readingSubject);
    _readingSubjectFade->setOpacity(0);
    _readingSubject->setGraphicsEffect(_readingSubjectFade);
    _readingSubjectAnim = new QVariantAnimation(this);
    _readingSubjectAnim->setObjectName(QStringLiteral("mread-subject-fade"));
    _readingSubjectAnim->setDuration(150);
    connect(_readingSubjectAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _readingSubjectFade->setOpacity(v.toDouble()); });
    row->addWidget(_readingSubject, 1);
    QToolButton* reply = barButton("mread-reply", IconFamily::glyph, QStringLiteral("arrow_back"), mpTr("mailReply"));
    connect(reply, &QToolButton::clicked, this, [this] { (void)_openReply(); });
    QToolButton* forward = barButton("mread-forward", IconFamily::glyph, QStringLiteral("arrow_forward_ios"), mpTr("mailForward"));
    connect(forward, &QToolButton::clicked, this, [this] { (void)_openForward(); });
    QToolButton* move = barButton("mread-move", IconFamily::line, QStringLiteral("folder"), mpTr("mailMoveToFolder"));
    connect(move, &QToolButton::clicked, this, [this] {
        if (_s._current) (void)_moveCopy->_moveMessageToFolder(_s._current);
    });
    QToolButton* remove = barButton("mread-delete", IconFamily::glyph, QStringLiteral("delete"), mpTr("mailDelete"));
    connect(remove, &QToolButton::clicked, this, [this] { (void)_confirmDelete(); });
    // The tooltip is the folder's name, which changes, so _buildNarrowReading sets it later.
    _readingList = barButton("mread-list", IconFamily::glyph, QStringLiteral("view_list"), QString());
    connect(_readingList, &QToolButton::clicked, this, [this] { _openListDrawer(); });
    _narrowReadingColumn->addWidget(_readingBar);
    _narrowReadingColumn->addWidget(mpDivider(_narrowReadingPage));

    // The drawers: the folder tree from the leading edge, the compact list from the other.
    _folderDrawer = new MailNarrowDrawer(MailNarrowDrawer::Side::left, [](int) { return kFolderDrawerW; }, kDrawerSlideMs, this);
    _folderDrawer->setObjectName(QStringLiteral("mail-folder-drawer"));
    // Both drawers use _s._closeFolderPicker, so one that closes may clear it only while the other
    // is not open. The handler reads _listDrawer, so closed must not be emitted before that is
    // created below.
    connect(_folderDrawer, &MailNarrowDrawer::closed, this, [this] {
        if (!_listDrawer->isOpen()) _s._closeFolderPicker = nullptr;
    });
    // The drawer takes 86 percent of the given width, at most 360: 400 gives 344, while 500 would
    // give 430 and is held at 360.
    _listDrawer = new MailNarrowDrawer(MailNarrowDrawer::Side::right, [](int w) { return std::min(360, int(w * 0.86)); },
                                       kDrawerSlideMs, this);
    _listDrawer->setObjectName(QStringLiteral("mread-list-drawer"));
    connect(_listDrawer, &MailNarrowDrawer::closed, this, [this] {
        if (!_folderDrawer->isOpen()) _s._closeFolderPicker = nullptr;
    });
    auto* header = new QWidget(_listDrawer->panel());
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 8, 10, 8);
    auto* headerIcon = new QLabel(header);
    headerIcon->setPixmap(IconPainter::icon(IconFamily::glyph, QStringLiteral("folder"), QColor(0x1D, 0x60, 0x73), 18).pixmap(18, 18));
    headerRow->addWidget(headerIcon);
    _listDrawerTitle = new MailElidedLabel(header);
    _listDrawerTitle->setObjectName(QStringLiteral("mread-list-title"));
    _listDrawerTitle->setFont(bold);
    headerRow->addWidget(_listDrawerTitle, 1);
    _listDrawer->panelLayout()->addWidget(header);
    _listDrawer->panelLayout()->addWidget(mpDivider(_listDrawer->panel()));
    _compactList = new MailListView(_listDrawer->panel());
    _compactList->setObjectName(QStringLiteral("mail-compact-list"));
    // A row number has meaning only with the rows it was counted in, so this list's own rows go
    // along.
    _compactList->onMenu = [this](int row, bool longPress) { _openRowMenu(row, longPress, _compactList->mailModel()->rows()); };
    _compactList->onPress = [this](int row, Qt::KeyboardModifiers mods, bool onCheck) {
        // A copy of the rows is held while the press is handled, so the references passed on stay
        // valid even if the model changes. A row outside it, such as -1, is ignored.
        const QList<MailHeaderRef> visible = _compactList->mailModel()->rows();
        if (row < 0 || row >= visible.size()) return;
        if (onCheck) _toggleChecked(row, visible[row]);
        else _onMessageTap(row, visible[row], visible, mods);
    };
    _listDrawer->panelLayout()->addWidget(_compactList, 1);
}

// Works in the narrow layout only, as the wide one keeps the folder pane outside the drawer. The
// QPointer makes the stored callback do nothing once the drawer is deleted.
void MailPage::_openFolderDrawer() {
    if (!_s._narrow) return;
    QPointer<MailNarrowDrawer> drawer(_folderDrawer);
    _s._closeFolderPicker = [drawer] {
        if (drawer) drawer->close();
    };
    _folderDrawer->open();
}

// Refused outside the inner narrow view and while a template folder is chosen. The rows are
// refreshed first, so the drawer does not slide in with old ones.
void MailPage::_openListDrawer() {
    if (!_s._narrowInner() || _s._templateFolderId) return;
    QPointer<MailNarrowDrawer> drawer(_listDrawer);
    _s._closeFolderPicker = [drawer] {
        if (drawer) drawer->close();
    };
    _refreshCompactList();
    _listDrawer->open();
}

void MailPage::_refreshCompactList() {
    // Both conditions are needed: _openListDrawer calls this while the drawer is still closed and
    // relies on the second one to get its rows.
    if (!_listDrawer->isOpen() && !_s._narrowInner()) return;
    // Marks in the shared state that rows and look are being worked out for the compact list. It
    // has to be lowered before another list is built from _s.
    _s._compactBuild = true;
    const QList<MailHeaderRef> visible = _visibleList();
    MailListModel* model = _compactList->mailModel();
    // Equal rows are not set again. The look is set each time, as it can change while the rows
    // stay the same.
    if (model->rows() != visible) model->setRows(visible);
    model->setLook(_look());
    _s._compactBuild = false;
    _listDrawerTitle->setText(_narrowFolderLabel());
}

// Goes back one level per call: an open drawer is closed first and the reader stays, and only a
// call with no drawer open leaves the reader.
void MailPage::_narrowBack() {
    if (_folderDrawer->isOpen() || _listDrawer->isOpen()) {
        _folderDrawer->close();
        _listDrawer->close();
        return;
    }
    _s._narrowOpen = false;
    _changed();
}

// The bar was made in _buildNarrowBody and is reused, so only the texts that depend on the message
// and folder are set.
QWidget* MailPage::_buildNarrowReading(const MailHeaderItem& header) {
    _readingSubject->setText(header.s);
    _readingList->setToolTip(_narrowFolderLabel());
    return _readingBar;
}

// Moves the one folder pane and the one reader to where the layout needs them, so their contents
// survive the switch. The early return limits this to real changes of layout.
void MailPage::_placeForLayout() {
    const bool narrow = _s._narrow;
    if (_placedNarrow == narrow) return;
    _placedNarrow = narrow;
    auto* row = static_cast<QHBoxLayout*>(_panes->layout());
    if (narrow) {
        // Adding a widget to a layout under another parent also takes it out of its old layout, so
        // no removal is needed.
        _folderDrawer->panelLayout()->addWidget(_folderPane, 1);
        // Width limits from the wide row would keep the panes from filling the drawer or the
        // column, so they are lifted.
        _folderPane->setMinimumWidth(0);
        _folderPane->setMaximumWidth(QWIDGETSIZE_MAX);
        _narrowReadingColumn->addWidget(_readerPane, 1);
        _listPane->setMinimumWidth(0);
        _listPane->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        _folderDrawer->close();
        _listDrawer->close();
        // The folder pane goes in first, because index 4 for the reader is counted with it already
        // at 0.
        row->insertWidget(0, _folderPane);
        row->insertWidget(4, _readerPane, 1);
    }
    // Qt hides a widget when its parent changes, so both panes are shown explicitly.
    _folderPane->show();
    _readerPane->show();
    _folderResizer->setVisible(!narrow);
    _listResizer->setVisible(!narrow);
}

// Works out from _s which widgets are visible. It has to run in the wide layout as well, where its
// first part hides the narrow widgets and brings back the wide toolbar.
void MailPage::_refreshNarrow() {
    const bool narrow = _s._narrow;
    // An inline compose takes the reader's place. With one open, reading is false and column is
    // true: the reading page shows without its bar, the narrow toolbar stays, and the folder bar
    // and body stack are hidden.
    const bool reading = narrow && _s._narrowReading() && !_s._inlineCompose;
    const bool column = narrow && (reading || _s._inlineCompose.has_value());
    _toolbar->setVisible(!narrow);
    _narrowToolbar->setVisible(narrow && !reading);
    _wideDivider->setVisible(!reading);
    _narrowFolderBar->setVisible(narrow && _s._account && !column);
    _bodyStack->setVisible(!column);
    _narrowReadingPage->setVisible(column);
    _readingBar->setVisible(reading);
    if (!narrow) return;
    _fillNarrowAccounts();
    _narrowFolderText->setText(_narrowFolderLabel());
    // This dereferences _s._current, so _narrowReading may hold only while a message is current.
    if (reading) _buildNarrowReading(*_s._current);
    // The list drawer belongs to the inner narrow view and closes when that ends. Testing this
    // first spares a refresh of rows that are about to disappear.
    if (!_s._narrowInner() && _listDrawer->isOpen()) _listDrawer->close();
    if (_listDrawer->isOpen()) _refreshCompactList();
}

} // namespace zelvora
