#pragma once

#include "platform/credential_store.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <QDir>

namespace zelvora::test {

// What every reachable store must do; run against the fake and against a real keyring.
inline void checkStoreContract(CredentialStore& store) {
    const QString key = QStringLiteral("deepSeekApiKey");
    const QString other = QStringLiteral("secondaryApiKey");

    auto r = store.read(key);
    EXPECT_EQ(r.status, CredentialStatus::NotFound);
    EXPECT_FALSE(r.hasValue());
    EXPECT_TRUE(r.value.isEmpty());

    const QString secret = QStringLiteral("sk-키 \"quoted\" ✓ 0123");
    EXPECT_EQ(store.write(key, secret).status, CredentialStatus::Ok);
    r = store.read(key);
    EXPECT_EQ(r.status, CredentialStatus::Ok);
    EXPECT_TRUE(r.persisted());
    EXPECT_EQ(r.value, secret);

    // Overwrite, and a second name that must not be disturbed by the first.
    EXPECT_EQ(store.write(key, QStringLiteral("sk-second")).status, CredentialStatus::Ok);
    EXPECT_EQ(store.read(key).value, QStringLiteral("sk-second"));
    const QString providers =
        QStringLiteral("[{\"name\":\"A\",\"url\":\"https://a.example/v1\",\"key\":\"k1\"},\n"
                       " {\"name\":\"B\",\"url\":\"https://b.example/v1\",\"key\":\"k2\"}]");
    EXPECT_EQ(store.write(other, providers).status, CredentialStatus::Ok);
    EXPECT_EQ(store.read(other).value, providers);

    // An empty text is a value of its own, not a missing entry.
    EXPECT_EQ(store.write(key, QString()).status, CredentialStatus::Ok);
    r = store.read(key);
    EXPECT_EQ(r.status, CredentialStatus::Ok);
    EXPECT_TRUE(r.value.isEmpty());

    EXPECT_EQ(store.remove(key).status, CredentialStatus::Ok);
    EXPECT_EQ(store.read(key).status, CredentialStatus::NotFound);
    EXPECT_EQ(store.read(other).value, providers);
    // Removing what is not there is not an error.
    EXPECT_EQ(store.remove(key).status, CredentialStatus::Ok);
    EXPECT_EQ(store.remove(other).status, CredentialStatus::Ok);
    EXPECT_EQ(store.read(other).status, CredentialStatus::NotFound);

    for (auto status : {store.read({}).status, store.write({}, secret).status, store.remove({}).status}) {
        EXPECT_EQ(status, CredentialStatus::InvalidName);
    }
    EXPECT_TRUE(store.sessionOnlyNames().isEmpty());
}

// Files under `root` whose bytes contain `needle` in UTF-8 or UTF-16.
inline QStringList filesContaining(const QString& root, const QString& needle) {
    QStringList hits;
    const QByteArray utf8 = needle.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(needle.utf16()), needle.size() * 2);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        if (bytes.contains(utf8) || bytes.contains(utf16)) hits << path;
    }
    return hits;
}

} // namespace zelvora::test
