// What the command line's tests share: a body run in English whatever the machine's
// language, and a command line as one text for a trace.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/strings/string_table.h"

namespace orvane::cli {

using Args = std::vector<std::string>;

class InEnglish : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentLanguage();
    SetLanguage(Language::English);
  }
  void TearDown() override { SetLanguage(saved_); }
  Language saved_ = Language::English;
};

inline std::string Line(const Args& args) {
  std::string line;
  for (const std::string& a : args) line += a + " ";
  return line;
}

}  // namespace orvane::cli
