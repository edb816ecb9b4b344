// A draft row as another program or an older one may have left it: the input's lines are the
// recipient texts, attachments_json, server_uid and updated_at. Nothing throws; a recipient piece
// is trimmed, non-empty and free of "," and ";"; the paths written back read the same again.
#include "support/fuzz_support.h"

#include "models/mail_local_draft.h"

using namespace zelvora;

namespace {

void mailDraftFuzzCheckPieces(const QString& text) {
    const QStringList pieces = MailLocalDraft::_split(text);
    qsizetype total = 0;
    for (const QString& p : pieces) {
        if (p.isEmpty() || p != p.trimmed() || p.contains(u',') || p.contains(u';')) __builtin_trap();
        total += p.size();
    }
    if (total > text.size()) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QStringList lines = input.split(u'\n');
    const auto line = [&](int i) { return i < lines.size() ? QVariant(lines.at(i)) : QVariant(); };
    const QVariantMap row{
        {QStringLiteral("id"), QStringLiteral("drf-1")}, {QStringLiteral("to_addrs"), line(0)},
        {QStringLiteral("cc_addrs"), line(1)},           {QStringLiteral("attachments_json"), line(2)},
        {QStringLiteral("server_uid"), line(3)},         {QStringLiteral("updated_at"), line(4)},
        {QStringLiteral("sync_state"), line(5)}};
    const MailLocalDraft d = MailLocalDraft::fromRow(row);
    mailDraftFuzzCheckPieces(d.to);
    mailDraftFuzzCheckPieces(d.cc);
    mailDraftFuzzCheckPieces(input);
    if (d.attachments.size() > input.size()) __builtin_trap();
    if (d.updatedAt && !d.updatedAt->isValid()) __builtin_trap();
    QVariantMap again = row;
    again.insert(QStringLiteral("attachments_json"), MailLocalDraft::attachmentsJson(d.attachments));
    if (MailLocalDraft::fromRow(again).attachments != d.attachments) __builtin_trap();
    return 0;
}
