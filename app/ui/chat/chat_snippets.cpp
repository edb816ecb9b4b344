/*
 * Both widgets show the snippets that the app settings hold for the current UI language, and
 * neither keeps a copy as its own state. The bar turns them into a menu and chips, reports choices
 * through signals, and is refreshed by calling rebuild. The dialog writes additions, stars and
 * removals to the settings and refreshes its list from their changed signal. A snippet picked in
 * the dialog is stored before it closes, for the caller to read through chosen().
 */
#include "ui/chat/chat_snippets.h"

#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/text/composing_highlight_controller.h"
#include "ui/theme/palette.h"
#include "util/js_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Asked again at each use, so a rebuild or an addition follows a change of the UI language.
QString snippetLang() {
    return L10nService::instance().uiLanguage();
}

// The dialog's own accents: the faint grey of hints and of a star not pinned, the violet of its
// title mark and its add button, the blue of a pinned snippet's chip.
const QColor kFaint(0x9C, 0xA3, 0xAF);
const QColor kViolet(0x7C, 0x3A, 0xED);
const QColor kChipBlue(0x0D, 0x47, 0xA1);

QString trKey(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// A dialog row that closes the dialog with its snippet when pressed outside its buttons.
class SnippetRow : public QFrame {
  public:
    // The tool buttons in the row accept their own mouse events, so a click on the star or the
    // cross does not get here; one on the text label passes through to its parent, the row.
    SnippetRow(std::function<void()> onPress, QWidget* parent) : QFrame(parent), _onPress(std::move(onPress)) {}

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && _onPress) _onPress();
    }

  private:
    std::function<void()> _onPress;
};

} // namespace

ChatSnippetsBar::ChatSnippetsBar(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 0);
    row->setSpacing(8);
    _menuButton = new QToolButton(this);
    // The button has no action of its own, so a press opens the menu at once.
    _menuButton->setPopupMode(QToolButton::InstantPopup);
    _menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _menuButton->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 12px; padding: 2px 10px; }"
                                              " QToolButton::menu-indicator { image: none; }")
                                   .arg(palette::hex(palette::kSlateControlLine)));
    row->addWidget(_menuButton);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(34);
    auto* chipHost = new QWidget(scroll);
    _chipRow = new QHBoxLayout(chipHost);
    _chipRow->setContentsMargins(0, 0, 0, 0);
    _chipRow->setSpacing(6);
    _pinHint = new QLabel(chipHost);
    _pinHint->setStyleSheet(QStringLiteral("color: %1; font-size: 11pt;").arg(palette::hex(kFaint)));
    _chipRow->addWidget(_pinHint);
    // Stays the last item of the row: it pushes the chips to the left, and rebuild inserts in
    // front of it.
    _chipRow->addStretch();
    scroll->setWidget(chipHost);
    row->addWidget(scroll, 1);
    // Comes last because rebuild uses the menu button, the hint and the chip row.
    rebuild();
}

// 18 units are shown whole, while 19 become the first 18 and the ellipsis. The cut affects the
// label alone: the tooltip and the sent text use the full snippet.
QString ChatSnippetsBar::chipText(const QString& snippet) {
    return snippet.size() > 18 ? snippet.left(18) + QStringLiteral("…") : snippet;
}

bool ChatSnippetsBar::showsPinHint() const {
    // Asks whether the hint itself was hidden, not whether it is on screen; isVisible would be
    // false as long as the window is not shown.
    return !_pinHint->isHidden();
}

// Replaces the menu and the chips as a whole, so it can be called any number of times. The
// settings are read once at the start, and each action and chip captures its own full text, which
// stays valid whatever happens to the lists later.
void ChatSnippetsBar::rebuild() {
    const QString lang = snippetLang();
    const QStringList snippets = appSettings().aiChatSnippetsFor(lang);
    const QStringList favourites = appSettings().aiChatSnippetFavoritesFor(lang);
    _menuButton->setText(QStringLiteral("🔖 ") + trKey("aiChatSnippets"));
    _menuButton->setToolTip(trKey("aiChatSnippets"));
    auto* menu = new QMenu(_menuButton);
    // With no snippets the menu offers a single entry for adding one, which opens the same
    // management as the entry below the separator does otherwise.
    if (snippets.isEmpty()) {
        menu->addAction(QStringLiteral("＋  ") + trKey("aiChatAddSnippet"), this, [this] { emit manageRequested(); });
    } else {
        for (const QString& s : snippets) {
            const bool fav = favourites.contains(s);
            // Line breaks and runs of spaces become single spaces, so a snippet of several lines
            // fits one menu entry, cut at 320 pixels. The action still inserts the original text.
            const QString shown = menu->fontMetrics().elidedText(s.simplified(), Qt::ElideRight, 320);
            menu->addAction((fav ? QStringLiteral("★  ") : QStringLiteral("☆  ")) + shown, this, [this, s] { emit insertAtCursor(s); });
        }
        menu->addSeparator();
        menu->addAction(QStringLiteral("⚙  ") + trKey("aiChatSnippetsManage"), this, [this] { emit manageRequested(); });
    }
    // setMenu does not take ownership, so without this each rebuild would leave one more menu
    // under the button. The deletion is deferred because the rebuild may be started from an action
    // of that very menu.
    if (QMenu* old = _menuButton->menu()) old->deleteLater();
    _menuButton->setMenu(menu);

    // Deleting a widget also takes it out of its layout, so the row is back to the hint and the
    // stretch before the new chips go in.
    for (QWidget* chip : std::as_const(_chips))
        delete chip;
    _chips.clear();
    _pinHint->setText(trKey("aiChatSnippetsPinHint"));
    _pinHint->setVisible(favourites.isEmpty());
    for (const QString& f : favourites) {
        auto* chip = new QPushButton(chipText(f), _chipRow->parentWidget());
        chip->setToolTip(f);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: rgba(13, 71, 161, 20); border: 1px solid rgba(13, 71, 161, 102);"
                                           " border-radius: 12px; padding: 2px 10px; color: %1; font-size: 11pt; font-weight: 600; }")
                                .arg(palette::hex(kChipBlue)));
        connect(chip, &QPushButton::clicked, this, [this, f] { emit sendImmediately(f); });
        // The last position belongs to the stretch. With the hint and the stretch the count is 2
        // and the first chip goes to 1; the count is then 3 and the second goes to 2, so the chips
        // keep the order of the favourites.
        _chipRow->insertWidget(_chipRow->count() - 1, chip);
        _chips.append(chip);
    }
}

AiSnippetsDialog::AiSnippetsDialog(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setMaximumSize(520, 600);
    resize(520, 600);
    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout();
    // The label is rich text, so the translated title is escaped to keep its characters from being
    // read as markup.
    auto* title = new QLabel(QStringLiteral("<span style='color:%1'>🔖</span> <b>").arg(palette::hex(kViolet)) + trKey("aiChatSnippets").toHtmlEscaped() +
                                 QStringLiteral("</b>"),
                             this);
    title->setStyleSheet(QStringLiteral("font-size: 15pt;"));
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(trKey("commonClose"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    auto* hint = new QLabel(trKey("aiChatSnippetsHint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 11pt;").arg(palette::hex(palette::kCoolGrey500)));
    column->addWidget(hint);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* listHost = new QWidget(scroll);
    _list = new QVBoxLayout(listHost);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(0);
    scroll->setWidget(listHost);
    column->addWidget(scroll, 1);
    auto* addRow = new QHBoxLayout();
    _field = new QPlainTextEdit(this);
    _field->setPlaceholderText(trKey("aiChatSnippetInputHint"));
    (new ComposingHighlightController(this))->attach(_field);
    // Room for four lines of text, with 12 pixels for the frame and margins.
    _field->setFixedHeight(_field->fontMetrics().lineSpacing() * 4 + 12);
    addRow->addWidget(_field, 1);
    auto* addButton = new QPushButton(QStringLiteral("＋ ") + trKey("aiChatAddSnippet"), this);
    addButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 6px 12px; }")
                                 .arg(palette::hex(kViolet)));
    connect(addButton, &QPushButton::clicked, this, &AiSnippetsDialog::add);
    addRow->addWidget(addButton, 0, Qt::AlignBottom);
    column->addLayout(addRow);
    // The one way the list is refreshed: the star, the cross and add only write to the settings.
    // With the dialog as receiver, the connection ends when it is destroyed.
    connect(&appSettings(), &AppSettings::changed, this, &AiSnippetsDialog::_rebuildList);
    _rebuildList();
}

int AiSnippetsDialog::rowCount() const {
    int rows = 0;
    // The layout also holds the stretch and, when there are no snippets, a label, so its count is
    // not the number of snippets. The stretch has no widget, and a cast of null simply yields
    // null. SnippetRow has no Q_OBJECT, hence dynamic_cast and not qobject_cast.
    for (int i = 0; i < _list->count(); ++i)
        if (dynamic_cast<SnippetRow*>(_list->itemAt(i)->widget())) ++rows;
    return rows;
}

// Text that is blank after trimming adds nothing and stays in the field. Otherwise the field is
// emptied and focused again, so that several snippets can be entered in a row.
void AiSnippetsDialog::add() {
    const QString text = jsTrimmed(_field->toPlainText());
    if (text.isEmpty()) return;
    appSettings().addAiChatSnippetFor(snippetLang(), text);
    _field->clear();
    _field->setFocus();
}

// The text is stored before accept(), so it is there for whoever reacts to the dialog closing. The
// close button rejects instead and leaves it empty.
void AiSnippetsDialog::choose(const QString& text) {
    _chosen = text;
    accept();
}

void AiSnippetsDialog::_rebuildList() {
    while (QLayoutItem* item = _list->takeAt(0)) {
        // A row may be the sender of the change that rebuilds the list: delete it later.
        if (QWidget* w = item->widget()) {
            // The widget stays a child of the list until the event loop deletes it, so it is
            // hidden now to keep it from showing among the new rows.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the layout item over to the caller; it is an object apart from the widget,
        // and the stretch has one too.
        delete item;
    }
    const QString lang = snippetLang();
    const QStringList snippets = appSettings().aiChatSnippetsFor(lang);
    const QStringList favourites = appSettings().aiChatSnippetFavoritesFor(lang);
    if (snippets.isEmpty()) {
        auto* none = new QLabel(trKey("aiChatNoSnippets"), _list->parentWidget());
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(kFaint)));
        _list->addWidget(none);
    }
    for (int i = 0; i < snippets.size(); ++i) {
        const QString s = snippets[i];
        // The row captures the whole text, so choosing it returns more than the label may show.
        auto* row = new SnippetRow([this, s] { choose(s); }, _list->parentWidget());
        row->setStyleSheet(QStringLiteral("SnippetRow, QFrame { border-bottom: 1px solid %1; }").arg(palette::hex(palette::kCoolGrey200)));
        auto* line = new QHBoxLayout(row);
        auto* star = new QToolButton(row);
        const bool fav = favourites.contains(s);
        star->setText(fav ? QStringLiteral("★") : QStringLiteral("☆"));
        star->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(fav ? palette::kAmberAccent : kFaint)));
        star->setToolTip(trKey("aiChatSnippetPin"));
        // The language is the one the row was listed under, so the star still changes that list if
        // the UI language has switched since. Stars go by text, so two equal snippets share
        // theirs.
        connect(star, &QToolButton::clicked, this, [lang, s] { appSettings().toggleAiChatSnippetFavoriteFor(lang, s); });
        line->addWidget(star);
        auto* text = new QLabel(s, row);
        text->setWordWrap(true);
        // Three lines at most; the rest of a longer snippet is cut off in the list.
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 3 + 4);
        text->setStyleSheet(QStringLiteral("font-size: 13pt;"));
        line->addWidget(text, 1);
        auto* remove = new QToolButton(row);
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(trKey("commonDelete"));
        // Removal goes by position, which tells equal snippets apart but ties the row to the list
        // as it was read in this rebuild. After position 0 of three is removed, the former second
        // snippet is at 0, so the rows must be built again before the next removal; the changed
        // signal sees to that.
        connect(remove, &QToolButton::clicked, this, [lang, i] { appSettings().removeAiChatSnippetAtFor(lang, i); });
        line->addWidget(remove);
        _list->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    _list->addStretch();
}

} // namespace zelvora
