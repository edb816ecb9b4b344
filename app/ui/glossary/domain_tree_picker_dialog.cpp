/*
 * Shows one domain template as a two-level tree of tick boxes and turns the ticked leaves into a
 * glossary name and content. open starts _load, which waits for the template, ticks the leaves and
 * calls _build. From then on a click in the tree goes to toggleBranch or toggleLeaf, which change
 * _selected and finish in _sync. _selected holds the real state: boxes, term count and Create
 * button are painted from it. Both buttons close through ModalOverlay::finishFrom, whose value
 * open turns back into a result.
 */
#include "ui/glossary/domain_tree_picker_dialog.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString tpTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

// Korean shows the Korean name and every other language the English one. An empty name falls back
// to the other, so ko "" with en "Law" reads "Law" in Korean too.
QString tpLabelOf(const QString& ko, const QString& en) {
    const bool korean = L10nService::instance().currentCode() == QLatin1String("ko");
    if (korean) return ko.isEmpty() ? en : ko;
    return en.isEmpty() ? ko : en;
}

} // namespace

DomainTreePickerDialog::DomainTreePickerDialog(QString templateKey, QWidget* parent)
    : QWidget(parent), _key(std::move(templateKey)) {
    setObjectName(QStringLiteral("domainTreePicker"));
    setMinimumSize(460, 520);
}

QCoro::Task<> DomainTreePickerDialog::_load() {
    // The widget can be closed while the template loads, so the pointer is tested after the wait,
    // before a member is touched.
    QPointer<DomainTreePickerDialog> self(this);
    auto loading = DomainTemplateService::instance().load(_key);
    std::optional<DomainTemplate> tpl = co_await loading;
    if (!self) co_return;
    _tpl = std::move(tpl);
    _loading = false;
    if (_tpl) {
        // The ticks must be in _selected before _build, because _build ends in _sync, which paints
        // the boxes from that set.
        for (int b = 0; b < _tpl->branches.size(); ++b)
            for (int l = 0; l < _tpl->branches[b].leaves.size(); ++l)
                _selected.insert(DomainTemplateService::leafKey(b, l));
    }
    _build();
}

// Runs once per dialog, since it installs the widget's layout. Without a template it shows the
// failure text and a close button, and _tree, _count and _create stay null, which is why _sync
// tests _tree first.
void DomainTreePickerDialog::_build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 12);
    if (!_tpl) {
        auto* fail = new QLabel(tpTr("domainTplLoadFail"), this);
        fail->setObjectName(QStringLiteral("domainTplLoadFail"));
        fail->setWordWrap(true);
        column->addWidget(fail, 1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* close = new QPushButton(tpTr("commonClose"), this);
        close->setObjectName(QStringLiteral("domainTplCancel"));
        connect(close, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
        row->addWidget(close);
        column->addLayout(row);
        return;
    }
    auto* head = new QLabel(QStringLiteral("🌳  ") + _tpl->nameFor(L10nService::instance().currentCode()), this);
    QFont f = head->font();
    f.setPixelSize(17);
    f.setBold(true);
    head->setFont(f);
    column->addWidget(head);
    auto* hint = new QLabel(tpTr("domainTplHint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #777;"));
    column->addWidget(hint);
    _tree = new QTreeWidget(this);
    _tree->setObjectName(QStringLiteral("domainTplTree"));
    _tree->setHeaderHidden(true);
    for (int b = 0; b < _tpl->branches.size(); ++b) {
        const DomainBranch& branch = _tpl->branches[b];
        auto* bi = new QTreeWidgetItem(_tree, {tpLabelOf(branch.ko, branch.en)});
        // Two data roles tell the change handler what was clicked: the branch index, then the leaf
        // index, with -1 for the branch itself. The first branch carries (0, -1) and its second
        // leaf (0, 1).
        bi->setData(0, Qt::UserRole, b);
        bi->setData(0, Qt::UserRole + 1, -1);
        bi->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        for (int l = 0; l < branch.leaves.size(); ++l) {
            const DomainLeaf& leaf = branch.leaves[l];
            auto* li = new QTreeWidgetItem(bi, {QStringLiteral("%1  (%2)").arg(tpLabelOf(leaf.ko, leaf.en)).arg(leaf.terms.size())});
            li->setData(0, Qt::UserRole, b);
            li->setData(0, Qt::UserRole + 1, l);
            li->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        }
        bi->setExpanded(true);
    }
    // Connected after the items are filled in, so the setData and setFlags calls above do not
    // reach it. The handler reads just the indices, not the new check state: the toggle flips
    // _selected and _sync then paints the box to match.
    connect(_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (_syncing) return;
        const int b = item->data(0, Qt::UserRole).toInt();
        const int l = item->data(0, Qt::UserRole + 1).toInt();
        if (l < 0) {
            toggleBranch(b);
        } else {
            toggleLeaf(b, l);
        }
    });
    column->addWidget(_tree, 1);
    auto* row = new QHBoxLayout;
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("domainTplCount"));
    row->addWidget(_count, 1);
    auto* cancel = new QPushButton(tpTr("commonCancel"), this);
    cancel->setObjectName(QStringLiteral("domainTplCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    row->addWidget(cancel);
    _create = new QPushButton(tpTr("domainTplCreate"), this);
    _create->setObjectName(QStringLiteral("domainTplCreate"));
    _create->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 14px; border-radius: 6px; }"
                                          "QPushButton:disabled { background: #BBB; }")
                               .arg(palette::kBrand.name()));
    connect(_create, &QPushButton::clicked, this, [this] {
        // Exactly two strings, name then content, is the form open recognises as a pick; Cancel
        // sends an empty QVariant instead.
        const std::optional<DomainTreePickerResult> r = result();
        if (r) ModalOverlay::finishFrom(this, QStringList{r->name, r->content});
    });
    row->addWidget(_create);
    column->addLayout(row);
    _sync();
}

// Adds up the terms of ticked leaves, not the leaves: two ticked leaves with 12 and 5 terms give
// 17.
int DomainTreePickerDialog::selectedTermCount() const {
    if (!_tpl) return 0;
    int n = 0;
    for (int b = 0; b < _tpl->branches.size(); ++b)
        for (int l = 0; l < _tpl->branches[b].leaves.size(); ++l)
            if (_selected.contains(DomainTemplateService::leafKey(b, l))) n += int(_tpl->branches[b].leaves[l].terms.size());
    return n;
}

void DomainTreePickerDialog::toggleLeaf(int branch, int leaf) {
    const QString key = DomainTemplateService::leafKey(branch, leaf);
    // QSet::remove returns false when the key was absent, so the same call both unticks and tells
    // whether to tick.
    if (!_selected.remove(key)) _selected.insert(key);
    _sync();
}

void DomainTreePickerDialog::toggleBranch(int branch) {
    if (!_tpl || branch < 0 || branch >= _tpl->branches.size()) return;
    // Read before the loop, which changes what branchState would answer. Only a fully ticked
    // branch is cleared; a partly ticked one is filled. With 1 of 3 leaves ticked, the first click
    // gives 3 and the next gives 0.
    const bool all = branchState(branch) == Qt::Checked;
    for (int l = 0; l < _tpl->branches[branch].leaves.size(); ++l) {
        const QString key = DomainTemplateService::leafKey(branch, l);
        if (all) {
            _selected.remove(key);
        } else {
            _selected.insert(key);
        }
    }
    _sync();
}

Qt::CheckState DomainTreePickerDialog::branchState(int branch) const {
    if (!_tpl) return Qt::Unchecked;
    int on = 0;
    const int n = int(_tpl->branches[branch].leaves.size());
    for (int l = 0; l < n; ++l)
        if (_selected.contains(DomainTemplateService::leafKey(branch, l))) ++on;
    // The n > 0 test keeps a branch without leaves unchecked, as 0 of 0 would otherwise count as
    // all. The index must be in range here; toggleBranch tests it before calling.
    if (n > 0 && on == n) return Qt::Checked;
    return on == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
}

void DomainTreePickerDialog::_sync() {
    if (!_tree) return;
    // setCheckState makes the tree emit itemChanged, and without this flag the handler would take
    // the repaint for a click and toggle the selection again.
    _syncing = true;
    for (int b = 0; b < _tree->topLevelItemCount(); ++b) {
        QTreeWidgetItem* bi = _tree->topLevelItem(b);
        bi->setCheckState(0, branchState(b));
        for (int l = 0; l < bi->childCount(); ++l)
            bi->child(l)->setCheckState(0, _selected.contains(DomainTemplateService::leafKey(b, l)) ? Qt::Checked
                                                                                                    : Qt::Unchecked);
    }
    _syncing = false;
    _count->setText(tpTr("domainTplSelectedCount").replace(QStringLiteral("{n}"), QString::number(selectedTermCount())));
    // With nothing ticked Create is disabled, so the button cannot deliver a glossary built from
    // an empty selection.
    _create->setEnabled(!_selected.isEmpty());
}

std::optional<DomainTreePickerResult> DomainTreePickerDialog::result() const {
    if (!_tpl) return std::nullopt;
    return DomainTreePickerResult{_tpl->name, DomainTemplateService::buildContent(*_tpl, _selected)};
}

QCoro::Task<std::optional<DomainTreePickerResult>> DomainTreePickerDialog::open(QWidget* from, QString templateKey) {
    auto* picker = new DomainTreePickerDialog(templateKey);
    QPointer<DomainTreePickerDialog> ptr(picker);
    (void)picker->_load();
    auto shown = ModalOverlay::open(from, picker);
    const QVariant answer = co_await shown;
    const QStringList picked = answer.toStringList();
    // Dismissal and Cancel yield no two-string list, so any other size means that nothing was
    // picked.
    if (picked.size() != 2) co_return std::nullopt;
    co_return DomainTreePickerResult{picked[0], picked[1]};
}

} // namespace zelvora
