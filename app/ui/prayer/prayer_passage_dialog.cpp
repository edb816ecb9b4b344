/*
 * Builds a small form with a multi-line passage, a one-line source and two buttons, and hands the
 * result to the overlay that shows it. Both buttons end in ModalOverlay::finishFrom: Cancel passes
 * an invalid QVariant, Save a map, so the receiver can tell them apart even when both fields are
 * empty.
 */
#include "ui/prayer/prayer_passage_dialog.h"

#include "services/library/bilingual_text.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/prayer/prayer_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

PrayerPassageDialog::PrayerPassageDialog(const QString& title, const QString& source, const QString& fieldLabel,
                                         const QString& text, QWidget* parent)
    : QWidget(parent) {
    using prayerui::kPrayerInk;
    setObjectName(QStringLiteral("prayerPassageEditor"));
    setFixedWidth(480);
    setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this widget's object name, so the white background and round corners do
    // not spread to the fields and buttons inside. It must match the name set above.
    setStyleSheet(QStringLiteral("#prayerPassageEditor{background:white;border-radius:14px;}"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 18, 20, 14);
    v->setSpacing(10);
    QLabel* head = prayerui::prayerLabel(this, title, 17, true, kPrayerInk, true);
    head->setObjectName(QStringLiteral("prayerPassageTitle"));
    v->addWidget(head);
    v->addWidget(prayerui::prayerLabel(this, fieldLabel, 12, false, kPrayerInk, false));
    _passage = new QPlainTextEdit(text, this);
    _passage->setObjectName(QStringLiteral("prayerPassageText"));
    // The field's height is bounded in lines of its own font, 4 to 12, plus 12 pixels. With a line
    // spacing of 20 that is 92 to 252 pixels; longer text scrolls.
    const int line = _passage->fontMetrics().lineSpacing();
    _passage->setMinimumHeight(line * 4 + 12);
    _passage->setMaximumHeight(line * 12 + 12);
    v->addWidget(_passage);
    v->addWidget(prayerui::prayerLabel(this, koOrE("출처 (책 · 문단 등)", "Source (book · paragraph)"), 12, false, kPrayerInk, false));
    _source = new QLineEdit(source, this);
    _source->setObjectName(QStringLiteral("prayerPassageSource"));
    v->addWidget(_source);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel = prayerui::prayerButton(this, QStringLiteral("prayerPassageCancel"), koOrE("취소", "Cancel"), false);
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    actions->addWidget(cancel);
    QPushButton* save = prayerui::prayerButton(this, QStringLiteral("prayerPassageSave"), koOrE("저장", "Save"), true);
    connect(save, &QPushButton::clicked, this, [this] {
        QVariantMap out;
        // Trimming happens only here, so the fields keep what was typed. Nothing is rejected: a
        // blank passage goes out as an empty string.
        out[QStringLiteral("passage")] = _passage->toPlainText().trimmed();
        out[QStringLiteral("source")] = _source->text().trimmed();
        ModalOverlay::finishFrom(this, out);
    });
    actions->addWidget(save);
    v->addLayout(actions);
    // The dialog is not on screen yet while its constructor runs, so the focus is asked for on the
    // next turn of the event loop. The QPointer covers a field deleted before then.
    QTimer::singleShot(0, _passage, [p = QPointer<QPlainTextEdit>(_passage)] {
        if (p) p->setFocus();
    });
}

} // namespace zelvora
