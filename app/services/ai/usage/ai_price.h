#pragma once

#include <QDateTime>
#include <functional>

namespace zelvora {

// US$ per million tokens.
struct AiPrice {
    double input = 0;
    double output = 0;
    double cacheRead = 0;
    double cacheWrite = 0;

    AiPrice scaled(double factor) const {
        return {input * factor, output * factor, cacheRead * factor, cacheWrite * factor};
    }
    double costOf(qint64 inputTok, qint64 outputTok, qint64 cacheReadTok, qint64 cacheWriteTok) const {
        return (double(inputTok) * input + double(outputTok) * output + double(cacheReadTok) * cacheRead +
                double(cacheWriteTok) * cacheWrite) /
               1e6;
    }
};

// The clock of prices and usage lines; tests pin it.
QDateTime aiUtcNow();
void setAiClockForTests(std::function<QDateTime()> utcNow);

} // namespace zelvora
