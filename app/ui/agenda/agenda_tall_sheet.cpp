/*
 * Builds the sheet's widgets under one parentless content widget and returns pointers to them; the
 * caller fills the empty scroll area and takes over the content.
 */
#include "ui/agenda/agenda_tall_sheet.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/sheets/sheet_header.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

AgendaTallSheet AgendaTallSheet::make(const QWidget* from, const QString& name, const QString& title, bool rule) {
    AgendaTallSheet s;
    const QWidget* surface = SnackBarHost::surfaceFor(from);
    s.content = new QWidget;
    s.content->setObjectName(name);
    // Measured once, so a later window resize leaves the height as it is: a surface of 800 gives
    // 560. Without a surface the height of `from` counts, so `from` must not be null.
    s.content->setFixedHeight(int((surface ? surface->height() : from->height()) * 0.7));
    auto* column = new QVBoxLayout(s.content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    s.header = new SheetHeader(s.content);
    s.header->title()->setText(title);
    s.close = s.header->addCloseButton(QIcon());
    s.close->setObjectName(name + QStringLiteral("Close"));
    s.close->setToolTip(l10n().tr(QStringLiteral("commonClose")));
    // The struct is a local returned by value, so the handler captures the widget pointer itself.
    // As the connection's context, the content also ends the connection when destroyed.
    QWidget* content = s.content;
    QObject::connect(s.header, &SheetHeader::closeRequested, content, [content] { ModalOverlay::finishFrom(content, {}); });
    column->addWidget(s.header);
    if (rule) {
        auto* line = new QFrame(s.content);
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
    }
    s.body = new QScrollArea(s.content);
    s.body->setWidgetResizable(true);
    s.body->setFrameShape(QFrame::NoFrame);
    column->addWidget(s.body, 1);
    return s;
}

} // namespace zelvora
