/*
 * Shows a screen of links in two groups, those from a bundled JSON asset and the user's own, which
 * are kept as one JSON list in the synced store. The user's links live in _links; adding, editing
 * and deleting change that list, rebuild every row from it and then save it. Loading goes the
 * other way, from the store through the parser into _links and a rebuild. The row menus hold
 * positions in _links, so a change to the list has to be followed by a rebuild before they are
 * used again. A tapped row opens its address in the in-app browser.
 */
#include "ui/browser/links_screen.h"

#include "platform/asset_bundle.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/browser/browser_text.h"
#include "ui/browser/inapp_browser_open.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/palette.h"
#include "ui/theme/scaled_font.h"
#include "util/debug_log.h"
#include "util/json_reader.h"

#include <QFrame>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace zelvora {

namespace {

// Counted in UTF-16 units, separately for the title and the address: 4000 is still read and 4001
// drops the entry.
constexpr qsizetype kMaxStoredText = 4000;
const QString kLinksAsset = QStringLiteral("assets/data/tavir_links.json");

bool linksKorean() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

QString linksText(const QString& ko, const QString& en) { return browserText(ko, en); }

// The caller must have checked that the value is an object. A missing or null member gives an
// empty text, a string its content without quotes, and other values their JSON form, so a number 5
// becomes "5".
QString jsonMemberText(const JsonReader::Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

QLabel* linksLabel(const QString& text, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Titles and addresses can be typed by the user or come from another device, so markup in them
    // is shown as written and not interpreted.
    label->setTextFormat(Qt::PlainText);
    // Mouse events pass through the label to the row button beneath, which keeps the whole row
    // clickable.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QLabel* linksIcon(const QString& name, QWidget* parent) {
    auto* icon = new QLabel(parent);
    // The name may belong to either icon family; the line family is asked first and the glyph
    // family takes whatever it does not know.
    const IconFamily family = IconPainter::knows(IconFamily::line, name) ? IconFamily::line : IconFamily::glyph;
    icon->setPixmap(IconPainter::pixmap(family, name, palette::kBrand, 24));
    icon->setFixedSize(28, 28);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

// A button as tall as the row its layout holds: a plain button measures only its own text, and
// a row squeezed under its two lines draws the title over the second line. Its width follows the
// list, whose long texts are cut at the edge rather than widening it.
class LinksRowButton : public QPushButton {
  public:
    using QPushButton::QPushButton;
    // Without a layout the empty QSize has height -1, and the minimum in rowHeight takes over.
    QSize sizeHint() const override { return {QPushButton::sizeHint().width(), rowHeight(layout() ? layout()->sizeHint() : QSize())}; }
    QSize minimumSizeHint() const override {
        return {QPushButton::minimumSizeHint().width(), rowHeight(layout() ? layout()->minimumSize() : QSize())};
    }

  private:
    // A layout 40 pixels high still gives a row of 56, and one of 70 gives 70.
    static int rowHeight(QSize laidOut) { return std::max(56, laidOut.height()); }
};

// A row that opens on a click: icon, bold title, a second line, and what ends it.
QPushButton* linksRow(const QString& objectName, const QString& icon, const QString& title, const QString& below,
                      QWidget* end, QWidget* parent) {
    auto* row = new LinksRowButton(parent);
    row->setObjectName(objectName);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    // A fixed vertical policy makes the row exactly as tall as the sizeHint that LinksRowButton
    // works out from its layout.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(row);
    // Keeps the layout from setting a minimum size on the button itself, so the hints of
    // LinksRowButton decide.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(12, 6, 8, 6);
    layout->addWidget(linksIcon(icon, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* titleLabel = linksLabel(title, true, row);
    titleLabel->setObjectName(QStringLiteral("linkRowTitle"));
    texts->addWidget(titleLabel);
    QLabel* belowLabel = linksLabel(below, false, row);
    belowLabel->setObjectName(QStringLiteral("linkRowBelow"));
    belowLabel->setMinimumWidth(40);
    // Ignoring the width hint keeps a long address from widening the row; the label takes the
    // space that is left, down to 40 pixels.
    belowLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(belowLabel);
    layout->addLayout(texts, 1);
    // The layout makes the widget a child of the row, so callers may pass one without a parent.
    // Null leaves the row without an end.
    if (end) layout->addWidget(end);
    return row;
}

} // namespace

QList<TavirLink> tavirLinksFromAsset(const QByteArray& json, bool korean) {
    QList<TavirLink> links;
    const JsonReader::Result read = JsonReader::read(json, JsonReader::Limits{});
    // An unreadable asset, like one without a links array below, gives an empty list and no error.
    if (!read.ok() || !read.value.is_object()) return links;
    const QString koreaDomain = jsonMemberText(read.value, "koreaDomain");
    const auto list = read.value.find("links");
    if (list == read.value.end() || !list->is_array()) return links;
    for (const auto& row : *list) {
        if (!row.is_object()) continue;
        // The values are passed by position, so their order has to follow the fields of TavirLink.
        TavirLink link{jsonMemberText(row, "titleKo"), jsonMemberText(row, "titleEn"), jsonMemberText(row, "descKo"),
                       jsonMemberText(row, "descEn"),  jsonMemberText(row, "url"),     jsonMemberText(row, "icon")};
        // Outside Korean, links whose address contains the Korean domain are left out. The empty
        // check matters because every text contains the empty one, and a missing domain would then
        // drop all links.
        if (!korean && !koreaDomain.isEmpty() && link.url.contains(koreaDomain)) continue;
        links.append(link);
    }
    return links;
}

QList<TavirLink> builtInTavirLinks(bool korean) {
    // A failure to load the asset is logged and becomes an empty list, so the screen still comes
    // up with the user's own links.
    try {
        return tavirLinksFromAsset(AssetBundle::loadBytes(kLinksAsset), korean);
    } catch (const std::exception& e) {
        debugLog("LNK", QStringLiteral("built-in links unreadable: error=%1").arg(QString::fromUtf8(e.what())));
        return {};
    }
}

std::optional<QList<TavirUserLink>> tavirUserLinksFromJson(const QByteArray& json) {
    const JsonReader::Result read = JsonReader::read(json, JsonReader::Limits{});
    // None means the text is not a readable list, which _load treats differently from an empty
    // one: it leaves the shown links alone, whereas "[]" replaces them with nothing.
    if (!read.ok() || !read.value.is_array()) return std::nullopt;
    QList<TavirUserLink> links;
    for (const auto& element : read.value) {
        // One bad entry does not cost the others. A list holding a proper link, the number 5 and
        // an object without an address gives just the first.
        if (!element.is_object()) continue;
        const QString url = jsonMemberText(element, "url");
        const QString title = jsonMemberText(element, "title");
        // Another device's list is outside input: an oversized entry goes like a malformed one.
        if (url.size() > kMaxStoredText || title.size() > kMaxStoredText) continue;
        // Trimming serves the blank test only; the address is kept as it was stored.
        if (url.trimmed().isEmpty()) continue;
        links.append({title, url});
    }
    return links;
}

// The member names must match those read by tavirUserLinksFromJson. An empty list is written as
// "[]", which reads back as empty and not as unreadable.
QString tavirUserLinksJson(const QList<TavirUserLink>& links) {
    JsonReader::Json array = JsonReader::Json::array();
    for (const TavirUserLink& link : links) {
        JsonReader::Json entry = JsonReader::Json::object();
        entry["title"] = link.title.toStdString();
        entry["url"] = link.url.toStdString();
        array.push_back(std::move(entry));
    }
    return QString::fromStdString(array.dump());
}

TavirLinksScreen::TavirLinksScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tavirLinksScreen"));
    // The screen must be able to take the keyboard focus for keyPressEvent to see Escape.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(4, 4, 12, 4);
    auto* back = new QToolButton(header);
    back->setObjectName(QStringLiteral("tavirLinksBack"));
    back->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), palette::kBrand, 24));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] { (void)_back(); });
    headerLayout->addWidget(back);
    auto* title = new QLabel(linksText(QStringLiteral("타비르 소식·자료"), QStringLiteral("Tavir news & resources")), header);
    title->setObjectName(QStringLiteral("tavirLinksTitle"));
    QFont titleFont = title->font();
    scaleFontSize(titleFont, titleFont, 1.25);
    titleFont.setBold(true);
    title->setFont(titleFont);
    headerLayout->addWidget(title, 1);
    layout->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _rows = new QWidget(scroll);
    _rowsLayout = new QVBoxLayout(_rows);
    // The 80 pixels below the last row leave room to scroll it out from under the add button,
    // which floats over the list.
    _rowsLayout->setContentsMargins(0, 4, 0, 80);
    _rowsLayout->setSpacing(0);
    scroll->setWidget(_rows);
    layout->addWidget(scroll, 1);

    // A child of the screen but in no layout, so it lies over the scroll area; _placeAddButton has
    // to position it.
    auto* add = new QPushButton(IconPainter::icon(IconFamily::glyph, QStringLiteral("link"), Qt::white, 20),
                                linksText(QStringLiteral("링크 더하기"), QStringLiteral("Add link")), this);
    add->setObjectName(QStringLiteral("tavirLinksAdd"));
    add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 20px; padding: 10px 18px; }")
                           .arg(palette::kBrand.name()));
    connect(add, &QPushButton::clicked, this, [this] { (void)_edit(std::nullopt); });
    // Set before the first _rebuild, which ends by placing this button and would skip it while the
    // pointer is null.
    _addButton = add;
    // The first build shows the built-in links; _load builds again once it has the stored ones.
    _rebuild();
    (void)_load();
}

QCoro::Task<> TavirLinksScreen::_load() {
    StillShownGuard shown(this);
    // Stands for an empty list when the store is not ready or holds nothing under the key.
    QByteArray text = QByteArrayLiteral("[]");
    ListDbSyncService& store = listDbSyncService();
    if (store.isReady()) {
        bool failed = false;
        const std::optional<QByteArray> stored = store.getUtf8(kStoreKey, &failed);
        // A failed read is not the same as no stored list: it leaves the links and rows as they
        // are.
        if (failed) co_return;
        if (stored) text = *stored;
    }
    std::optional<QList<TavirUserLink>> links = tavirUserLinksFromJson(text);
    // Either an unreadable list or a screen no longer shown ends here, before a member is touched.
    if (!links || !shown.alive()) co_return;
    _links = std::move(*links);
    _rebuild();
}

QCoro::Task<> TavirLinksScreen::_save() {
    ListDbSyncService& store = listDbSyncService();
    // Not ready means no database bound: the links stay on the screen only.
    if (!store.isReady()) co_return;
    // The whole list is written under one key each time, so an edit or a deletion needs no write
    // of its own kind.
    store.put(kStoreKey, tavirUserLinksJson(_links));
}

QCoro::Task<> TavirLinksScreen::_edit(std::optional<int> index) {
    // No index means a new link; an index means the entry to replace and has to lie inside the
    // list.
    if (index && (*index < 0 || *index >= _links.size())) co_return;
    // Made before the await, so that it can tell afterwards whether the screen is still there.
    StillShownGuard shown(this);
    // A framed card over the dimmed page; its answer is the name and address typed.
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("tavirLinkEditDialog"));
    box->setMinimumWidth(320);
    const QString heading = index ? linksText(QStringLiteral("링크 고치기"), QStringLiteral("Edit link"))
                                  : linksText(QStringLiteral("링크 더하기"), QStringLiteral("Add link"));
    auto* form = new QFormLayout(box);
    form->setContentsMargins(20, 18, 20, 16);
    auto* title = new QLabel(heading, box);
    title->setObjectName(QStringLiteral("tavirLinkEditHeading"));
    QFont headingFont = title->font();
    headingFont.setBold(true);
    title->setFont(headingFont);
    form->addRow(title);
    auto* name = new QLineEdit(index ? _links[*index].title : QString(), box);
    name->setObjectName(QStringLiteral("tavirLinkName"));
    form->addRow(linksText(QStringLiteral("이름"), QStringLiteral("Name")), name);
    auto* address = new QLineEdit(index ? _links[*index].url : QString(), box);
    address->setObjectName(QStringLiteral("tavirLinkUrl"));
    address->setPlaceholderText(QStringLiteral("https://…"));
    address->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    form->addRow(QStringLiteral("URL"), address);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(linksText(QStringLiteral("취소"), QStringLiteral("Cancel")), box);
    cancel->setObjectName(QStringLiteral("tavirLinkCancel"));
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(linksText(QStringLiteral("저장"), QStringLiteral("Save")), box);
    save->setObjectName(QStringLiteral("tavirLinkSave"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    form->addRow(buttons);
    // The answer is a list of two trimmed texts, the name first and the address second, and the
    // code after the await reads them by that position. Cancel answers with an empty value
    // instead, which is how the two are told apart.
    const auto accept = [box, name, address] {
        ModalOverlay::finishFrom(box, QStringList{name->text().trimmed(), address->text().trimmed()});
    };
    connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, {}); });
    connect(save, &QPushButton::clicked, box, accept);
    connect(address, &QLineEdit::returnPressed, box, accept);
    name->setFocus();

    const QVariant answer = co_await ModalOverlay::open(this, box);
    // The guard is asked first, since the screen may be gone by the time the dialog is answered
    // and nothing below may then touch it.
    if (!shown.alive() || !answer.isValid()) co_return;
    const QStringList typed = answer.toStringList();
    if (typed.size() != 2) co_return;
    const QString& typedName = typed[0];
    QString url = typed[1];
    // An empty address ends the edit without a change, while an empty name is allowed and replaced
    // below.
    if (url.isEmpty()) co_return;
    if (!url.contains(QLatin1String("://"))) url.prepend(QStringLiteral("https://"));
    const QString linkTitle = typedName.isEmpty() ? inAppBrowserTitle(url, std::nullopt) : typedName;
    if (index) {
        // The list can have become shorter while the dialog was open, so the upper bound is
        // checked again.
        if (*index >= _links.size()) co_return;
        _links[*index] = {linkTitle, url};
    } else {
        _links.append({linkTitle, url});
    }
    // The rows are rebuilt before saving, so the change shows even when there is no store to write
    // to.
    _rebuild();
    co_await _save();
}

QCoro::Task<> TavirLinksScreen::_remove(int index) {
    // The index was fixed when the row was built, so it is checked against the list as it is now.
    if (index < 0 || index >= _links.size()) co_return;
    _links.removeAt(index);
    _rebuild();
    co_await _save();
}

void TavirLinksScreen::_rebuild() {
    // The row whose menu led here goes after its click.
    while (QLayoutItem* item = _rowsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // The item taken out belongs to this loop, but deleting it does not delete its widget,
        // hence the separate deleteLater. The closing stretch of the last build has no widget and
        // is removed here too.
        delete item;
    }
    // The asset and the interface language are read again on each rebuild, so the titles and the
    // choice of links follow the current language.
    for (const TavirLink& link : builtInTavirLinks(linksKorean())) {
        const QString title = linksKorean() ? link.titleKo : L10nService::instance().tE(link.titleEn);
        const QString desc = linksKorean() ? link.descKo : L10nService::instance().tE(link.descEn);
        QPushButton* row = linksRow(QStringLiteral("tavirBuiltinRow"), link.icon, title, desc,
                                    linksIcon(QStringLiteral("chevron_right"), nullptr), _rows);
        // Copied for the click handler, because link refers to an element of a list that is gone
        // after the loop.
        const QString url = link.url;
        connect(row, &QPushButton::clicked, this, [this, url, title] { openInAppBrowser(this, url, title); });
        _rowsLayout->addWidget(row);
    }
    // Without links of the user's own the heading is left out as well.
    if (!_links.isEmpty()) {
        auto* heading = new QLabel(linksText(QStringLiteral("내 링크"), QStringLiteral("My links")), _rows);
        heading->setObjectName(QStringLiteral("tavirMyLinksHeading"));
        heading->setContentsMargins(16, 16, 16, 4);
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
        _rowsLayout->addWidget(heading);
    }
    for (int i = 0; i < _links.size(); ++i) {
        // The click handler keeps this copy, so opening a row does not depend on its position in
        // _links; the menu actions below do and capture i.
        const TavirUserLink link = _links[i];
        auto* more = new QToolButton;
        more->setObjectName(QStringLiteral("tavirUserRowMenu"));
        more->setText(QStringLiteral("⋮"));
        more->setAutoRaise(true);
        // A press on the button opens the menu at once, and as a child widget it takes the press
        // itself, so the row beneath does not open its link.
        more->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(more);
        QAction* edit = menu->addAction(linksText(QStringLiteral("고치기"), QStringLiteral("Edit")));
        edit->setObjectName(QStringLiteral("edit"));
        QAction* del = menu->addAction(linksText(QStringLiteral("지우기"), QStringLiteral("Delete")));
        del->setObjectName(QStringLiteral("del"));
        more->setMenu(menu);
        connect(edit, &QAction::triggered, this, [this, i] { (void)_edit(i); });
        connect(del, &QAction::triggered, this, [this, i] { (void)_remove(i); });
        QPushButton* row = linksRow(QStringLiteral("tavirUserRow"), QStringLiteral("bookmark"), link.title, link.url,
                                    more, _rows);
        // Shortens only what is displayed, to 480 pixels; the click handler still opens the full
        // address.
        if (auto* below = row->findChild<QLabel*>(QStringLiteral("linkRowBelow"))) {
            below->setText(below->fontMetrics().elidedText(link.url, Qt::ElideRight, 480));
            below->setToolTip(link.url);
        }
        connect(row, &QPushButton::clicked, this, [this, link] { openInAppBrowser(this, link.url, link.title); });
        _rowsLayout->addWidget(row);
    }
    // Must come after the last row: it takes up the free height and keeps the rows together at the
    // top.
    _rowsLayout->addStretch(1);
    _placeAddButton();
    // Sent last, when the rows and the add button are in place.
    Q_EMIT rebuilt();
}

void TavirLinksScreen::_placeAddButton() {
    if (!_addButton) return;
    _addButton->adjustSize();
    // Keeps 16 pixels to the right and lower edges: on a screen of 400 by 600 a button of 120 by
    // 40 goes to 264, 544. The size is adjusted first because the position is worked out from it.
    _addButton->move(width() - _addButton->width() - 16, height() - _addButton->height() - 16);
    _addButton->raise();
}

void TavirLinksScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout moves the button, so each new size of the screen has to place it again.
    _placeAddButton();
}

QCoro::Task<> TavirLinksScreen::_back() {
    // Outside a navigator there is nothing to go back to, and the call does nothing.
    if (DeskNavigator* nav = DeskNavigator::of(this)) co_await nav->maybePop();
}

void TavirLinksScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        (void)_back();
        // Escape does the same as the back button, and accepting the event keeps it from going on
        // to the parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zelvora
