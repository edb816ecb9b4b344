#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace zelvora {

// Outlined icons on a 24-unit grid, named after the Material icons they stand for: the key
// menu's and life screens' ("calendar_month", "wb_sunny", "spa", "newspaper", "history_edu",
// "menu_book", "explore", "map", "mail", "people", "photo_library", "folder_open", "inbox",
// "sticky_note_2", "checklist", "account_balance_wallet", "auto_awesome", "lightbulb",
// "settings", "language") and the desk frame's ("public", "route", "home_outlined", "close",
// "chevron_left", "chevron_right", "diamond", "library_add", "content_copy",
// "remove_circle_outline", "south_west"). Other names draw a filled dot.
// The settings sheet, the lock screen and the about page add "lock_open", "devices",
// "settings_backup_restore", "save", "storage", "lan", "info", "alternate_email",
// "chrome_reader_mode", "smart_toy", "label", "description" and "translate", drawn at this stroke.
inline constexpr qreal kSettingsIconStroke = 1.7;
QIcon lineIcon(const QString& name, const QColor& color, int px, qreal stroke);
bool lineIconKnown(const QString& name);

} // namespace zelvora
