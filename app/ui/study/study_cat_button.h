#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace zelvora {

// One entry of a category picker: the key it selects, its shown label and its row count.
struct StudyCategory {
    QString key;
    QString label;
    int count = 0;
    bool operator==(const StudyCategory&) const = default;
};

// The category picker of the study list tabs: a "List" button with a caption of the current choice;
// the button slides a panel in from the right with the all line and one line per category.
class StudyCatButton {
  public:
    using Pick = std::function<void(const QString& key)>;

    // The picker row; `pick` runs with "" for the all line and with a category's key otherwise.
    static QWidget* _catListButton(QWidget* page, const QString& allLabel, const QString& selected, Pick pick,
                                   const QList<StudyCategory>& categories, int total);
    // The caption beside the button.
    static QString caption(const QString& allLabel, const QString& selected, const QList<StudyCategory>& categories,
                           int total);
    // The panel's width in a window `windowWidth` wide.
    static int panelWidth(int windowWidth);
    // Opens the panel over `page`; none when it is dismissed.
    static QCoro::Task<std::optional<QString>> openPanel(QWidget* page, QString allLabel, QString selected,
                                                         QList<StudyCategory> categories, int total);
};

} // namespace zelvora
