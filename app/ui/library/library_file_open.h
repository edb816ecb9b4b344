#pragma once

#include "models/library_tree_records.h"

#include <QList>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace zelvora {

// What a tap on a library file does outside selection mode: PDF files in the PDF page, videos
// in the video page, pictures in the picture viewer over the folder's pictures, documents in the
// desktop's application; anything that could run is never started and a clear message says so.
void openLibraryFile(QWidget* context, const LibraryFileItem& file);

// The folder's pictures on a black page, one at a time, zoomable from 1 to 6 times and panned;
// the title names the shown picture and, for more than one, its place among them.
class LibImageViewer : public QWidget {
    Q_OBJECT
  public:
    LibImageViewer(QList<LibraryFileItem> files, int initial, QWidget* parent = nullptr);

    int index() const { return _i; }
    int count() const { return int(_files.size()); }
    QString title() const;
    void showIndex(int i);
    // The shown picture's zoom, 1 to 6.
    qreal zoom() const;
    void setZoom(qreal factor);
    // Whether the shown page holds the broken-picture mark instead of a picture.
    bool showsBroken() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _retitle();
    void _share();

    QList<LibraryFileItem> _files;
    int _i = 0;
    QLabel* _title = nullptr;
    QToolButton* _shareButton = nullptr;
    QStackedWidget* _pages = nullptr;
};

// A video file on a black page. Without a media player in this build it names the file and
// offers the desktop's player, after the same check as every file that leaves the application.
class LibVideoViewer : public QWidget {
    Q_OBJECT
  public:
    explicit LibVideoViewer(LibraryFileItem file, QWidget* parent = nullptr);
    QString title() const;

  private:
    void _retext();

    LibraryFileItem _file;
    QLabel* _title = nullptr;
    QLabel* _note = nullptr;
    QToolButton* _shareButton = nullptr;
    QToolButton* _outside = nullptr;
};

} // namespace zelvora
