// Risk: a hold on sleep that is never let go, let go too early, or that makes an operation
// wait (driven by logind_inhibit_test.py).
//
// Takes an AwakeHold as the engine does and leaves its end to the test: prints
// "held <1|0> <milliseconds taking it cost>", waits for a line on standard input, ends the
// hold, prints "released", and waits for the end of its input before it exits, so that the
// test sees the hold go while the process still lives. Anything on standard error is a fault.
#include <chrono>
#include <iostream>
#include <string>

#include "power/awake_hold.h"

int main(int argc, char** argv) {
  const std::string why = argc > 1 ? argv[1] : "Testing the hold";
  std::string line;
  {
    const auto start = std::chrono::steady_clock::now();
    const orvane::AwakeHold hold(why);
    const auto cost = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::cout << "held " << (hold.held() ? 1 : 0) << " " << cost.count() << std::endl;
    std::getline(std::cin, line);
  }
  std::cout << "released" << std::endl;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
