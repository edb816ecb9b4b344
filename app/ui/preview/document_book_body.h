#pragma once

#include <QPointer>
#include <QWidget>

namespace zelvora {

class WqmProgressBar;
class WqmReaderChrome;

// A library book shown by a document viewer on a page that has bars of its own: the viewer fills
// the body and the progress bar of the page's chrome lies along its bottom edge. The page's top
// bar, with its way back, is the only title bar: the viewer's taps and keys wake that chrome.
class DocumentBookBody : public QWidget {
    Q_OBJECT
  public:
    DocumentBookBody(QWidget* content, WqmReaderChrome* chrome, QWidget* parent = nullptr);

    QWidget* content() const { return _content; }
    WqmProgressBar* progressBar() const { return _progressBar; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* _content;
    WqmProgressBar* _progressBar;
};

} // namespace zelvora
