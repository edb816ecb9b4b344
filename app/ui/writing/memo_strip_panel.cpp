#include "ui/writing/memo_strip_panel.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/writing/memo_strip_service.h"
#include "ui/common/text/find_replace_highlight_bus.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/writing/memo_strip_list_model.h"
#include "ui/writing/memo_strip_list_view.h"
#include "ui/writing/memo_strip_row_delegate.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSaveFile>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {
// Collapsed states by sticky key, for this run only: every start begins expanded.
QHash<QString, bool>& collapsedSticky() {
    static QHash<QString, bool> map;
    return map;
}

// Memo files larger than this are refused: the list is meant for short notes.
constexpr qint64 kMaxImportBytes = 8 * 1024 * 1024;

FileDialogPlugin& fileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

QToolButton* iconButton(IconFamily family, const QString& icon, const QString& tipKey, QWidget* parent,
                        const QColor& colour = QColor(0x55, 0x55, 0x55)) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(IconPainter::icon(family, icon, colour, 18));
    b->setToolTip(l10n().tr(tipKey));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QFrame* divider(QWidget* parent, Qt::Orientation o) {
    auto* f = new QFrame(parent);
    f->setFrameShape(o == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    f->setStyleSheet(QStringLiteral("color: rgba(0,0,0,40);"));
    return f;
}
} // namespace

void MemoStripPanel::forgetStickyStates() {
    collapsedSticky().clear();
}

MemoStripPanel::MemoStripPanel(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)),
      _store(_options.store ? _options.store : &MemoStripService::instance()) {
    _collapsed = collapsedSticky().value(_options.stickyKey, false);
    _model = new MemoStripListModel(*_store, this);

    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);

    // Collapsed form.
    _collapsedView = new QWidget(this);
    auto* cRow = new QHBoxLayout(_collapsedView);
    cRow->setContentsMargins(0, 0, 0, 0);
    cRow->setSpacing(0);
    auto* cCol = new QVBoxLayout;
    cCol->setContentsMargins(0, 6, 0, 6);
    _expand = iconButton(IconFamily::line, QStringLiteral("sticky_note_2"), QStringLiteral("memoStripExpand"), _collapsedView);
    _collapsedCount = new QLabel(_collapsedView);
    _collapsedCount->setAlignment(Qt::AlignHCenter);
    _collapsedCount->setStyleSheet(QStringLiteral("color: grey; font-size: 10px;"));
    cCol->addWidget(_expand, 0, Qt::AlignHCenter);
    cCol->addWidget(_collapsedCount, 0, Qt::AlignHCenter);
    cCol->addStretch();
    cRow->addLayout(cCol, 1);
    cRow->addWidget(divider(_collapsedView, Qt::Vertical));
    connect(_expand, &QToolButton::clicked, this, [this] { setCollapsed(false); });

    // Expanded form.
    _expandedView = new QWidget(this);
    auto* eRow = new QHBoxLayout(_expandedView);
    eRow->setContentsMargins(0, 0, 0, 0);
    eRow->setSpacing(0);
    _column = new QWidget(_expandedView);
    auto* col = new QVBoxLayout(_column);
    col->setContentsMargins(6, 6, 6, 0);
    col->setSpacing(4);

    auto* header = new QHBoxLayout;
    auto* mark = new QLabel(_column);
    mark->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("sticky_note_2"), QColor(0xC9, 0x9A, 0x2E), 18));
    auto* title = new QLabel(l10n().tr(QStringLiteral("memoStripTitle")), _column);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    _count = new QLabel(_column);
    _count->setStyleSheet(QStringLiteral("color: grey;"));
    _collapse = iconButton(IconFamily::line, QStringLiteral("chevron_left"), QStringLiteral("biCollapse"), _column);
    header->addWidget(mark);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(_count);
    header->addWidget(_collapse);
    col->addLayout(header);
    connect(_collapse, &QToolButton::clicked, this, [this] { setCollapsed(true); });

    _input = new QLineEdit(_column);
    _input->setPlaceholderText(l10n().tr(QStringLiteral("memoStripHint")));
    auto* addAction = _input->addAction(IconPainter::icon(IconFamily::line, QStringLiteral("library_add"), QColor(0x2F, 0x6B, 0xD8), 18),
                                        QLineEdit::TrailingPosition);
    addAction->setToolTip(l10n().tr(QStringLiteral("commonAdd")));
    addAction->setObjectName(QStringLiteral("memoAdd"));
    connect(addAction, &QAction::triggered, this, &MemoStripPanel::submit);
    connect(_input, &QLineEdit::returnPressed, this, &MemoStripPanel::submit);
    col->addWidget(_input);

    auto* tools = new QHBoxLayout;
    _selectAll = new QCheckBox(l10n().tr(QStringLiteral("ajBookAll")), _column);
    connect(_selectAll, &QCheckBox::clicked, this, [this](bool ticked) { selectAll(ticked); });
    _delete = iconButton(IconFamily::compact, QStringLiteral("trash"), QStringLiteral("hcDeleteSelected"), _column,
                         QColor(0xD3, 0x2F, 0x2F));
    connect(_delete, &QToolButton::clicked, this, &MemoStripPanel::deleteSelected);
    _export = iconButton(IconFamily::line, QStringLiteral("save"), QStringLiteral("hcExport"), _column);
    connect(_export, &QToolButton::clicked, this, &MemoStripPanel::exportList);
    _import = iconButton(IconFamily::line, QStringLiteral("folder_open"), QStringLiteral("hcImport"), _column);
    connect(_import, &QToolButton::clicked, this, &MemoStripPanel::import);
    tools->addWidget(_selectAll);
    tools->addStretch();
    tools->addWidget(_delete);
    tools->addWidget(_export);
    tools->addWidget(_import);
    col->addLayout(tools);
    col->addWidget(divider(_column, Qt::Horizontal));

    _list = new MemoStripListView(_column);
    _list->setModel(_model);
    _list->onTap = [this](int row, int part) { tapRow(row, part); };
    _empty = new QLabel(l10n().tr(QStringLiteral("memoStripEmpty")), _column);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color: grey;"));
    col->addWidget(_list, 1);
    col->addWidget(_empty, 1);

    eRow->addWidget(_column);
    eRow->addWidget(divider(_expandedView, Qt::Vertical));
    _handle = new QWidget(_expandedView);
    _handle->setFixedWidth(kHandleWidth);
    _handle->setCursor(Qt::SplitHCursor);
    _handle->installEventFilter(this);
    eRow->addWidget(_handle);

    _stack->addWidget(_collapsedView);
    _stack->addWidget(_expandedView);
    _relayout();
    _refreshTools();
}

MemoStripPanel::~MemoStripPanel() = default;

const QSet<int>& MemoStripPanel::selection() const {
    return _model->selection();
}

bool MemoStripPanel::showsCollapsed() const {
    return _collapsed || _options.maxWidth < kCollapseBelow;
}

int MemoStripPanel::columnWidth() const {
    return showsCollapsed() ? kCollapsedWidth : std::min(_width, _options.maxWidth);
}

void MemoStripPanel::setMaxWidth(int available) {
    _options.maxWidth = available;
    _relayout();
}

void MemoStripPanel::setCollapsed(bool collapsed) {
    _collapsed = collapsed;
    collapsedSticky().insert(_options.stickyKey, collapsed);
    _relayout();
}

void MemoStripPanel::dragHandleBy(int dx) {
    _width = std::clamp(_width + dx, kMinWidth, kMaxWidth);
    _relayout();
}

void MemoStripPanel::_relayout() {
    const bool collapsed = showsCollapsed();
    _stack->setCurrentWidget(collapsed ? _collapsedView : _expandedView);
    if (collapsed) {
        setFixedWidth(kCollapsedWidth);
    } else {
        _column->setFixedWidth(columnWidth());
        setFixedWidth(columnWidth() + 1 + kHandleWidth);
    }
}

void MemoStripPanel::_refreshTools() {
    const int n = int(_store->items().size());
    const QString count = n > 0 ? QString::number(n) : QString();
    _count->setText(count);
    _collapsedCount->setText(count);
    _list->setVisible(n > 0);
    _empty->setVisible(n == 0);
    const bool all = n > 0 && [&] {
        for (int i = 0; i < n; ++i)
            if (!_model->selection().contains(i)) return false;
        return true;
    }();
    _selectAll->setChecked(all);
    _delete->setEnabled(!_model->selection().isEmpty());
}

void MemoStripPanel::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (_subscription) return;
    _subscription = connect(_store, &MemoStripService::changed, this, &MemoStripPanel::_onChange);
    _store->load();
    _model->refresh();
    _refreshTools();
}

void MemoStripPanel::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    disconnect(_subscription);
    _subscription = {};
}

void MemoStripPanel::_onChange() {
    if (isVisible()) {
        _model->refresh();
        _refreshTools();
    }
    try {
        ListDbSyncService::instance().put(QStringLiteral("memo_") + _store->storageName(), _store->exportJson());
    } catch (const std::exception& e) {
        debugLog("MEMO", QStringLiteral("shared copy not written: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

void MemoStripPanel::submit() {
    const QString text = _input->text().trimmed();
    if (text.isEmpty()) return;
    _store->add(text);
    _input->clear();
    _input->setFocus();
}

void MemoStripPanel::selectAll(bool ticked) {
    QSet<int> all;
    if (ticked)
        for (int i = 0; i < _store->items().size(); ++i)
            all.insert(i);
    _model->setSelection(all);
    _refreshTools();
}

void MemoStripPanel::deleteSelected() {
    const QSet<int> chosen = _model->selection();
    _model->setSelection({});
    _store->removeMany(QList<int>(chosen.begin(), chosen.end()));
    _refreshTools();
}

void MemoStripPanel::tapRow(int position, int part) {
    if (position < 0 || position >= _store->items().size()) return;
    switch (MemoStripRowDelegate::Part(part)) {
    case MemoStripRowDelegate::Part::select:
        _model->toggleSelected(position);
        _refreshTools();
        break;
    case MemoStripRowDelegate::Part::content:
        _pick(position);
        break;
    case MemoStripRowDelegate::Part::done:
        _store->toggleDone(position);
        break;
    case MemoStripRowDelegate::Part::remove:
        _store->removeAt(position);
        break;
    case MemoStripRowDelegate::Part::none:
        break;
    }
}

void MemoStripPanel::_pick(int position) {
    const MemoStrip& memo = _store->items()[position];
    if (memo.paragraph) {
        findReplaceHighlightBus().setValue(FindReplaceHighlight{{*memo.paragraph}, memo.text});
        return;
    }
    if (_options.onPick) _options.onPick(memo.text);
}

void MemoStripPanel::import() {
    QPointer<MemoStripPanel> self(this);
    try {
        const QStringList picked = fileDialogs().pickOpenFiles({QStringLiteral("json"), QStringLiteral("txt")}, false);
        if (picked.isEmpty()) return;
        const QFileInfo info(picked.first());
        // Only a regular file is read: a pipe or device would never end.
        if (!info.isFile()) return;
        if (info.size() > kMaxImportBytes) {
            if (self && self->isVisible())
                TimedSnackBar::showIn(window(), l10n().tr(QStringLiteral("memoStripFileTooLarge")));
            return;
        }
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) return;
        const QByteArray bytes = file.read(kMaxImportBytes + 1);
        if (bytes.size() > kMaxImportBytes) return;
        const int added = _store->importText(QString::fromUtf8(bytes));
        if (self && self->isVisible())
            TimedSnackBar::showIn(window(), l10n().t(QStringLiteral("hcImportedN"), {{QStringLiteral("n"), added}}));
    } catch (const std::exception& e) {
        debugLog("MEMO", QStringLiteral("import failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

void MemoStripPanel::exportList() {
    QPointer<MemoStripPanel> self(this);
    try {
        const QString suggested =
            QStringLiteral("memo_strip_") + isoTime(QDateTime::currentDateTime()).left(10) + QStringLiteral(".json");
        const QString path = fileDialogs().pickSaveFile(suggested, l10n().tr(QStringLiteral("hcExport")));
        if (path.isEmpty()) return;
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) return;
        const QByteArray bytes = _store->exportJson().toUtf8();
        if (out.write(bytes) != bytes.size() || !out.commit()) return;
        if (self && self->isVisible())
            TimedSnackBar::showIn(window(), l10n().t(QStringLiteral("hcExportedN"),
                                                     {{QStringLiteral("n"), int(_store->items().size())}}));
    } catch (const std::exception& e) {
        debugLog("MEMO", QStringLiteral("export failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

bool MemoStripPanel::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _handle) {
        // The handle sees paint, enter and resize events too: cast only once the type is known.
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            _dragging = me->button() == Qt::LeftButton;
            _dragStartX = int(me->globalPosition().x());
            _dragStartWidth = _width;
            return true;
        }
        case QEvent::MouseMove:
            if (_dragging) {
                _width = _dragStartWidth;
                dragHandleBy(int(static_cast<QMouseEvent*>(e)->globalPosition().x()) - _dragStartX);
            }
            return true;
        case QEvent::MouseButtonRelease:
            _dragging = false;
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace zelvora
