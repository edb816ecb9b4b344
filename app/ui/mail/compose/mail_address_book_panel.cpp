/*
 * Lists people from the contacts store in a panel where a group chip and a search text narrow the
 * rows and a tap hands over an e-mail address. User input goes out through the callbacks; the rows
 * change when the host answers with setGroupId() or setQuery(), or when the store reports a
 * change, and those paths end in _refresh(). Rows are positions in the store's list, shared by the
 * model, the filter and the lower-cased search texts, so all three must keep the store's order.
 */
#include "ui/mail/compose/mail_address_book_panel.h"

#include "repositories/contact_repository.h"
#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>

namespace zelvora {

namespace {

// Fixed for all rows, which is what lets the list use uniform item sizes.
constexpr int kAbpRow = 48;

// Name in bold over the first e-mail; an add mark where a tap adds, a grey mail mark where it
// cannot.
class AbpRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kAbpRow}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view paints its other items with the same painter, so font and pen must be put back
        // by the restore() at the end.
        p->save();
        const QPalette& pal = option.palette;
        if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, pal.color(QPalette::AlternateBase));
        const QString email = index.data(AddressBookListModel::emailRole).toString();
        // For a row 200 wide and 48 high at the origin, the box is 176 by 40 at (12, 4). Its right
        // edge is 187, so the icon starts at x 167, and the text, 148 wide, ends at x 160, clear
        // of it.
        const QRect box = option.rect.adjusted(12, 4, -12, -4);
        const QRectF icon(box.right() - 20, box.center().y() - 10, 20, 20);
        if (email.isEmpty())
            IconPainter::paint(*p, IconFamily::line, QStringLiteral("mail"), pal.color(QPalette::PlaceholderText), icon);
        else
            IconPainter::paint(*p, IconFamily::glyph, QStringLiteral("person_add"), pal.color(QPalette::Highlight), icon);
        const int textW = std::max(0, box.width() - 28);
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(pal.color(QPalette::Text));
        // Without an e-mail the name is centred over the full height; otherwise it takes the upper
        // half and the e-mail the lower one.
        const QRect nameBox(box.left(), box.top(), textW, email.isEmpty() ? box.height() : box.height() / 2);
        p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(index.data().toString(), Qt::ElideRight, textW));
        if (!email.isEmpty()) {
            p->setFont(option.font);
            p->setPen(pal.color(QPalette::PlaceholderText));
            p->drawText(QRect(box.left(), box.center().y(), textW, box.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(option.font).elidedText(email, Qt::ElideRight, textW));
        }
        p->restore();
    }
};

// The lower-cased texts the search looks in, one per contact in store order, made once per store
// reload: a keystroke then only compares.
class AbpSearchTexts : public QObject {
  public:
    struct Texts {
        QString name, english, organization;
        QStringList emails;
        // `q` must already be in lower case, as the stored texts are. It may match anywhere inside
        // a text, not just at its start.
        bool holds(const QString& q) const {
            if (name.contains(q) || english.contains(q) || organization.contains(q)) return true;
            for (const QString& e : emails)
                if (e.contains(q)) return true;
            return false;
        }
    };
    static AbpSearchTexts& instance() {
        // Created on first use and never deleted, so its connection to the store lasts as long as
        // the process.
        static AbpSearchTexts* texts = new AbpSearchTexts;
        return *texts;
    }
    // Aligned with the store's contacts().
    const QList<Texts>& all() {
        // A store change only sets the flag; the texts are built again at the next call, so
        // several changes in a row cost one pass.
        if (_dirty) {
            _texts.clear();
            const QList<Contact>& contacts = ContactRepository::instance().contacts();
            _texts.reserve(contacts.size());
            for (const Contact& c : contacts) {
                // The texts are added one per contact without skipping, even for a contact with
                // empty fields, because filteredRows() reads them by the contact's position.
                Texts t{c.effectiveName().toLower(), c.englishName.toLower(), c.organization.toLower(), {}};
                for (const ContactField& e : c.emails) t.emails << e.value.toLower();
                _texts << std::move(t);
            }
            _dirty = false;
        }
        return _texts;
    }

  private:
    AbpSearchTexts() {
        connect(&ContactRepository::instance(), &ContactRepository::changed, this, [this] { _dirty = true; });
    }
    QList<Texts> _texts;
    // Starts out true so that the first call to all() builds the list.
    bool _dirty = true;
};

} // namespace

// Contacts and rows are swapped together inside one reset, so a view never reads new positions
// against the old list. Each row must be a valid position in `contacts`; this is not checked here.
void AddressBookListModel::setRows(QList<Contact> contacts, QList<int> rows) {
    beginResetModel();
    _all = std::move(contacts);
    _rows = std::move(rows);
    endResetModel();
}

QList<Contact> AddressBookListModel::contacts() const {
    QList<Contact> out;
    out.reserve(_rows.size());
    for (int row : _rows) out << _all[row];
    return out;
}

QVariant AddressBookListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    // Two steps: the view's row gives a position, and the position gives the contact. With rows
    // {2, 5}, view row 1 shows contact 5.
    const Contact& c = _all[_rows[index.row()]];
    if (role == Qt::DisplayRole) return c.effectiveName();
    // An empty string means the contact has no e-mail; the delegate and tapRow() both go by it.
    if (role == emailRole) return c.emails.isEmpty() ? QString() : c.emails.first().value;
    if (role == Qt::ToolTipRole) return c.emails.isEmpty() ? QVariant() : QVariant(c.emails.first().value);
    return {};
}

AddressBookPanel::AddressBookPanel(const QString& target, QWidget* parent) : QWidget(parent), _target(target) {
    setObjectName(QStringLiteral("abp-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("people"), palette().color(QPalette::WindowText), 20));
    header->addWidget(icon);
    // Any target other than "cc" gets the title for the "to" field.
    auto* title = new QLabel(l10n().tr(target == QLatin1String("cc") ? QStringLiteral("mailAddrBookCc") : QStringLiteral("mailAddrBookTo")), this);
    title->setObjectName(QStringLiteral("abp-title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("abp-close"));
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), palette().color(QPalette::WindowText), 18));
    close->setToolTip(l10n().tr(QStringLiteral("commonClose")));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    header->addWidget(close);
    column->addLayout(header);

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("abp-search"));
    _search->setPlaceholderText(l10n().tr(QStringLiteral("contactsSearch")));
    _search->addAction(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), palette().color(QPalette::PlaceholderText), 16),
                       QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    // textEdited comes from the user's editing and not from setText(), so filling the box from
    // code does not report a query.
    connect(_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onQuery) onQuery(text);
    });
    column->addWidget(_search);

    auto* strip = new QScrollArea(this);
    strip->setObjectName(QStringLiteral("abp-groups"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Ten pixels taller than the chips, which take the same gzmHeight().
    strip->setFixedHeight(gzmHeight(this) + 10);
    _groupStrip = new QWidget(strip);
    _groupRow = new QHBoxLayout(_groupStrip);
    _groupRow->setContentsMargins(0, 0, 0, 0);
    _groupRow->setSpacing(6);
    strip->setWidget(_groupStrip);
    _groupButtons = new QButtonGroup(this);
    _groupButtons->setExclusive(true);
    column->addWidget(strip);

    _body = new QStackedWidget(this);
    _model = new AddressBookListModel(this);
    _list = new QListView(_body);
    _list->setObjectName(QStringLiteral("abp-list"));
    _list->setModel(_model);
    _list->setItemDelegate(new AbpRowDelegate(_list));
    _list->setUniformItemSizes(true);
    _list->setMouseTracking(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse and keyboard both end in tapRow(), which does the checks.
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { tapRow(index.row()); });
    connect(_list, &QListView::activated, this, [this](const QModelIndex& index) { tapRow(index.row()); });
    _empty = new QLabel(l10n().tr(QStringLiteral("contactsEmpty")), _body);
    _empty->setObjectName(QStringLiteral("abp-empty"));
    _empty->setAlignment(Qt::AlignCenter);
    _body->addWidget(_list);
    _body->addWidget(_empty);
    column->addWidget(_body, 1);

    auto& store = ContactRepository::instance();
    if (!store.loaded()) {
        // A failed load is printed and the panel still opens, with whatever contacts the store
        // holds.
        try {
            store.reload();
        } catch (const std::exception& e) {
            std::printf("[ABP] contacts: error=%s\n", e.what());
        }
    }
    // The search texts hear a reload before any panel does, so a refresh never reads stale ones.
    (void)AbpSearchTexts::instance();
    connect(&store, &ContactRepository::changed, this, [this] {
        _rebuildGroups();
        _refresh();
    });
    // The load above ran before the panel was connected to the store, so the first fill is made by
    // hand.
    _rebuildGroups();
    _refresh();
}

int AddressBookPanel::gzmHeight(const QWidget* context) {
    // The text scale: the context's font against the application's.
    const qreal base = QApplication::font().pointSizeF();
    // A font set in pixels reports a point size of -1; the test below then falls back to a scale
    // of 1.0.
    const qreal own = context ? context->font().pointSizeF() : base;
    const qreal scale = base > 0 && own > 0 ? own / base : 1.0;
    // A widget font of 15 points against 10 for the application gives 1.5 and a height of 48; a
    // scale of 2.0 is held to 1.8 and gives 58.
    return qRound(32 * std::clamp<qreal>(scale, 1.0, 1.8));
}

QList<int> AddressBookPanel::filteredRows(const std::optional<QString>& groupId, const QString& query) {
    const ContactRepository& store = ContactRepository::instance();
    const QList<Contact>& contacts = store.contacts();
    // A query of nothing but spaces filters nothing. Otherwise the text is compared with its
    // spaces kept.
    const bool searching = !query.trimmed().isEmpty();
    const QString q = query.toLower();
    // Fetched once before the loop, which also rebuilds the texts if the store has changed since
    // the last call.
    const QList<AbpSearchTexts::Texts>& texts = AbpSearchTexts::instance().all();
    QList<int> rows;
    rows.reserve(contacts.size());
    for (int i = 0; i < int(contacts.size()); ++i) {
        // A null group lets every contact through, without asking the store for its groups.
        if (groupId && !store.groupsOf(contacts[i].id).contains(*groupId)) continue;
        if (searching && !texts[i].holds(q)) continue;
        rows << i;
    }
    return rows;
}

QList<Contact> AddressBookPanel::filtered(const std::optional<QString>& groupId, const QString& query) {
    const QList<Contact>& contacts = ContactRepository::instance().contacts();
    QList<Contact> out;
    for (int row : filteredRows(groupId, query)) out << contacts[row];
    return out;
}

void AddressBookPanel::setGroupId(const std::optional<QString>& groupId) {
    // Setting the same group again does nothing, so a host may echo the value it was given without
    // a needless filter run.
    if (groupId == _groupId) return;
    _groupId = groupId;
    _syncGroupChecks();
    _refresh();
}

void AddressBookPanel::setQuery(const QString& query) {
    if (query == _query) return;
    _query = query;
    _refresh();
}

void AddressBookPanel::_refresh() {
    // The store's list is shared, not copied; the rows index it until the next reload refreshes.
    _model->setRows(ContactRepository::instance().contacts(), filteredRows(_groupId, _query));
    // The "empty" label stands in for the list whenever no row is left, whether the store, the
    // group or the search is the cause.
    _body->setCurrentWidget(_model->rowCount() == 0 ? static_cast<QWidget*>(_empty) : _list);
}

// Replaces the chips with new ones for the store's current groups. Old chips lose their object
// name at once, so a lookup by name finds the new chip while the old one waits for deletion.
// Deleting a layout item does not delete its widget, which is why the buttons are handled
// separately.
void AddressBookPanel::_rebuildGroups() {
    for (QAbstractButton* b : _groupButtons->buttons()) {
        _groupButtons->removeButton(b);
        // A chip may be the sender of the click that got here.
        b->setObjectName(QString());
        b->hide();
        b->deleteLater();
    }
    while (QLayoutItem* item = _groupRow->takeAt(0)) delete item;
    auto chip = [this](const QString& name, const std::optional<QString>& id, const QString& objectName) {
        auto* b = new QToolButton(_groupStrip);
        b->setObjectName(objectName);
        b->setText(name);
        b->setCheckable(true);
        b->setChecked(id == _groupId);
        // The "all" chip carries an invalid QVariant, which _syncGroupChecks() tells apart from a
        // real group id.
        b->setProperty("abpGroup", id ? QVariant(*id) : QVariant());
        b->setFixedHeight(gzmHeight(this));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The click has already checked the button by itself, so the state is set again from
        // _groupId after the host has answered.
        connect(b, &QToolButton::clicked, this, [this, id] {
            if (onGroup) onGroup(id);
            // The host decides: a chip shows selected only when it set that group.
            _syncGroupChecks();
        });
        _groupButtons->addButton(b);
        _groupRow->addWidget(b);
    };
    chip(l10n().tr(QStringLiteral("contactsAllGroup")), std::nullopt, QStringLiteral("abp-group-all"));
    for (const ContactGroup& g : ContactRepository::instance().groups())
        chip(g.name, g.id, QStringLiteral("abp-group-") + g.id);
    _groupRow->addStretch(1);
}

void AddressBookPanel::_syncGroupChecks() {
    for (QAbstractButton* b : _groupButtons->buttons()) {
        const QVariant id = b->property("abpGroup");
        // Qt refuses to uncheck the checked button of an exclusive group; the old chip lets go
        // when the matching one is checked.
        b->setChecked(id.isValid() ? _groupId == id.toString() : !_groupId.has_value());
    }
}

void AddressBookPanel::tapRow(int row) {
    // Tests may call this with any number, so the row is checked against the rows now shown.
    if (row < 0 || row >= _model->rowCount()) return;
    const QString email = _model->index(row).data(AddressBookListModel::emailRole).toString();
    if (email.isEmpty() || !onPick) return;
    onPick(email);
}

void AddressBookPanel::keyPressEvent(QKeyEvent* event) {
    // Escape is used up only when there is a handler; otherwise it goes on to the base class like
    // other keys.
    if (event->key() == Qt::Key_Escape && onClose) {
        onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zelvora
