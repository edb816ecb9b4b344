/*
 * Builds the badge's text and its styled label from the same plus flag; the label takes its
 * wording from researchChipText, so painted lists and real labels agree.
 */
#include "ui/records/research_chip.h"

#include "services/settings/l10n_service.h"

namespace zelvora {

QString researchChipText(bool plus) {
    QString text = L10nService::instance().tE(QStringLiteral("Research"));
    if (plus) text += QStringLiteral(" ＋");
    return text;
}

QLabel* researchChip(QWidget* parent, bool plus) {
    const QString text = researchChipText(plus);
    auto* chip = new QLabel(parent);
    chip->setObjectName(QStringLiteral("researchChip"));
    // Keeps a translated text from being read as markup.
    chip->setTextFormat(Qt::PlainText);
    chip->setText(text);
    // The filled form has a border too, so both forms get the same frame.
    chip->setStyleSheet(plus ? QStringLiteral("QLabel { color: #4A148C; border: 1px solid #4A148C; border-radius: 4px;"
                                              " padding: 0px 4px; font-size: 10px; font-weight: 600; }")
                             : QStringLiteral("QLabel { color: white; background: #4A148C; border: 1px solid #4A148C;"
                                              " border-radius: 4px; padding: 0px 4px; font-size: 10px; font-weight: 600; }"));
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return chip;
}

} // namespace zelvora
