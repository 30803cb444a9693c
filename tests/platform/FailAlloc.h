// Makes the n-th operator new from now on (0: the next one) throw
// std::bad_alloc; -1 disarms. Answers whether an armed failure was used up.
#pragma once

void ArmAllocFailure(long n);
bool AllocFailureHappened();
