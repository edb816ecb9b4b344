/*
 * Shows one contact as a read page or as an editor that saves itself, the two pages of one stack.
 * The input widgets and member lists hold the working values: _hydrate fills them from the
 * contact, user actions change them, and _record joins them again for the read page and for
 * saving. An edit starts a one-shot timer; when it fires, or when the view is destroyed while it
 * runs, _doSave writes to ContactRepository and tells the owner. _rebuild brings the widgets in
 * line with the working values and skips the editor's part until _buildEditor has run.
 */
#include "ui/contacts/contact_detail_view.h"

#include "models/industries.h"
#include "models/world_countries.h"
#include "repositories/contact_repository.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/contacts/contact_photo_card.h"
#include "ui/contacts/contact_read_view.h"
#include "ui/contacts/contact_value_rows.h"
#include "ui/common/kept_size_hint.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <optional>

namespace zelvora {

namespace {

// Values after the combo box's first entry, each with itself as its data, in one insertion: an
// item at a time costs a model signal and a size check each.
template <class Label> void ctdAppendChoices(QComboBox* box, const QStringList& values, Label label) {
    // The bulk path needs the standard item model a combo box has by default. With any other model
    // the entries are added one at a time, with the same text and data.
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    if (!model) {
        for (const QString& v : values) box->addItem(label(v), v);
        return;
    }
    QList<QStandardItem*> items;
    items.reserve(values.size());
    for (const QString& v : values) {
        auto* item = new QStandardItem(label(v));
        // Qt::UserRole is the role that itemData and findData use by default, so entries added
        // here are found just like those added with addItem.
        item->setData(v, Qt::UserRole);
        items.append(item);
    }
    // The model takes ownership of the items, and the whole batch goes in as one row insertion.
    model->invisibleRootItem()->appendRows(items);
}

// Takes a plain literal so that call sites stay short; the key has to be Latin-1.
QString ctdTr(const char* key) { return l10n().tr(QString::fromLatin1(key)); }

// These strings are the values stored in ContactField::type and ContactAddress::type, not display
// text; the address rows show them through FieldRowStateful::typeLabel. The list is static because
// rows hold a pointer to it long after the call.
const QStringList& ctdEmailTypes() {
    static const QStringList t{QStringLiteral("home"), QStringLiteral("work"), QStringLiteral("other")};
    return t;
}
const QStringList& ctdPhoneTypes() {
    static const QStringList t{QStringLiteral("cell"), QStringLiteral("iphone"), QStringLiteral("home"), QStringLiteral("work"),
                               QStringLiteral("fax"), QStringLiteral("other")};
    return t;
}
const QStringList& ctdUrlTypes() {
    static const QStringList t{QStringLiteral("work"), QStringLiteral("home"), QStringLiteral("social"), QStringLiteral("other")};
    return t;
}

// The value list of one typed section: where it lives, its choices, a new row's type, its key.
struct CtdTypedList {
    // Points at one of the view's own member lists, so a callback that copies this pointer sees
    // the current entries for as long as the view lives.
    QList<ContactField>* entries;
    const QStringList* choices;
    QString newType;
    QString keyPrefix;
    bool isUrl;
    KeyedRowColumn* rows;
};

// Word wrapping a very long unbroken run costs Qt time quadratic in its length (a minute for a
// 1 MB run); such a note wraps anywhere instead.
bool ctdHasLongRun(const QString& text) {
    // A run of exactly 2000 characters still wraps at words; the 2001st one without a space tips
    // the answer. Line breaks and tabs count as spaces and start the count again, so a long note
    // of ordinary lines stays below the limit.
    constexpr int kLongRun = 2000;
    int run = 0;
    for (QChar ch : text) {
        run = ch.isSpace() ? 0 : run + 1;
        // Stops at the first long run, so the rest of a huge note is not scanned.
        if (run > kLongRun) return true;
    }
    return false;
}

// The count is part of the key because the row callbacks hold an index. Removing one of three
// emails turns "email-0-3" and "email-2-3" into "email-0-2" and "email-1-2", so no key from before
// an add or a removal returns with a shifted index. Typing in a row leaves its key as it was.
QString ctdRowKey(const QString& prefix, int index, qsizetype count) {
    return prefix + QString::number(index) + QLatin1Char('-') + QString::number(count);
}

} // namespace

// Decides whether there is anything worth reading yet. The first and last names are joined before
// trimming, so blanks in both count as no name. Organization, links, addresses and note are not
// looked at: a contact holding just a note opens in the editor.
bool ContactDetailView::startsInEditMode(const Contact& c) {
    const QString firstLast = (c.firstName + c.lastName).trimmed();
    return c.displayName.trimmed().isEmpty() && c.englishName.trimmed().isEmpty() && firstLast.isEmpty() &&
           c.emails.isEmpty() && c.phones.isEmpty();
}

QStringList ContactDetailView::countryChoices(const QString& current) {
    QStringList out;
    const QString value = current.trimmed();
    // A stored country that the list does not know goes to the top. Without it the picker's
    // findData would give -1 and the box would show no selection for a contact that does have a
    // country.
    if (!value.isEmpty() && !kAllCountries().contains(value)) out << value;
    out << kAllCountries();
    return out;
}

namespace {

// The stored contacts' communities, each once, in the contacts' order.
QStringList ctdCommunitiesInUse(const QList<Contact>& contacts) {
    QStringList out;
    QSet<QString> seen;
    for (const Contact& c : contacts) {
        // Names are compared after trimming but with their case, so "Club" and " Club " are one
        // entry while "club" is another.
        const QString org = c.organization.trimmed();
        if (org.isEmpty() || seen.contains(org)) continue;
        seen.insert(org);
        out << org;
    }
    return out;
}

// The same for the store's contacts, worked out again only after the store changed: every
// editor that opens asks, and the store may hold tens of thousands.
const QStringList& ctdStoredCommunities() {
    static QStringList communities;
    // Empty until the first call, and an empty optional equals no generation number, so the first
    // call always fills the list, even at generation 0.
    static std::optional<quint64> madeAt;
    const ContactRepository& store = ContactRepository::instance();
    if (madeAt != store.generation()) {
        communities = ctdCommunitiesInUse(store.contacts());
        madeAt = store.generation();
    }
    // The reference is to the shared static list, whose content changes in a later call once the
    // store has moved on; copy it if it has to stay the same.
    return communities;
}

// Merges in a fixed order: custom names first, then those in use, and the current value last if
// neither had it. Custom {A, B}, in use {B, C} and current D give A, B, C, D. The current value is
// always among the choices unless it is blank, which the picker relies on to select it.
QStringList ctdIndustryChoices(const QStringList& custom, const QStringList& inUse, const QString& current) {
    QStringList out;
    QSet<QString> seen;
    for (const QStringList* names : {&custom, &inUse})
        for (const QString& name : *names) {
            if (seen.contains(name)) continue;
            seen.insert(name);
            out << name;
        }
    const QString value = current.trimmed();
    if (!value.isEmpty() && !seen.contains(value)) out << value;
    return out;
}

} // namespace

// Works on the contacts it is given and so goes past the cached list; the view's own picker uses
// ctdStoredCommunities instead.
QStringList ContactDetailView::industryChoices(const QStringList& custom, const QList<Contact>& contacts,
                                               const QString& current) {
    return ctdIndustryChoices(custom, ctdCommunitiesInUse(contacts), current);
}

ContactDetailView::ContactDetailView(const Contact& contact, std::function<void(const Contact&)> onSaved,
                                     std::function<void()> onDeleted, QWidget* parent)
    : QWidget(parent), _contact(contact), _onSaved(std::move(onSaved)), _onDeleted(std::move(onDeleted)) {
    // The fields wait here, out of sight, until the editor places them: left on the view itself
    // they would lie over the read view's header.
    auto* unplaced = new QWidget(this);
    unplaced->hide();
    _name = new QLineEdit(unplaced);
    _name->setObjectName(QStringLiteral("name"));
    _englishName = new QLineEdit(unplaced);
    _englishName->setObjectName(QStringLiteral("englishName"));
    // Never shown: this line edit just holds the community as text. The community picker and
    // _askIndustry write it, and _record and _rebuildPickers read it.
    _org = new QLineEdit(unplaced);
    _org->hide();
    _kakao = new QLineEdit(unplaced);
    _kakao->setObjectName(QStringLiteral("kakao"));
    _note = new QPlainTextEdit(unplaced);
    _note->setObjectName(QStringLiteral("note"));
    // Must come before the pages are made: the photo card takes its paths when it is built, and
    // _rebuild reads the working values through _record.
    _hydrate();
    _editing = startsInEditMode(contact);
    _customIndustries = loadCustomIndustries();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _modes = new QStackedWidget(this);
    outer->addWidget(_modes);

    _readView = new ContactReadView({[this] { setEditing(true); }, [this] { _delete(); },
                                     [this] {
                                         // The path is looked up at the click, not when the read
                                         // view is made, so it follows a card changed in the
                                         // editor. A card whose file has gone opens nothing.
                                         if (_cardPath.isEmpty() || !QFileInfo::exists(_cardPath)) return;
                                         auto* viewer = new ContactCardViewer(_cardPath, window());
                                         viewer->setAttribute(Qt::WA_DeleteOnClose);
                                         viewer->open();
                                     }},
                                    _modes);
    // The read view has to be page 0, since the mode switches address the pages by number and
    // _buildEditor inserts its pane as page 1.
    _modes->addWidget(_readView);

    // The editor is made when first needed: most selections only read.
    if (_editing) _buildEditor();
    _modes->setCurrentIndex(_editing ? 1 : 0);
    _rebuild();

    // textEdited reports typing but not setText, so filling these fields from code does not start
    // a save.
    connect(_name, &QLineEdit::textEdited, this, [this] { _scheduleAutoSave(); });
    connect(_englishName, &QLineEdit::textEdited, this, [this] { _scheduleAutoSave(); });
    connect(_kakao, &QLineEdit::textEdited, this, [this] { _scheduleAutoSave(); });
    // QPlainTextEdit has no such signal: textChanged also comes when code sets the text. The check
    // on _editing keeps changes outside the editor from starting a save.
    connect(_note, &QPlainTextEdit::textChanged, this, [this] {
        if (_editing) _scheduleAutoSave();
    });
}

// Closing the view or selecting another contact soon after typing must not lose the edit, so a
// save still waiting is done here. The child widgets are alive at this point, because QObject
// deletes them after this body, so _record can still read them. A deleted contact is left alone.
ContactDetailView::~ContactDetailView() {
    if (_saveTimer && _saveTimer->isActive() && !_deleted) {
        _saveTimer->stop();
        _doSave(true);
    }
}

void ContactDetailView::_hydrate() {
    // setPlainText would emit textChanged and could be taken for an edit by the user.
    const QSignalBlocker block(_note);
    _name->setText(_contact.displayName);
    _englishName->setText(_contact.englishName);
    // First and last name have no input here; they are carried along in members so that _record
    // can write them back.
    _first = _contact.firstName;
    _last = _contact.lastName;
    _org->setText(_contact.organization);
    _kakao->setText(_contact.kakaoId);
    _country = _contact.country;
    // The wrap mode is set before the text, so that a note with a very long run is not first laid
    // out with word wrapping. It is chosen from the loaded note and not looked at again while the
    // user types.
    _note->setWordWrapMode(ctdHasLongRun(_contact.note) ? QTextOption::WrapAnywhere : QTextOption::WordWrap);
    _note->setPlainText(_contact.note);
    _emails = _contact.emails;
    _phones = _contact.phones;
    _urls = _contact.urls;
    _addresses = _contact.addresses;
    _photoPath = _contact.photoPath;
    _cardPath = _contact.cardPath;
}

void ContactDetailView::setContact(const Contact& contact) {
    // A record of another contact is ignored: one view stays with one id for its whole life.
    if (contact.id != _contact.id) return;
    // Replaces the base record only. The input fields keep what they hold, so a record coming back
    // from a save does not overwrite what was typed in the meantime; the heading is what takes its
    // text from the new record.
    _contact = contact;
    _rebuild();
}

void ContactDetailView::setEditing(bool editing) {
    _editing = editing;
    // _editName doubles as the sign that the editor exists. Building has to come before _rebuild,
    // which fills the pickers and lists only when it is set.
    if (editing && !_editName) _buildEditor();
    // The card takes its values before it shows, so it is built once.
    _rebuild();
    _modes->setCurrentIndex(editing ? 1 : 0);
}

// True from an edit until its automatic save fires or _save or _delete stops the timer. The timer
// itself is made at the first edit, hence the null check.
bool ContactDetailView::savePending() const { return _saveTimer && _saveTimer->isActive(); }

QLabel* ContactDetailView::_section(const QString& key) {
    auto* label = new KeptSizeHint<QLabel>(l10n().tr(key));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setContentsMargins(0, 10, 0, 2);
    return label;
}

QWidget* ContactDetailView::_field(QLineEdit* edit, const QString& labelKey, const QString& hintKey) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(1);
    auto* caption = new KeptSizeHint<QLabel>(l10n().tr(labelKey), box);
    caption->setStyleSheet(QStringLiteral("color:palette(mid);font-size:11px;"));
    column->addWidget(caption);
    if (!hintKey.isEmpty()) edit->setPlaceholderText(l10n().tr(hintKey));
    // Takes the field out of the hidden holder made in the constructor; as long as it stayed there
    // it could not be seen.
    edit->setParent(box);
    column->addWidget(edit);
    return box;
}

void ContactDetailView::_buildEditor() {
    auto* pane = new QWidget(_modes);
    auto* outer = new QVBoxLayout(pane);
    outer->setContentsMargins(8, 8, 8, 0);

    auto* header = new QHBoxLayout;
    auto* icon = new KeptSizeHint<QLabel>(QStringLiteral("👤"), pane);
    header->addWidget(icon);
    _editName = new QLabel(pane);
    _editName->setObjectName(QStringLiteral("headerName"));
    // Contact names are free text. Without this, a name containing something like <b> would be
    // rendered as rich text.
    _editName->setTextFormat(Qt::PlainText);
    QFont bold = _editName->font();
    bold.setBold(true);
    _editName->setFont(bold);
    // The name's own width is ignored, so a long one is cut off instead of forcing the pane wider.
    _editName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(_editName, 1);
    _indicator = new KeptSizeHint<QLabel>(pane);
    _indicator->setObjectName(QStringLiteral("saveIndicator"));
    // _rebuildIndicator casts the label's effect to this type without a check, so the two must
    // change together.
    _indicator->setGraphicsEffect(new QGraphicsOpacityEffect(_indicator));
    header->addWidget(_indicator);
    auto* remove = new KeptSizeHint<QPushButton>(QStringLiteral("🗑"), pane);
    remove->setObjectName(QStringLiteral("delete"));
    remove->setToolTip(ctdTr("commonDelete"));
    remove->setStyleSheet(QStringLiteral("QPushButton{color:#d32f2f;}"));
    connect(remove, &QPushButton::clicked, this, [this] { _delete(); });
    header->addWidget(remove);
    auto* done = new KeptSizeHint<QPushButton>(QStringLiteral("✓ ") + ctdTr("contactsDone"), pane);
    done->setObjectName(QStringLiteral("done"));
    connect(done, &QPushButton::clicked, this, [this] {
        // Saving calls the owner's _onSaved, which may destroy this view; the pointer is then null
        // and setEditing is not called. After a failed save the editor stays open with the values
        // still in it.
        QPointer<ContactDetailView> self(this);
        const bool ok = _save();
        if (self && ok) setEditing(false);
    });
    header->addWidget(done);
    outer->addLayout(header);
    auto* divider = new QFrame(pane);
    divider->setFrameShape(QFrame::HLine);
    outer->addWidget(divider);

    auto* scroll = new QScrollArea(pane);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    _column = new QVBoxLayout(body);
    _column->addWidget(_section(QStringLiteral("contactsSectionBasic")));
    _photoCard = new ContactPhotoCard(_contact.id, _photoPath, _cardPath, body);
    connect(_photoCard, &ContactPhotoCard::photoChanged, this, [this](const QString& path) {
        _photoPath = path;
        _scheduleAutoSave();
    });
    connect(_photoCard, &ContactPhotoCard::cardChanged, this, [this](const QString& path) {
        _cardPath = path;
        _scheduleAutoSave();
    });
    _column->addWidget(_photoCard);
    _column->addWidget(_field(_name, QStringLiteral("contactsDisplayName")));
    _column->addWidget(_field(_englishName, QStringLiteral("contactsEnglishName")));

    auto* pickers = new QHBoxLayout;
    auto* industry = new QWidget(body);
    auto* industryColumn = new QVBoxLayout(industry);
    industryColumn->setContentsMargins(0, 2, 0, 2);
    industryColumn->setSpacing(1);
    auto* industryLabel = new KeptSizeHint<QLabel>(ctdTr("contactsTavirCommunity"), industry);
    industryLabel->setStyleSheet(QStringLiteral("color:palette(mid);font-size:11px;"));
    industryColumn->addWidget(industryLabel);
    _industryBox = new QComboBox(industry);
    _industryBox->setObjectName(QStringLiteral("community"));
    industryColumn->addWidget(_industryBox);
    auto* country = new QWidget(body);
    auto* countryColumn = new QVBoxLayout(country);
    countryColumn->setContentsMargins(0, 2, 0, 2);
    countryColumn->setSpacing(1);
    _countryLabel = new KeptSizeHint<QLabel>(country);
    _countryLabel->setObjectName(QStringLiteral("countryLabel"));
    _countryLabel->setStyleSheet(QStringLiteral("color:palette(mid);font-size:11px;"));
    countryColumn->addWidget(_countryLabel);
    _countryBox = new QComboBox(country);
    _countryBox->setObjectName(QStringLiteral("country"));
    countryColumn->addWidget(_countryBox);
    pickers->addWidget(industry, 1);
    pickers->addWidget(country, 1);
    _column->addLayout(pickers);
    // Their widths come from the row, not from measuring each of some 250 names at every open.
    for (QComboBox* box : {_industryBox, _countryBox}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
    }
    // About 420 px of menu.
    const int visible = qMax(6, 420 / qMax(1, _countryBox->fontMetrics().height() + 6));
    _countryBox->setMaxVisibleItems(visible);
    _industryBox->setMaxVisibleItems(visible);
    // activated comes from a choice by the user, not from setCurrentIndex, so the refill in
    // _rebuildPickers does not call back into this handler.
    connect(_countryBox, &QComboBox::activated, this, [this](int index) {
        _country = _countryBox->itemData(index).toString();
        _rebuild();
        _scheduleAutoSave();
    });
    connect(_industryBox, &QComboBox::activated, this, [this](int index) {
        const QString value = _industryBox->itemData(index).toString();
        // The last entry is an action and not a value. Clearing the key forces a refill, which
        // puts the selection back on the current community while the question is open; _org is not
        // changed until there is an answer.
        if (value == kAddIndustry) {
            _industryKey.clear();
            _rebuildPickers();
            _askIndustry();
            return;
        }
        _org->setText(value);
        _rebuild();
        _scheduleAutoSave();
    });

    _column->addWidget(_field(_kakao, QStringLiteral("contactsSns"), QStringLiteral("contactsSnsHint")));

    // The row column is passed by reference to its member pointer, because the member must be set
    // before _rebuildLists runs. The columns start empty and get their rows from the next
    // _rebuild.
    auto addList = [&](const char* heading, KeyedRowColumn*& rows, const char* addName, std::function<void()> add) {
        _column->addWidget(_section(QString::fromLatin1(heading)));
        rows = new KeyedRowColumn(body);
        _column->addWidget(rows);
        auto* button = new KeptSizeHint<QPushButton>(QStringLiteral("+ ") + ctdTr("contactsAddField"), body);
        button->setObjectName(QString::fromLatin1(addName));
        button->setFlat(true);
        // The entry is added to the working list first, and _rebuild then makes its row. The save
        // is scheduled although the entry is still blank; _record drops blank links but passes on
        // blank emails, phones and addresses.
        connect(button, &QPushButton::clicked, this, [this, add = std::move(add)] {
            add();
            _rebuild();
            _scheduleAutoSave();
        });
        auto* row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch(1);
        _column->addLayout(row);
    };
    addList("contactsSectionEmails", _emailRows, "addEmail", [this] { _emails << ContactField{QStringLiteral("home"), {}}; });
    addList("contactsSectionPhones", _phoneRows, "addPhone", [this] { _phones << ContactField{QStringLiteral("cell"), {}}; });
    addList("contactsSectionUrls", _urlRows, "addUrl", [this] { _urls << ContactField{QStringLiteral("work"), {}}; });
    addList("contactsSectionAddresses", _addressRows, "addAddress", [this] { _addresses << ContactAddress{}; });

    _column->addWidget(_section(QStringLiteral("contactsSectionNote")));
    _note->setParent(body);
    // Four text lines plus 12 pixels for the frame and margins; a longer note scrolls inside its
    // box.
    _note->setFixedHeight(_note->fontMetrics().lineSpacing() * 4 + 12);
    _column->addWidget(_note);
    _column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    // The index matches the page number used in the constructor and in setEditing.
    _modes->insertWidget(1, pane);
}

// Can be called after any change to the working values. In read mode the page gets the record as
// the fields now have it, while the heading name comes from _contact, so a newly typed name
// reaches the heading only through setContact.
void ContactDetailView::_rebuild() {
    const QString name = _contact.effectiveName();
    if (!_editing) _readView->showValuesWhenSeen(_record(), name);
    if (!_editName) return;
    _editName->setText(name);
    _rebuildIndicator();
    _rebuildPickers();
    _rebuildLists();
    // Comes last because it walks the rows that _rebuildLists has just brought up to date.
    _fixTabOrder();
}

void ContactDetailView::_rebuildIndicator() {
    if (!_indicator) return;
    QString text;
    if (_autoSaving) text = QStringLiteral("◌ ") + ctdTr("contactsAutoSaving");
    else if (_autoSaved) text = QStringLiteral("☁✓ ") + ctdTr("contactsAutoSaved");
    // The fade runs only when the text really changes; _rebuild calls this often and would
    // otherwise make the label flicker.
    if (text == _indicator->text()) return;
    _indicator->setText(text);
    _indicator->setStyleSheet(_autoSaving || !_autoSaved ? QString() : QStringLiteral("color:#2e7d32;"));
    auto* effect = static_cast<QGraphicsOpacityEffect*>(_indicator->graphicsEffect());
    auto* fade = new QPropertyAnimation(effect, "opacity", _indicator);
    fade->setDuration(200);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The animation deletes itself when done; being a child of the label, it also goes if the
    // label is destroyed earlier.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ContactDetailView::_rebuildPickers() {
    // Each picker starts afresh only when its key changes.
    const QString countryKey = QStringLiteral("ctry-") + _country.trimmed();
    if (countryKey != _countryKey) {
        _countryKey = countryKey;
        // Clearing and refilling moves the current index several times, and listeners should not
        // hear of those steps.
        const QSignalBlocker block(_countryBox);
        const QString current = _country.trimmed();
        _countryBox->clear();
        _countryBox->addItem(QStringLiteral("—"), QString());
        _countryBox->setItemData(0, QColor(Qt::gray), Qt::ForegroundRole);
        ctdAppendChoices(_countryBox, countryChoices(current), [](const QString& c) { return c; });
        // countryChoices has put a non-blank current value into the list, so findData finds it;
        // the dash at index 0 stands for no country.
        _countryBox->setCurrentIndex(current.isEmpty() ? 0 : _countryBox->findData(current));
        _countryLabel->setText(ctdTr("contactsCountry") + QStringLiteral(" (") + QString::number(kAllCountries().size()) +
                               QLatin1Char(')'));
    }
    // The number of custom names is part of the key, so adding one refills the box even when the
    // community stays the same: "ind-Club-3" becomes "ind-Club-4". The prefix keeps the key from
    // ever being empty, which is why clearing _industryKey is enough to force a refill.
    const QString industryKey =
        QStringLiteral("ind-") + _org->text().trimmed() + QLatin1Char('-') + QString::number(_customIndustries.size());
    if (industryKey != _industryKey) {
        _industryKey = industryKey;
        const QSignalBlocker block(_industryBox);
        const QString current = _org->text().trimmed();
        _industryBox->clear();
        _industryBox->addItem(QStringLiteral("—"), QString());
        ctdAppendChoices(_industryBox, ctdIndustryChoices(_customIndustries, ctdStoredCommunities(), current),
                         [](const QString& v) { return industryLabel(v); });
        _industryBox->addItem(ctdTr("contactsIndustryAdd"), kAddIndustry);
        // The colour sets the action apart from the real values. It is applied by position, so the
        // action has to be the last entry added.
        _industryBox->setItemData(_industryBox->count() - 1, palette().color(QPalette::Highlight), Qt::ForegroundRole);
        _industryBox->setCurrentIndex(current.isEmpty() ? 0 : _industryBox->findData(current));
    }
}

void ContactDetailView::_rebuildLists() {
    const CtdTypedList typed[] = {
        {&_emails, &ctdEmailTypes(), QStringLiteral("home"), QStringLiteral("email-"), false, _emailRows},
        {&_phones, &ctdPhoneTypes(), QStringLiteral("cell"), QStringLiteral("phone-"), false, _phoneRows},
        {&_urls, &ctdUrlTypes(), QStringLiteral("work"), QStringLiteral("url-"), true, _urlRows},
    };
    for (const CtdTypedList& list : typed) {
        QList<QPair<QString, std::function<QWidget*()>>> rows;
        const qsizetype n = list.entries->size();
        for (int i = 0; i < n; ++i) {
            // The builders and callbacks below outlive this function, so they copy these pointers
            // instead of referring to the list entry, which is a local. What they point at is a
            // member of the view or a static.
            QList<ContactField>* entries = list.entries;
            const QStringList* choices = list.choices;
            const bool isUrl = list.isUrl;
            rows.append({ctdRowKey(list.keyPrefix, i, n), [this, entries, choices, isUrl, i]() -> QWidget* {
                             FieldRowStateful::Actions actions;
                             actions.onType = [this, entries, i](const QString& type) {
                                 // The index was fixed when the row was made, and the list may
                                 // have become shorter since; a late signal from such a row is
                                 // dropped.
                                 if (i >= entries->size()) return;
                                 (*entries)[i] = ContactField{type, entries->at(i).value};
                                 _scheduleAutoSave();
                             };
                             actions.onValue = [this, entries, i](const QString& value) {
                                 if (i >= entries->size()) return;
                                 (*entries)[i] = ContactField{entries->at(i).type, value};
                                 _scheduleAutoSave();
                             };
                             // Removing shifts the later entries down: with four entries, removing
                             // index 1 moves 2 and 3 to 1 and 2. The rebuild must therefore follow
                             // at once, so that rows and entries match again.
                             actions.onRemove = [this, entries, i] {
                                 if (i >= entries->size()) return;
                                 entries->removeAt(i);
                                 _rebuild();
                                 _scheduleAutoSave();
                             };
                             // Read when the row is built, so a new row starts with the entry's
                             // latest values and not those from when the list of builders was
                             // made.
                             const ContactField& e = entries->at(i);
                             return new FieldRowStateful(e.type, e.value, *choices, isUrl, std::move(actions));
                         }});
        }
        list.rows->rebuild(rows);
    }

    QList<QPair<QString, std::function<QWidget*()>>> rows;
    const qsizetype n = _addresses.size();
    for (int i = 0; i < n; ++i) {
        rows.append({ctdRowKey(QStringLiteral("adr-"), i, n), [this, i]() -> QWidget* {
                         const ContactAddress& a = _addresses.at(i);
                         auto* box = new QFrame;
                         box->setFrameShape(QFrame::StyledPanel);
                         auto* column = new QVBoxLayout(box);
                         auto* top = new QHBoxLayout;
                         auto* type = new QComboBox(box);
                         type->setObjectName(QStringLiteral("type"));
                         type->setFixedWidth(90);
                         for (const QString& t : ctdEmailTypes()) type->addItem(FieldRowStateful::typeLabel(t), t);
                         // A stored type outside the list shows as the first choice, but the entry
                         // keeps its own type until the user picks another.
                         type->setCurrentIndex(qMax(0, type->findData(a.type)));
                         top->addWidget(type);
                         top->addStretch(1);
                         auto* remove = new KeptSizeHint<QPushButton>(QStringLiteral("✕"), box);
                         remove->setObjectName(QStringLiteral("remove"));
                         remove->setToolTip(ctdTr("commonDelete"));
                         remove->setStyleSheet(QStringLiteral("QPushButton{color:#d32f2f;}"));
                         top->addWidget(remove);
                         column->addLayout(top);
                         // The row's frame is the context object, so the connection ends with the
                         // row and not with the view.
                         connect(type, &QComboBox::activated, box, [this, type, i](int index) {
                             if (i >= _addresses.size()) return;
                             _addresses[i].type = type->itemData(index).toString();
                             _scheduleAutoSave();
                         });
                         connect(remove, &QPushButton::clicked, box, [this, i] {
                             if (i >= _addresses.size()) return;
                             _addresses.removeAt(i);
                             _rebuild();
                             _scheduleAutoSave();
                         });
                         // One helper serves all five address parts: the pointer to member says
                         // which string of the address the field writes, and the index says which
                         // address.
                         auto part = [this, box, i](const QString& text, const char* label, const char* key,
                                                    QString ContactAddress::*member) {
                             auto* f = new AdrFieldStateful(
                                 text, ctdTr(label),
                                 [this, i, member](const QString& t) {
                                     if (i >= _addresses.size()) return;
                                     // Starts from the address as it is now, so the other parts
                                     // keep edits made since the row was built.
                                     ContactAddress changed = _addresses.at(i);
                                     changed.*member = t;
                                     _addresses[i] = changed;
                                     _scheduleAutoSave();
                                 },
                                 box);
                             f->setObjectName(QString::fromLatin1(key));
                             return f;
                         };
                         column->addWidget(part(a.street, "contactsAdrStreet", "street", &ContactAddress::street));
                         auto* mid = new QHBoxLayout;
                         mid->addWidget(part(a.city, "contactsAdrCity", "city", &ContactAddress::city));
                         mid->addWidget(part(a.region, "contactsAdrRegion", "region", &ContactAddress::region));
                         column->addLayout(mid);
                         auto* low = new QHBoxLayout;
                         low->addWidget(part(a.postalCode, "contactsAdrPostal", "postal", &ContactAddress::postalCode));
                         low->addWidget(part(a.country, "contactsAdrCountry", "country", &ContactAddress::country));
                         column->addLayout(low);
                         return box;
                     }});
    }
    _addressRows->rebuild(rows);
}

void ContactDetailView::_fixTabOrder() {
    if (!_editing) return;
    // Qt puts newly created widgets at the end of the focus chain, so rows added later would be
    // reached after the note. The chain is laid again from top to bottom: fixed fields, rows by
    // section, note.
    QList<QWidget*> chain{_name, _englishName, _industryBox, _countryBox, _kakao};
    for (KeyedRowColumn* rows : {_emailRows, _phoneRows, _urlRows, _addressRows}) {
        for (const QString& key : rows->keys()) {
            QWidget* row = rows->row(key);
            if (!row) continue;
            for (QWidget* w : row->findChildren<QWidget*>()) {
                // Labels and frames do not take the tab key and are left out.
                if (w->focusPolicy() & Qt::TabFocus) chain << w;
            }
        }
    }
    chain << _note;
    for (int i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void ContactDetailView::_askIndustry() {
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("askIndustry"));
    dialog->setWindowTitle(ctdTr("contactsIndustryAdd"));
    auto* column = new QVBoxLayout(dialog);
    auto* title = new QLabel(ctdTr("contactsIndustryAdd"), dialog);
    column->addWidget(title);
    auto* field = new QLineEdit(dialog);
    field->setPlaceholderText(ctdTr("contactsIndustryAddHint"));
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(ctdTr("commonCancel"), dialog);
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(ctdTr("commonOk"), dialog);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    // The dialog is opened without blocking, so the rest happens in the finished handler, when the
    // view may no longer exist.
    QPointer<ContactDetailView> self(this);
    connect(dialog, &QDialog::finished, this, [self, field](int result) {
        if (!self) return;
        // Reading the field is still possible here: a dialog with WA_DeleteOnClose is deleted
        // later, from the event loop. Cancelling and an empty or blank answer are treated alike,
        // and the community stays as it was.
        const QString answer = result == QDialog::Accepted ? field->text().trimmed() : QString();
        if (answer.isEmpty()) {
            self->_rebuild();
            return;
        }
        try {
            addCustomIndustry(answer);
        } catch (const std::exception& e) {
            // There is no return after the message: the contact takes the new name even when it
            // could not be added to the custom list. The picker then offers it as the current
            // value.
            TimedSnackBar::showIn(self, QString::fromUtf8(e.what()));
        }
        // Loaded again before _rebuild, because both the picker's key and its choices come from
        // this list.
        self->_customIndustries = loadCustomIndustries();
        self->_org->setText(answer);
        self->_rebuild();
        self->_scheduleAutoSave();
    });
    dialog->open();
    field->setFocus();
}

void ContactDetailView::_scheduleAutoSave() {
    if (!_saveTimer) {
        _saveTimer = new QTimer(this);
        _saveTimer->setSingleShot(true);
        _saveTimer->setInterval(kAutoSaveMs);
        connect(_saveTimer, &QTimer::timeout, this, [this] { _onSaveTimer(); });
    }
    // Starting a running timer begins its interval again, so a burst of typing ends in one save,
    // kAutoSaveMs after the last change.
    _saveTimer->start();
}

void ContactDetailView::_onSaveTimer() {
    _autoSaving = true;
    _rebuildIndicator();
    const bool ok = _doSave(true);
    _autoSaving = false;
    // Stays set from the first successful save on, so the saved mark remains visible between later
    // edits.
    if (ok) _autoSaved = true;
    _rebuildIndicator();
}

// The single place where working values become a contact; the read page and the save both use it,
// so they agree. Names and the other single-line values are trimmed, while the note is taken
// exactly as written.
Contact ContactDetailView::_record() const {
    Contact::Changes changes;
    changes.displayName = _name->text().trimmed();
    changes.englishName = _englishName->text().trimmed();
    changes.firstName = _first.trimmed();
    changes.lastName = _last.trimmed();
    changes.organization = _org->text().trimmed();
    changes.kakaoId = _kakao->text().trimmed();
    changes.country = _country.trimmed();
    changes.note = _note->toPlainText();
    changes.photoPath = _photoPath;
    changes.cardPath = _cardPath;
    changes.emails = _emails;
    changes.phones = _phones;
    changes.addresses = _addresses;
    QList<ContactField> urls;
    for (const ContactField& u : std::as_const(_urls)) {
        // A link row that was added but not filled in is left out of the record, while its row
        // stays in the editor.
        if (!u.value.trimmed().isEmpty()) urls << u;
    }
    changes.urls = urls;
    return _contact.copyWith(changes);
}

// Returns true when the store accepted the update without throwing, even if the contact is no
// longer in the store. Errors are reported in silent mode too; silent suppresses only the
// confirmation.
bool ContactDetailView::_doSave(bool silent) {
    const Contact record = _record();
    QPointer<ContactDetailView> self(this);
    auto& store = ContactRepository::instance();
    try {
        store.updateContact(record);
    } catch (const std::exception& e) {
        if (self) {
            TimedSnackBar::showIn(self, l10n().t(QStringLiteral("contactsSaveFailed"),
                                                 {{QStringLiteral("reason"), QString::fromUtf8(e.what())}}));
        }
        return false;
    }
    // A contact deleted meanwhile is not brought back to the owner's selection.
    const bool stored = std::any_of(store.contacts().begin(), store.contacts().end(),
                                    [&](const Contact& c) { return c.id == record.id; });
    if (stored && _onSaved) _onSaved(record);
    // _onSaved may have destroyed the view, so self is checked again and no member is touched from
    // here on.
    if (!silent && self) TimedSnackBar::showIn(self, ctdTr("common.saved"));
    return true;
}

bool ContactDetailView::_save() {
    // This save covers the waiting one; left running, the timer would write the same values a
    // second time.
    if (_saveTimer) _saveTimer->stop();
    return _doSave(false);
}

void ContactDetailView::_delete() {
    const QString text = ctdTr("contactsDeleteContactHint").replace(QStringLiteral("{name}"), _contact.effectiveName());
    QPointer<ContactDetailView> self(this);
    // The id is copied so that the answer applies to the contact the question was asked about.
    const QString id = _contact.id;
    KeyboardActionsDialog::confirm(this, ctdTr("contactsDeleteContactTitle"), text, ctdTr("commonDelete"),
                                   [self, id](bool confirmed) {
                                       if (!confirmed || !self) return;
                                       // A save still waiting would otherwise fire after the
                                       // deletion and send the contact to the store again.
                                       if (self->_saveTimer) self->_saveTimer->stop();
                                       try {
                                           ContactRepository::instance().deleteContact(id);
                                       } catch (const std::exception& e) {
                                           TimedSnackBar::showIn(self, QString::fromUtf8(e.what()));
                                           return;
                                       }
                                       // Set before the callback, because the owner may destroy
                                       // the view inside it and the destructor reads this flag to
                                       // decide about a last save.
                                       self->_deleted = true;
                                       if (self->_onDeleted) self->_onDeleted();
                                   });
}

} // namespace zelvora
