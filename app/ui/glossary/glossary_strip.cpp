/*
 * Frames one or two text editors handed in by the creator as a collapsible strip, and writes what
 * is typed in them to the settings of one language. The honorific kind pairs a term list with a
 * rule and a switch; the replace kind has a single prompt. Typing flows from textChanged through
 * the two store methods into the settings, while a reset flows back from the settings into the
 * editors with _quiet raised, so that it is not stored again. The strip itself does not fill the
 * editors when it is built.
 */
#include "ui/glossary/glossary_strip.h"

#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/text/elided_label.h"
#include "ui/settings/settings_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

GlossaryStrip::GlossaryStrip(Kind kind, const QString& lang, const QString& nativeName, QPlainTextEdit* first,
                             QPlainTextEdit* second, QWidget* parent)
    : QFrame(parent), _kind(kind), _lang(lang), _first(first), _second(second) {
    auto& l10n = L10nService::instance();
    const bool honor = kind == Kind::honorific;
    setObjectName(honor ? QStringLiteral("glossaryHonorStrip") : QStringLiteral("glossaryReplaceStrip"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 6);
    column->setSpacing(4);

    auto* headerRow = new QHBoxLayout;
    _header = new QToolButton(this);
    _header->setObjectName(QStringLiteral("glossaryStripHeader"));
    _header->setAutoRaise(true);
    _header->setCheckable(true);
    _header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _header->setText((honor ? QStringLiteral("👤 ") : QStringLiteral("⇄ ")) +
                     l10n.tr(honor ? QStringLiteral("glHonorTitle") : QStringLiteral("aiReplacePromptLabel")) +
                     QStringLiteral(" · ") + nativeName);
    QFont bold = _header->font();
    bold.setBold(true);
    _header->setFont(bold);
    headerRow->addWidget(_header);
    auto* hint = new ElidedLabel(l10n.tr(honor ? QStringLiteral("glHonorHint") : QStringLiteral("aiReplacePromptHint")), 1, this);
    hint->setStyleSheet(QStringLiteral("color: #777;"));
    headerRow->addWidget(hint, 1);
    if (honor) {
        _switch = new SettingsSwitch(this);
        _switch->setObjectName(QStringLiteral("glossaryHonorSwitch"));
        // The click inverts the stored value instead of reading the switch, so the setting remains
        // the one source; refresh() copies it back to the switch.
        connect(_switch, &SettingsSwitch::clicked, this,
                [this] { appSettings().setAiHonorificOnFor(_lang, !appSettings().aiHonorificOnFor(_lang)); });
        headerRow->addWidget(_switch);
    } else {
        _reset = new QPushButton(l10n.tr(QStringLiteral("aiReplacePromptReset")), this);
        _reset->setObjectName(QStringLiteral("glossaryReplaceReset"));
        _reset->setFlat(true);
        connect(_reset, &QPushButton::clicked, this, &GlossaryStrip::_resetToBuiltIn);
        headerRow->addWidget(_reset);
    }
    column->addLayout(headerRow);

    _body = new QWidget(this);
    auto* bodyRow = new QHBoxLayout(_body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    if (honor) {
        auto* left = new QVBoxLayout;
        left->addWidget(new QLabel(l10n.tr(QStringLiteral("glHonorTerms")), _body));
        // From here the body owns the editor and deletes it with the strip. Reparenting also hides
        // a widget, which is why show() is called on it further down.
        _first->setParent(_body);
        _first->setFixedHeight(96);
        left->addWidget(_first);
        auto* right = new QVBoxLayout;
        auto* ruleHead = new QHBoxLayout;
        ruleHead->addWidget(new QLabel(l10n.tr(QStringLiteral("glHonorRule")), _body), 1);
        _reset = new QPushButton(l10n.tr(QStringLiteral("glHonorReset")), _body);
        _reset->setObjectName(QStringLiteral("glossaryHonorReset"));
        _reset->setFlat(true);
        connect(_reset, &QPushButton::clicked, this, &GlossaryStrip::_resetToBuiltIn);
        ruleHead->addWidget(_reset);
        right->addLayout(ruleHead);
        _second->setParent(_body);
        _second->setFixedHeight(96);
        right->addWidget(_second);
        bodyRow->addLayout(left, 2);
        bodyRow->addLayout(right, 3);
        _second->show();
        connect(_second, &QPlainTextEdit::textChanged, this, &GlossaryStrip::_storeSecond);
    } else {
        // _second is neither placed nor connected in this kind, and the paths that use it are
        // reached for the honorific kind only.
        _first->setParent(_body);
        _first->setFixedHeight(150);
        bodyRow->addWidget(_first);
    }
    _first->show();
    // Text set before this connection is not written back. Text set by code after it is stored
    // just like typing, unless it goes through _setQuietly.
    connect(_first, &QPlainTextEdit::textChanged, this, &GlossaryStrip::_storeFirst);
    column->addWidget(_body);
    _body->setVisible(false);
    connect(_header, &QToolButton::toggled, this, &GlossaryStrip::setExpanded);
    refresh();
}

bool GlossaryStrip::expanded() const {
    // isHidden() reads the body's own flag. isVisible() would also be false for an open strip
    // whose tab or window is not on screen.
    return !_body->isHidden();
}

void GlossaryStrip::setExpanded(bool on) {
    _body->setVisible(on);
    // Reached both from the header's toggled signal and from code. A call with true from code
    // checks the header, which emits toggled and enters here again; by then both agree and the
    // recursion ends.
    if (_header->isChecked() != on) _header->setChecked(on);
}

void GlossaryStrip::refresh() {
    if (_switch) _switch->setChecked(appSettings().aiHonorificOnFor(_lang));
}

QString GlossaryStrip::termsText(const QString& lang) {
    return appSettings().aiHonorificEffectiveFor(lang).join(QLatin1Char('\n'));
}

QString GlossaryStrip::replaceText(const QString& lang) {
    const QString stored = appSettings().aiReplacePromptFor(lang);
    // A stored prompt of nothing but blanks counts as none, yet a real one is returned with its
    // outer blanks intact.
    if (!stored.trimmed().isEmpty()) return stored;
    return HonorificSettings::builtinReplacePrompt().trimmed();
}

void GlossaryStrip::_storeFirst() {
    if (_quiet) return;
    const QString text = _first->toPlainText();
    if (_kind == Kind::honorific) {
        // One term per line, the reverse of termsText. No line is dropped here: "a", a blank line
        // and "b" give three entries.
        appSettings().setAiHonorificTermsFor(_lang, text.split(QLatin1Char('\n')));
        return;
    }
    // The built-in prompt is never kept as the user's own: an empty prompt stands for it.
    const bool builtIn = text.trimmed() == HonorificSettings::builtinReplacePrompt().trimmed();
    // The built-in text with an extra newline at its end is stored as empty; one changed letter
    // stores the whole text.
    appSettings().setAiReplacePromptFor(_lang, builtIn ? QString() : text);
}

void GlossaryStrip::_storeSecond() {
    if (_quiet) return;
    appSettings().setAiHonorificRuleFor(_lang, _second->toPlainText());
}

void GlossaryStrip::_setQuietly(QPlainTextEdit* editor, const QString& text) {
    // setPlainText emits textChanged before it returns, so the flag needs to cover just this call.
    _quiet = true;
    editor->setPlainText(text);
    _quiet = false;
}

void GlossaryStrip::_resetToBuiltIn() {
    auto& s = appSettings();
    if (_kind == Kind::honorific) {
        // Clear first, then read: the editors must show what the settings give once the user's
        // values are gone. Without the quiet setter the terms shown would be stored at once as the
        // user's own list.
        s.setAiHonorificTermsFor(_lang, {});
        s.setAiHonorificRuleFor(_lang, QString());
        _setQuietly(_first, termsText(_lang));
        _setQuietly(_second, s.aiHonorificRuleFor(_lang));
        return;
    }
    s.setAiReplacePromptFor(_lang, QString());
    _setQuietly(_first, HonorificSettings::builtinReplacePrompt().trimmed());
}

} // namespace zelvora
