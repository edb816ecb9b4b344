#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace zelvora {

enum class GlossaryImportMode { append, overwrite };

// The small questions of the glossary dialog, each an overlay over the window of `from`.
// Every one completes with nothing when it is dismissed or its window goes away.
class GlossaryPrompts {
  public:
    // Buttons "commonCancel" and `okLabel`; true only for the second.
    static QCoro::Task<bool> confirm(QWidget* from, QString title, QString text, QString okLabel, bool danger);
    // One text field; the text trimmed, on "commonSave" or Enter.
    static QCoro::Task<std::optional<QString>> askName(QWidget* from, QString title, QString label, QString hint);
    static QCoro::Task<std::optional<GlossaryImportMode>> askImportMode(QWidget* from);
    // One row per name; a row's delete button runs `onDelete` (awaited) and closes without a choice.
    using DeletePreset = std::function<void(const QString&)>;
    static QCoro::Task<std::optional<QString>> pickPreset(QWidget* from, QString title, QStringList names,
                                                          DeletePreset onDelete);
};

} // namespace zelvora
