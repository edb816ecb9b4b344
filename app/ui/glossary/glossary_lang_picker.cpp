/*
 * Lists candidate languages under a search field and returns the code of the clicked one. The
 * constructor builds the widgets, connects them and fills the list once; after that each edit of
 * the search text rebuilds it from the unchanged candidate codes. Every row carries its code as
 * item data, which both the click handler and shownCodes read instead of the visible text. The
 * static open awaits the overlay and yields no value when the answer is invalid, as after Cancel.
 */
#include "ui/glossary/glossary_lang_picker.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "util/locale_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Native name from the locale table, or a null string for a code the table lacks; callers test
// isEmpty and supply their own fallback.
QString tableNative(const QString& code) {
    const LocaleInfo* row = kLocaleByCode().find(code);
    return row ? row->nativeName : QString();
}

QString tableEnglish(const QString& code) {
    const LocaleInfo* row = kLocaleByCode().find(code);
    return row ? row->englishName : QString();
}

} // namespace

// The codes are taken as given: order and duplicates carry over into the list.
GlossaryLangPicker::GlossaryLangPicker(QStringList codes, QWidget* parent) : QWidget(parent), _codes(std::move(codes)) {
    auto& l10n = L10nService::instance();
    setObjectName(QStringLiteral("glossaryLangPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    auto* title = new QLabel(l10n.tr(QStringLiteral("glossaryAddLangTitle")), this);
    QFont f = title->font();
    f.setPixelSize(17);
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);

    auto* area = new QWidget(this);
    area->setFixedSize(380, 460);
    auto* inner = new QVBoxLayout(area);
    inner->setContentsMargins(0, 0, 0, 0);
    _search = new QLineEdit(area);
    _search->setObjectName(QStringLiteral("glossaryLangSearch"));
    _search->setPlaceholderText(l10n.tr(QStringLiteral("commonSearch")));
    _search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    inner->addWidget(_search);
    _list = new QListWidget(area);
    _list->setObjectName(QStringLiteral("glossaryLangList"));
    // Stretch 1 gives the list all the height of the fixed area that the search field leaves.
    inner->addWidget(_list, 1);
    column->addWidget(area);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), this);
    cancel->setObjectName(QStringLiteral("glossaryLangCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    row->addWidget(cancel);
    column->addLayout(row);

    connect(_search, &QLineEdit::textChanged, this, &GlossaryLangPicker::_filter);
    connect(_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ModalOverlay::finishFrom(this, item->data(Qt::UserRole).toString()); });
    // An empty field emits no textChanged by itself, so the first fill is an explicit call. It has
    // to come after _search and _list exist, as _filter uses both.
    _filter();
    // The widget is not on screen yet inside its constructor, so the focus request waits for the
    // next turn of the event loop. Passing _search as context drops the call if the field is
    // deleted first.
    QTimer::singleShot(0, _search, [s = _search] { s->setFocus(); });
}

// Substring search over code, native name and English name, joined by spaces. With a row "de",
// "Deutsch", "German" the text is "de deutsch german", so "deu", "germ" and even "deutsch ger"
// match. Only this text is lower-cased here, so a query with capitals would find nothing. A code
// missing from the table can still be found by the code itself.
bool GlossaryLangPicker::matches(const QString& code, const QString& query) {
    if (query.isEmpty()) return true;
    const QString hay = (code + QLatin1Char(' ') + tableNative(code) + QLatin1Char(' ') + tableEnglish(code)).toLower();
    return hay.contains(query);
}

// Rebuilds the list from _codes on each change. clear deletes the old items, so no QListWidgetItem
// pointer may be kept across an edit of the search text.
void GlossaryLangPicker::_filter() {
    const QString query = _search->text().trimmed().toLower();
    _list->clear();
    for (const QString& code : _codes) {
        if (!matches(code, query)) continue;
        // Without a table name the code stands in, so such a row shows the code on both lines
        // rather than a blank.
        const QString native = tableNative(code).isEmpty() ? code : tableNative(code);
        const QString english = tableEnglish(code).isEmpty() ? code : tableEnglish(code);
        // Passing _list to the constructor appends the item and gives the list ownership; an extra
        // addItem is not needed.
        auto* item = new QListWidgetItem(native + QLatin1Char('\n') + english + QStringLiteral(" · ") + code, _list);
        item->setData(Qt::UserRole, code);
        // Two lines per row: the list does not measure multi-line texts by itself.
        item->setSizeHint(QSize(0, 2 * _list->fontMetrics().height() + 12));
    }
}

// Reads the codes back from the rows, so the result follows the current filter and keeps the
// display order.
QStringList GlossaryLangPicker::shownCodes() const {
    QStringList out;
    for (int i = 0; i < _list->count(); ++i)
        out << _list->item(i)->data(Qt::UserRole).toString();
    return out;
}

QCoro::Task<std::optional<QString>> GlossaryLangPicker::open(QWidget* from, QStringList codes) {
    const QVariant chosen = co_await ModalOverlay::open(from, new GlossaryLangPicker(std::move(codes)));
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toString();
}

} // namespace zelvora
