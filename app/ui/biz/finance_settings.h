#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace zelvora {

class BizDropdown;
class BizField;
class BizKpi;
class FxPanel;

// The currencies the settings offer, with a stored code outside them appended so it stays chosen.
QStringList finCurrencyChoices(const QString& selected);
// The yearly goal of faith year `year`; 0 when none is set or the stored text is not a number.
qint64 finGoalOf(int year);
// Stores the typed goal of `year`: an empty text (no goal) when it is below 1 or not a number.
void finStoreGoal(int year, const QString& typed);
// The goal card of `year`: `done` against the goal, or a hint to set one.
BizKpi* finGoalCard(int year, qint64 done, const std::function<QString(qint64)>& money, std::function<void()> onTap);
// The goal dialog ("fin-goal-dialog"); the typed text on save, none when cancelled.
QCoro::Task<std::optional<QString>> finGoalDialog(QWidget* context, int year, qint64 current);

// The finance settings tab: currency, opening balance and start year, then categories and fund
// accounts. The edited fields live as long as the tab; the lists follow the store.
class _FinanceSettings : public QWidget {
    Q_OBJECT
  public:
    explicit _FinanceSettings(QWidget* parent = nullptr);

    // The key the page recreates the tab on: the stored values the fields start from.
    static QString key();
    QString curCode() const { return _curCode; }
    BizDropdown* currency() const { return _currency; }
    BizField* openField() const { return _open; }
    BizField* startField() const { return _start; }
    QPushButton* saveButton() const { return _saveButton; }
    // Rebuilds the category and fund-account sections from the store.
    void refreshLists();
    FxPanel* fxPanel() const { return _fx; }
    QCoro::Task<> save();

  private:
    QWidget* _categories();
    QWidget* _fundAccounts();

    QString _curCode;
    BizDropdown* _currency = nullptr;
    BizField* _open = nullptr;
    BizField* _start = nullptr;
    QPushButton* _saveButton = nullptr;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _catSection, _fundSection;
    FxPanel* _fx = nullptr;
};

} // namespace zelvora
