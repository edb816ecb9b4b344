#include "ui/common/reflect_tag_picker.h"

#include "platform/preferences.h"
#include "services/library/bilingual_text.h"
#include "services/records/reflection_tag_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/common/still_shown_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

// The question before a topic is deleted: answers true for "Delete", false for "Cancel".
QWidget* deleteQuestion(const ReflectTag& tag, int items) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("tagDeleteAsk"));
    box->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(box);
    auto* title = new QLabel(koreanUi() ? QStringLiteral("“# ") + tag.name + QStringLiteral("” 주제를 지울까요?")
                                        : l10n().tF(QStringLiteral("Delete topic “# {0}”?"), {tag.name}),
                             box);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    column->addWidget(title);
    auto* text = new QLabel(
        koreanUi() ? QStringLiteral("연결된 글 ") + QString::number(items) +
                         QStringLiteral("개에서 이 주제만 빠집니다. 글과 보석글·책갈피는 그대로 남습니다.")
                   : l10n().tF(QStringLiteral("The topic is removed from {0} linked items. The items themselves stay."),
                               {items}),
        box);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(koOrE("취소", "Cancel"), box);
    cancel->setObjectName(QStringLiteral("tagDeleteCancel"));
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, false); });
    row->addWidget(cancel);
    auto* yes = new QPushButton(koOrE("지우기", "Delete"), box);
    yes->setObjectName(QStringLiteral("tagDeleteYes"));
    yes->setStyleSheet(QStringLiteral("color:#B4533C;"));
    QObject::connect(yes, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, true); });
    row->addWidget(yes);
    column->addLayout(row);
    return box;
}

} // namespace

int ReflectTagPicker::widthFor(int screenWidth, std::optional<double> stored) {
    const double upper = 0.92 * screenWidth;
    const double lower = std::min(320.0, upper);
    const double w = stored ? *stored : (screenWidth >= 900 ? 560.0 : 0.88 * screenWidth);
    return int(std::clamp(w, lower, upper));
}

ReflectTagPicker::ReflectTagPicker(QString itemKey, QString title, QWidget* parent)
    : QWidget(parent), _itemKey(std::move(itemKey)), _selection(reflectTags().tagsOf(_itemKey)) {
    setObjectName(QStringLiteral("reflectTagPicker"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    auto* heading = new QLabel(koOrE("태그 · 성찰 주제", "Tags · reflection topics"), this);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPixelSize(16);
    heading->setFont(hf);
    head->addWidget(heading, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("tagPanelClose"));
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { ModalOverlay::finishFrom(this, {}); });
    head->addWidget(close);
    column->addLayout(head);
    _badge = new QLabel(this);
    _badge->setObjectName(QStringLiteral("tagPanelBadge"));
    _badge->setStyleSheet(QStringLiteral("color:grey"));
    column->addWidget(_badge);
    if (!title.isEmpty()) {
        auto* sub = new QLabel(title, this);
        sub->setObjectName(QStringLiteral("tagPanelTitle"));
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("color:grey"));
        column->addWidget(sub);
    }

    auto* newRow = new QHBoxLayout;
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("tagPanelNew"));
    _field->setPlaceholderText(QStringLiteral("+ ") +
                               koOrE("새 주제 — 예: 인내, 봉사, 가정의 화합", "New topic — e.g. Patience, Service, Unity"));
    connect(_field, &QLineEdit::returnPressed, this, [this] { _addName(_field->text()); });
    newRow->addWidget(_field, 1);
    auto* add = new QPushButton(koOrE("추가", "Add"), this);
    add->setObjectName(QStringLiteral("tagPanelAdd"));
    connect(add, &QPushButton::clicked, this, [this] { _addName(_field->text()); });
    newRow->addWidget(add);
    column->addLayout(newRow);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _chipBox = new QWidget(scroll);
    _chips = new FlowLayout(_chipBox, 6, 6);
    scroll->setWidget(_chipBox);
    column->addWidget(scroll, 1);

    auto* save = new QPushButton(koOrE("저장", "Save"), this);
    save->setObjectName(QStringLiteral("tagPanelSave"));
    connect(save, &QPushButton::clicked, this, &ReflectTagPicker::_save);
    column->addWidget(save, 0, Qt::AlignRight);

    connect(&reflectTags(), &ReflectionTagService::changed, this, &ReflectTagPicker::_rebuildChips);
    _rebuildChips();
}

void ReflectTagPicker::_rebuildChips() {
    while (QLayoutItem* item = _chips->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    ReflectionTagService& store = reflectTags();
    const int tagCount = int(store.tags().size());
    const int itemCount = int(store.links().size());
    _badge->setText(koreanUi() ? QStringLiteral("태그 %1 · 걸린 글 %2").arg(tagCount).arg(itemCount)
                               : l10n().tF(QStringLiteral("{0} tags · {1} items"), {tagCount, itemCount}));
    // A topic deleted meanwhile leaves the selection.
    _selection.removeIf([&](const QString& id) { return !store.byId(id); });
    for (const ReflectTag& tag : store.tags()) {
        const QColor c = reflectTagColour(tag.c);
        const bool on = _selection.contains(tag.id);
        auto* chip = new ReflectTagChip(tag.id, _chipBox);
        chip->setObjectName(QStringLiteral("tagPanelChip"));
        chip->setProperty("selected", on);
        chip->setTextFormat(Qt::RichText);
        chip->setText(QStringLiteral("%1<b style=\"color:%2\"># %3</b> <small style=\"color:grey\">%4</small>")
                          .arg(on ? QStringLiteral("✓ ") : QString(), reflectTagRgba(c, 1.0), tag.name.toHtmlEscaped())
                          .arg(store.itemsOf(tag.id).size()));
        chip->setStyleSheet(QStringLiteral("QLabel{background:%1;border:1px solid %2;border-radius:12px;"
                                           "padding:3px 10px;}")
                                .arg(on ? reflectTagRgba(c, 0.22) : QStringLiteral("transparent"),
                                     reflectTagRgba(c, 0.35)));
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &ReflectTagChip::tapped, this, &ReflectTagPicker::_toggle);
        _chips->addWidget(chip);
        auto* del = new QToolButton(_chipBox);
        del->setObjectName(QStringLiteral("tagPanelDelete"));
        del->setProperty("tagId", tag.id);
        del->setText(QStringLiteral("×"));
        del->setAutoRaise(true);
        del->setToolTip(koOrE("주제 지우기", "Delete topic"));
        connect(del, &QToolButton::clicked, this, [this, id = tag.id] {
            auto ask = _delete(id);
            Q_UNUSED(ask);
        });
        _chips->addWidget(del);
    }
}

void ReflectTagPicker::_addName(const QString& text) {
    const QString name = text.trimmed();
    if (name.isEmpty()) return;
    QString id;
    for (const ReflectTag& t : reflectTags().tags())
        if (t.name.trimmed().toLower() == name.toLower()) id = t.id;
    if (id.isEmpty()) id = reflectTags().add(name).id;
    _field->clear();
    if (!_selection.contains(id)) _selection << id;
    _rebuildChips();
}

void ReflectTagPicker::_toggle(const QString& id) {
    if (_selection.contains(id))
        _selection.removeAll(id);
    else
        _selection << id;
    _rebuildChips();
}

QCoro::Task<> ReflectTagPicker::_delete(QString id) {
    const ReflectTag* tag = reflectTags().byId(id);
    if (!tag) co_return;
    QPointer<ReflectTagPicker> self(this);
    QCoro::Task<QVariant> asked = ModalOverlay::open(this, deleteQuestion(*tag, int(reflectTags().itemsOf(id).size())));
    const QVariant answer = co_await asked;
    if (!self || !answer.toBool()) co_return;
    _selection.removeAll(id);
    reflectTags().remove(id);
}

void ReflectTagPicker::_save() {
    reflectTags().setTags(_itemKey, _selection);
    ModalOverlay::finishFrom(this, true);
}

QCoro::Task<> pickReflectTags(QWidget* context, QString itemKey, QString title) {
    reflectTags().load();
    StillShownGuard shown(context);
    if (!shown) co_return;
    std::optional<double> stored;
    try {
        stored = Preferences::instance().getDouble(QStringLiteral("tag_panel_w"));
    } catch (const std::exception&) {
    }
    auto* panel = new ReflectTagPicker(std::move(itemKey), std::move(title));
    // Tapping the dimmed page does nothing: only the panel's own buttons close it.
    QCoro::Task<QVariant> open = SideDrawer::open(context->window(), panel, SideDrawer::Side::right, false,
                                                  [stored](int w) { return ReflectTagPicker::widthFor(w, stored); });
    co_await open;
}

} // namespace zelvora
