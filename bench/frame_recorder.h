#pragma once

// The worst frame of a scripted gesture, which is what a user feels of it, beside the mean that the
// run's time gives. A gesture is a fixed number of frames (one pass of the benchmark's scripted
// motion); its figure is its slowest frame. "worst_ms" is the median of the gestures' figures: over
// thousands of frames on a loaded machine one scheduler hiccup would otherwise stand for the screen.
// "worst_max_ms" is the slowest frame of the whole run, for the reader.

#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace zelvora::bench {

class GestureFrames {
  public:
    explicit GestureFrames(int framesPerGesture = 60) : _perGesture(std::max(1, framesPerGesture)) {}

    void add(double ms) {
        _current = std::max(_current, ms);
        _slowest = std::max(_slowest, ms);
        if (++_inGesture == _perGesture) {
            _gestures.push_back(_current);
            _current = 0;
            _inGesture = 0;
        }
    }

    // A run too short for one whole gesture counts its frames as one.
    double worstMs() const {
        if (_gestures.empty()) return _current;
        std::vector<double> g = _gestures;
        const auto mid = g.begin() + std::ptrdiff_t(g.size() / 2);
        std::nth_element(g.begin(), mid, g.end());
        if (g.size() % 2 == 1) return *mid;
        return (*mid + *std::max_element(g.begin(), mid)) / 2;
    }
    double slowestMs() const { return _slowest; }

    void report(benchmark::State& state) const {
        state.counters["worst_ms"] = worstMs();
        state.counters["worst_max_ms"] = _slowest;
        // How many whole gestures the figure is the median of: make bench runs a benchmark with
        // three or more in one repetition only once.
        state.counters["gestures"] = double(_gestures.size());
    }

  private:
    int _perGesture;
    int _inGesture = 0;
    double _current = 0;
    double _slowest = 0;
    std::vector<double> _gestures;
};

// The benchmark's own loop with each iteration timed as a frame on the real clock:
//     for (auto _ : bench::frames(state, 100)) { ...one frame... }
// An iteration runs from the end of the one before to its own end, so nothing between frames is
// left out. Not for loops that pause the library's timing: those time their frames themselves and
// give them to a GestureFrames.
class FrameLoop {
  public:
    FrameLoop(benchmark::State& state, int framesPerGesture) : _state(state), _frames(framesPerGesture) {}
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;
    ~FrameLoop() { _frames.report(_state); }

    class Iterator {
      public:
        Iterator(benchmark::State::StateIterator it, FrameLoop* loop) : _it(it), _loop(loop) {}
        auto operator*() const { return *_it; }
        Iterator& operator++() {
            _loop->frameEnded();
            ++_it;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return _it != other._it; }

      private:
        benchmark::State::StateIterator _it;
        FrameLoop* _loop;
    };

    Iterator begin() {
        Iterator first(_state.begin(), this);
        _clock.start();
        return first;
    }
    Iterator end() { return {_state.end(), this}; }

  private:
    void frameEnded() {
        _frames.add(double(_clock.nsecsElapsed()) / 1e6);
        _clock.start();
    }

    benchmark::State& _state;
    GestureFrames _frames;
    QElapsedTimer _clock;
};

inline FrameLoop frames(benchmark::State& state, int framesPerGesture = 60) { return FrameLoop(state, framesPerGesture); }

} // namespace zelvora::bench
