#pragma once

#include "services/research/hub/research_db_create.h"
#include "services/research/hub/research_db_file.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace zelvora {

// What the new-database dialog closed with: the fields as typed and the chosen template.
struct RdbNewChoice {
    RdbNewFields fields;
    RdbFile templateFile;
};

// The form of a new research database: names, extension, template, kind, author, licence and
// description. "Create" closes it only with a usable extension; the error stays under the field.
class ResearchDbNewDialog : public QWidget {
    Q_OBJECT
  public:
    // `labels`: how each candidate is named in the template list.
    ResearchDbNewDialog(QList<RdbFile> candidates, QStringList labels, int defaultIndex, QWidget* parent = nullptr);

    // Opens the dialog over `from`; none when it was cancelled or dismissed.
    static QCoro::Task<std::optional<RdbNewChoice>> ask(QWidget* from, QList<RdbFile> candidates, QStringList labels);
    // The first candidate of uuid "qrv-world-history", else the first.
    static int defaultTemplate(const QList<RdbFile>& candidates);

    RdbNewFields fields() const;
    int templateIndex() const;
    // Checks the extension; shows its error and answers false when it cannot be used.
    bool tryCreate();

  private:
    void _templateChosen(int index);

    QList<RdbFile> _candidates;
    std::function<void()> _taken;
    QLineEdit* _ko = nullptr;
    QLineEdit* _en = nullptr;
    QLineEdit* _ext = nullptr;
    QLabel* _extError = nullptr;
    QComboBox* _template = nullptr;
    QLineEdit* _kind = nullptr;
    QLineEdit* _author = nullptr;
    QLineEdit* _license = nullptr;
    QPlainTextEdit* _note = nullptr;
};

} // namespace zelvora
