/*
 * Lets the user tick gems of the gem library in a bottom sheet and copies the chosen ones into the
 * reference tray. pickGemsFromLibrary drives it: it loads the collections, opens the sheet, waits
 * for its result and hands the ids to addChosenGemsToTray. The sheet's state is the set of ticked
 * ids and the search filter, and a change to either makes _rebuild draw the rows, the count and
 * the add button again.
 */
#include "ui/prayer/gem_picker.h"

#include "services/library/bilingual_text.h"
#include "services/records/json_list_store.h"
#include "services/settings/l10n_service.h"
#include "services/records/prayer_collections.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Reads a field as text whatever its JSON type. A missing or null field gives an empty string, a
// string comes back without quotes, and anything else as its JSON text, so an id stored as the
// number 7 reads as "7".
QString textOf(const Json& gem, const char* name) {
    const auto it = gem.find(name);
    if (it == gem.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}



// The first three lines of a gem's text as the row shows them.
QString threeLines(const QString& text) {
    // Lines are those of the text itself, before word wrap: four lines a, b, c, d become a, b and
    // "c…", while three or fewer stay unchanged.
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= 3) return text;
    return lines.mid(0, 3).join(QLatin1Char('\n')) + QStringLiteral("…");
}

} // namespace

GemPickerSheet::GemPickerSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("gemPickerSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("\u25C7  ") + koOrE("보석글 매니저에서 가져오기", "Import from the gem library"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title, 1);
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("gemPickerCount"));
    header->addWidget(_count);
    column->addLayout(header);

    _search = new QLineEdit(this);
    _search->setPlaceholderText(QStringLiteral("\u2315 ") + koOrE("찾기", "Search"));
    column->addWidget(_search);
    // The filter is kept trimmed and in lower case because _rebuild compares it with lower-case
    // text: typing " Ave " searches for "ave".
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _filter = text.trimmed().toLower();
        _rebuild();
    });

    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("gemPickerList"));
    _list->setMinimumHeight(220);
    column->addWidget(_list, 1);
    _empty = new QLabel(koOrE("보석글 DB 가 비어 있습니다", "The gem library is empty"), this);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color: grey;"));
    _empty->setMinimumHeight(120);
    column->addWidget(_empty);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    _cancel = new QPushButton(koOrE("취소", "Cancel"), this);
    _add = new QPushButton(QStringLiteral("\u2B73  ") + koOrE("글감 박스에 넣기", "Add to tray"), this);
    _add->setDefault(true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_add);
    column->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, false); });
    // The chosen ids travel with the result: the sheet itself is deleted once it has closed.
    connect(_add, &QPushButton::clicked, this,
            [this] { ModalOverlay::finishFrom(this, QStringList(_selection.cbegin(), _selection.cend())); });
    // Comes last because it writes to the count, the list, the empty label and the add button,
    // which must all exist.
    _rebuild();
}

void GemPickerSheet::setChosen(const QString& gemId, bool chosen) {
    if (chosen == _selection.contains(gemId)) return;
    if (chosen)
        _selection.insert(gemId);
    else
        _selection.remove(gemId);
    _rebuild();
}

// Draws everything from _selection and _filter. The filter decides only which rows show: a ticked
// gem that the search hides stays selected, is still counted and is still added.
void GemPickerSheet::_rebuild() {
    const int n = int(_selection.size());
    _count->setText(koreanUi() ? QString::number(n) + QStringLiteral("개 고름")
                               : L10nService::instance().tF(QStringLiteral("{0} selected"), {n}));
    _add->setEnabled(n > 0);

    std::vector<const Json*> shown;
    for (const Json& gem : gemLibrary().items()) {
        if (!gem.is_object()) continue;
        const QString hay = (textOf(gem, "text") + QLatin1Char(' ') + textOf(gem, "source")).toLower();
        if (_filter.isEmpty() || hay.contains(_filter)) shown.push_back(&gem);
    }
    // Latest first by the stored time text; equal times keep the library's order.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const Json* a, const Json* b) { return textOf(*a, "at") > textOf(*b, "at"); });

    _list->clear();
    for (const Json* gem : shown) {
        const QString id = textOf(*gem, "id");
        auto* item = new QListWidgetItem(_list);
        auto* row = new QWidget(_list);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 4, 4, 4);
        auto* box = new QCheckBox(row);
        // Set before toggled is connected, so restoring a tick does not call setChosen.
        box->setChecked(_selection.contains(id));
        rowLayout->addWidget(box, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        auto* text = new QLabel(threeLines(textOf(*gem, "text")), row);
        text->setWordWrap(true);
        texts->addWidget(text);
        // Underscores become spaces for display only; the tray receives the source as stored.
        auto* source = new QLabel(textOf(*gem, "source").replace(QLatin1Char('_'), QLatin1Char(' ')), row);
        source->setStyleSheet(QStringLiteral("color: grey;"));
        texts->addWidget(source);
        rowLayout->addLayout(texts, 1);
        item->setData(Qt::UserRole, id);
        // Taken once the labels are in the row, because a list item does not take its height from
        // the widget set on it.
        item->setSizeHint(row->sizeHint());
        _list->setItemWidget(item, row);
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            // Rebuilding deletes the box whose signal this is: leave that to the next turn.
            QMetaObject::invokeMethod(this, [this, id, on] { setChosen(id, on); }, Qt::QueuedConnection);
        });
    }
    _list->setVisible(!shown.empty());
    _empty->setVisible(shown.empty());
}

void addChosenGemsToTray(const QSet<QString>& gemIds) {
    RefTrayService& tray = RefTrayService::instance();
    // Cards are compared by text and source joined with a bar, as in "Pax|John 14". A gem whose
    // key is found is skipped even if its fullSource or textEn differs.
    QSet<QString> onTray;
    for (const RefCard& card : tray.cards()) onTray.insert(card.text + QLatin1Char('|') + card.source);
    // Copied first: every card added goes through the tray hook, which may add to the library.
    const std::vector<Json> gems = gemLibrary().items();
    for (const Json& gem : gems) {
        if (!gem.is_object() || !gemIds.contains(textOf(gem, "id"))) continue;
        const QString text = textOf(gem, "text");
        const QString source = textOf(gem, "source");
        if (onTray.contains(text + QLatin1Char('|') + source)) continue;
        RefCard card;
        card.text = text;
        card.source = source;
        const QString full = textOf(gem, "fullSource");
        card.fullSource = full.isEmpty() ? source : full;
        card.textEn = textOf(gem, "textEn");
        tray.add(card);
    }
}

QCoro::Task<> pickGemsFromLibrary(QWidget* context) {
    QPointer<QWidget> from(context);
    co_await initPrayerCollections();
    // Loading can suspend the coroutine, and the widget may be deleted meanwhile; the QPointer is
    // then null and no sheet is opened.
    if (!from) co_return;
    const QVariant result = co_await BottomSheet::open(from, new GemPickerSheet());
    // Cancel gives false and a dismissed sheet gives nothing; only the add button finishes with a
    // string list.
    if (result.typeId() != QMetaType::QStringList) co_return;
    const QStringList ids = result.toStringList();
    addChosenGemsToTray(QSet<QString>(ids.cbegin(), ids.cend()));
}

} // namespace zelvora
