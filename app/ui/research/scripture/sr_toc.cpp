#include "ui/research/scripture/sr_toc.h"

#include "services/settings/l10n_service.h"
#include "ui/research/scripture/sr_cards.h"
#include "ui/research/scripture/sr_page_state.h"
#include "ui/research/scripture/sr_toc_glide.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

SrTocPanel::SrTocPanel(SrPageState* page, QWidget* parent) : QWidget(parent), _page(page) {
    setObjectName(QStringLiteral("srToc"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#srToc { background: #FAFCFB; border-right: 1px solid #D5E3E0; }"
                                 "QListWidget { background: transparent; border: none; }"
                                 "QListWidget::item { padding: 6px 8px; color: #263238; }"
                                 "QListWidget::item:selected { background: #E6F4F1; color: #00695C; "
                                 "border-left: 3px solid #00695C; font-weight: 800; }"));
    L10nService& l10n = L10nService::instance();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(10, 6, 4, 6);
    auto* title = new QLabel(l10n.tr(QStringLiteral("srContents")), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: #00695C;"));
    head->addWidget(title, 1);
    _collapse = new QToolButton(this);
    _collapse->setObjectName(QStringLiteral("srTocCollapse"));
    _collapse->setText(QStringLiteral("«"));
    _collapse->setAutoRaise(true);
    _collapse->setToolTip(l10n.tr(QStringLiteral("srCollapseContents")));
    connect(_collapse, &QToolButton::clicked, this, [this] { _page->_setTocOpen(false); });
    head->addWidget(_collapse);
    col->addLayout(head);
    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("srTocList"));
    _list->setFocusPolicy(Qt::StrongFocus);
    _list->setWordWrap(true);
    _list->setAutoScroll(false); // the chosen entry glides to the middle instead
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    col->addWidget(_list, 1);
    connect(_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (_filling || row < 0) return;
        const QVariant v = _list->item(row)->data(Qt::UserRole);
        _page->_setChFilter(v.isNull() ? std::nullopt : std::optional<QString>(v.toString()));
        srTocGlideTo(_list, row);
    });
}

void SrTocPanel::rebuild() {
    _filling = true;
    _list->clear();
    L10nService& l10n = L10nService::instance();
    auto add = [&](const std::optional<QString>& ch, const QString& label, int count) {
        QString text = label + QStringLiteral("  ·  ") + QString::number(count);
        if (ch) {
            const QString en = _page->_chTitlesEn.value(*ch);
            if (!en.isEmpty() && en != label) text += QLatin1Char('\n') + en;
        }
        auto* item = new QListWidgetItem(text, _list);
        item->setData(Qt::UserRole, ch ? QVariant(*ch) : QVariant());
        item->setData(Qt::UserRole + 1, count);
        if (_page->_chFilter == ch) _list->setCurrentItem(item);
        if (QWidget* badges = _page->_cards ? _page->_cards->tocBadges(ch, _list) : nullptr) {
            _list->setItemWidget(item, badges);
            item->setToolTip(badges->toolTip());
        }
    };
    add(std::nullopt, l10n.tr(QStringLiteral("srAllChapters")), int(_page->_cells.size()));
    QHash<QString, int> counts;
    for (const SrCell& c : _page->_cells) counts[c.ch]++;
    for (const QString& ch : _page->_chs()) add(ch, _page->_chLabel(ch), counts.value(ch));
    _collapse->setVisible(!_page->_phone);
    srTocGlideTo(_list, _list->currentRow(), false);
    _filling = false;
}

} // namespace zelvora
