#pragma once
// An event sink that writes down what the window sends it.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/window.h"

namespace pm::testing {

struct EventRecorder : EventSink {
  // A key that types something else than the game hears says both.
  void OnKeyDown(int16_t key, int16_t typed) override {
    log.push_back("down " + std::to_string(key) + (typed == key ? "" : " typed " + std::to_string(typed)));
  }
  void OnKeyUp(int16_t key) override { log.push_back("up " + std::to_string(key)); }
  void OnResize(int w, int h) override { log.push_back("resize " + std::to_string(w) + "x" + std::to_string(h)); }
  void OnClose() override {
    log.push_back("close");
    if (throwOnClose) throw std::runtime_error("closed");
  }
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  std::vector<std::string> log;
  bool throwOnClose = false;
};

}  // namespace pm::testing
