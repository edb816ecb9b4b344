#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace zelvora {

// Outlined icons of the key menu and the life screens on a 24-unit grid, named after the
// Material icons they stand for ("calendar_month", "wb_sunny", "spa", "newspaper",
// "history_edu", "menu_book", "explore", "map", "mail", "people", "photo_library",
// "folder_open", "inbox", "sticky_note_2", "checklist", "account_balance_wallet",
// "auto_awesome", "lightbulb", "settings", "language", "chevron_right"). Other names draw a dot.
QIcon keyMenuIcon(const QString& name, const QColor& color, int px);
bool keyMenuIconKnown(const QString& name);

} // namespace zelvora
