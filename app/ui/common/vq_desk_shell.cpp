/*
 * Stacks a title bar, a divider and the given page without gaps, the page taking the height left
 * over. The page is held through a guarded pointer that turns null if it is deleted; a null page
 * leaves just the bar and divider.
 */
#include "ui/common/vq_desk_shell.h"

#include "ui/mobile/mobile_home_page.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace zelvora {

VqDeskShell::VqDeskShell(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    setObjectName(QStringLiteral("vqDeskShell"));
    setProperty("page", true);
    // A QWidget subclass needs this to paint a background from a style sheet.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QLabel(QString::fromLatin1(kProductTitle), this);
    bar->setObjectName(QStringLiteral("deskTitle"));
    bar->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(bar);
    auto* divider = new QFrame(this);
    divider->setProperty("divider", true);
    layout->addWidget(divider);
    if (child) layout->addWidget(child, 1);
}

} // namespace zelvora
