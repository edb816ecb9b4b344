#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace zelvora {

// Outlined icons of the settings sheet, the lock screen and the about page on a 24-unit grid,
// named after the Material icons they stand for ("lock_open", "devices", "settings_backup_restore",
// "save", "storage", "lan", "info", "alternate_email", "chrome_reader_mode", "smart_toy", "label",
// "description", "menu_book", "translate"); any other name is one of the shared line icons.
QIcon settingsIcon(const QString& name, const QColor& color, int px = 20);

} // namespace zelvora
