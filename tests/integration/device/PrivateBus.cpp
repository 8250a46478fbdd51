#include "integration/device/PrivateBus.h"

// Every test of this program talks to its own private bus, never to the machine's.
static ::testing::Environment* const privateBus =
    ::testing::AddGlobalTestEnvironment(new zarvel::test_support::PrivateBusEnvironment);
