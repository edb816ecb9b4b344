#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLineEdit;
class QListWidget;

namespace zelvora {

// The list of languages that can be added to the glossary dialog, with a search field.
class GlossaryLangPicker : public QWidget {
    Q_OBJECT
  public:
    explicit GlossaryLangPicker(QStringList codes, QWidget* parent = nullptr);

    // Whether a candidate stays for a query already trimmed and lower-cased.
    static bool matches(const QString& code, const QString& query);
    static QCoro::Task<std::optional<QString>> open(QWidget* from, QStringList codes);

    QStringList shownCodes() const;

  private:
    void _filter();

    QStringList _codes;
    QLineEdit* _search = nullptr;
    QListWidget* _list = nullptr;
};

} // namespace zelvora
