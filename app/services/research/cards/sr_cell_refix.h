#pragma once

#include "services/research/grid/scripture_research_types.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <utility>

namespace zelvora {

class AppDatabase;

// Runs `work` on a worker thread and raises its exception here as it was thrown (QtConcurrent
// would wrap one that is no QException).
template <class F> QCoro::Task<std::invoke_result_t<F>> srOnWorker(F work) {
    using R = std::invoke_result_t<F>;
    auto failure = std::make_shared<std::exception_ptr>();
    if constexpr (std::is_void_v<R>) {
        QFuture<void> done = QtConcurrent::run([work = std::move(work), failure]() mutable {
            try {
                work();
            } catch (...) {
                *failure = std::current_exception();
            }
        });
        co_await done;
        if (*failure) std::rethrow_exception(*failure);
    } else {
        QFuture<std::optional<R>> done = QtConcurrent::run([work = std::move(work), failure]() mutable {
            try {
                return std::optional<R>(work());
            } catch (...) {
                *failure = std::current_exception();
                return std::optional<R>();
            }
        });
        std::optional<R> result = co_await done;
        if (*failure) std::rethrow_exception(*failure);
        co_return std::move(*result);
    }
}

// One replacement a card needs: its rendering now and the glossary's.
struct RefixPair {
    QString en;
    QString from;
    QString to;
    // "<glossary> | <term> = <renderings joined by ', '>"
    QString glossary;
    QString kind;
    bool operator==(const RefixPair&) const = default;
};

struct CellRefixResult {
    int count = 0;
    bool made = false;
    // One (old, new) per replacement that changed a text, in the order applied.
    QList<QPair<QString, QString>> pairs;
};

// The card's term pairs the glossaries now render otherwise, longest old rendering first; the
// items are those of the paragraph's open proposals. Answers from the glossary memo, UI thread.
QList<RefixPair> _collectPairs(const SrCell& card, const nlohmann::ordered_json& items);
// The analysis item a replacement adds to a proposal, and its compact text.
nlohmann::ordered_json _item(const RefixPair& pair);
QString _itemText(const RefixPair& pair);
// Appends "at" and then the record's keys as one line of the refix backup file; never fails.
void _backup(const nlohmann::ordered_json& record);

// The author id and name a new proposal is signed with: the revision plan's, else the default.
std::pair<QString, QString> srDefaultAuthor();
QCoro::Task<std::pair<QString, QString>> srProposalAuthor();

// Rewrites the paragraph's open analysis proposals with the card's changed renderings, or reopens
// its latest accepted one, or makes one from its final text. All writes are one transaction on a
// worker; a failure (also a partner's refusal) is raised with nothing written.
QCoro::Task<CellRefixResult> cellRefixTerms(qint64 paragraphId, SrCell card);

} // namespace zelvora
