/*
 * Puts every test on a known locale and gives it short helpers that turn narrow literals into Qt
 * strings and JSON.
 */
#pragma once

#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"

#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvora::test {

// Each test picks its UI language; the next one starts from Korean again.
class BoardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The three codes are registered before one of them is selected.
        l10n().ensureLocaleCodes({QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja")});
        l10n().setLocaleByCode(QStringLiteral("ko"));
    }
    void TearDown() override { l10n().setLocaleByCode(QStringLiteral("ko")); }
    static void ui(const char* code) { l10n().setLocaleByCode(QString::fromLatin1(code)); }
    // Key order in the text is kept, and malformed text throws.
    static nlohmann::ordered_json js(const char* text) { return nlohmann::ordered_json::parse(text); }
    static QString u8(const char* text) { return QString::fromUtf8(text); }
};

} // namespace zelvora::test
