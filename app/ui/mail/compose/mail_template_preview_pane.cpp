/*
 * Shows one mail template as a header, action buttons and a read-only body, and builds all of it
 * anew whenever the repository signals a change. Each build looks the template up by id, falls
 * back to the copy given at construction, and shows a hint if there was none. Edit, duplicate,
 * delete and reset look it up again when clicked, change it through the editor or the repository,
 * and report success to the owner through _onChanged. A pane can be destroyed while a dialog is
 * open, so the coroutines that wait hold a QPointer to it and test that before touching members.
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

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

MailTemplatePreviewPane::MailTemplatePreviewPane(std::optional<MailTemplate> shown, std::function<void(const MailTemplate&)> onUse,
                                                 std::function<void(const std::optional<MailTemplate>&)> onChanged,
                                                 std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _template(std::move(shown)), _onUse(std::move(onUse)), _onChanged(std::move(onChanged)),
      _onBack(std::move(onBack)) {
    setObjectName(QStringLiteral("mtpl-preview"));
    // This layout has to exist before the first _rebuild, which adds its content through layout().
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Passing this as context ends the connection with the pane, so a later store change can't
    // reach a destroyed one.
    connect(&MailTemplateRepository::instance(), &MailTemplateRepository::changed, this, [this] { _rebuild(); });
    _rebuild();
}

// Looks in the store on every call, so that rebuilds and button actions work on the latest stored
// text; _template only supplies the id and the fallback.
std::optional<MailTemplate> MailTemplatePreviewPane::_current() const {
    if (!_template) return std::nullopt;
    // The passed copy stands in for a template the store no longer has.
    if (auto stored = MailTemplateRepository::instance().templateById(_template->id)) return stored;
    return _template;
}

void MailTemplatePreviewPane::_rebuild() {
    // A rebuild may start while a button inside the old content is still delivering its click, so
    // deletion is deferred to the event loop. Hiding takes the old content off the screen and out
    // of the layout until then.
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    layout()->addWidget(_content);
    // The former view dies with the old content. Clearing the pointer here keeps it null on the
    // hint path, which returns before a new view is made.
    _bodyView = nullptr;
    auto* column = new QVBoxLayout(_content);
    const std::optional<MailTemplate> t = _current();
    if (!t) {
        auto* hint = new QLabel(mtplTr("mtpl_selectHint"), _content);
        hint->setObjectName(QStringLiteral("mtpl-preview-hint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setStyleSheet(QStringLiteral("QLabel{color:gray;}"));
        column->addWidget(hint);
        _content->show();
        return;
    }
    auto* header = new QWidget(_content);
    header->setObjectName(QStringLiteral("mtpl-preview-header"));
    // A plain child widget doesn't paint its palette background by itself; this makes the tint set
    // below visible.
    header->setAutoFillBackground(true);
    QPalette light = header->palette();
    light.setColor(QPalette::Window, light.color(QPalette::AlternateBase));
    header->setPalette(light);
    auto* headerColumn = new QVBoxLayout(header);
    auto* top = new QHBoxLayout;
    if (_onBack) {
        auto* back = new QToolButton(header);
        back->setObjectName(QStringLiteral("mtpl-preview-back"));
        back->setAutoRaise(true);
        back->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("chevron_left"), palette().color(QPalette::ButtonText), 18));
        back->setToolTip(mtplTr("mlay_backToList"));
        connect(back, &QToolButton::clicked, this, [this] {
            if (_onBack) _onBack();
        });
        top->addWidget(back);
    }
    top->addWidget(_langBadge(t->lang, header));
    auto* name = new QLabel(t->name, header);
    name->setObjectName(QStringLiteral("mtpl-preview-name"));
    // The name is shown literally, so one containing angle brackets isn't read as markup.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 3);
    QFont big = name->font();
    big.setPointSizeF(16);
    big.setBold(true);
    name->setFont(big);
    // Measured with the enlarged font: two lines plus 4 pixels, beyond which a wrapped name is
    // clipped.
    name->setMaximumHeight(QFontMetrics(big).lineSpacing() * 2 + 4);
    top->addWidget(name, 1);
    for (const MtplBadge& b : _badgesFor(*t)) {
        QLabel* badge = _tagBadge(b.text, b.color, header);
        badge->setObjectName(QStringLiteral("mtpl-preview-badge"));
        top->addWidget(badge);
    }
    headerColumn->addLayout(top);
    auto* subject = new QLabel(header);
    subject->setObjectName(QStringLiteral("mtpl-preview-subject"));
    // Rich text is needed for the gray caption and the placeholder colours, so both parts must
    // arrive escaped: the caption here, the subject in mtplSpansHtml.
    subject->setTextFormat(Qt::RichText);
    subject->setWordWrap(true);
    subject->setText(QStringLiteral("<span style=\"color:gray\">%1: </span>").arg(mtplTr("mtpl_subject").toHtmlEscaped()) +
                     mtplSpansHtml(mtplSpans(mtplDisplay(t->subject, t->lang))));
    headerColumn->addWidget(subject);

    auto* buttons = new QWidget(header);
    auto* flow = new FlowLayout(buttons, 6, 6);
    // Buttons appear in the order of the calls to this lambda. Auto-default is off so that Enter
    // in a surrounding dialog doesn't press one of them.
    auto button = [&](const char* id, const QString& text, const QString& style) {
        auto* b = new QPushButton(text, buttons);
        b->setObjectName(QLatin1String(id));
        b->setAutoDefault(false);
        if (!style.isEmpty()) b->setStyleSheet(style);
        flow->addWidget(b);
        return b;
    };
    QPushButton* use = button("mtpl-preview-use", mtplTr("mtpl_use"),
                              QStringLiteral("QPushButton{background:#00897b;color:white;border-radius:4px;padding:5px 12px;}"));
    QPushButton* edit = button("mtpl-preview-edit", mtplTr("commonEdit"), {});
    QPushButton* copy = button("mtpl-preview-duplicate", mtplTr("mtpl_duplicate"), {});
    // A built-in template is offered as hidden and a user's own as deleted, but both go through
    // _delete.
    QPushButton* remove = button("mtpl-preview-delete", mtplTr(t->builtin ? "mtpl_hide" : "commonDelete"),
                                 QStringLiteral("QPushButton{color:#d32f2f;border:1px solid #d32f2f;border-radius:4px;padding:5px 12px;}"));
    remove->setIcon(IconPainter::icon(IconFamily::line, t->builtin ? QStringLiteral("remove_circle_outline") : QStringLiteral("close"),
                                      QColor(0xD3, 0x2F, 0x2F), 16));
    // The click handler outlives t, so it holds its own copy. Use therefore hands over exactly the
    // template this build displayed, while the other buttons read it again.
    const MailTemplate chosen = *t;
    connect(use, &QPushButton::clicked, this, [this, chosen] {
        if (_onUse) _onUse(chosen);
    });
    // A QCoro task starts at once and keeps running after its returned Task is dropped, so these
    // handlers needn't store it.
    connect(edit, &QPushButton::clicked, this, [this] { _edit(); });
    connect(copy, &QPushButton::clicked, this, [this] { _duplicate(); });
    connect(remove, &QPushButton::clicked, this, [this] { _delete(); });
    if (MailTemplateRepository::instance().canReset(*t)) {
        QPushButton* reset = button("mtpl-preview-reset", mtplTr("mtpl_reset"), QStringLiteral("QPushButton{border:none;}"));
        reset->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("settings_backup_restore"), palette().color(QPalette::ButtonText), 16));
        connect(reset, &QPushButton::clicked, this, [this] { _reset(); });
    }
    headerColumn->addWidget(buttons);
    column->addWidget(header);
    auto* divider = new QFrame(_content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    // A plain-text layout: a long template lays out the lines on screen, not the whole text.
    _bodyView = new QPlainTextEdit(_content);
    _bodyView->setObjectName(QStringLiteral("mtpl-preview-body"));
    _bodyView->setReadOnly(true);
    _bodyView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _bodyView->setFrameShape(QFrame::NoFrame);
    mtplShowText(_bodyView, mtplDisplay(t->body, t->lang), 13.5, 155);
    column->addWidget(_bodyView, 1);
    _content->show();
}

QCoro::Task<> MailTemplatePreviewPane::_edit() {
    const std::optional<MailTemplate> t = _current();
    if (!t) co_return;
    // The pane may be gone when the editor closes; after the wait, members are reached only
    // through self. An empty result means nothing was saved, and the owner isn't told.
    QPointer<MailTemplatePreviewPane> self(this);
    const std::optional<QString> none;
    auto editing = showMailTemplateEditor(this, t, none, none);
    const std::optional<MailTemplate> saved = co_await editing;
    if (saved && self && self->_onChanged) self->_onChanged(saved);
}

QCoro::Task<> MailTemplatePreviewPane::_duplicate() {
    const std::optional<MailTemplate> t = _current();
    if (!t) co_return;
    std::optional<MailTemplate> copy;
    // The lambda runs before mtplStoreCall returns, so copy is filled by the time _onChanged gets
    // it. If the store throws, the && skips the callback.
    if (mtplStoreCall(this, "mtpl_saveFailed", [&] { copy = MailTemplateRepository::instance().duplicate(*t, mtplTr("mtpl_copySuffix")); }) &&
        _onChanged)
        _onChanged(copy);
}

QCoro::Task<> MailTemplatePreviewPane::_delete() {
    const std::optional<MailTemplate> t = _current();
    if (!t) co_return;
    QPointer<MailTemplatePreviewPane> self(this);
    const QString message = l10n().t(QString::fromLatin1(t->builtin ? "mtpl_hideTemplateConfirm" : "mtpl_deleteConfirm"),
                                     {{QStringLiteral("name"), t->name}});
    const QString label = mtplTr(t->builtin ? "mtpl_hide" : "commonDelete");
    auto asked = _confirm(this, message, label, true);
    const bool yes = co_await asked;
    // A refusal and a vanished pane both end here, before the store is touched.
    if (!yes || !self) co_return;
    // t lives in the coroutine frame, so its id stays usable after the pane has rebuilt. The empty
    // value tells the owner that no template is left to show.
    if (mtplStoreCall(self, "mtpl_deleteFailed", [&] { MailTemplateRepository::instance().deleteTemplate(t->id); }) && self->_onChanged)
        self->_onChanged(std::nullopt);
}

QCoro::Task<> MailTemplatePreviewPane::_reset() {
    const std::optional<MailTemplate> t = _current();
    if (!t) co_return;
    QPointer<MailTemplatePreviewPane> self(this);
    const QString message = mtplTr("mtpl_resetConfirm");
    const QString label = mtplTr("mtpl_reset");
    auto asked = _confirm(this, message, label, false);
    const bool yes = co_await asked;
    if (!yes || !self) co_return;
    // Reads the template again after the reset, because t still holds the text from before it.
    if (mtplStoreCall(self, "mtpl_saveFailed", [&] { MailTemplateRepository::instance().resetBuiltin(t->id); }) && self->_onChanged)
        self->_onChanged(MailTemplateRepository::instance().templateById(t->id));
}

} // namespace zelvora
