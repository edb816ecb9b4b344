#pragma once

#include "services/pdf/pdf_engine.h"

#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class AttachmentPreviewPanel;
class PdfPageView;
class PdfViewController;

// One PDF of the study page's scripture tab: a tool bar (contents, text selection, zoom, fit,
// paging, the format view and, when given, the caller's translation view) above the page view.
// A PDF that the safety check keeps out of the application's own views shows the attachment
// panel instead.
class PdfTabViewer : public QWidget {
    Q_OBJECT
  public:
    PdfTabViewer(const QString& path, const QString& title, std::function<void()> translate = {},
                 QWidget* parent = nullptr);
    ~PdfTabViewer() override;

    QString path() const { return _path; }
    // The file the view opens: the trimmed path resolved against the workspace folder.
    QString resolvedPath() const { return _resolved; }
    QString title() const { return _title; }

    // 0 until the document is ready.
    int pageCount() const { return _pageCount; }
    bool loaded() const { return _pageCount > 0; }
    // 1-based.
    int currentPage() const { return _currentPage; }
    bool textSelection() const { return _textSelection; }
    const QList<PdfOutlineItem>& outline() const { return _outline; }

    // Null while the safety check runs, for an empty path and for a refused file.
    PdfPageView* view() const { return _view; }
    PdfViewController* controller() const { return _controller; }
    AttachmentPreviewPanel* attachmentPanel() const { return _attachment; }
    // The open contents panel, or null.
    QWidget* contentsPanel() const { return _tocLayer; }
    QListWidget* contentsRows() const { return _tocRows; }

    void zoomIn();
    void zoomOut();
    void fitWidth();
    void nextPage();
    void previousPage();
    void toggleTextSelection();
    void openFormatView();
    void _showToc();
    void closeToc();

    // One row of the contents panel per entry, depth first.
    struct TocRow {
        QString title;
        int depth = 0;
        std::optional<PdfDestination> destination;
    };
    static QList<TocRow> tocRows(const QList<PdfOutlineItem>& outline);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _buildBar();
    void _refreshBar();
    void _showDocument();
    void _showRefused();
    void _onReady(int pageCount);

    QString _path;
    QString _resolved;
    QString _title;
    std::function<void()> _translate;

    int _currentPage = 1;
    int _pageCount = 0;
    bool _textSelection = true;
    QList<PdfOutlineItem> _outline;

    QVBoxLayout* _column = nullptr;
    QWidget* _bar = nullptr;
    QToolButton* _contentsBtn = nullptr;
    QToolButton* _selectBtn = nullptr;
    QToolButton* _zoomOutBtn = nullptr;
    QToolButton* _zoomInBtn = nullptr;
    QToolButton* _fitBtn = nullptr;
    QToolButton* _prevBtn = nullptr;
    QLabel* _counter = nullptr;
    QToolButton* _nextBtn = nullptr;
    PdfViewController* _controller = nullptr;
    PdfPageView* _view = nullptr;
    AttachmentPreviewPanel* _attachment = nullptr;
    QPointer<QWidget> _tocLayer;
    QPointer<QListWidget> _tocRows;
};

} // namespace zelvora
