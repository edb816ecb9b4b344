#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPdfBookmarkModel;
class QPdfDocument;
class QPdfView;
class QToolButton;
class QTreeView;

namespace zelvora {

// A PDF file in a panel with its own tool bar: the contents, zoom, fit width and page back and
// forth, and, when an action is given, a button that runs it. A file that cannot be shown
// (missing, damaged, encrypted) leaves a localised message in the page's place; the action stays.
class PdfTabViewer : public QWidget {
    Q_OBJECT
  public:
    // `path` is resolved against the active workspace folder.
    PdfTabViewer(const QString& path, const QString& title, std::function<void()> action = {},
                 QWidget* parent = nullptr);
    ~PdfTabViewer() override;

    QString path() const { return _path; }
    QString title() const { return _title; }
    // Empty while the document shows; else the message in its place.
    QString errorText() const;
    bool loaded() const { return _loaded; }
    int pageCount() const;
    int currentPage() const;
    qreal zoomFactor() const;
    bool fitsWidth() const;

    QPdfView* view() const { return _view; }
    QPdfBookmarkModel* contents() const { return _bookmarks; }
    QTreeView* contentsList() const { return _contentsList; }

    void zoomIn();
    void zoomOut();
    void fitWidth();
    void nextPage();
    void previousPage();
    void goToPage(int page);
    void toggleContents();

  private:
    void _load();
    void _updatePageLabel();

    QString _path;
    QString _title;
    std::function<void()> _action;
    bool _loaded = false;
    QPdfDocument* _doc = nullptr;
    QPdfView* _view = nullptr;
    QPdfBookmarkModel* _bookmarks = nullptr;
    QTreeView* _contentsList = nullptr;
    QLabel* _error = nullptr;
    QLabel* _pageLabel = nullptr;
    QToolButton* _contentsBtn = nullptr;
};

} // namespace zelvora
