#pragma once

// Marks what libzarvel offers to the applications that link it. Everything else in the
// library is hidden.
#if defined(ZARVEL_BUILDING_LIBRARY)
#define ZARVEL_EXPORT __attribute__((visibility("default")))
#else
#define ZARVEL_EXPORT
#endif
