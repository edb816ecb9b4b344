/*
 * Builds a row of clickable chips for the items linked to one key and opens an item when its chip
 * is clicked. linkedItemsOf finds the items with the tag lookup passed to it, linkedItemsRow lays
 * them out once, and a click hands a copy of the item to the coroutine openLinked. The row is a
 * snapshot: later tag or language changes need a new row.
 */
#include "ui/common/linked_items_row.h"

#include "services/library/bilingual_text.h"
#include "services/reading/gem_open.h"
#include "services/records/reflection_tag_service.h"
#include "ui/common/flow_layout.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "util/debug_log.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace zelvora {

namespace {

constexpr int kShownChips = 8;

// Both parameters are taken by value, so they live in the coroutine's frame and outlast the click
// that started it.
QCoro::Task<> openLinked(QPointer<QWidget> screen, LinkedItem item) {
    bool opened = false;
    try {
        QCoro::Task<bool> open = item.open();
        opened = co_await open;
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("[GEM] linked open failed: key=") + item.key + QStringLiteral(" error=") +
                 QString::fromUtf8(e.what()));
    }
    // The screen may have been destroyed while the open was awaited, so the guard is tested here,
    // after the wait. A throw leaves opened false and reaches the same message.
    if (opened || !screen) co_return;
    SnackBarHost::showMessage(screen, koOrE("이 글의 책을 서재에서 찾지 못했습니다",
                                            "Could not find this passage\u2019s book in the library"));
}

} // namespace

QWidget* linkedItemsRow(QWidget* screen, const QString& itemKey, const QColor& colour, QWidget* parent) {
    const QList<LinkedItem> items =
        linkedItemsOf(itemKey, [](const QString& key) { return reflectTags().tagsOf(key); });
    if (items.isEmpty()) return nullptr;
    const bool ko = koreanUi();
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("linkedItemsRow"));
    auto* flow = new FlowLayout(row, 4, 4);
    const QString count = QString::number(items.size());
    auto* head = new QLabel(ko ? QStringLiteral("함께 걸린 글 ") + count
                               : L10nService::instance().tF(QStringLiteral("Linked items {0}"), {count}),
                            row);
    head->setObjectName(QStringLiteral("linkedItemsHead"));
    head->setStyleSheet(QStringLiteral("QLabel{color:%1;font-size:11px;font-weight:600;}").arg(colour.name()));
    flow->addWidget(head);
    QPointer<QWidget> context(screen);
    for (qsizetype i = 0; i < items.size() && i < kShownChips; ++i) {
        const LinkedItem& item = items[i];
        auto* chip = new QToolButton(row);
        chip->setObjectName(QStringLiteral("linkedItem"));
        chip->setProperty("itemKey", item.key);
        chip->setAutoRaise(true);
        chip->setCursor(Qt::PointingHandCursor);
        const QString mark = item.kind == u"gem" ? QStringLiteral("\U0001F48E ") : QStringLiteral("\U0001F516 ");
        chip->setText(mark + item.shortText(ko));
        chip->setToolTip(item.full(ko));
        chip->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border:1px solid %3;"
                                           "border-radius:9px;padding:0px 6px;font-size:11px;}")
                                .arg(colour.name(), reflectTagRgba(colour, 0.08), reflectTagRgba(colour, 0.3)));
        // items ends with this function, so the lambda copies the item. Dropping the QCoro task
        // does not cancel it; the coroutine runs on to its end.
        QObject::connect(chip, &QToolButton::clicked, row, [context, item] { (void)openLinked(context, item); });
        flow->addWidget(chip);
    }
    // The head counts all items: with 11 linked it says 11, eight chips follow and this label
    // reads +3.
    if (items.size() > kShownChips) {
        auto* rest = new QLabel(QStringLiteral("+") + QString::number(items.size() - kShownChips), row);
        rest->setObjectName(QStringLiteral("linkedItemsRest"));
        rest->setStyleSheet(QStringLiteral("QLabel{color:%1;font-size:11px;}").arg(colour.name()));
        flow->addWidget(rest);
    }
    return row;
}

} // namespace zelvora
