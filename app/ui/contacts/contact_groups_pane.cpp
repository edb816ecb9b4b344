/*
 * Shows contact groups as a side pane of tiles under folders and as a strip of chips, and holds
 * the operations both call to add, remove and fill groups. Both views read the contact store and a
 * selection state handed in by their owner, and rebuild all their rows whenever the store reports
 * a change. A tap writes the selection into that state and then tells the owner through a
 * callback. Writes go to the store, whose exceptions end up as a snack bar. Dialogs answer later,
 * so the operations watch their context widget and stop touching the page once it is gone.
 */
#include "ui/contacts/contact_groups_pane.h"

#include "repositories/contact_repository.h"
#include "services/contacts/contact_country.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/contacts/contact_row_drag.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "util/run_logged.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

QString ctgTr(const char* key) { return l10n().tr(QString::fromLatin1(key)); }

const QColor kCtgBlue(0x1E, 0x88, 0xE5);
const QColor kCtgGrey(0x75, 0x75, 0x75);
const QColor kCtgIcon(0x54, 0x6E, 0x7A);

// The label is fixed to the same px square as the pixmap, so icons of one size line up across rows
// whatever glyph they show.
QLabel* ctgIcon(const char* name, const QColor& colour, int px, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, QString::fromLatin1(name), colour, px));
    icon->setFixedSize(px, px);
    return icon;
}

QPushButton* ctgButton(const QString& text, const QString& objectName, bool filled, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    // A push button inside a dialog is auto-default unless told otherwise, and Enter pressed in
    // another field would then click it.
    b->setAutoDefault(false);
    b->setStyleSheet(filled ? QStringLiteral("QPushButton { background: #1E88E5; color: white; padding: 6px 14px; border-radius: 6px; border: none; }")
                            : QStringLiteral("QPushButton { color: #1E88E5; padding: 6px 12px; border: none; background: transparent; }"));
    return b;
}

// The box has no parent here; callers fill it and hand it to ModalOverlay::open. They also cast
// its layout straight to QVBoxLayout with static_cast, so the layout type made here must not
// change without changing them.
QWidget* ctgDialogBox(const QString& objectName, int width) {
    auto* box = new QWidget;
    box->setObjectName(objectName);
    box->setFixedWidth(width);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    return box;
}

QLabel* ctgHeading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    // Titles are shown literally. With the label's automatic format, text that looks like markup
    // would be rendered as rich text.
    heading->setTextFormat(Qt::PlainText);
    QFont f = heading->font();
    f.setPixelSize(17);
    f.setBold(true);
    heading->setFont(f);
    return heading;
}

// Fetches the group's whole contact list just to take its size, and runs once per group on each
// rebuild, so the cost of a rebuild grows with the number of groups and their members.
int ctgMemberCount(const QString& groupId) {
    return int(ContactRepository::instance().contactsForGroup(groupId).size());
}

// Accepts null because callers pass a QPointer that may have been cleared while a dialog was open
// or a store write was running; the message is then dropped.
void ctgSnack(QWidget* context, const QString& text) {
    if (context) TimedSnackBar::showIn(context, text);
}

QString ctgMovedText(int n, const QString& name) {
    // The number goes in before the name, so a group whose name itself contains "{n}" keeps it:
    // with n = 3 and the name "{n} club", only the template's own placeholder becomes 3.
    return ctgTr("contactsMovedToGroup").replace(QStringLiteral("{n}"), QString::number(n)).replace(QStringLiteral("{name}"), name);
}

} // namespace

// Empties a layout so that its rows can be built again at once. It may run inside a signal sent by
// one of the very rows it removes, for example a tapped chip, so the widgets are only scheduled
// for deletion and not deleted on the spot.
void clearContactRows(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Until the event loop deletes it, the old row is still a child of its box; hiding it
            // keeps it from being drawn beside its replacement.
            w->hide();
            // Rows are looked up by object name. Without clearing it, a lookup right after a
            // rebuild could return the dying row, which has the same name as the new one.
            w->setObjectName(QString());
            w->deleteLater();
        }
        // Taking an item passes its ownership to the caller. Deleting it does not delete the
        // widget it wraps, and stretches, which have no widget, are freed here too.
        delete item;
    }
}

// ---- tile ------------------------------------------------------------------------------------

ContactGroupTile::ContactGroupTile(int count, std::optional<QString> groupId, const QString& name, bool selected,
                                   bool removable, QWidget* parent)
    : QFrame(parent), _groupId(std::move(groupId)), _selected(selected), _removable(removable) {
    // The name is built from the member, since the parameter has been moved from by now. The
    // pane's tile lookup depends on this exact form: a group "g7" becomes "ctg-tile-g7", and the
    // tile without a group "ctg-tile-all".
    setObjectName(_groupId ? QStringLiteral("ctg-tile-") + *_groupId : QStringLiteral("ctg-tile-all"));
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    // The tile for all contacts stands for no group, so there is nothing a dropped contact could
    // be added to.
    setAcceptDrops(_groupId.has_value());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    const QColor iconColour = selected ? kCtgBlue : kCtgIcon;
    row->addWidget(ctgIcon(_groupId ? "folder_open" : "people", iconColour, 18, this));
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("ctg-tile-name"));
    QFont f = label->font();
    f.setBold(selected);
    label->setFont(f);
    // Measured after the bold font is set, because bold text is wider and would otherwise overrun
    // the 180 pixels. The tooltip carries the full name.
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 180));
    label->setToolTip(name);
    row->addWidget(label, 1);
    auto* number = new QLabel(QString::number(count), this);
    number->setObjectName(QStringLiteral("ctg-tile-count"));
    number->setStyleSheet(QStringLiteral("color: #757575;"));
    row->addWidget(number);
    _hold = new QTimer(this);
    _hold->setSingleShot(true);
    _hold->setInterval(kLongPressMs);
    // Fires while the button is still down. The flag is set even on a tile that can't be removed,
    // so a long hold on it does not count as a tap when the button comes up.
    connect(_hold, &QTimer::timeout, this, [this] {
        _longPressed = true;
        if (_removable) Q_EMIT removeAsked();
    });
    _paintState();
}

void ContactGroupTile::_paintState() {
    // A drag over the tile wins over the selection colour, so the drop target stands out even when
    // it is the selected group. The hover flag is set by drags only, not by plain mouse movement.
    const QString bg = _hovered ? kHoverColor.name() : _selected ? QStringLiteral("#E3F2FD") : QStringLiteral("transparent");
    // In a style sheet selector Qt writes the namespace separator "::" as "--". Naming the class
    // keeps the background and the rounding off the labels inside the tile.
    setStyleSheet(QStringLiteral("zelvora--ContactGroupTile { background: %1; border-radius: 6px; }").arg(bg));
}

void ContactGroupTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _longPressed = false;
        _hold->start();
    }
    QFrame::mousePressEvent(event);
}

void ContactGroupTile::mouseReleaseEvent(QMouseEvent* event) {
    // Read before the reset below, since the flag decides whether this release ends a tap or a
    // long press.
    const bool wasHeld = _longPressed;
    _hold->stop();
    _longPressed = false;
    // Leaving the tile with the button held and releasing outside cancels the tap, as with an
    // ordinary button.
    if (event->button() == Qt::LeftButton && !wasHeld && rect().contains(event->position().toPoint())) Q_EMIT tapped();
    QFrame::mouseReleaseEvent(event);
}

void ContactGroupTile::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted even when the tile can't be removed, so the request does not travel on to a parent
    // widget.
    event->accept();
    if (_removable) Q_EMIT removeAsked();
}

void ContactGroupTile::dragEnterEvent(QDragEnterEvent* event) {
    // Returning without accepting refuses the drag, so Qt delivers no drop here for foreign data.
    if (!_groupId || !event->mimeData()->hasFormat(ContactRowDrag::kMimeType)) return;
    event->acceptProposedAction();
    _hovered = true;
    _paintState();
}

void ContactGroupTile::dragLeaveEvent(QDragLeaveEvent* event) {
    _hovered = false;
    _paintState();
    QFrame::dragLeaveEvent(event);
}

void ContactGroupTile::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight has to be taken off here.
    _hovered = false;
    _paintState();
    if (!_groupId || !event->mimeData()->hasFormat(ContactRowDrag::kMimeType)) return;
    // The payload is UTF-8 text with one contact id per line. Empty parts are skipped, so "a\nb\n"
    // yields the two ids a and b and no blank third one.
    QStringList ids = QString::fromUtf8(event->mimeData()->data(ContactRowDrag::kMimeType)).split(u'\n', Qt::SkipEmptyParts);
    event->acceptProposedAction();
    // The drag's loop is still running: the store's writes and the rebuild they cause come after it.
    QPointer<ContactGroupTile> self(this);
    QTimer::singleShot(0, this, [self, ids] {
        if (self) Q_EMIT self->dropped(ids);
    });
}

// ---- pane ------------------------------------------------------------------------------------

QString _folderLabel(const QString& folder) {
    // "country" is the fixed key the store keeps for the automatic folder; only what the user sees
    // is translated. Comparisons and state must go on using the key, or they would break when the
    // language changes.
    return folder == QLatin1String("country") ? ctgTr("ctg_countryFolder") : folder;
}

// Derives the folders from the groups, so a folder exists only as long as some group names it.
// Each appears once, "country" first and the others in plain string order, which puts capitals
// before small letters: work, country, Home becomes country, Home, work.
QStringList contactGroupFolders(const QList<ContactGroup>& groups) {
    QStringList folders;
    for (const ContactGroup& g : groups)
        if (!g.folder.isEmpty() && !folders.contains(g.folder)) folders << g.folder;
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        const bool ca = a == QLatin1String("country"), cb = b == QLatin1String("country");
        // When just one side is the country folder, it sorts first. If neither is, the names
        // decide, which keeps the ordering strict as std::sort requires.
        if (ca != cb) return ca;
        return a < b;
    });
    return folders;
}

// The callbacks report to the owner: changed after a change of selection or folders, picked only
// after a tap on a tile. The pane works on the owner's state, so that state must outlive it.
ContactGroupsPane::ContactGroupsPane(ContactGroupsState& state, std::function<void()> changed, std::function<void()> picked,
                                     QWidget* parent)
    : QWidget(parent), _state(state), _changed(std::move(changed)), _picked(std::move(picked)) {
    setObjectName(QStringLiteral("ctg-pane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    auto* headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(10, 6, 4, 6);
    headRow->addWidget(ctgIcon("folder_open", kCtgIcon, 18, header));
    auto* title = new QLabel(ctgTr("contactsGroups"), header);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    headRow->addWidget(title, 1);
    auto* countries = new QToolButton(header);
    countries->setObjectName(QStringLiteral("ctg-auto"));
    countries->setAutoRaise(true);
    countries->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("public"), kCtgIcon, 18));
    countries->setToolTip(ctgTr("ctg_auto"));
    connect(countries, &QToolButton::clicked, this, [this] {
        // The dialog can stay open longer than the pane lives, so the callback holds a guarded
        // pointer and gives up when the pane is gone.
        QPointer<ContactGroupsPane> self(this);
        runLogged(QStringLiteral("country groups"), _autoCountryGroups(this, [self] {
                      if (!self) return;
                      // Opens the country folder if it was collapsed, so the new groups are
                      // visible. This has to come before the rebuild, which reads the collapsed
                      // set.
                      self->_state.collapsed.remove(QStringLiteral("country"));
                      self->rebuild();
                      if (self->_changed) self->_changed();
                  }));
    });
    headRow->addWidget(countries);
    auto* add = new QToolButton(header);
    add->setObjectName(QStringLiteral("ctg-add"));
    add->setAutoRaise(true);
    add->setText(QStringLiteral("+"));
    add->setToolTip(ctgTr("contactsAddGroup"));
    connect(add, &QToolButton::clicked, this, [this] { runLogged(QStringLiteral("add group"), _addGroup(this)); });
    headRow->addWidget(add);
    column->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    column->addWidget(line);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rowsBox = new QWidget(scroll);
    _rows = new QVBoxLayout(_rowsBox);
    _rows->setContentsMargins(4, 4, 4, 4);
    _rows->setSpacing(1);
    scroll->setWidget(_rowsBox);
    column->addWidget(scroll, 1);
    // Any write to the store, from here or elsewhere, redraws the rows. With the pane as context
    // object, the connection ends when the pane does.
    connect(&ContactRepository::instance(), &ContactRepository::changed, this, [this] { rebuild(); });
    rebuild();
}

// Throws all rows away and builds them again from the store and the state: all contacts first,
// then groups without a folder, then each folder with its groups. Nothing is kept in the rows
// themselves, so whatever must survive a rebuild belongs in the state.
void ContactGroupsPane::rebuild() {
    clearContactRows(_rows);
    auto& store = ContactRepository::instance();
    const auto addTile = [this](int count, const std::optional<QString>& id, const QString& name, bool removable, int indent) {
        // Both sides are optionals: when nothing is selected, the empty value equals the empty id
        // of the tile for all contacts, and that tile is highlighted.
        auto* tile = new ContactGroupTile(count, id, name, _state.selected == id, removable, _rowsBox);
        if (indent > 0) tile->setContentsMargins(indent, 0, 0, 0);
        connect(tile, &ContactGroupTile::tapped, this, [this, id] {
            // The state is written before the callbacks, so the owner reads the new selection when
            // it is told. The tap does not rebuild the pane itself.
            _state.selected = id;
            if (_changed) _changed();
            if (_picked) _picked();
        });
        // Removal and drops need a real group id, so the tile for all contacts gets neither
        // connection.
        if (id) {
            const QString groupId = *id;
            connect(tile, &ContactGroupTile::removeAsked, this, [this, groupId] { _removeGroup(this, _state, groupId, _changed); });
            connect(tile, &ContactGroupTile::dropped, this, [this, groupId](const QStringList& ids) { _addToGroup(this, groupId, ids); });
        }
        _rows->addWidget(tile);
        // Shown now, not on the layout's later turn: the pane reads whole right after a change.
        tile->show();
    };
    addTile(int(store.contacts().size()), std::nullopt, ctgTr("contactsAllContacts"), false, 0);
    for (const ContactGroup& g : store.groups())
        if (g.folder.isEmpty()) addTile(ctgMemberCount(g.id), g.id, g.name, true, 0);
    for (const QString& folder : contactGroupFolders(store.groups())) {
        // Each group is paired with its member count once, and that number serves both the sorting
        // and the tile. Counting inside the comparison would query the store over and over.
        QList<std::pair<ContactGroup, int>> inFolder;
        for (const ContactGroup& g : store.groups())
            if (g.folder == folder) inFolder.append({g, ctgMemberCount(g.id)});
        // Largest first; equal counts keep the store's order.
        std::stable_sort(inFolder.begin(), inFolder.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        const bool collapsed = _state.collapsed.contains(folder);
        // A button holding the row's parts, so a tap anywhere on it toggles the folder.
        auto* head = new QToolButton(_rowsBox);
        head->setObjectName(QStringLiteral("ctg-folder-") + folder);
        head->setAutoRaise(true);
        head->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        head->setMinimumHeight(30);
        auto* parts = new QHBoxLayout(head);
        parts->setContentsMargins(6, 2, 10, 2);
        parts->setSpacing(6);
        auto* chevron = new QLabel(collapsed ? QStringLiteral("▸") : QStringLiteral("▾"), head);
        chevron->setStyleSheet(QStringLiteral("color: #757575;"));
        parts->addWidget(chevron);
        parts->addWidget(ctgIcon(folder == QLatin1String("country") ? "public" : "folder_open", kCtgIcon, 18, head));
        auto* name = new QLabel(head);
        name->setObjectName(QStringLiteral("ctg-foldername"));
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        name->setText(name->fontMetrics().elidedText(_folderLabel(folder), Qt::ElideRight, 150));
        parts->addWidget(name, 1);
        // This is the number of groups in the folder, not of contacts: a folder with groups of 5
        // and 2 members shows 2.
        auto* count = new QLabel(QString::number(inFolder.size()), head);
        count->setStyleSheet(QStringLiteral("color: #757575;"));
        parts->addWidget(count);
        // Clicks on the labels must fall through to the button beneath. The loop finds only labels
        // that already exist, so it has to stay after the last one is added.
        for (QLabel* l : head->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        head->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(head, &QToolButton::clicked, this, [this, folder] { _toggleFolder(folder); });
        connect(head, &QToolButton::customContextMenuRequested, this,
                [this, folder] { _removeFolder(this, _state, folder, _changed); });
        _rows->addWidget(head);
        head->show();
        // The header is already in place at this point, so a collapsed folder can still be opened;
        // only its tiles are left out.
        if (collapsed) continue;
        for (const auto& [g, count] : inFolder) addTile(count, g.id, g.name, true, 16);
    }
    _rows->addStretch(1);
}

// The collapsed set lives in the shared state, so a folder stays closed through later rebuilds.
// The owner is told as well, after the rows are up to date.
void ContactGroupsPane::_toggleFolder(const QString& folder) {
    if (_state.collapsed.contains(folder)) _state.collapsed.remove(folder);
    else _state.collapsed.insert(folder);
    rebuild();
    if (_changed) _changed();
}

// Finds the tile by object name. The result is null for an unknown id and also for a group in a
// collapsed folder, which has no tile at the time. The pointer is good only until the next
// rebuild.
ContactGroupTile* ContactGroupsPane::tileFor(const std::optional<QString>& groupId) const {
    return findChild<ContactGroupTile*>(groupId ? QStringLiteral("ctg-tile-") + *groupId : QStringLiteral("ctg-tile-all"));
}

QWidget* ContactGroupsPane::folderHeader(const QString& folder) const {
    return findChild<QWidget*>(QStringLiteral("ctg-folder-") + folder);
}

// ---- chips -----------------------------------------------------------------------------------

ContactGroupChips::ContactGroupChips(ContactGroupsState& state, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), _state(state), _changed(std::move(changed)) {
    setObjectName(QStringLiteral("ctg-chips"));
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _strip = new QWidget(_scroll);
    _row = new QHBoxLayout(_strip);
    _row->setContentsMargins(6, 8, 6, 8);
    _row->setSpacing(6);
    _scroll->setWidget(_strip);
    column->addWidget(_scroll);
    _hold = new QTimer(this);
    _hold->setSingleShot(true);
    _hold->setInterval(ContactGroupTile::kLongPressMs);
    // Marks the press as used up before the removal dialog opens, so the click that comes with the
    // later release does not also select the group.
    connect(_hold, &QTimer::timeout, this, [this] {
        _holdFired = true;
        if (!_holdGroup.isEmpty()) _removeGroup(this, _state, _holdGroup, _changed);
    });
    connect(&ContactRepository::instance(), &ContactRepository::changed, this, [this] { rebuild(); });
    rebuild();
}

// Builds one flat strip in the store's order: folders play no part here, and a group shows up even
// if its folder is collapsed in the pane.
void ContactGroupChips::rebuild() {
    clearContactRows(_row);
    auto& store = ContactRepository::instance();
    const auto chip = [this](const QString& objectName, const char* icon, const QString& text, bool selected) {
        auto* b = new QToolButton(_strip);
        b->setObjectName(objectName);
        b->setCheckable(true);
        b->setChecked(selected);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIcon(IconPainter::icon(IconFamily::line, QString::fromLatin1(icon), selected ? kCtgBlue : kCtgIcon, 16));
        b->setText(text);
        b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid #CFD8DC; border-radius: 14px; padding: 3px 10px; background: white; }"
                                        "QToolButton:checked { background: #E3F2FD; border-color: #90CAF9; color: #1565C0; }"));
        _row->addWidget(b);
        b->show();
        return b;
    };
    // Each click handler takes its own copy of this lambda, which is a local and gone when the
    // rebuild returns. The closing rebuild also sets the checked look of all chips, as they are
    // not in an exclusive button group.
    const auto select = [this](const std::optional<QString>& id) {
        _state.selected = id;
        if (_changed) _changed();
        rebuild();
    };
    QToolButton* all = chip(QStringLiteral("ctg-chip-all"), "people",
                            ctgTr("contactsAllContacts") + QStringLiteral("  ") + QString::number(store.contacts().size()),
                            !_state.selected.has_value());
    connect(all, &QToolButton::clicked, this, [select] { select(std::nullopt); });
    for (const ContactGroup& g : store.groups()) {
        QToolButton* b = chip(QStringLiteral("ctg-chip-") + g.id, "folder_open",
                              g.name + QStringLiteral("  ") + QString::number(ctgMemberCount(g.id)), _state.selected == g.id);
        const QString id = g.id;
        connect(b, &QToolButton::clicked, this, [this, select, id] {
            // The end of a long press is no choice.
            if (_holdFired) {
                _holdFired = false;
                // The click has already flipped the checkable button, so the strip is redrawn to
                // show the real selection again.
                rebuild();
                return;
            }
            select(id);
        });
        // The event filter is shared by the group chips and reads this property to learn which
        // group was pressed.
        b->setProperty("ctgGroup", id);
        b->installEventFilter(this);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QToolButton::customContextMenuRequested, this, [this, id] { _removeGroup(this, _state, id, _changed); });
    }
    auto* add = new QToolButton(_strip);
    add->setObjectName(QStringLiteral("ctg-chip-add"));
    add->setText(QStringLiteral("+ ") + ctgTr("contactsAddGroup"));
    add->setStyleSheet(QStringLiteral("QToolButton { border: 1px dashed #90A4AE; border-radius: 14px; padding: 3px 10px; }"));
    connect(add, &QToolButton::clicked, this, [this] { runLogged(QStringLiteral("add group"), _addGroup(this)); });
    _row->addWidget(add);
    add->show();
    _row->addStretch(1);
}

// Times the long press without taking part in the click: it returns false on each path, so the
// button still handles its own press and release.
bool ContactGroupChips::eventFilter(QObject* watched, QEvent* event) {
    const QString id = watched->property("ctgGroup").toString();
    if (id.isEmpty()) return false;
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        _holdGroup = id;
        // Clears what an earlier long press may have left behind, in case no click followed it;
        // otherwise this press would be swallowed.
        _holdFired = false;
        _hold->start();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        _hold->stop();
    }
    return false;
}

// ---- operations ------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> _promptText(QWidget* context, QString title) {
    QWidget* box = ctgDialogBox(QStringLiteral("ctg-prompt"), 360);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(ctgHeading(title, box));
    auto* field = new QLineEdit(box);
    field->setObjectName(QStringLiteral("ctg-prompt-field"));
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = ctgButton(ctgTr("commonCancel"), QStringLiteral("ctg-prompt-cancel"), false, box);
    auto* save = ctgButton(ctgTr("commonSave"), QStringLiteral("ctg-prompt-save"), true, box);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    // An empty QVariant is the mark of a cancelled dialog; the text sent by Save is valid even
    // when it is blank.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    QObject::connect(save, &QPushButton::clicked, box, [box, field] { ModalOverlay::finishFrom(box, field->text()); });
    // Enter in the field is no answer: the user says Save or Cancel.
    QObject::connect(field, &QLineEdit::returnPressed, box, [] {});
    // Waits for the next turn of the event loop, when the box has been put into the overlay; focus
    // asked for now would come before it is on screen.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    auto opened = ModalOverlay::open(context, box);
    const QVariant answer = co_await std::move(opened);
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

// Cancel and a name of nothing but spaces both end quietly. It does not redraw anything itself:
// the views follow the store's change signal.
QCoro::Task<> _addGroup(QWidget* context) {
    QPointer<QWidget> ctx(context);
    auto asking = _promptText(context, ctgTr("contactsAddGroup"));
    const std::optional<QString> name = co_await std::move(asking);
    if (!name || name->trimmed().isEmpty()) co_return;
    try {
        ContactRepository::instance().createGroup(name->trimmed());
    } catch (const std::exception& e) {
        if (ctx) ctgSnack(ctx, QString::fromUtf8(e.what()));
    }
}

// Asks first and deletes only on yes. A group that has already vanished from the store gets no
// dialog. The handler keeps the id and not the iterator, because the list may change while the
// dialog is open.
void _removeGroup(QWidget* context, ContactGroupsState& state, const QString& groupId, std::function<void()> done) {
    const QList<ContactGroup>& groups = ContactRepository::instance().groups();
    const auto it = std::find_if(groups.cbegin(), groups.cend(), [&](const ContactGroup& g) { return g.id == groupId; });
    if (it == groups.cend()) return;
    QPointer<QWidget> ctx(context);
    ContactGroupsState* st = &state;
    auto* dialog = KeyboardActionsDialog::confirm(
        context, ctgTr("contactsRemoveGroupTitle"), ctgTr("contactsRemoveGroupHint").replace(QStringLiteral("{name}"), it->name),
        ctgTr("commonDelete"), [ctx, st, groupId, done](bool yes) {
            // The state lives with the page the context belongs to.
            if (!yes || !ctx) return;
            try {
                ContactRepository::instance().deleteGroup(groupId);
            } catch (const std::exception& e) {
                ctgSnack(ctx, QString::fromUtf8(e.what()));
                return;
            }
            // Checked again, since slots running during the delete may have closed the page and
            // taken the state with it.
            if (!ctx) return;
            // A selection pointing at the deleted group falls back to all contacts before the
            // owner is told; any other selection stays.
            if (st->selected == groupId) st->selected.reset();
            if (done) done();
        });
    dialog->setObjectName(QStringLiteral("ctg-remove-group"));
    dialog->open();
    dialog->confirmButton()->setFocus();
}

void _removeFolder(QWidget* context, ContactGroupsState& state, const QString& folder, std::function<void()> done) {
    QPointer<QWidget> ctx(context);
    ContactGroupsState* st = &state;
    auto* dialog = KeyboardActionsDialog::confirm(
        context, _folderLabel(folder), l10n().t(QStringLiteral("ctg_removeFolder"), {{QStringLiteral("name"), _folderLabel(folder)}}),
        ctgTr("commonDelete"), [ctx, st, folder, done](bool yes) {
            if (!yes || !ctx) return;
            // Collected before the delete, because afterwards the store can no longer say which
            // groups were in the folder. Reading it at the answer, not when the dialog opens, also
            // covers groups added in between.
            QSet<QString> ids;
            for (const ContactGroup& g : ContactRepository::instance().groups())
                if (g.folder == folder) ids.insert(g.id);
            try {
                ContactRepository::instance().deleteGroupFolder(folder);
            } catch (const std::exception& e) {
                ctgSnack(ctx, QString::fromUtf8(e.what()));
                return;
            }
            if (!ctx) return;
            if (st->selected && ids.contains(*st->selected)) st->selected.reset();
            if (done) done();
        });
    dialog->setObjectName(QStringLiteral("ctg-remove-folder"));
    dialog->open();
}

// Adds contacts to a group and leaves their other groups alone. The contacts are written one by
// one, not as a single step.
void _addToGroup(QWidget* context, const QString& groupId, const QStringList& ids) {
    auto& store = ContactRepository::instance();
    QString name;
    for (const ContactGroup& g : store.groups())
        if (g.id == groupId) name = g.name;
    QPointer<QWidget> ctx(context);
    try {
        for (const QString& id : ids) {
            // The store is given the contact's full set, so the current groups are read first and
            // the new one is put in. For a contact already in the group the set does not change.
            QSet<QString> groups = store.groupsOf(id);
            groups.insert(groupId);
            store.setGroupsOfContact(id, groups);
        }
    } catch (const std::exception& e) {
        // What was added before the failure stays.
        if (ctx) ctgSnack(ctx, QString::fromUtf8(e.what()));
        return;
    }
    // The message counts the ids handed in, including contacts that were members before: three
    // dropped with one already inside still reads 3.
    if (ctx) ctgSnack(ctx, ctgMovedText(int(ids.size()), name));
}

// The targets come by value, so the coroutine has its own list while it waits for the dialog,
// whatever happens to the selection meanwhile.
QCoro::Task<> _moveSelectedToGroup(QWidget* context, QList<Contact> targets) {
    if (targets.isEmpty()) co_return;
    QPointer<QWidget> ctx(context);
    const QList<ContactGroup> groups = ContactRepository::instance().groups();
    if (groups.isEmpty()) {
        ctgSnack(context, ctgTr("contactsNoGroupCreateFirst"));
        co_return;
    }
    QWidget* box = ctgDialogBox(QStringLiteral("ctg-move-dialog"), 340);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(ctgHeading(ctgTr("contactsMoveToGroup"), box));
    auto* list = new QListWidget(box);
    list->setObjectName(QStringLiteral("ctg-move-list"));
    list->setFrameShape(QFrame::NoFrame);
    const QIcon folderIcon = IconPainter::icon(IconFamily::line, QStringLiteral("folder_open"), kCtgIcon, 18);
    for (const ContactGroup& g : groups) {
        auto* item = new QListWidgetItem(folderIcon, g.name, list);
        // The id travels with the row and becomes the dialog's answer, so two groups with the same
        // name stay distinct.
        item->setData(Qt::UserRole, g.id);
    }
    // About 30 pixels a row, up to a limit: 3 groups give 96, while 11 would give 336 and are cut
    // to 320, after which the list scrolls.
    list->setFixedHeight(std::min(320, int(groups.size()) * 30 + 6));
    column->addWidget(list);
    auto* line = new QFrame(box);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    column->addWidget(line);
    auto* cancel = ctgButton(ctgTr("commonCancel"), QStringLiteral("ctg-move-cancel"), false, box);
    column->addWidget(cancel, 0, Qt::AlignLeft);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    QObject::connect(list, &QListWidget::itemClicked, box,
                     [box](QListWidgetItem* item) { ModalOverlay::finishFrom(box, item->data(Qt::UserRole)); });
    auto opened = ModalOverlay::open(context, box);
    const QVariant answer = co_await std::move(opened);
    if (!answer.isValid() || !ctx) co_return;
    QStringList ids;
    for (const Contact& c : targets) ids << c.id;
    _addToGroup(ctx, answer.toString(), ids);
}

// Sorts contacts by country without writing anything. A filled-in country wins; only a blank one
// is worked out from the phone numbers, where the first recognised number decides. Take three
// contacts, one with " Korea ", one blank whose phone points to Korea, one with neither: the
// result is one country with two members, withCountry 2, without 1, and one inferred entry.
CountryGrouping contactCountryGrouping(const QList<Contact>& contacts) {
    CountryGrouping out;
    for (const Contact& c : contacts) {
        // Trimmed, so stray spaces don't split a country in two. Case still counts: "korea" and
        // "Korea" become separate groups.
        QString country = c.country.trimmed();
        bool inferred = false;
        if (country.isEmpty()) {
            for (const ContactField& p : c.phones)
                if (const std::optional<QString> found = countryFromPhone(p.value)) {
                    country = *found;
                    inferred = true;
                    break;
                }
        }
        if (country.isEmpty()) {
            ++out.without;
            continue;
        }
        ++out.withCountry;
        // Must run before the next line, whose operator[] creates the key; the other way round no
        // country would ever be listed.
        if (!out.members.contains(country)) out.countries << country;
        out.members[country] << c.id;
        // Kept apart from stored countries so that the dialog can offer to write only these values
        // back to their contacts.
        if (inferred) out.inferred.insert(c.id, country);
    }
    return out;
}

QCoro::Task<> _autoCountryGroups(QWidget* context, std::function<void()> applied) {
    QPointer<QWidget> ctx(context);
    // Taken once, before the dialog. The summary and the later write use this same grouping, so
    // what is applied matches what was shown, even if contacts change in between.
    const CountryGrouping grouping = contactCountryGrouping(ContactRepository::instance().contacts());
    if (grouping.countries.isEmpty()) {
        ctgSnack(context, ctgTr("ctg_none"));
        co_return;
    }
    // Only this copy is sorted by size for display; the store receives the countries in the order
    // they were first met.
    QStringList shown = grouping.countries;
    std::stable_sort(shown.begin(), shown.end(), [&](const QString& a, const QString& b) {
        return grouping.members.value(a).size() > grouping.members.value(b).size();
    });

    QWidget* box = ctgDialogBox(QStringLiteral("ctg-dialog"), 420);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(ctgIcon("public", kCtgBlue, 20, box));
    titleRow->addWidget(ctgHeading(ctgTr("ctg_auto"), box), 1);
    column->addLayout(titleRow);
    auto* summary = new QLabel(l10n().t(QStringLiteral("ctg_summary"), {{QStringLiteral("g"), int(grouping.countries.size())},
                                                                        {QStringLiteral("n"), grouping.withCountry},
                                                                        {QStringLiteral("u"), grouping.without}}),
                               box);
    summary->setObjectName(QStringLiteral("ctg-summary"));
    summary->setWordWrap(true);
    column->addWidget(summary);
    auto* list = new QListWidget(box);
    list->setObjectName(QStringLiteral("ctg-countries"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    const QIcon folderIcon = IconPainter::icon(IconFamily::line, QStringLiteral("folder_open"), kCtgIcon, 18);
    for (const QString& country : shown)
        new QListWidgetItem(folderIcon, country + QStringLiteral("   ") + QString::number(grouping.members.value(country).size()), list);
    list->setFixedHeight(std::min(260, int(shown.size()) * 28 + 6));
    column->addWidget(list);
    QCheckBox* fill = nullptr;
    // Without any inferred country there is nothing to fill in, so the box stays null, and the
    // apply handler tests for that.
    if (!grouping.inferred.isEmpty()) {
        fill = new QCheckBox(l10n().t(QStringLiteral("ctg_fillCountry"), {{QStringLiteral("n"), int(grouping.inferred.size())}}), box);
        fill->setObjectName(QStringLiteral("ctg-fill"));
        fill->setChecked(true);
        column->addWidget(fill);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = ctgButton(ctgTr("commonCancel"), QStringLiteral("ctg-cancel"), false, box);
    auto* apply = ctgButton(ctgTr("ctg_apply"), QStringLiteral("ctg-apply"), true, box);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, false); });
    QObject::connect(apply, &QPushButton::clicked, box, [box, fill] {
        // Apply answers with a map and Cancel with a plain false, so the type of the answer alone
        // tells whether to go on.
        ModalOverlay::finishFrom(box, QVariantMap{{QStringLiteral("fill"), fill && fill->isChecked()}});
    });
    auto opened = ModalOverlay::open(context, box);
    const QVariant answer = co_await std::move(opened);
    if (answer.typeId() != QMetaType::QVariantMap || !ctx) co_return;
    const bool fillCountry = answer.toMap().value(QStringLiteral("fill")).toBool();
    auto& store = ContactRepository::instance();
    try {
        QMap<QString, QStringList> members;
        for (const QString& country : grouping.countries) members.insert(country, grouping.members.value(country));
        // When the box is unticked the store gets an empty map of countries to fill in, and the
        // groups are made all the same.
        store.addGroupsWithMembers(grouping.countries, QStringLiteral("country"), members,
                                   fillCountry ? grouping.inferred : QMap<QString, QString>());
    } catch (const std::exception& e) {
        if (ctx) ctgSnack(ctx, QString::fromUtf8(e.what()));
        co_return;
    }
    if (!ctx) co_return;
    // Runs before the message, so the new groups are already on view when it appears. Should the
    // callback close the page, the cleared pointer makes the message a no-op.
    if (applied) applied();
    ctgSnack(ctx, l10n().t(QStringLiteral("ctg_done"), {{QStringLiteral("g"), int(grouping.countries.size())},
                                                        {QStringLiteral("n"), grouping.withCountry}}));
}

} // namespace zelvora
