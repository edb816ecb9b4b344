/*
 * Builds the chip and carries out its copy. A press reads the paragraph's English text, has
 * srcFoundCopyText pick what to copy for the focus, puts that on the clipboard and confirms it on
 * the screen if that still exists.
 */
#include "ui/reader/src_copy_found_chip.h"

#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "repositories/scripture_repository.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "util/debug_log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace zelvora {

namespace {

constexpr int kFoundIconPx = 14;


// Two overlapping sheets, the usual copy mark.
QIcon copyIcon(const QColor& colour) {
    QPixmap pm(kFoundIconPx * 2, kFoundIconPx * 2);
    // With a ratio of 2 the 28 pixel square is drawn in coordinates from 0 to 14; it has to be set
    // before the painter opens.
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4.5, 1.5, 8, 9), 1.5, 1.5);
    // The front sheet hides the back one's corner.
    const QRectF front(1.5, 4.5, 8, 9);
    // Painting transparent in the normal mode would change nothing; Clear erases the overlap, x
    // 4.5 to 9.5 and y 4.5 to 10.5. The normal mode must return before the front outline is drawn,
    // or that would erase too.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(front, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawRoundedRect(front, 1.5, 1.5);
    return QIcon(pm);
}

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// A failed read is logged and becomes an empty text, so a std::exception does not escape from the
// click handler into Qt's event loop.
QString englishBody(qint64 paragraphId) {
    try {
        return ScriptureRepository::instance().paragraphEnglish(paragraphId);
    } catch (const std::exception& e) {
        debugLog("SRCF", QStringLiteral("body read failed: para=%1 error=%2")
                             .arg(paragraphId)
                             .arg(QString::fromUtf8(e.what())));
        return {};
    }
}

} // namespace

void srcCopyFound(QWidget* context, const SrcFocus& focus) {
    const QPointer<QWidget> screen(context);
    const std::optional<QString> text = srcFoundCopyText(englishBody(focus.paraId), focus);
    // Without a text to copy the clipboard keeps what it had and no message appears.
    if (!text) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(*text);
    // A null or destroyed context loses only the message; the copy has already been made.
    if (!screen) return;
    SnackBarHost::showMessage(screen, koOrE("찾은 부분을 복사했습니다 — 상세 카드에 붙여 넣으세요",
                                                  "Copied the found passage — paste it into the detail card"));
}

QWidget* srcCopyFoundChip(QWidget* context, const SrcFocus& focus, const QColor& colour) {
    // Created without a parent, so the caller must place it in a widget or delete it.
    auto* chip = new QToolButton();
    chip->setObjectName(QStringLiteral("srcCopyFoundChip"));
    chip->setText(koOrE("찾은 부분 복사", "Copy found passage"));
    chip->setIcon(copyIcon(colour));
    chip->setIconSize(QSize(kFoundIconPx, kFoundIconPx));
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QColor border = colour;
    // Half the text's opacity: 0.8 gives a border of 0.4.
    border.setAlphaF(colour.alphaF() * 0.5);
    chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: 1px solid %2; "
                                       "border-radius: 10px; padding: 2px 8px; font-size: 11px; }")
                            .arg(rgba(colour), rgba(border)));
    const QPointer<QWidget> screen(context);
    // The focus is captured by value because the reference need not outlive this call, and the
    // guarded pointer turns null if the screen goes first. Naming the chip as receiver ends the
    // connection with it.
    QObject::connect(chip, &QToolButton::clicked, chip, [screen, focus] { srcCopyFound(screen, focus); });
    return chip;
}

} // namespace zelvora
