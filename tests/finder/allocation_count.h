// Every allocation of the test program, counted, so that a test can show that a piece of
// work makes none.
#pragma once

#include <cstddef>

namespace qm::test {

// operator new calls since the program started.
std::size_t AllocationCount();

}  // namespace qm::test
