#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace zelvora {

// One word of the pure-Korean dictionary as the asset holds it; a null member stays a null text.
struct PureKoreanDictEntry {
    QString e;
    QString s;
    QString p;
    QString pos;
};

// The pure-Korean word lists behind the built-in texts of Korean polish boxes 2 and 7.
class PureKoreanDict {
  public:
    static PureKoreanDict& instance();

    // Reads the three asset lists once per process; a list that fails to read is skipped.
    void load();
    bool isLoaded() const { return _loaded; }

    // Built on the first call and kept, so a call before load() keeps the bare heading.
    QString box2Text();
    QString box7Text();

    const QList<PureKoreanDictEntry>& entries() const { return _entries; }
    const QList<QPair<QString, QString>>& box2Pairs() const { return _box2Pairs; }
    const QList<QPair<QString, QString>>& box7Pairs() const { return _box7Pairs; }

  private:
    PureKoreanDict() = default;

    QList<PureKoreanDictEntry> _entries;
    QList<QPair<QString, QString>> _box2Pairs;
    QList<QPair<QString, QString>> _box7Pairs;
    bool _loaded = false;
    std::optional<QString> _box2Text;
    std::optional<QString> _box7Text;
};

} // namespace zelvora
