/*
 * Shows the offered UI languages as a searchable list and applies the one that is picked. A single
 * rebuild step serves the first display, each edit of the search text and each change signal of
 * the localisation service: it fetches the available codes, filters and sorts them against the
 * stored query, and makes the rows anew. Picking a row sets the locale first and then asks the
 * holder to close the sheet, which does not close itself.
 */
#include "ui/reader/language_picker_sheet.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/sheet_header.h"
#include "ui/common/sheets/sheet_presenter.h"
#include "ui/theme/app_theme.h"
#include "util/locale_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

const QStringList& LanguagePickerSheet::offeredCodes() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const QStringList codes = {"ko", "en", "ja", "zh", "zh_TW", "zh_HK", "es", "fr", "de",
                                      "it", "pt", "ru", "ar", "fa",    "hi",    "bn", "id", "ms",
                                      "th", "vi", "tr", "nl", "pl",    "ro",    "hu", "sw", "bg"};
    return codes;
}

QStringList LanguagePickerSheet::codesFor(const QStringList& available, const QString& query) {
    QStringList codes;
    // Codes that are not offered and repeats fall out here: available codes en, xx, en leave just
    // en.
    for (const QString& c : available)
        if (offeredCodes().contains(c) && !codes.contains(c)) codes << c;
    // QString's operator< compares UTF-16 code units, as the order asks.
    std::stable_sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
        // The sort is stable, so two codes with equal native names keep their order from the
        // available list.
        return localeNativeName(a) < localeNativeName(b);
    });
    const QString q = query.trimmed().toLower();
    // A query of nothing but spaces counts as empty and keeps the whole sorted list.
    if (q.isEmpty()) return codes;
    QStringList out;
    // The filter walks the sorted list, so matches keep that order. The query "ZH" becomes "zh"
    // and matches zh, zh_TW and zh_HK by their codes.
    for (const QString& c : std::as_const(codes))
        if (localeNativeName(c).toLower().contains(q) || localeEnglishName(c).toLower().contains(q) ||
            c.toLower().contains(q))
            out << c;
    return out;
}

LanguagePickerSheet::LanguagePickerSheet(QWidget* parent) : QWidget(parent) {
    applyTheme(this, colorTheme());
    setAutoFillBackground(false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    root->setSpacing(8);

    auto* header = new SheetHeader(this);
    header->row()->setSpacing(8);
    header->addIcon(QIcon::fromTheme(QStringLiteral("preferences-desktop-locale"),
                                     style()->standardIcon(QStyle::SP_DriveNetIcon))
                        .pixmap(20, 20));
    _title = header->title();
    _close = header->addCloseButton(QIcon());
    root->addWidget(header);
    connect(header, &SheetHeader::closeRequested, this, &LanguagePickerSheet::closeRequested);

    _search = new QLineEdit(this);
    _search->setClearButtonEnabled(true);
    _search->addAction(QIcon::fromTheme(QStringLiteral("edit-find"),
                                        style()->standardIcon(QStyle::SP_FileDialogContentsView)),
                       QLineEdit::LeadingPosition);
    _search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #70787C; border-radius: 8px; "
                                          "padding: 3px 6px; background: white; }"
                                          "QLineEdit:focus { border: 2px solid #04677E; }"));
    root->addWidget(_search);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Kept as a member so that a rebuild after a language change still filters by the text in
        // the field.
        _query = text.trimmed();
        _rebuild();
    });

    _list = new QListWidget(this);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setStyleSheet(QStringLiteral("QListWidget { background: white; }"
                                        "QListWidget::item { padding: 6px 4px; }"));
    root->addWidget(_list, 1);
    // The code is copied out of the item before choose() runs, because a language change can
    // rebuild the list and delete the item.
    connect(_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString()); });

    // _rebuild uses the title, the search field and the list, so it may first run once all three
    // exist.
    connect(&L10nService::instance(), &L10nService::changed, this, &LanguagePickerSheet::_rebuild);
    _rebuild();
}

void LanguagePickerSheet::_rebuild() {
    L10nService& l = L10nService::instance();
    _title->setText(l.tE(QStringLiteral("Language")));
    _search->setPlaceholderText(l.tr(QStringLiteral("wqmSearch")));
    _shown = codesFor(l.availableLocaleCodes(), _query);
    const QString current = l.uiLanguage();
    _list->clear();
    for (const QString& code : std::as_const(_shown)) {
        auto* item = new QListWidgetItem(_list);
        item->setData(Qt::UserRole, code);
        // Made without a parent; setItemWidget below hands the row to the list, which then owns
        // it.
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 2, 8, 2);
        auto* flag = new QLabel(localeFlag(code), row);
        QFont ff = flag->font();
        ff.setPixelSize(18);
        flag->setFont(ff);
        auto* name = new QLabel(localeNativeName(code) + QStringLiteral(" (") + localeEnglishName(code) +
                                    QStringLiteral(")"),
                                row);
        name->setObjectName(QStringLiteral("languageName"));
        // Right-to-left names stay in the column with the others.
        name->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
        QFont nf = name->font();
        nf.setBold(code == current);
        name->setFont(nf);
        h->addWidget(flag);
        h->addWidget(name, 1);
        if (code == current) {
            auto* check = new QLabel(QStringLiteral("✓"), row);
            check->setObjectName(QStringLiteral("currentMark"));
            check->setStyleSheet(QStringLiteral("color: #04677E; font-weight: bold;"));
            h->addWidget(check);
        }
        // The item has no text of its own, so this hint, and not the row widget, gives the row its
        // height of 40.
        item->setSizeHint(QSize(0, 40));
        _list->setItemWidget(item, row);
    }
}

void LanguagePickerSheet::choose(const QString& code) {
    // Becomes null if the sheet is deleted during the locale change, so the check below does not
    // touch a destroyed object.
    QPointer<LanguagePickerSheet> self(this);
    L10nService::instance().setLocaleByCode(code);
    // The language change may rebuild what holds the sheet; close only while it is still shown.
    if (self) emit self->closeRequested();
}

// Paints the white ground itself, since the constructor switches the automatic background fill
// off.
void LanguagePickerSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

void showLanguagePicker(QWidget* context) {
    SheetPresenter::present(context, new LanguagePickerSheet, 0.82);
}

} // namespace zelvora
