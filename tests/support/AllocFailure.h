// Running out of memory on demand: the test binary's operator new can be
// made to throw std::bad_alloc (and the nothrow forms to answer null) at the
// n-th allocation of the calling thread.
#pragma once

// Makes the n-th operator new from now on (0: the next one) fail; -1 disarms.
void ArmAllocFailure(long n);
// Whether the armed allocation was reached since ArmAllocFailure.
bool AllocFailureHappened();
