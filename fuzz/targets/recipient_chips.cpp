// A recipient field's text as the user or a paste gives it: the entries, their labels and their
// validity, and the text a removal leaves. Nothing may throw, an entry never holds a separator or
// surrounding blanks, a valid entry never holds a line end, and the chips show every entry.
#include "support/fuzz_support.h"

#include "ui/mail/compose/mail_recipient_chips.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QScopeGuard>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QStringList entries = RecipientChips::parse(text);
    for (const QString& e : entries) {
        if (e.isEmpty() || e != e.trimmed() || e.contains(u',') || e.contains(u';')) __builtin_trap();
        const bool ok = RecipientChips::valid(e);
        if (ok && (e.contains(u'\r') || e.contains(u'\n') || e.contains(QChar(0)))) __builtin_trap();
        (void)RecipientChips::labelOf(e);
    }
    if (RecipientChips::parse(entries.join(QStringLiteral(", "))) != entries) __builtin_trap();
    if (entries.size() > 64) return 0;
    // The window system's events that showing the chips queues are handled before the next input,
    // as the event loop would: left queued, they pile up input after input.
    const auto drain = qScopeGuard([] { QCoreApplication::processEvents(); });
    QLineEdit field;
    field.setText(text);
    // The field may hold less than was given (its length cap): the chips show what it holds.
    const QStringList held = RecipientChips::parse(field.text());
    RecipientChips chips(&field, true);
    // The phone row: every entry up to 3, else 2 and the more chip.
    if (chips.faces().size() != (held.size() > 3 ? 3 : held.size())) __builtin_trap();
    RecipientChips wide(&field, false);
    if (wide.faces().size() != held.size()) __builtin_trap();
    for (qsizetype i = 0; i < held.size(); ++i)
        if (wide.faces()[i].entry != held[i] || wide.faces()[i].valid != RecipientChips::valid(held[i])) __builtin_trap();
    return 0;
}
