/*
 * Frames one glossary text editor with a title, a help line, a menu and, for a Korean box, a
 * switch. The constructor lays these out from top to bottom and ends in refresh. A menu pick
 * leaves as menuChosen with the value string stored in the action, and the owner does the work.
 * The switch writes to appSettings, and refresh paints the stored state back.
 */
#include "ui/glossary/glossary_card.h"

#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/settings/settings_switch.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

GlossaryCard::GlossaryCard(const GlossaryCardParams& params, QWidget* parent) : QFrame(parent), _p(params) {
    auto& l10n = L10nService::instance();
    // The name is unique per language and slot, and the style sheet below selects by it, so the
    // border and background stay on the card and do not spread to its child widgets.
    setObjectName(QStringLiteral("glossaryCard-") + _p.lang + QLatin1Char('_') + _p.slotKey);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                      .arg(objectName(), _p.background.name(), _p.accent.lighter(160).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(6);

    if (_p.box) {
        auto* row = new QHBoxLayout;
        _switch = new SettingsSwitch(this);
        _switch->setObjectName(QStringLiteral("glossaryBoxSwitch"));
        // Copied out so that the handler holds a plain number. It flips the stored setting rather
        // than the switch's own state, and refresh then shows what was stored.
        const int box = *_p.box;
        connect(_switch, &SettingsSwitch::clicked, this,
                [box] { appSettings().setPolishBox(box, !appSettings().polishBoxEnabled(box)); });
        row->addWidget(_switch);
        _state = new QLabel(this);
        _state->setObjectName(QStringLiteral("glossaryBoxState"));
        row->addWidget(_state);
        row->addStretch(1);
        column->addLayout(row);
    }

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(_p.icon + QLatin1Char(' ') + _p.title, this);
    title->setObjectName(QStringLiteral("glossaryCardTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(_p.accent.name()));
    header->addWidget(title, 1);
    const QString menuLabel = l10n.trFor(_p.lang, QStringLiteral("glossaryDefaultMenu"));
    _menuButton = new QToolButton(this);
    _menuButton->setObjectName(QStringLiteral("glossaryCardMenu"));
    _menuButton->setText(menuLabel);
    _menuButton->setToolTip(menuLabel);
    _menuButton->setPopupMode(QToolButton::InstantPopup);
    _menuButton->setAutoRaise(true);
    _menu = new QMenu(_menuButton);
    // The value in the action's data is what menuAction searches for and menuChosen sends. The
    // label is in the card's language, _p.lang, which may differ from the language of the
    // interface.
    auto add = [&](const char* value, const char* key) {
        QAction* a = _menu->addAction(l10n.trFor(_p.lang, QString::fromLatin1(key)));
        a->setData(QString::fromLatin1(value));
        return a;
    };
    add("save", "glossaryDefaultSave");
    add("restore", "glossaryDefaultRestore");
    _menu->addSeparator();
    add("preset_save", "glossaryPresetSave");
    add("preset_load", "glossaryPresetLoad");
    _menu->addSeparator();
    QAction* clear = add("clear", "glossaryDefaultClear");
    clear->setProperty("danger", true);
    connect(_menu, &QMenu::triggered, this, [this](QAction* a) { Q_EMIT menuChosen(a->data().toString()); });
    _menuButton->setMenu(_menu);
    header->addWidget(_menuButton);
    column->addLayout(header);

    auto* help = new QLabel(_p.help, this);
    help->setObjectName(QStringLiteral("glossaryCardHelp"));
    help->setWordWrap(true);
    QFont hf = help->font();
    hf.setPixelSize(11);
    help->setFont(hf);
    help->setStyleSheet(QStringLiteral("color: #777;"));
    column->addWidget(help);

    if (_p.editor) {
        // setParent hides a widget, so show has to follow it. From here on Qt deletes the editor
        // together with the card.
        _p.editor->setParent(this);
        _p.editor->show();
        column->addWidget(_p.editor, 1);
    }
    refresh();
}

QAction* GlossaryCard::menuAction(const QString& value) const {
    for (QAction* a : _menu->actions()) {
        if (a->data().toString() == value) return a;
    }
    return nullptr;
}

void GlossaryCard::refresh() {
    if (_switch) {
        // Reading *_p.box is valid here because _switch exists only when the constructor saw a
        // box.
        const bool on = appSettings().polishBoxEnabled(*_p.box);
        _switch->setChecked(on);
        _state->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
        _state->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(on ? _p.accent.name() : QStringLiteral("#999")));
    }
}

} // namespace zelvora
