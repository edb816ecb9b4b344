/*
 * Takes a topic and a count, awaits the generated glossary text and puts it in an editable
 * preview. _busy, _error and _hasPreview hold the state, and _sync() turns them into button states
 * and the error line, so a change to one of them needs a call to it afterwards. The dialog stores
 * no glossary itself: its buttons finish the overlay with a three-string list or an empty variant,
 * which open() awaits and turns into a result or nullopt.
 */
#include "ui/glossary/domain_ai_generate_dialog.h"

#include "services/ai/deep_seek_service.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString aiTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

QWidget* labelled(const char* labelKey, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* label = new QLabel(aiTr(labelKey), box);
    label->setStyleSheet(QStringLiteral("color: #555; font-size: 12px;"));
    column->addWidget(label);
    // Adding the field to the layout makes box its parent, whatever parent it was created with.
    column->addWidget(field);
    return box;
}

} // namespace

DomainAiGenerateDialog::DomainAiGenerateDialog(std::optional<QString> currentName, QWidget* parent)
    : QWidget(parent), _currentName(std::move(currentName)) {
    setObjectName(QStringLiteral("domainAiGenerate"));
    setMinimumSize(560, 560);
    setMaximumSize(720, 760);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 12);
    auto* head = new QLabel(QStringLiteral("✨  ") + aiTr("domainAiTitle"), this);
    QFont f = head->font();
    f.setPixelSize(17);
    f.setBold(true);
    head->setFont(f);
    column->addWidget(head);
    auto* hint = new QLabel(aiTr("domainAiHint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #777;"));
    column->addWidget(hint);

    auto* row = new QHBoxLayout;
    _topic = new QLineEdit(this);
    _topic->setObjectName(QStringLiteral("domainAiTopic"));
    _topic->setPlaceholderText(aiTr("domainAiTopicHint"));
    row->addWidget(labelled("domainAiTopicLabel", _topic, this), 1);
    _count = new QLineEdit(QStringLiteral("30"), this);
    _count->setObjectName(QStringLiteral("domainAiCount"));
    // Limits typing to 0 through 9999 but still lets the field be left empty, which
    // _requestedCount() deals with.
    _count->setValidator(new QIntValidator(0, 9999, _count));
    _count->setFixedWidth(70);
    row->addWidget(labelled("domainAiCountLabel", _count, this));
    column->addLayout(row);
    // Enter still fires while the generate button is disabled, so this path checks _busy itself to
    // keep a second request from starting.
    connect(_topic, &QLineEdit::returnPressed, this, [this] {
        if (!_busy) (void)_generate();
    });

    _generateButton = new QPushButton(this);
    _generateButton->setObjectName(QStringLiteral("domainAiGenerateButton"));
    _generateButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 7px; border-radius: 6px; }"
                                                  "QPushButton:disabled { background: #999; }")
                                       .arg(palette::kBrand.name()));
    connect(_generateButton, &QPushButton::clicked, this, [this] { (void)_generate(); });
    column->addWidget(_generateButton);
    _errorLabel = new QLabel(this);
    _errorLabel->setObjectName(QStringLiteral("domainAiError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setStyleSheet(QStringLiteral("color: #C62828;"));
    column->addWidget(_errorLabel);

    column->addWidget(new QLabel(aiTr("domainAiPreview"), this));
    _preview = new QPlainTextEdit(this);
    _preview->setObjectName(QStringLiteral("domainAiPreview"));
    _preview->setPlaceholderText(aiTr("domainAiPreviewHint"));
    // Runs for typing and for setPlainText() alike; whitespace alone counts as no preview. The
    // connection is made before _saveNewButton exists, and _sync() uses that pointer unchecked, so
    // the constructor must not put text in the preview before the buttons are built.
    connect(_preview, &QPlainTextEdit::textChanged, this, [this] {
        _hasPreview = !_preview->toPlainText().trimmed().isEmpty();
        _sync();
    });
    column->addWidget(_preview, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(aiTr("commonCancel"), this);
    cancel->setObjectName(QStringLiteral("domainAiCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    actions->addWidget(cancel);
    // Without a current name there is nothing to append to. _append then stays null, which is why
    // _sync() tests it.
    if (_currentName && !_currentName->isEmpty()) {
        _append = new QPushButton(aiTr("domainAiAppend"), this);
        _append->setObjectName(QStringLiteral("domainAiAppend"));
        connect(_append, &QPushButton::clicked, this, &DomainAiGenerateDialog::_appendNow);
        actions->addWidget(_append);
    }
    _saveNewButton = new QPushButton(aiTr("domainAiSaveNew"), this);
    _saveNewButton->setObjectName(QStringLiteral("domainAiSaveNew"));
    connect(_saveNewButton, &QPushButton::clicked, this, &DomainAiGenerateDialog::_saveNew);
    actions->addWidget(_saveNewButton);
    column->addLayout(actions);
    _sync();
}

// An empty or unreadable field gives 30, the number the field starts with. A typed 0 parses and is
// returned as 0.
int DomainAiGenerateDialog::_requestedCount() const {
    bool ok = false;
    const int n = _count->text().trimmed().toInt(&ok);
    return ok ? n : 30;
}

void DomainAiGenerateDialog::_sync() {
    _generateButton->setEnabled(!_busy);
    _generateButton->setText(_busy ? QStringLiteral("⏳  ") + aiTr("domainAiGenerating")
                                   : QStringLiteral("✨  ") + aiTr("domainAiGenerate"));
    _errorLabel->setVisible(_error.has_value());
    _errorLabel->setText(_error.value_or(QString()));
    if (_append) _append->setEnabled(_hasPreview);
    _saveNewButton->setEnabled(_hasPreview);
}

QCoro::Task<> DomainAiGenerateDialog::_generate() {
    const QString topic = _topic->text().trimmed();
    if (topic.isEmpty()) {
        _error = aiTr("domainAiNeedTopic");
        _sync();
        co_return;
    }
    const int count = _requestedCount();
    _busy = true;
    _error.reset();
    _sync();
    // The dialog can be destroyed while the request is awaited. The check after the await tests
    // self first, so StillShownGuard is not built on a dangling pointer.
    QPointer<DomainAiGenerateDialog> self(this);
    QString answer;
    QString failure;
    bool failed = false;
    try {
        auto request = DeepSeekService::instance().generateDomainGlossary(topic, count);
        answer = co_await request;
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    // A dialog closed meanwhile drops the answer.
    if (!self || !StillShownGuard(this).alive()) co_return;
    // Cleared before setPlainText(), whose textChanged handler calls _sync() at once and would
    // otherwise draw the busy state again.
    _busy = false;
    if (failed) {
        // A failure leaves the preview as it was, so earlier text can still be saved. With the
        // failure "timeout", a translation "Failed: {e}" would read "Failed: timeout".
        _error = aiTr("domainAiFail").replace(QStringLiteral("{e}"), failure);
    } else {
        _preview->setPlainText(answer);
        // A blank answer has already replaced the old preview and turned off saving. The error is
        // set after that change, so it takes the _sync() below to show it.
        if (answer.trimmed().isEmpty()) _error = aiTr("domainAiEmpty");
    }
    _sync();
}

void DomainAiGenerateDialog::_saveNew() {
    const QString content = _preview->toPlainText().trimmed();
    if (content.isEmpty()) return;
    // The name is the topic as it reads now, so editing the field after generating changes the
    // name of the new glossary.
    ModalOverlay::finishFrom(this, QStringList{QStringLiteral("new"), _topic->text().trimmed(), content});
}

void DomainAiGenerateDialog::_appendNow() {
    const QString content = _preview->toPlainText().trimmed();
    if (content.isEmpty()) return;
    ModalOverlay::finishFrom(this, QStringList{QStringLiteral("append"), _currentName.value_or(QString()), content});
}

QCoro::Task<std::optional<DomainAiGenerateResult>> DomainAiGenerateDialog::open(QWidget* from,
                                                                                std::optional<QString> currentName) {
    auto* dialog = new DomainAiGenerateDialog(std::move(currentName));
    auto shown = ModalOverlay::open(from, dialog);
    const QVariant answer = co_await shown;
    const QStringList r = answer.toStringList();
    // Cancel's empty variant converts to an empty list and ends as nullopt. Saving and appending
    // send exactly three strings in the order mode, name, content, for example "new", "Sailing"
    // and the text; a change to that order has to be made here too.
    if (r.size() != 3) co_return std::nullopt;
    co_return DomainAiGenerateResult{r[0], r[1], r[2]};
}

} // namespace zelvora
