// Running out of memory on demand, for the threads that a unit starts: while
// armed, every operator new fails (std::bad_alloc, or null for the nothrow
// forms) on every thread but the one that armed it, so that the test itself
// goes on. A test binary that links failing_allocation.cpp has its operator
// new and delete replaced by these (malloc and free while not armed); the
// over-aligned forms stay the library's.
#pragma once

namespace hosttest {

void FailAllocationsOnOtherThreads(bool armed);

}  // namespace hosttest
