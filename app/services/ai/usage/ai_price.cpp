/*
 * Reads the current UTC time from a replaceable function, or from the system clock while that
 * function is empty.
 */
#include "services/ai/usage/ai_price.h"

namespace zelvora {

namespace {

std::function<QDateTime()>& aiClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QDateTime aiUtcNow() {
    return aiClock() ? aiClock()().toUTC() : QDateTime::currentDateTimeUtc();
}

void setAiClockForTests(std::function<QDateTime()> utcNow) {
    aiClock() = std::move(utcNow);
}

} // namespace zelvora
