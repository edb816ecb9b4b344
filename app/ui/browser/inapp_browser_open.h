#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace zelvora {

// Opens a web address inside the application: "https://" before an address that does not start
// with "http"; a desk tab while the desk offers them, else the browser page pushed on the
// navigator of `context` (or the desk navigator). Titled by `title`, else the address's host
// (empty when it parses without one), else the address.
void openInAppBrowser(QWidget* context, const QString& address, const std::optional<QString>& title = std::nullopt);
// As openInAppBrowser, but a desk tab gets the address unchanged.
void openWebTab(QWidget* context, const QString& address, const std::optional<QString>& title = std::nullopt);

// The title rule of both openers.
QString inAppBrowserTitle(const QString& address, const std::optional<QString>& title);

} // namespace zelvora
