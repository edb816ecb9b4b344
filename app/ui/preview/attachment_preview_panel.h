#pragma once

#include "ui/preview/native_document_preview.h"

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace zelvora {

// The quick look at an attached file: a header (back, title and name, open outside, close) over
// the preview frame. Escape closes it.
class AttachmentPreviewPanel : public QWidget {
    Q_OBJECT
  public:
    AttachmentPreviewPanel(const QString& storedPath, const QString& displayName, std::function<void()> onClose,
                           QWidget* parent = nullptr);
    AttachmentPreviewPanel(const QString& storedPath, const QString& displayName, std::function<void()> onClose,
                           const NativeDocumentPreviewFrame::Options& options, QWidget* parent = nullptr);

    QString resolvedPath() const { return _path; }
    QString displayName() const { return _name; }
    NativeDocumentPreviewFrame* frame() const { return _frame; }

    // The file in the desktop's default application; a short message names it when that fails
    // and the panel is still there.
    static void openExternally(QWidget* context, const QString& displayName, const QString& path);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QString _path;
    QString _name;
    std::function<void()> _onClose;
    NativeDocumentPreviewFrame* _frame = nullptr;
};

} // namespace zelvora
