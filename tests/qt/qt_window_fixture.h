// The fixture of the Qt window tests: the offscreen application, the Qt framework installed,
// a fresh transfer state, and simulated disks (a system disk and one removable card).
#pragma once

#include <gtest/gtest.h>

#include "engine/transfer_state.h"
#include "qt/qt_test_support.h"
#include "support/simulated_cards.h"

namespace orvane::testing {

inline constexpr char kWindowTestDisks[] =
    "current-directory C:\\Work\n"
    "disk 0 file=system.img size=67108864\n"
    "volume C disk=0 type=fixed\n"
    "disk 1 file=card.img size=1073741824 removable=yes ejectable=yes\n"
    "volume E disk=1 type=removable\n";

template <typename Base = ::testing::Test>
class QtWindowFixture : public Base {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    ResetTransferState();
    fw::SetPlatform(&platform_);
  }
  void TearDown() override {
    fw::SetPlatform(nullptr);
    SetStorage(nullptr);
    ResetTransferState();
  }

  fw::qt::QtPlatform platform_;
  SimulatedCards cards_{kWindowTestDisks};
};

}  // namespace orvane::testing
