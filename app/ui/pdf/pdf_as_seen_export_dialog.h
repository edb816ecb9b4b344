#pragma once

#include <QString>
#include <QWidget>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvora {

// The format viewer's as-seen export: format, the source beside the translation, outlines, over
// the page image, and the page range. Starts fresh each time; closes with true on export.
class PdfAsSeenExportDialog : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        QString format = QStringLiteral("pdf"); // "pdf", "docx", "rtf", "html"
        bool multi = false;
        bool boxes = false;
        bool onImage = false;
        bool stacked = true;
        QString first = QStringLiteral("1");
        QString last;
    };

    // `pages` is the map's page count, `currentPage` the page shown (1-based).
    PdfAsSeenExportDialog(int pages, int currentPage, QWidget* parent = nullptr);

    Options options() const;
    // The exported pages, 0-based and inclusive: a field that is no number falls back to the first
    // or last page; both are kept in range and put in order.
    static std::pair<int, int> range(const QString& first, const QString& last, int pages);

    QPushButton* chip(const QString& objectName) const;
    QLineEdit* firstField() const { return _first; }
    QLineEdit* lastField() const { return _last; }

  signals:
    // Just before the dialog closes with true.
    void chosen(const PdfAsSeenExportDialog::Options& options);

  private:
    void _syncLayoutChips();

    int _pages;
    Options _o;
    QLineEdit* _first = nullptr;
    QLineEdit* _last = nullptr;
    QPushButton* _stackedChip = nullptr;
    QPushButton* _sideChip = nullptr;
};

} // namespace zelvora
