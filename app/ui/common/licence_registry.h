#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace zelvora {

struct LicenceEntry {
    QString packageLabel;
    QString text;
};

// The application's list of licences for the licence page. Entries are produced only when
// the page asks for them.
class LicenceRegistry {
  public:
    static LicenceRegistry& instance();
    void addCollector(std::function<LicenceEntry()> collector);
    QList<LicenceEntry> entries() const;

  private:
    QList<std::function<LicenceEntry()>> _collectors;
};

} // namespace zelvora
