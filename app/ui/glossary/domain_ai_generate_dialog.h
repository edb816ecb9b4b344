#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zelvora {

struct DomainAiGenerateResult {
    QString mode; // "new" or "append"
    QString name;
    QString content;
};

// Asks the AI engine for a glossary of a topic and shows it in an editable preview, to be saved as a
// new glossary or appended to the current one.
class DomainAiGenerateDialog : public QWidget {
    Q_OBJECT
  public:
    explicit DomainAiGenerateDialog(std::optional<QString> currentName, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<DomainAiGenerateResult>> open(QWidget* from, std::optional<QString> currentName);

    QLineEdit* topicField() const { return _topic; }
    QLineEdit* countField() const { return _count; }
    QPlainTextEdit* preview() const { return _preview; }
    QPushButton* appendButton() const { return _append; }
    QPushButton* saveNewButton() const { return _saveNewButton; }
    bool isBusy() const { return _busy; }
    QString error() const { return _error.value_or(QString()); }
    bool hasPreview() const { return _hasPreview; }
    int _requestedCount() const;

    QCoro::Task<> _generate();
    void _saveNew();
    void _appendNow();

  private:
    void _sync();

    std::optional<QString> _currentName;
    QLineEdit* _topic = nullptr;
    QLineEdit* _count = nullptr;
    QPlainTextEdit* _preview = nullptr;
    QPushButton* _generateButton = nullptr;
    QLabel* _errorLabel = nullptr;
    QPushButton* _append = nullptr;
    QPushButton* _saveNewButton = nullptr;
    bool _busy = false;
    std::optional<QString> _error;
    bool _hasPreview = false;
};

} // namespace zelvora
