#pragma once

#include "platform/preferences.h"

#include <QStringList>

namespace zelvora::test {

// An in-memory store that remembers which keys were written and removed, in order, so tests can
// tell a migration that ran from one that was skipped.
class RecordingPreferences : public MemoryPreferences {
  public:
    void setRaw(const QString& key, const QVariant& value, Type type) override {
        writes.append(key);
        MemoryPreferences::setRaw(key, value, type);
    }
    void remove(const QString& key) override {
        removals.append(key);
        MemoryPreferences::remove(key);
    }
    QStringList writes;
    QStringList removals;
};

} // namespace zelvora::test
