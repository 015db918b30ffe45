// The type-erased pointer holder of bind keys: cloning into a buffer (only when it fits, a
// counted clone taking a reference), identity, and the typed look-up.
// sanitize: address
#include "base/AnyClass.h"

#include <gtest/gtest.h>

namespace {

using Any = Qel::AnyClass<Qel::Threading::UnsafePolicy>;

struct Thing : Qel::CountedBase<Thing> {
    int value = 0;
};
struct Other {};

TEST(AnyClass, CloneCopiesOnlyWhenTheBufferIsLargeEnough)
{
    Qel::IntrusivePtr<Thing> thing = Qel::MakeCounted<Thing>();
    const Any::_IntPtr<Thing> counted(thing);
    EXPECT_EQ(thing->RefCount(), 2u);
    alignas(void*) unsigned char buffer[32];
    const uint32_t needed = counted.Clone(nullptr, 0);
    EXPECT_EQ(counted.Clone(buffer, needed - 1), needed);
    EXPECT_EQ(thing->RefCount(), 2u) << "no copy into a short buffer";
    ASSERT_LE(needed, sizeof buffer);
    counted.Clone(buffer, sizeof buffer);
    auto* copy = reinterpret_cast<Any*>(buffer);
    EXPECT_EQ(thing->RefCount(), 3u);
    EXPECT_EQ(copy->Identity(), thing.Get());
    copy->~Any();
    EXPECT_EQ(thing->RefCount(), 2u);
}

TEST(AnyClass, PlainAndCountedFormsOfOneObjectAreEqual)
{
    Qel::IntrusivePtr<Thing> thing = Qel::MakeCounted<Thing>();
    const Any::_IntPtr<Thing> counted(thing);
    const Any::_RawPtr<Thing> plain(thing.Get());
    const Any::_RawPtr<Thing> empty;
    EXPECT_TRUE(counted == plain);
    EXPECT_FALSE(plain == empty);
    EXPECT_EQ(empty.Identity(), nullptr);
    EXPECT_EQ(plain.Get<Thing>(), thing.Get());
    EXPECT_EQ(plain.Get<Other>(), nullptr) << "another type gives nothing";
    // A holder is its table pointer and the object pointer: two pointers on either width.
    EXPECT_EQ(sizeof(Any::_RawPtr<Thing>), 2 * sizeof(void*));
    EXPECT_EQ(sizeof(Any::_IntPtr<Thing>), 2 * sizeof(void*));
}

} // namespace
