/*
 * Forwards to a recursive lock; every Lock needs its own Unlock.
 */
#include "CritSec.h"

void CCritSec::Lock() { lock_.Lock(); }

void CCritSec::Unlock() { lock_.Unlock(); }
