#include "ui/contacts/contact_import_picker.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/icons/icon_painter.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QColor kCtiAccent(0x1D, 0x60, 0x73);
const QColor kCtiGrey(0x88, 0x88, 0x88);

// A check row: the box, the name (grey, with the "exists" badge, for a duplicate) and one line of
// phone, e-mail address and organisation. Only the rows in view are painted.
class CandidateDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), QFontMetrics(option.font).height() * 2 + 16};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const QRect r = option.rect;
        const bool dup = index.data(ContactCandidateModel::duplicateRole).toBool();
        QStyleOptionButton box;
        box.rect = QRect(r.left() + 16, r.center().y() - 9, 18, 18);
        box.state = dup ? QStyle::State_Off : QStyle::State_Enabled;
        box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p);
        const int left = r.left() + 56;
        QFont f = option.font;
        const QFontMetrics fm(f);
        const QString subtitle = index.data(ContactCandidateModel::subtitleRole).toString();
        const int top = subtitle.isEmpty() ? r.center().y() - fm.height() / 2 : r.top() + 8;
        int right = r.right() - 12;
        if (dup) {
            QFont small = f;
            small.setPixelSize(std::max(9, f.pixelSize() > 0 ? f.pixelSize() - 2 : 10));
            const QFontMetrics sm(small);
            const QString badge = L10nService::instance().tr(QStringLiteral("cti_exists"));
            const int w = sm.horizontalAdvance(badge) + 10;
            const QRect b(right - w, top + (fm.height() - sm.height()) / 2 - 1, w, sm.height() + 2);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0xEE, 0xEE, 0xEE));
            p->drawRoundedRect(b, 4, 4);
            p->setFont(small);
            p->setPen(kCtiGrey);
            p->drawText(b, Qt::AlignCenter, badge);
            right = b.left() - 8;
        }
        p->setFont(f);
        p->setPen(dup ? kCtiGrey : QColor(0x22, 0x22, 0x22));
        const QRect titleRect(left, top, right - left, fm.height());
        p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleRect.width()));
        if (!subtitle.isEmpty()) {
            p->setPen(kCtiGrey);
            const QRect sub(left, top + fm.height() + 2, r.right() - 12 - left, fm.height());
            p->drawText(sub, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(subtitle, Qt::ElideRight, sub.width()));
        }
        // The thin divider under the row, indented past the box.
        p->setPen(QColor(0xEE, 0xEE, 0xEE));
        p->drawLine(left, r.bottom(), r.right(), r.bottom());
        p->restore();
    }
};

} // namespace

ContactCandidateModel::ContactCandidateModel(const QList<ContactImportCandidate>& candidates, QObject* parent)
    : QAbstractListModel(parent), _candidates(candidates) {
    _visible.reserve(candidates.size());
    _picked.reserve(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (!candidates[i].keys) _keys.insert(int(i), ContactSearchKeys::of(candidates[i].contact));
        _visible << int(i);
        if (candidates[i].duplicate) ++_duplicates;
        else _picked.insert(int(i));
    }
}

int ContactCandidateModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_visible.size());
}

QVariant ContactCandidateModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _visible.size()) return {};
    const int pos = _visible[index.row()];
    const ContactImportCandidate& cand = _candidates[pos];
    switch (role) {
    case Qt::DisplayRole: return cand.contact.effectiveName();
    case Qt::CheckStateRole: return !cand.duplicate && _picked.contains(pos) ? Qt::Checked : Qt::Unchecked;
    case duplicateRole: return cand.duplicate;
    case keyRole: return QStringLiteral("cti-row-%1").arg(pos);
    case positionRole: return pos;
    case subtitleRole: {
        QStringList parts;
        const Contact& c = cand.contact;
        if (!c.phones.isEmpty()) parts << c.phones.first().value;
        if (!c.emails.isEmpty()) parts << c.emails.first().value;
        if (!c.organization.isEmpty()) parts << c.organization;
        return parts.join(QStringLiteral(" · "));
    }
    default: return {};
    }
}

const ContactSearchKeys& ContactCandidateModel::_keysAt(int position) const {
    const std::optional<ContactSearchKeys>& own = _candidates[position].keys;
    return own ? *own : *_keys.constFind(position);
}

bool ContactCandidateModel::matches(int position, const QString& query) const {
    if (query.isEmpty()) return true;
    const QString q = query.toLower();
    const ContactSearchKeys& k = _keysAt(position);
    if (k.name.contains(q) || k.organization.contains(q)) return true;
    const QString digits = ContactSearchKeys::digitsOf(q);
    if (!digits.isEmpty())
        for (const QString& d : k.phoneDigits)
            if (d.contains(digits)) return true;
    for (const QString& e : k.emails)
        if (e.contains(q)) return true;
    return false;
}

void ContactCandidateModel::setQuery(const QString& query) {
    beginResetModel();
    _visible.clear();
    for (int i = 0; i < _candidates.size(); ++i)
        if (matches(i, query)) _visible << i;
    endResetModel();
}

void ContactCandidateModel::toggle(int position) {
    if (position < 0 || position >= _candidates.size() || _candidates[position].duplicate) return;
    if (!_picked.remove(position)) _picked.insert(position);
    const qsizetype row = _visible.indexOf(position);
    if (row >= 0) Q_EMIT dataChanged(index(int(row)), index(int(row)), {Qt::CheckStateRole});
    Q_EMIT pickedChanged();
}

QList<int> ContactCandidateModel::selectable() const {
    QList<int> out;
    for (int pos : _visible)
        if (!_candidates[pos].duplicate) out << pos;
    return out;
}

void ContactCandidateModel::toggleAllSelectable() {
    const QList<int> sel = selectable();
    const bool all = !sel.isEmpty() && std::all_of(sel.cbegin(), sel.cend(), [&](int p) { return _picked.contains(p); });
    for (int p : sel) {
        if (all) _picked.remove(p);
        else _picked.insert(p);
    }
    if (!_visible.isEmpty()) Q_EMIT dataChanged(index(0), index(int(_visible.size()) - 1), {Qt::CheckStateRole});
    Q_EMIT pickedChanged();
}

ContactImportPicker::ContactImportPicker(QList<ContactImportCandidate> candidates, const QString& title, QWidget* parent)
    : QWidget(parent), _candidates(std::move(candidates)) {
    setObjectName(QStringLiteral("contactImportPicker"));
    L10nService& l10n = L10nService::instance();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 12);
    col->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("cti-header"));
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, kCtiAccent);
    hp.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(hp);
    auto* hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(16, 10, 8, 10);
    auto* icon = new QLabel(header);
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("people"), Qt::white, 22));
    hrow->addWidget(icon);
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setObjectName(QStringLiteral("cti-title"));
    titleLabel->setTextFormat(Qt::PlainText);
    QFont tf = titleLabel->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    titleLabel->setFont(tf);
    hrow->addWidget(titleLabel, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("cti-close"));
    close->setAutoRaise(true);
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), Qt::white, 20));
    close->setToolTip(l10n.tr(QStringLiteral("commonCancel")));
    hrow->addWidget(close);
    col->addWidget(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 10, 16, 0);
    body->setSpacing(8);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("cti-search"));
    _search->setPlaceholderText(l10n.tr(QStringLiteral("cti_search")));
    _search->addAction(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), kCtiGrey, 16), QLineEdit::LeadingPosition);
    body->addWidget(_search);
    auto* allRow = new QHBoxLayout;
    _all = new QCheckBox(this);
    _all->setObjectName(QStringLiteral("cti-all"));
    allRow->addWidget(_all);
    _summary = new QLabel(this);
    _summary->setObjectName(QStringLiteral("cti-summary"));
    QPalette sp = _summary->palette();
    sp.setColor(QPalette::WindowText, kCtiGrey);
    _summary->setPalette(sp);
    allRow->addWidget(_summary, 1);
    body->addLayout(allRow);
    col->addLayout(body);

    _model = new ContactCandidateModel(_candidates, this);
    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("cti-list"));
    _list->setModel(_model);
    _list->setItemDelegate(new CandidateDelegate(_list));
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFrameShape(QFrame::StyledPanel);
    col->addWidget(_list, 1);
    _none = new QLabel(l10n.tr(QStringLiteral("cti_none")), this);
    _none->setObjectName(QStringLiteral("cti-none"));
    _none->setAlignment(Qt::AlignCenter);
    _none->setPalette(sp);
    col->addWidget(_none, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 10, 16, 0);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), this);
    cancel->setObjectName(QStringLiteral("cti-cancel"));
    cancel->setFlat(true);
    buttons->addWidget(cancel);
    _import = new QPushButton(this);
    _import->setObjectName(QStringLiteral("cti-import"));
    _import->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("download"), Qt::white, 18));
    _import->setStyleSheet(QStringLiteral("QPushButton { background: #1D6073; color: white; border-radius: 6px; padding: 6px 14px; }"
                                          "QPushButton:disabled { background: #B8C7CC; }"));
    buttons->addWidget(_import);
    col->addLayout(buttons);

    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _model->setQuery(text.trimmed());
        _refresh();
    });
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& i) { _model->toggle(i.data(ContactCandidateModel::positionRole).toInt()); });
    connect(_all, &QCheckBox::clicked, this, [this] { _model->toggleAllSelectable(); });
    connect(_model, &ContactCandidateModel::pickedChanged, this, [this] { _refresh(); });
    connect(close, &QToolButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    connect(_import, &QPushButton::clicked, this, [this] {
        // In list order without a sort: a large file's picker holds hundreds of thousands.
        QVariantList out;
        out.reserve(_model->picked().size());
        for (int p = 0; p < _model->count(); ++p)
            if (_model->picked().contains(p)) out << p;
        ModalOverlay::finishFrom(this, out);
    });
    _refresh();
}

void ContactImportPicker::_refresh() {
    L10nService& l10n = L10nService::instance();
    const QList<int> sel = _model->selectable();
    const bool all = !sel.isEmpty() && std::all_of(sel.cbegin(), sel.cend(), [&](int p) { return _model->picked().contains(p); });
    const QSignalBlocker block(_all);
    _all->setEnabled(!sel.isEmpty());
    _all->setChecked(all);
    const int picked = int(_model->picked().size());
    _summary->setText(l10n.t(QStringLiteral("cti_summary"), {{QStringLiteral("n"), _model->count()},
                                                             {QStringLiteral("dup"), _model->duplicates()},
                                                             {QStringLiteral("sel"), picked}}));
    _import->setText(l10n.t(QStringLiteral("cti_importN"), {{QStringLiteral("n"), picked}}));
    _import->setEnabled(picked > 0);
    const bool empty = _model->visible().isEmpty();
    _list->setVisible(!empty);
    _none->setVisible(empty);
}

ContactImportOverlay::ContactImportOverlay(QWidget* host, QWidget* content) : ModalOverlay(host, content, Placement::centre) {
    setObjectName(QStringLiteral("contactImportOverlay"));
    relayout();
}

QRect ContactImportOverlay::panelGeometry() const {
    if (width() < kFullScreenBelow) return rect();
    const QRect room = rect().adjusted(24, 24, -24, -24);
    const QSize s(std::min(560, room.width()), std::min(680, room.height()));
    return {room.left() + (room.width() - s.width()) / 2, room.top() + (room.height() - s.height()) / 2, s.width(), s.height()};
}

QCoro::Task<std::optional<QList<int>>> showContactImportPicker(QWidget* context, QList<ContactImportCandidate> candidates, QString title) {
    auto* overlay = new ContactImportOverlay(SnackBarHost::surfaceFor(context), new ContactImportPicker(std::move(candidates), title));
    auto waiting = overlay->result();
    const QVariant answer = co_await waiting;
    if (!answer.isValid()) co_return std::nullopt;
    QList<int> out;
    for (const QVariant& v : answer.toList()) out << v.toInt();
    co_return out;
}

} // namespace zelvora
