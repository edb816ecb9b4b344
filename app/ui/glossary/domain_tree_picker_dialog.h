#pragma once

#include "services/glossary/domain_template_service.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zelvora {

struct DomainTreePickerResult {
    QString name;
    QString content;
};

// The branches and leaves of one template with a tick box each; every leaf starts ticked.
class DomainTreePickerDialog : public QWidget {
    Q_OBJECT
  public:
    explicit DomainTreePickerDialog(QString templateKey, QWidget* parent = nullptr);

    // Completes with the picked glossary on Create, with nothing on Cancel or dismissal.
    static QCoro::Task<std::optional<DomainTreePickerResult>> open(QWidget* from, QString templateKey);

    bool isLoading() const { return _loading; }
    bool hasTemplate() const { return _tpl.has_value(); }
    const QSet<QString>& selection() const { return _selected; }
    int selectedTermCount() const;
    void toggleLeaf(int branch, int leaf);
    void toggleBranch(int branch);
    // Checked, unchecked or partly checked, as the branch's box shows it.
    Qt::CheckState branchState(int branch) const;
    QTreeWidget* tree() const { return _tree; }
    QPushButton* createButton() const { return _create; }
    std::optional<DomainTreePickerResult> result() const;

    QCoro::Task<> _load();

  private:
    void _build();
    void _sync();

    QString _key;
    std::optional<DomainTemplate> _tpl;
    bool _loading = true;
    bool _syncing = false;
    QSet<QString> _selected;
    QTreeWidget* _tree = nullptr;
    QLabel* _count = nullptr;
    QPushButton* _create = nullptr;
};

} // namespace zelvora
