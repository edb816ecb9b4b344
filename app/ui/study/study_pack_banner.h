#pragma once

#include "services/study/study_pack.h"

#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zelvora {

// The strip above the study tabs that need the study pack: what is missing, the download with its
// progress, and its outcome. Hidden while nothing is missing and nothing newer is offered.
class StudyPackBanner : public QWidget {
    Q_OBJECT
  public:
    explicit StudyPackBanner(QWidget* parent = nullptr);

    bool missing() const { return _missing; }
    bool downloading() const { return _downloading; }
    std::optional<StudyPackOffer> offer() const { return _offer; }
    QString message() const { return _msg; }
    double progress() const { return _progress; }
    static QString _mb(qint64 bytes);

  Q_SIGNALS:
    // After every rebuild, with the state it shows.
    void rebuilt();

  private:
    QCoro::Task<> _check();
    QCoro::Task<> _get();
    void _rebuild();
    bool _korean() const;

    std::optional<StudyPackOffer> _offer;
    bool _missing = false;
    bool _downloading = false;
    QString _msg;
    double _progress = 0;

    QLabel* _headline = nullptr;
    QLabel* _line = nullptr;
    QProgressBar* _bar = nullptr;
    QPushButton* _download = nullptr;
    QPushButton* _again = nullptr;
};

} // namespace zelvora
