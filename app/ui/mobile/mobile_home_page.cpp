/*
 * Builds a page with the product title centred in it, held in the middle by equal stretches above
 * and below.
 */
#include "ui/mobile/mobile_home_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelvora {

MobileHomePage::MobileHomePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mobileHomePage"));
    setProperty("page", true);
    // Without this a QWidget subclass would not paint a background given by a style sheet.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromLatin1(kProductTitle), this);
    title->setObjectName(QStringLiteral("homeTitle"));
    title->setProperty("role", QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addStretch(1);
}

} // namespace zelvora
