#pragma once

#include "services/packages/library_feed.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvora {

// "12 KB" below one megabyte (rounded up), "1.5 MB" from there.
QString libFeedSizeText(qint64 bytes);

// The offer of one check: tick what to download. Closes with the chosen ids (a QStringList, in
// catalogue order) or with no result.
class FeedSheet : public QWidget {
    Q_OBJECT
  public:
    explicit FeedSheet(LibFeedCheck check, QWidget* parent = nullptr);

    // The chosen items in catalogue order.
    QList<LibFeedItem> chosen() const;
    QSet<QString> chosenIds() const { return _on; }
    void setOn(const QString& id, bool on);
    void selectAll();
    void selectNone();

    QString summaryText() const;
    QString countText() const;
    QCheckBox* checkBoxOf(const QString& id) const { return _boxes.value(id); }
    QPushButton* downloadButton() const { return _download; }
    QPushButton* laterButton() const { return _later; }
    QPushButton* selectAllButton() const { return _all; }
    QPushButton* selectNoneButton() const { return _none; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _build();
    void _refresh();

    LibFeedCheck _check;
    QSet<QString> _on;
    QHash<QString, QCheckBox*> _boxes;
    QWidget* _body = nullptr;
    QLabel* _summary = nullptr;
    QLabel* _count = nullptr;
    QPushButton* _all = nullptr;
    QPushButton* _none = nullptr;
    QPushButton* _later = nullptr;
    QPushButton* _download = nullptr;
};

// Checks the catalogue, offers what is new and applies the choice, reporting in message bars on
// `screen`. A quiet run says nothing when there is nothing new to take.
QCoro::Task<> runLibraryFeed(QWidget* screen, bool quiet = true);
// Offers the books the user deleted for download again.
QCoro::Task<> _pickDeleted(QWidget* screen, LibFeedCheck check);

} // namespace zelvora
