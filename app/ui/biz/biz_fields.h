#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace zelvora {

// A text or amount field with its label inside the outline.
class BizField : public QWidget {
    Q_OBJECT
  public:
    BizField(const QString& label, bool numeric, bool thousands, std::function<void(const QString&)> onSubmit = {},
             QWidget* parent = nullptr);
    QLineEdit* edit() const { return _edit; }
    QString text() const;
    void setText(const QString& text);

  private:
    void _reformatLater();
    QLineEdit* _edit;
    bool _numeric, _thousands;
};

// A day key shown as text; a tap opens the date picker from 2000 to 2100.
class BizDateField : public QWidget {
    Q_OBJECT
  public:
    BizDateField(const QString& value, const QString& label, std::function<void(const QString&)> onPick,
                 QWidget* parent = nullptr);
    QString shownText() const;
    QToolButton* button() const { return _button; }
    // Opens the picker (a window-modal dialog named "biz-date-picker") and returns it.
    QWidget* openPicker();

  private:
    QString _value;
    std::function<void(const QString&)> _onPick;
    QToolButton* _button;
};

// A labelled choice list; a value outside the items shows no choice.
class BizDropdown : public QWidget {
    Q_OBJECT
  public:
    BizDropdown(const std::optional<QVariant>& value, const QString& label, const QVariantList& items,
                std::function<QString(const QVariant&)> itemLabel,
                std::function<void(const std::optional<QVariant>&)> onChange, bool allowNone, const QString& key = {},
                QWidget* parent = nullptr);
    QComboBox* combo() const { return _combo; }
    // The chosen item, none for "—" or nothing chosen.
    std::optional<QVariant> shown() const;

  private:
    QComboBox* _combo;
    QVariantList _items;
    bool _allowNone;
};

// Adds a custom category; the (kind, name) that now exists, or none when cancelled or empty.
QCoro::Task<std::optional<std::pair<QString, QString>>> finPromptCategory(QWidget* context,
                                                                          std::optional<QString> kind = std::nullopt);
// Adds a custom fund account; its id (an existing one of the same name), or none.
QCoro::Task<std::optional<QString>> finPromptFundAccount(QWidget* context);

} // namespace zelvora
