// Risk: a Windows operation during which the machine may sleep (the hold asks nothing), or
// after which it can no longer sleep (the hold's end leaves the request standing).
#include <windows.h>

#include <gtest/gtest.h>

#include "power/awake_hold.h"

namespace orvane {
namespace {

// What the calling thread asks of the system now. The call that reads it sets a state, so
// the state read is put back at once.
EXECUTION_STATE AskedState() {
  const EXECUTION_STATE state = SetThreadExecutionState(ES_CONTINUOUS);
  SetThreadExecutionState(state);
  return state;
}

TEST(AwakeHoldWin32, HoldKeepsTheSystemAwakeAndItsEndStopsAsking) {
  ASSERT_NE(SetThreadExecutionState(ES_CONTINUOUS), 0u);  // start asking nothing
  {
    const AwakeHold hold("Copying a card into an image");
    ASSERT_TRUE(hold.held());
    EXPECT_EQ(AskedState(), static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
  }
  EXPECT_EQ(AskedState(), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}

TEST(AwakeHoldWin32, SecondOperationHoldsAgainAfterTheFirstEnded) {
  for (int operation = 0; operation < 2; ++operation) {
    SCOPED_TRACE(operation);
    {
      const AwakeHold hold("Writing an image onto a card");
      ASSERT_TRUE(hold.held());
      EXPECT_EQ(AskedState(), static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    }
    EXPECT_EQ(AskedState(), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
  }
}

}  // namespace
}  // namespace orvane
