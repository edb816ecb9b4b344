/*
 * Provides input rows that report what the user changes through callbacks, and a column that keeps
 * such widgets alive while its contents are rebuilt. The rows listen only to signals that user
 * action emits, so setting a type from code never comes back as an edit. The column matches its
 * rows by key: it reuses the widget of a known key, calls the maker for a new one and deletes the
 * rest on a later turn of the event loop.
 */
#include "ui/contacts/contact_value_rows.h"

#include "services/settings/l10n_service.h"
#include "ui/common/kept_size_hint.h"
#include "ui/pdf/external_link_opener.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvora {

// Only the display falls back: a stored "pager" with the choices home and work shows home, but no
// callback runs, so the stored word stays until the user picks another. With no choices the type
// passes through unchanged.
QString FieldRowStateful::shownType(const QString& type, const QStringList& choices) {
    if (choices.contains(type) || choices.isEmpty()) return type;
    return choices.first();
}

QString FieldRowStateful::typeLabel(const QString& type) {
    if (type == QLatin1String("iphone")) return QStringLiteral("iPhone");
    // The stored words stay English; what the user reads is in the UI's language. A word of
    // another device's making is shown as it came.
    L10nService& l10n = L10nService::instance();
    if (type == QLatin1String("cell")) return l10n.tr(QStringLiteral("contactsTypeCell"));
    if (type == QLatin1String("mobile")) return l10n.tr(QStringLiteral("contactsTypeMobile"));
    if (type == QLatin1String("home")) return l10n.tr(QStringLiteral("contactsTypeHome"));
    if (type == QLatin1String("work")) return l10n.tr(QStringLiteral("contactsTypeWork"));
    if (type == QLatin1String("main")) return l10n.tr(QStringLiteral("contactsTypeMain"));
    if (type == QLatin1String("social")) return l10n.tr(QStringLiteral("contactsTypeSocial"));
    if (type == QLatin1String("fax")) return l10n.tr(QStringLiteral("contactsTypeFax"));
    if (type == QLatin1String("other")) return l10n.tr(QStringLiteral("contactsTypeOther"));
    return type;
}

QString FieldRowStateful::openTarget(const QString& text) {
    QString target = text.trimmed();
    if (target.isEmpty()) return {};
    if (!target.contains(QLatin1String("://"))) target.prepend(QLatin1String("https://"));
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return {};
    return target;
}

FieldRowStateful::FieldRowStateful(const QString& type, const QString& value, const QStringList& choices, bool isUrl,
                                   Actions actions, QWidget* parent)
    : QWidget(parent), _choices(choices), _actions(std::move(actions)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    _type = new QComboBox(this);
    _type->setObjectName(QStringLiteral("type"));
    _type->setFixedWidth(90);
    // The label is for the eye and the stored word travels as item data. onType reads the data
    // back, so a translated label never reaches the stored value.
    for (const QString& c : choices) _type->addItem(typeLabel(c), c);
    showType(type);
    row->addWidget(_type);
    _ctrl = new QLineEdit(value, this);
    _ctrl->setObjectName(QStringLiteral("value"));
    if (isUrl) {
        _ctrl->setPlaceholderText(QStringLiteral("https://"));
        _ctrl->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    }
    row->addWidget(_ctrl, 1);
    if (isUrl) {
        auto* open = new KeptSizeHint<QToolButton>(this);
        open->setObjectName(QStringLiteral("open"));
        open->setText(QStringLiteral("↗"));
        open->setToolTip(l10n().tr(QStringLiteral("contactsUrlOpen")));
        connect(open, &QToolButton::clicked, this, [this] {
            // The text is read at the click, so the button opens what the field holds now, not the
            // value the row was made with.
            const QString target = openTarget(_ctrl->text());
            if (!target.isEmpty()) ExternalLinkOpener::instance().open(this, target);
        });
        row->addWidget(open);
    }
    auto* remove = new KeptSizeHint<QToolButton>(this);
    remove->setObjectName(QStringLiteral("remove"));
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(l10n().tr(QStringLiteral("commonDelete")));
    remove->setStyleSheet(QStringLiteral("QToolButton{color:#d32f2f;}"));
    row->addWidget(remove);

    // activated fires for the user's choice and not for setCurrentIndex, which is why showType can
    // be called during an update without calling onType. textEdited below likewise stays silent on
    // setText.
    connect(_type, &QComboBox::activated, this, [this](int index) {
        if (_actions.onType) _actions.onType(_type->itemData(index).toString());
    });
    connect(_ctrl, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (_actions.onValue) _actions.onValue(text);
    });
    connect(remove, &QToolButton::clicked, this, [this] {
        if (_actions.onRemove) _actions.onRemove();
    });
}

// Needs the drop-down filled first, as the constructor does. When the word is not among the items,
// as with an empty list of choices, the selection stays as it is.
void FieldRowStateful::showType(const QString& type) {
    const int index = _type->findData(shownType(type, _choices));
    if (index >= 0 && index != _type->currentIndex()) _type->setCurrentIndex(index);
}

AdrFieldStateful::AdrFieldStateful(const QString& text, const QString& label,
                                   std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* caption = new KeptSizeHint<QLabel>(label, this);
    caption->setStyleSheet(QStringLiteral("color:palette(mid);font-size:11px;"));
    column->addWidget(caption);
    _ctrl = new QLineEdit(text, this);
    _ctrl->setObjectName(QStringLiteral("value"));
    column->addWidget(_ctrl);
    connect(_ctrl, &QLineEdit::textEdited, this, [onChanged = std::move(onChanged)](const QString& t) {
        if (onChanged) onChanged(t);
    });
}

KeyedRowColumn::KeyedRowColumn(QWidget* parent) : QWidget(parent) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(2);
}

// Keys must differ within one call, since each is taken out of _rows once. Going from rows a, b to
// b, c takes b over, makes c and leaves a behind in _rows, and whatever is left there is what has
// to go.
void KeyedRowColumn::rebuild(const QList<QPair<QString, std::function<QWidget*()>>>& rows) {
    QHash<QString, QPointer<QWidget>> kept;
    QStringList order;
    for (const auto& [key, make] : rows) {
        // The pointer is also null when the widget was deleted elsewhere, and then the row is made
        // anew under its old key.
        QPointer<QWidget> w = _rows.take(key);
        if (!w) {
            w = make();
            w->setParent(this);
            w->setObjectName(key);
        }
        kept.insert(key, w);
        order << key;
    }
    // A row may be removed from inside its own button's signal: it goes on a later turn.
    for (const QPointer<QWidget>& gone : std::as_const(_rows)) {
        if (!gone) continue;
        _layout->removeWidget(gone);
        // The widget lives on until the event loop returns, so it gives up its key as object name:
        // a lookup by name must not find the leaving row.
        gone->setObjectName(QString());
        gone->hide();
        gone->deleteLater();
    }
    // The leaving rows are out of the layout by now, so position i is exact: after each pass the
    // first i + 1 items are the first i + 1 keys in order. Moving a widget within the layout does
    // not recreate it, and show is needed for a row added to a column already on screen.
    for (int i = 0; i < order.size(); ++i) {
        QWidget* w = kept.value(order[i]);
        _layout->removeWidget(w);
        _layout->insertWidget(i, w);
        w->show();
    }
    _rows = std::move(kept);
    _order = std::move(order);
}

} // namespace zelvora
