#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

struct DomainLeaf {
    QString ko;
    QString en;
    QList<QPair<QString, QString>> terms;
};

struct DomainBranch {
    QString ko;
    QString en;
    QList<DomainLeaf> leaves;
};

// One built-in domain glossary template: a tree of branches and leaves of term pairs.
struct DomainTemplate {
    QString name;
    QList<QPair<QString, QString>> names;
    QList<DomainBranch> branches;

    QString nameFor(const QString& lang) const;
};

// Loads the template assets, names stored glossaries after them and turns CSV text into glossary text.
class DomainTemplateService {
  public:
    static DomainTemplateService& instance();

    static const QStringList& availableKeys();
    // "assets/domain_glossaries/<key>.json"; nothing when missing or malformed. Only good loads are cached.
    QCoro::Task<std::optional<DomainTemplate>> load(QString key);
    std::optional<DomainTemplate> loadNow(const QString& key);
    QString displayName(const QString& name, const QString& lang) const;

    // Leaf keys are "<branch>:<leaf>", both 0-based.
    static QString leafKey(int branch, int leaf) { return QStringLiteral("%1:%2").arg(branch).arg(leaf); }
    static QString buildContent(const DomainTemplate& tpl, const QSet<QString>& selected);
    static QString csvToContent(const QString& text);
    static QList<QStringList> _parseCsv(const QString& text);

    // Forgets loaded templates; tests that change the assets use it.
    void _clearCacheForTests() { _cache.clear(); }

  private:
    DomainTemplateService() = default;
    QList<QPair<QString, DomainTemplate>> _cache;
};

} // namespace zelvora
