#pragma once

#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/lock/password_dialog_parts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

namespace zelvora {

// The chips of the format viewer's export dialogs: a choice chip belongs to an exclusive group,
// a filter chip toggles alone, an action chip does something once.
inline QPushButton* pdfExportChip(QWidget* parent, const QString& objectName, const QString& text, bool checkable) {
    auto* chip = new QPushButton(text, parent);
    chip->setObjectName(objectName);
    chip->setCheckable(checkable);
    chip->setFocusPolicy(Qt::TabFocus);
    chip->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #C5CAD3; border-radius: 14px; padding: 4px 12px; background: white; color: #1A1A2E; }"
        "QPushButton:checked { background: #DDEBF7; border-color: #16537E; color: #16537E; font-weight: bold; }"));
    return chip;
}

// The frame both export dialogs share: white, with the title in bold at the top.
inline QVBoxLayout* pdfExportDialogFrame(QWidget* dialog, const QString& objectName, const QString& titleKey) {
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_StyledBackground, true);
    dialog->setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(objectName));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(22, 20, 22, 14);
    col->setSpacing(10);
    auto* title = new QLabel(L10nService::instance().tr(titleKey), dialog);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    col->addWidget(title);
    return col;
}

// Cancel (closes with false) and Export at the foot; the caller connects Export.
inline QPushButton* pdfExportDialogButtons(QWidget* dialog, QVBoxLayout* col) {
    const L10nService& l = L10nService::instance();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = passwordDialogButton(dialog, l.tr(QStringLiteral("commonCancel")), false);
    cancel->setObjectName(QStringLiteral("commonCancel"));
    QPushButton* go = passwordDialogButton(dialog, l.tr(QStringLiteral("commonExport")), true);
    go->setObjectName(QStringLiteral("commonExport"));
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    col->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { ModalOverlay::finishFrom(dialog, QVariant(false)); });
    return go;
}

} // namespace zelvora
