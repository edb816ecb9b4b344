/*
 * Builds a modal form that shows a paragraph's English text above an editor filled with the given
 * start text. Both buttons end the modal through ModalOverlay::finishFrom(). Save hands over the
 * editor's plain text exactly as typed, so unchanged text also comes back as a result, and
 * ReaderAnalysis::editParagraph() does the comparing.
 */
#include "ui/reader/paragraph_edit_sheet.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

ParagraphEditSheet::ParagraphEditSheet(const Paragraph& paragraph, const QString& startText, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("paragraphEditSheet"));
    auto& l10n = L10nService::instance();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto* top = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("\u270E ") + l10n.tr(QStringLiteral("kqzEditTitle")) + QStringLiteral("  ") +
                                 paragraph.number.value_or(QString()).trimmed(),
                             this);
    title->setObjectName(QStringLiteral("kqzEditTitleLabel"));
    title->setStyleSheet(QStringLiteral("font-weight:700;font-size:16px;"));
    top->addWidget(title, 1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), this);
    cancel->setObjectName(QStringLiteral("kqz-edit-cancel"));
    cancel->setFlat(true);
    // The invalid QVariant marks a cancel. An empty string from Save is still a valid QVariant, so
    // the two can be told apart.
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    top->addWidget(cancel);
    _save = new QPushButton(l10n.tr(QStringLiteral("commonSave")), this);
    _save->setObjectName(QStringLiteral("kqz-edit-save"));
    _save->setDefault(true);
    // _field is created further down; the lambda reads the member at the click, when it is set.
    connect(_save, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, _field->toPlainText()); });
    top->addWidget(_save);
    column->addLayout(top);

    auto* english = new QLabel(this);
    english->setObjectName(QStringLiteral("kqzEditEnglish"));
    english->setWordWrap(true);
    english->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(palette::hex(palette::kGrey600)));
    const QString en = paragraph.bodyEn.trimmed();
    // The limit counts the whole text as if laid out on one line: 3 * 520 = 1560 pixels, about
    // three rows of a label 520 wide.
    english->setText(english->fontMetrics().elidedText(en, Qt::ElideRight, 3 * 520));
    column->addWidget(english);

    _field = new QPlainTextEdit(this);
    _field->setObjectName(QStringLiteral("kqz-edit-field"));
    _field->setPlainText(startText);
    column->addWidget(_field, 1);
    const int screenH = screen() ? screen()->availableGeometry().height() : 800;
    // With 1000 pixels available the minimum is 600; with 300 the share of 180 is raised to 220.
    setMinimumHeight(std::clamp(int(0.6 * screenH), 220, int(0.92 * screenH)));
    // Runs from the event loop, once this constructor has returned. With _field as the context,
    // the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, _field, [field = _field] { field->setFocus(); });
}

} // namespace zelvora
