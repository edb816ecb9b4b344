#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>

class QProgressBar;
class QPushButton;

namespace zelvora {

class PdfPageView;
class PdfViewController;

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
    PdfPageView* view() const { return _view; }
    PdfViewController* controller() const { return _controller; }
    // The light overlay over the pages: track, vertical thumb, horizontal thumb.
    const QList<QWidget*>& scrollOverlay() const { return _overlay; }
    QPushButton* saveButton() const { return _saveButton; }
    QPushButton* printButton() const { return _printButton; }
    QPushButton* shareButton() const { return _shareButton; }

    QCoro::Task<> _save();
    QCoro::Task<> _print();
    QCoro::Task<> _share();
    void _snack(const QString& text);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCoro::Task<> _runBusy(QCoro::Task<> step, QString failureKey);
    void _setBusy(bool busy);

    QByteArray _bytes;
    QString _fileName;
    bool _busy = false;
    PdfViewController* _controller = nullptr;
    PdfPageView* _view = nullptr;
    QList<QWidget*> _overlay;
    QPushButton* _saveButton = nullptr;
    QPushButton* _printButton = nullptr;
    QPushButton* _shareButton = nullptr;
    QProgressBar* _progress = nullptr;
};

} // namespace zelvora
