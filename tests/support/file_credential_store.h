#pragma once

#include "platform/credential_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QString>

namespace zelvora::test {

// A platform store kept in one JSON file, for a test program that is stopped and started again on
// the same home and must find its secrets there, as it would in a keyring. The secrets lie in the
// clear: never for anything but a test's own throwaway values.
class FileCredentialStore : public CredentialStore {
  public:
    explicit FileCredentialStore(QString path) : _path(std::move(path)) {
        // A keyring never shows its clients its own half-done writes: a copy killed inside
        // QSaveFile's commit leaves "<name>.XXXXXX" beside the file, which this store clears.
        const QFileInfo self(_path);
        const QRegularExpression own(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(self.fileName())));
        for (const QString& name : self.dir().entryList(QDir::Files | QDir::Hidden))
            if (own.match(name).hasMatch()) QFile::remove(self.dir().filePath(name));
        QFile file(_path);
        if (file.open(QIODevice::ReadOnly)) _values = QJsonDocument::fromJson(file.readAll()).object();
    }

  protected:
    BackendRead backendRead(const QString& name) override {
        const auto it = _values.constFind(name);
        if (it == _values.constEnd()) return {BackendStatus::NotFound, {}};
        return {BackendStatus::Ok, it->toString()};
    }
    BackendStatus backendWrite(const QString& name, const QString& secret) override {
        QJsonObject next = _values;
        next.insert(name, secret);
        return _save(next);
    }
    BackendStatus backendRemove(const QString& name) override {
        if (!_values.contains(name)) return BackendStatus::NotFound;
        QJsonObject next = _values;
        next.remove(name);
        return _save(next);
    }

  private:
    // Whole or not at all, so a copy killed while writing finds the secrets it had before.
    BackendStatus _save(const QJsonObject& next) {
        QSaveFile file(_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(next).toJson()) < 0 || !file.commit())
            return BackendStatus::Unreachable;
        _values = next;
        return BackendStatus::Ok;
    }

    QString _path;
    QJsonObject _values;
};

} // namespace zelvora::test
