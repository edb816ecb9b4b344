#pragma once

#include <QByteArray>
#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

class QLabel;
class QPdfDocument;
class QPdfView;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace zelvora {

// Thin scroll bars drawn over a PDF view: a faint track, the vertical thumb with the page number
// beside it, and the horizontal thumb when the page is wider than the view.
class PdfScrollBars : public QWidget {
    Q_OBJECT
  public:
    explicit PdfScrollBars(QPdfView* view);
    // The number the vertical thumb shows, 1-based.
    int shownPage() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPdfView* _view;
};

// An answer's PDF shown from memory, with save, print (through the PDF application) and share.
// One action runs at a time; each reports its own failure and leaves the dialog open. A press
// anywhere outside it (and its own windows and menus) closes it and goes no further, so the page
// behind cannot be used meanwhile without the dialog being modal.
class PdfPreviewDialog : public QDialog {
    Q_OBJECT
  public:
    PdfPreviewDialog(QByteArray bytes, QString fileName, QWidget* parent);
    ~PdfPreviewDialog() override;

    bool busy() const { return _busy; }
    QPdfDocument* document() const { return _document; }
    QPdfView* view() const { return _view; }
    PdfScrollBars* scrollBars() const { return _bars; }
    QPushButton* saveButton() const { return _saveButton; }
    QPushButton* printButton() const { return _printButton; }
    QPushButton* shareButton() const { return _shareButton; }

    QCoro::Task<> _save();
    QCoro::Task<> _print();
    QCoro::Task<> _share();
    void _snack(const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCoro::Task<> _runBusy(QCoro::Task<> step, QString failureKey);
    void _setBusy(bool busy);

    QByteArray _bytes;
    QString _fileName;
    bool _busy = false;
    QBuffer _source;
    QPdfDocument* _document = nullptr;
    QPdfView* _view = nullptr;
    PdfScrollBars* _bars = nullptr;
    QPushButton* _saveButton = nullptr;
    QPushButton* _printButton = nullptr;
    QPushButton* _shareButton = nullptr;
    QProgressBar* _progress = nullptr;
};

} // namespace zelvora
