#pragma once

#include "services/glossary/lexicon/lexicon_db.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace zelvora {

class FileDialogPlugin;
// The registered file dialogs, else Qt's own.
FileDialogPlugin& lexFileDialogs();

// The name the save dialog offers: the current external copy's, else the standard one, without ".qrvl".
QString lexSuggestedName(const LexFile& file, const QString& externalPath);
// A chosen path with exactly one ".qrvl" at its end.
QString lexSavePath(const QString& chosen);
// Saves an external copy of `file` where the user picks, and shows the outcome over `screen`.
QCoro::Task<> lexSaveExternal(QWidget* screen, LexFile file);

} // namespace zelvora
