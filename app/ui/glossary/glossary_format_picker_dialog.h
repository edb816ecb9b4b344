#pragma once

#include "services/glossary/glossary_io_service.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

namespace zelvora {

enum class GlossaryFormatPickerMode { exportFile, importFile, share };

// The four exchange formats to choose from before an export, an import or a share.
class GlossaryFormatPickerDialog : public QWidget {
    Q_OBJECT
  public:
    explicit GlossaryFormatPickerDialog(GlossaryFormatPickerMode mode, QWidget* parent = nullptr);

    // Opens the picker over the window of `from`; the chosen format, or nothing.
    static QCoro::Task<std::optional<GlossaryFormat>> open(QWidget* from, GlossaryFormatPickerMode mode);

  private:
    QWidget* _formatRow(const QColor& colour, GlossaryFormat format, const QString& icon, const QString& label);
};

} // namespace zelvora
