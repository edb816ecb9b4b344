#pragma once

#include "board_fixture.h"

#include "services/research/board/research_store.h"

#include <QWidget>
#include <memory>

namespace zelvora::test {

// An English interface, an empty board store and a top-level window for one master view.
class HlWindowTest : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        ui("en");
        researchStore()._reset();
        window = std::make_unique<QWidget>();
    }
    void TearDown() override {
        window.reset();
        researchStore()._reset();
        BoardTest::TearDown();
    }
    std::unique_ptr<QWidget> window;
};

} // namespace zelvora::test
