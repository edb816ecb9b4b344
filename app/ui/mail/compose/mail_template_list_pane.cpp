/*
 * Lists the templates of one folder with a search field and a language filter, and draws and
 * hit-tests each row itself. The pane asks MailTemplateRepository for matching rows and hands them
 * to the list model; the delegate paints them and turns mouse releases into the pane's select or
 * insert callbacks. _rebuild refreshes the header and ends in _refreshList, which alone is enough
 * when only the search text changes. The highlight comes from the delegate's selectedId and not
 * from the view's own selection. Model and delegate also serve the template picker.
 */
#include "ui/mail/compose/mail_templates_ui.h"
#include "ui/mail/compose/mail_templates_parts.h"

#include "platform/preferences.h"
#include "repositories/mail_template_repository.h"
#include "services/mail/mail_template_fill.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/keyboard_actions_dialog.h"
#include "ui/theme/scaled_font.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace zelvora {

QVariant MtplListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const MailTemplate& t = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return t.name;
    case Qt::ToolTipRole: return mtplDisplay(t.subject, t.lang);
    case Qt::UserRole: return t.id;
    default: return {};
    }
}

void MtplListModel::setRows(QList<MailTemplate> rows) {
    // A rebuild that lists the same rows keeps the view's press and scroll state (a double tap
    // spans two rebuilds).
    if (rows == _rows) {
        // Equal rows still signal a change, because the delegate's selectedId may have moved and
        // the view has to repaint. Three rows announce indexes 0 to 2; an empty list has no last
        // index and announces nothing.
        if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1));
        return;
    }
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

namespace {

constexpr int kMtplRowHeight = 52;

// An invalid colour switches its part off: the language badge passes a fill and no border, the
// template badges a border and no fill. The half-pixel inset puts a one-pixel outline inside the
// box instead of across its edge.
void paintMtplBadge(QPainter& p, const QRect& box, const QString& text, const QColor& fg, const QColor& back, const QColor& border) {
    QPainterPath path;
    path.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    if (back.isValid()) p.fillPath(path, back);
    if (border.isValid()) {
        p.setPen(border);
        p.drawPath(path);
    }
    p.setPen(fg);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

// The one definition of the button area, used for painting, taps and the tooltip, so the three
// cannot drift apart. A row of 300 by 52 at the origin has right() 299 and centre y 25, which
// gives a square from (263, 11) to (290, 38).
QRect MtplRowDelegate::insertButtonRect(const QRect& row) {
    return QRect(row.right() - 36, row.center().y() - 14, 28, 28);
}

// The height is the same for each row, which setUniformItemSizes in the views relies on.
QSize MtplRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kMtplRowHeight);
}

// Paints the row by hand: language badge, name with its badges, subject below, then the insert
// button. Widths are worked out before drawing so that long names give way to the badges. Another
// model type is left undrawn, since the template is read directly from MtplListModel.
void MtplRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const MtplListModel*>(index.model());
    if (!model) return;
    const MailTemplate& t = model->at(index.row());
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool selected = selectedId && *selectedId == t.id;
    if (selected) p.fillRect(r, option.palette.color(QPalette::Midlight));
    p.setPen(option.palette.color(QPalette::Mid));
    p.drawLine(r.bottomLeft(), r.bottomRight());

    QFont small = option.font;
    scaleFontSize(small, option.font, 1, -2);
    small.setBold(true);
    p.setFont(small);
    const bool ko = t.lang == QLatin1String("ko");
    const QRect langBox(r.left() + 10, r.center().y() - 9, 26, 18);
    paintMtplBadge(p, langBox, ko ? QStringLiteral("KO") : QStringLiteral("EN"), ko ? kMtplKoText : kMtplEnText,
                   ko ? kMtplKoBack : kMtplEnBack, QColor());

    const int textLeft = langBox.right() + 10;
    // In a row of 300 pixels starting at 0, text begins at 45 and ends at 255 with the insert
    // button or 291 without it.
    const int textRight = (withInsert ? insertButtonRect(r).left() : r.right()) - 8;
    QFont nameFont = option.font;
    nameFont.setWeight(selected ? QFont::Bold : QFont::DemiBold);
    p.setFont(nameFont);
    QFontMetrics nameMetrics(nameFont);
    const QList<MtplBadge> badges = withBadges ? _badgesFor(t) : QList<MtplBadge>();
    QFont badgeFont = option.font;
    scaleFontSize(badgeFont, option.font, 1, -2.5);
    QFontMetrics badgeMetrics(badgeFont);
    int badgeWidth = 0;
    // Reserves 14 pixels beyond the text: 8 for the box drawn below and 6 for the gap after it. A
    // text 30 wide takes 44, and the two places must change together.
    for (const MtplBadge& b : badges) badgeWidth += badgeMetrics.horizontalAdvance(b.text) + 14;
    const int nameWidth = std::max(20, textRight - textLeft - badgeWidth);
    const QString name = nameMetrics.elidedText(t.name, Qt::ElideRight, nameWidth);
    // As wide as the shortened name and not as the room it had, so the first badge follows
    // directly after the text.
    const QRect nameBox(textLeft, r.top() + 7, nameMetrics.horizontalAdvance(name), nameMetrics.height());
    p.setPen(option.palette.color(QPalette::Text));
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
    int x = nameBox.right() + 6;
    p.setFont(badgeFont);
    for (const MtplBadge& b : badges) {
        const int w = badgeMetrics.horizontalAdvance(b.text) + 8;
        QColor border = b.color;
        border.setAlphaF(0.5);
        paintMtplBadge(p, QRect(x, nameBox.center().y() - badgeMetrics.height() / 2 - 1, w, badgeMetrics.height() + 2), b.text, b.color,
                       QColor(), border);
        x += w + 6;
    }

    QFont subFont = option.font;
    scaleFontSize(subFont, option.font, 1, -1.5);
    p.setFont(subFont);
    QFontMetrics subMetrics(subFont);
    p.setPen(QColor(Qt::gray));
    const QString subject = subMetrics.elidedText(mtplDisplay(t.subject, t.lang), Qt::ElideRight, std::max(10, textRight - textLeft));
    p.drawText(QRect(textLeft, nameBox.bottom() + 3, textRight - textLeft, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, subject);

    if (withInsert) {
        const QRect button = insertButtonRect(r);
        IconPainter::paint(p, IconFamily::compact, QStringLiteral("open_in_new"), option.palette.color(QPalette::ButtonText),
                           QRectF(button).adjusted(4, 4, -4, -4));
    }
    p.restore();
}

// Only the left button's release acts. Other events go to the base class, and a release of another
// button is refused. A tap in the button area inserts and does not also select the row; where
// withInsert is off, that area belongs to the row.
bool MtplRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const auto* rows = qobject_cast<const MtplListModel*>(model);
    if (!rows || !index.isValid()) return false;
    // A copy, because the callback can lead to setRows, which would replace the list a reference
    // points into.
    const MailTemplate t = rows->at(index.row());
    if (withInsert && insertButtonRect(option.rect).contains(mouse->position().toPoint())) {
        if (onInsertTap) onInsertTap(t);
    } else if (onTap) {
        onTap(t);
    }
    return true;
}

bool MtplRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && withInsert && insertButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), mtplTr("mtpl_insertIntoCompose"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// An empty onInsert makes a pane without the compose hint and without the insert buttons.
// Everything is created before the first _rebuild, which uses the search field, chips, model and
// delegate.
MailTemplateListPane::MailTemplateListPane(QString folderId, std::optional<QString> selectedTemplateId,
                                           std::function<void(const MailTemplate&)> onSelect, InsertCallback onInsert, QWidget* parent)
    : QWidget(parent), _folderId(std::move(folderId)), _selectedTemplateId(std::move(selectedTemplateId)),
      _onSelect(std::move(onSelect)), _onInsert(std::move(onInsert)) {
    setObjectName(QStringLiteral("mtpl-list-pane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 0);

    auto* header = new QHBoxLayout;
    _icon = new QLabel(this);
    header->addWidget(_icon);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("mtpl-list-title"));
    QFont bold = _title->font();
    bold.setBold(true);
    _title->setFont(bold);
    header->addWidget(_title, 1);
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("mtpl-list-count"));
    _count->setStyleSheet(QStringLiteral("QLabel{color:gray;}"));
    header->addWidget(_count);
    _newButton = new QToolButton(this);
    _newButton->setObjectName(QStringLiteral("mtpl-list-new"));
    _newButton->setAutoRaise(true);
    _newButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("sticky_note_2"), palette().color(QPalette::ButtonText), 18));
    _newButton->setToolTip(mtplTr("mtpl_newTemplate"));
    connect(_newButton, &QToolButton::clicked, this, [this] { _new(); });
    header->addWidget(_newButton);
    column->addLayout(header);

    _search = mtplSearchField(this, QStringLiteral("mtpl-list-search"));
    _search->setClearButtonEnabled(true);
    // Typing touches only the rows, as title, count and chips do not depend on the query; a
    // language change goes through _rebuild so that the chips are checked again.
    connect(_search, &QLineEdit::textChanged, this, [this] { _refreshList(); });
    column->addWidget(_search);
    column->addLayout(mtplLangChipRow(this, QStringLiteral("mtpl-lang-"), _chips, [this](const std::optional<QString>& v) {
        _langFilter = v;
        _rebuild();
    }));

    if (_onInsert) {
        auto* hint = new QLabel(mtplTr("mtpl_composeOpenHint"), this);
        hint->setObjectName(QStringLiteral("mtpl-compose-hint"));
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("QLabel{background:#FFF8E1;color:#6D4C41;padding:4px 8px;border-radius:4px;}"));
        column->addWidget(hint);
    }

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    _body = new QStackedWidget(this);
    _emptyText = new QLabel(_body);
    _emptyText->setObjectName(QStringLiteral("mtpl-list-empty"));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    _emptyText->setStyleSheet(QStringLiteral("QLabel{color:gray;}"));
    _list = new QListView(_body);
    _list->setObjectName(QStringLiteral("mtpl-list"));
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    // Parented to the view, since neither setModel nor setItemDelegate takes ownership.
    _model = new MtplListModel(_list);
    _delegate = new MtplRowDelegate(_list);
    _delegate->withInsert = bool(_onInsert);
    _delegate->onTap = [this](const MailTemplate& t) {
        if (_onSelect) _onSelect(t);
    };
    _delegate->onInsertTap = [this](const MailTemplate& t) {
        if (_onInsert) _onInsert(t);
    };
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    _body->addWidget(_emptyText);
    _body->addWidget(_list);
    column->addWidget(_body, 1);

    connect(&MailTemplateRepository::instance(), &MailTemplateRepository::changed, this, [this] { _rebuild(); });
    _rebuild();
    QPointer<MailTemplateListPane> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) mtplStoreCall(self, "mtpl_loadFailed", [] { MailTemplateRepository::instance().ensureLoaded(); });
        },
        Qt::QueuedConnection);
}

// No row changes here, so repainting the viewport is enough. The id goes into the field too,
// because _refreshList copies the field back into the delegate.
void MailTemplateListPane::setSelectedTemplateId(const std::optional<QString>& id) {
    _selectedTemplateId = id;
    _delegate->selectedId = id;
    _list->viewport()->update();
}

void MailTemplateListPane::_rebuild() {
    auto& store = MailTemplateRepository::instance();
    const std::optional<MailTemplateFolder> folder = store.folderById(_folderId);
    const QColor iconColor = palette().color(QPalette::ButtonText);
    const QIcon icon = folder && folder->builtin ? mtplFolderIcon(folder->icon) : mtplPlainFolderIcon(iconColor);
    _icon->setPixmap(icon.pixmap(20, 20));
    _title->setText(folder ? folder->displayName(_uiLang()) : QString());
    // Counted without the language filter or search text, so narrowing the rows does not change
    // the number.
    _count->setText(l10n().t(QStringLiteral("mtpl_count"), {{QStringLiteral("n"), store.countIn(_folderId)}}));
    _newButton->setEnabled(folder.has_value());
    mtplCheckLangChips(_chips, _langFilter);
    _refreshList();
}

void MailTemplateListPane::_refreshList() {
    auto& store = MailTemplateRepository::instance();
    _delegate->selectedId = _selectedTemplateId;
    // Before the store is ready an empty result would say nothing about the folder, so the
    // placeholder is shown and the model is left alone until a later refresh.
    if (!store.isReady()) {
        _emptyText->setText(QStringLiteral("…"));
        _body->setCurrentWidget(_emptyText);
        return;
    }
    const QString query = _search->text();
    QList<MailTemplate> rows = store.templatesIn(_folderId, _langFilter, query);
    if (rows.isEmpty()) {
        _model->setRows({});
        // A query of only spaces counts as no query and gives mtpl_empty; a query such as abc that
        // matches nothing gives mtpl_noResults.
        _emptyText->setText(mtplTr(query.trimmed().isEmpty() ? "mtpl_empty" : "mtpl_noResults"));
        _body->setCurrentWidget(_emptyText);
        return;
    }
    _model->setRows(std::move(rows));
    _body->setCurrentWidget(_list);
}

// Opens the editor with the pane's folder and current language filter, copied into the coroutine
// frame before the wait. Cancelling yields no template, and a pane destroyed meanwhile is not
// called back.
QCoro::Task<> MailTemplateListPane::_new() {
    QPointer<MailTemplateListPane> self(this);
    const std::optional<MailTemplate> none;
    const std::optional<QString> folder = _folderId;
    const std::optional<QString> lang = _langFilter;
    auto editing = showMailTemplateEditor(this, none, folder, lang);
    const std::optional<MailTemplate> saved = co_await editing;
    if (saved && self && self->_onSelect) self->_onSelect(*saved);
}

} // namespace zelvora
