// The host calls by slot: the operations a class appends to a host-facing
// table sit right after it, where the host's declarations in include/ put
// them, whatever the base classes add. Slots are read from pointers to
// virtual members (Itanium C++ ABI: 1 + the byte offset in the table).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "EmitterCylinder.h"
#include "IEmitter.h"
#include "IParticle.h"
#include "IParticleFactory.h"
#include "sprite/ParticleBall.h"
#include "special/ParticleBubble.h"
#include "special/ParticleLightning.h"
#include "special/ParticleMask.h"
#include "sprite/ParticleMeteor.h"
#include "special/ParticleRectangle.h"
#include "special/ParticleRipple.h"
#include "sprite/ParticleSpiral.h"
#include "sprite/ParticleSpring.h"
#include "sprite/ParticleStar.h"

namespace {

// Copies the member pointer's two words out and turns the first into a slot number. With 8-byte
// table entries, a value of 201 is byte offset 200 and so slot 25. An answer of -1 equals none of
// the expected slots, so a member that is no longer virtual fails the test instead of passing by
// chance.
template <class M>
long SlotOf(M member) {
    struct {
        uintptr_t ptr;
        ptrdiff_t adj;
    } raw;
    // The copy below takes sizeof raw bytes from member, so a different size would read past it or
    // drop part of it.
    static_assert(sizeof member == sizeof raw, "Itanium member pointer");
    std::memcpy(&raw, &member, sizeof raw);
    // A plain function stores its address here, without the odd mark of a virtual one. A non-zero
    // adj means that the object pointer is moved to another base first, so the offset would count
    // in that base's table.
    if ((raw.ptr & 1) == 0 || raw.adj != 0) return -1;  // not virtual, or not on the primary table
    return static_cast<long>((raw.ptr - 1) / sizeof(void*));
}

using ComposeFn = void (CImageHolder&, CImageHolder&, float, float, float, int, int, float, float, int);

// Pins where five host tables end, counted from zero. The next test builds on these numbers:
// CreatePropertyDialog at 56 puts the first appended emitter operation at 57, CreateParticle at 46
// gives 47, and Reserved23 at 24 gives 25.
TEST(OperationTables, TheHostTablesEndWhereThePartsCountThem) {
    // The destructor counts as two slots under this ABI.
    EXPECT_EQ(SlotOf(&IEmitter2::CreatePropertyDialog), 56);
    EXPECT_EQ(SlotOf(&IParticleFactory2::CreateParticle), 46);
    EXPECT_EQ(SlotOf(&IParticle::Reserved23), 24);
    EXPECT_EQ(SlotOf(&IEmitterClient::EvaluatePositionZ), 23);
    EXPECT_EQ(SlotOf(&IParticleFactoryClient::GetStaticParticleInfo), 24);
}

// Checks the slot twice for each row, in the implementing class and in the declaration the host
// calls through. If the two drift apart, a host call lands in a different function, with no
// compile error to show it.
TEST(OperationTables, AppendedOperationsSitRightAfterTheTable) {
    struct Case {
        const char* what;
        long slot;
        long hostSlot;  // the include/ declaration a host calls through
        long expected;
    };
    // Naming ComposeFn picks one ComposeSprite by its signature, since M cannot be deduced from an
    // overloaded name. CreateDib32 expects 26 because ComposeSprite takes 25 in the same table.
    const Case cases[] = {
        {"CEmitterCylinder::GetRadius", SlotOf(&CEmitterCylinder::GetRadius), SlotOf(&IEmitterCylinder::GetRadius),
         57},
        {"CParticleLightningFactory::GetGlowImageCount", SlotOf(&CParticleLightningFactory::GetGlowImageCount),
         SlotOf(&IParticleLightningFactory::GetGlowImageCount), 47},
        {"CParticleLightningFactory::GetGlowImagePath", SlotOf(&CParticleLightningFactory::GetGlowImagePath),
         SlotOf(&IParticleLightningFactory::GetGlowImagePath), 48},
        {"CParticleSpring::ComposeSprite", SlotOf<ComposeFn CParticleSpring::*>(&CParticleSpring::ComposeSprite),
         SlotOf(&IParticleComposer::ComposeSprite), 25},
        {"CParticleMeteor::ComposeSprite", SlotOf<ComposeFn CParticleMeteor::*>(&CParticleMeteor::ComposeSprite),
         SlotOf(&IParticleComposer::ComposeSprite), 25},
        {"CParticleStar::ComposeSprite", SlotOf<ComposeFn CParticleStar::*>(&CParticleStar::ComposeSprite),
         SlotOf(&IParticleComposer::ComposeSprite), 25},
        {"CParticleBall::ComposeSprite", SlotOf<ComposeFn CParticleBall::*>(&CParticleBall::ComposeSprite),
         SlotOf(&IParticleComposer::ComposeSprite), 25},
        {"CParticleSpiral::ComposeSprite", SlotOf<ComposeFn CParticleSpiral::*>(&CParticleSpiral::ComposeSprite),
         SlotOf(&IParticleComposer::ComposeSprite), 25},
        {"CParticleBubble::ComposeSprite", SlotOf<ComposeFn CParticleBubble::*>(&CParticleBubble::ComposeSprite),
         SlotOf(&IParticleComposer::ComposeSprite), 25},
        {"CParticleRipple::ComposeSprite", SlotOf<ComposeFn CParticleRipple::*>(&CParticleRipple::ComposeSprite),
         SlotOf(&IParticleComposer::ComposeSprite), 25},
        {"CParticleRectangle::ComposeSprite", SlotOf(&CParticleRectangle::ComposeSprite),
         SlotOf(&IParticleRectangle::ComposeSprite), 25},
        {"CParticleLightning::ComposeSprite",
         SlotOf<ComposeFn CParticleLightning::*>(&CParticleLightning::ComposeSprite),
         SlotOf(&IParticleDib32::ComposeSprite), 25},
        {"CParticleLightning::CreateDib32", SlotOf(&CParticleLightning::CreateDib32),
         SlotOf(&IParticleDib32::CreateDib32), 26},
        {"CParticleMask::ComposeSprite", SlotOf<ComposeFn CParticleMask::*>(&CParticleMask::ComposeSprite),
         SlotOf(&IParticleDib32::ComposeSprite), 25},
        {"CParticleMask::CreateDib32", SlotOf(&CParticleMask::CreateDib32), SlotOf(&IParticleDib32::CreateDib32), 26},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.slot, c.expected) << c.what;
        EXPECT_EQ(c.hostSlot, c.expected) << c.what;
    }
}

}  // namespace
