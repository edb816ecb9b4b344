/*
 * Asks for a target folder and answers with its id. The constructor builds the heading, the depth
 * chips and a scrolling list, which _redraw fills with the rows that visibleIds lets through. A
 * folder is open or closed by the entry _byHand holds for it, else by the process-wide depth();
 * setDepth and toggle change these and redraw. The tree is read from the order and depth of
 * _choices alone, so a folder must stand directly before its descendants.
 */
#include "ui/library/library_move_sheet.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Pixels per level: a folder of depth 2 starts at 2 * 18 + 6 = 42.
constexpr int kIndentStep = 18;
constexpr int kIndentBase = 6;
// Rows without a toggle leave the same width empty, so the icons of one depth line up.
constexpr int kToggleSlot = 30;
constexpr int kStartDepth = 2;

} // namespace

int& LibraryMoveSheet::depth() {
    static int value = kStartDepth;
    return value;
}

LibraryMoveSheet::LibraryMoveSheet(QList<LibraryFolderChoice> choices, std::function<QString(const LibraryNode&)> title,
                                   QWidget* parent)
    : QWidget(parent), _choices(std::move(choices)), _title(std::move(title)) {
    setObjectName(QStringLiteral("libMoveSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    auto* heading = new QLabel(L10nService::instance().tr(QStringLiteral("bookMoveToFolder")), this);
    QFont f = heading->font();
    f.setPixelSize(17);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    _chips = new QWidget(this);
    auto* chipRow = new QHBoxLayout(_chips);
    chipRow->setContentsMargins(0, 4, 0, 4);
    const QList<std::pair<int, QString>> chips{{1, QStringLiteral("1")},
                                               {2, QStringLiteral("2")},
                                               {3, QStringLiteral("3")},
                                               {0, L10nService::instance().tE(QStringLiteral("All"))}};
    for (const auto& [value, label] : chips) {
        auto* chip = new QPushButton(label, _chips);
        chip->setObjectName(QStringLiteral("libMoveDepth-") + QString::number(value));
        chip->setCheckable(true);
        // Before C++20 a lambda cannot capture a structured binding, so it takes a plain copy.
        const int v = value;
        connect(chip, &QPushButton::clicked, this, [this, v] { setDepth(v); });
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    column->addWidget(_chips);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    scroll->setWidget(list);
    scroll->setMinimumSize(320, 320);
    column->addWidget(scroll, 1);
    // Needs _chips and _rows to be set, so it comes last.
    _redraw();
}

void LibraryMoveSheet::setDepth(int value) {
    depth() = value;
    // Toggles made by hand outrank the depth in isOpen; if kept, they would override the new
    // choice.
    _byHand.clear();
    _redraw();
}

void LibraryMoveSheet::toggle(const QString& folderId) {
    const int i = _indexOf(folderId);
    if (i < 0) return;
    // The first toggle turns round what the depth gave, later ones the stored state.
    _byHand[folderId] = !isOpen(i);
    _redraw();
}

int LibraryMoveSheet::_indexOf(const QString& id) const {
    for (int i = 0; i < _choices.size(); ++i)
        if (_choices[i].node.id == id) return i;
    return -1;
}

bool LibraryMoveSheet::isOpen(int index) const {
    const LibraryFolderChoice& c = _choices[index];
    const auto byHand = _byHand.find(c.node.id);
    if (byHand != _byHand.end()) return *byHand;
    // With depth() at 2, a folder of depth 0 is open (0 + 1 < 2) and one of depth 1 is closed, so
    // levels 0 and 1 show.
    return depth() == 0 || c.depth + 1 < depth();
}

bool LibraryMoveSheet::hasToggle(const QString& folderId) const {
    const int i = _indexOf(folderId);
    return i >= 0 && i + 1 < _choices.size() && _choices[i + 1].depth > _choices[i].depth;
}

QStringList LibraryMoveSheet::visibleIds() const {
    QStringList out;
    // The open state of the listed ancestors on the path to the row, by depth.
    QList<std::pair<int, bool>> path;
    for (int i = 0; i < _choices.size(); ++i) {
        const int d = _choices[i].depth;
        // Drops the branches that ended before this row. For depths 0, 1, 2, 1 the last row
        // removes the 2 and the first 1, leaving the 0 as its ancestor.
        while (!path.isEmpty() && path.last().first >= d)
            path.removeLast();
        bool shown = true;
        for (const auto& [ancestorDepth, open] : path)
            shown = shown && open;
        if (shown) out.append(_choices[i].node.id);
        path.append({d, isOpen(i)});
    }
    return out;
}

void LibraryMoveSheet::_redraw() {
    // A checkable chip flips itself when clicked, so a second click on the chosen one would leave
    // it unchecked; setting each chip from depth() restores it.
    for (QPushButton* chip : _chips->findChildren<QPushButton*>())
        chip->setChecked(chip->objectName() == QStringLiteral("libMoveDepth-") + QString::number(depth()));
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A redraw can come from a click on a toggle inside one of these rows, so the row must
            // outlive this call: it is hidden now and deleted later from the event loop.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QStringList shown = visibleIds();
    for (int i = 0; i < _choices.size(); ++i) {
        const LibraryFolderChoice& c = _choices[i];
        if (!shown.contains(c.node.id)) continue;
        auto* row = new QPushButton(_rows->parentWidget());
        row->setObjectName(QStringLiteral("libMoveRow-") + c.node.id);
        row->setFlat(true);
        row->setFixedHeight(40);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(c.depth * kIndentStep + kIndentBase, 0, 8, 0);
        if (hasToggle(c.node.id)) {
            auto* t = new QToolButton(row);
            t->setObjectName(QStringLiteral("libMoveToggle"));
            t->setAutoRaise(true);
            t->setFixedWidth(kToggleSlot);
            t->setText(isOpen(i) ? QStringLiteral("▾") : QStringLiteral("▸"));
            const QString id = c.node.id;
            connect(t, &QToolButton::clicked, this, [this, id] { toggle(id); });
            line->addWidget(t);
        } else {
            line->addSpacing(kToggleSlot);
        }
        auto* icon = new QLabel(row);
        icon->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("folder"),
                                            QColor::fromRgba(quint32(c.node.color)), 20));
        // Lets clicks on the icon reach the row button under it.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon);
        auto* label = new QLabel(_title ? _title(c.node) : c.node.titleEn, row);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(label, 1);
        const QString id = c.node.id;
        connect(row, &QPushButton::clicked, this, [this, id] { ModalOverlay::finishFrom(this, id); });
        _rows->addWidget(row);
    }
    // Keeps a short list at the top; the next redraw takes it out along with the rows.
    _rows->addStretch(1);
}

} // namespace zelvora
