/*
 * Shows a column of format buttons and returns the pressed one to an awaiting caller. Each button
 * ends the overlay through ModalOverlay::finishFrom with a QVariant: a format button sends its
 * enum value as an int, Cancel sends an invalid variant. The static open awaits that variant and
 * turns it into an optional, so validity alone separates a choice from no choice. The mode changes
 * just the heading and subtitle; the rows are the same for export, import and share.
 */
#include "ui/glossary/glossary_format_picker_dialog.h"

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

GlossaryFormatPickerDialog::GlossaryFormatPickerDialog(GlossaryFormatPickerMode mode, QWidget* parent) : QWidget(parent) {
    auto& l10n = L10nService::instance();
    setObjectName(QStringLiteral("glossaryFormatPicker"));
    setMaximumWidth(600);
    setMinimumWidth(380);
    // A QWidget subclass paints the box described by its stylesheet only with this attribute set.
    // The id selector in the rule below keeps the rounding off the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#glossaryFormatPicker { border-radius: 18px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(10);

    QString icon, titleKey, subtitleKey;
    // There is no default case and the three strings start out null, so a new mode needs its own
    // case here to get a heading and subtitle.
    switch (mode) {
    case GlossaryFormatPickerMode::exportFile:
        icon = QStringLiteral("⬇");
        titleKey = QStringLiteral("glossaryExport");
        subtitleKey = QStringLiteral("glossaryPickerSubtitleExport");
        break;
    case GlossaryFormatPickerMode::importFile:
        icon = QStringLiteral("⬆");
        titleKey = QStringLiteral("glossaryImport");
        subtitleKey = QStringLiteral("glossaryPickerSubtitleImport");
        break;
    case GlossaryFormatPickerMode::share:
        icon = QStringLiteral("⇪");
        titleKey = QStringLiteral("glossaryShare");
        subtitleKey = QStringLiteral("glossaryPickerSubtitleShare");
        break;
    }
    auto* title = new QLabel(icon + QStringLiteral("  ") + l10n.tr(titleKey), this);
    title->setObjectName(QStringLiteral("glossaryPickerTitle"));
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    auto* subtitle = new QLabel(l10n.tr(subtitleKey), this);
    subtitle->setObjectName(QStringLiteral("glossaryPickerSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: #666;"));
    column->addWidget(subtitle);

    column->addWidget(_formatRow(QColor(0xF5, 0x7C, 0x00), GlossaryFormat::json, QStringLiteral("{ }"), QStringLiteral("JSON")));
    column->addWidget(_formatRow(QColor(0x37, 0x47, 0x4F), GlossaryFormat::markdown, QStringLiteral("M↓"), QStringLiteral("Markdown")));
    column->addWidget(_formatRow(QColor(0x2E, 0x7D, 0x32), GlossaryFormat::csv, QStringLiteral("▦"), QStringLiteral("CSV")));
    column->addWidget(_formatRow(QColor(0x15, 0x65, 0xC0), GlossaryFormat::docx, QStringLiteral("W"), QStringLiteral("Word (.docx)")));

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), this);
    cancel->setObjectName(QStringLiteral("glossaryPickerCancel"));
    cancel->setFlat(true);
    // The invalid variant is what open reads as "nothing chosen".
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    row->addWidget(cancel);
    column->addLayout(row);
}

// Builds one button whose click ends the dialog with its format. The object name ends in the
// format's file extension, so each row can be found by name. The colour serves both text and
// border, because arg replaces every %1: QColor(0xF5, 0x7C, 0x00) puts #f57c00 in both places.
QWidget* GlossaryFormatPickerDialog::_formatRow(const QColor& colour, GlossaryFormat format, const QString& icon,
                                                const QString& label) {
    auto* tile = new QPushButton(icon + QStringLiteral("    ") + label, this);
    tile->setObjectName(QStringLiteral("glossaryFormat-") + GlossaryIoService::extensionOf(format));
    tile->setCursor(Qt::PointingHandCursor);
    tile->setMinimumHeight(44);
    tile->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 14px; color: %1; font-weight: bold;"
                                       " border: 1px solid %1; border-radius: 10px; background: transparent; }")
                            .arg(colour.name()));
    // The format is captured by value, since the parameter is gone by the time of the click. It
    // travels as an int, which QVariant holds natively, and open casts it back.
    connect(tile, &QPushButton::clicked, this, [this, format] { ModalOverlay::finishFrom(this, int(format)); });
    return tile;
}

QCoro::Task<std::optional<GlossaryFormat>> GlossaryFormatPickerDialog::open(QWidget* from, GlossaryFormatPickerMode mode) {
    const QVariant chosen = co_await ModalOverlay::open(from, new GlossaryFormatPickerDialog(mode));
    // Validity has to be tested before toInt: an invalid variant converts to 0, which the cast
    // below would pass on as if a format had been picked.
    if (!chosen.isValid()) co_return std::nullopt;
    co_return static_cast<GlossaryFormat>(chosen.toInt());
}

} // namespace zelvora
