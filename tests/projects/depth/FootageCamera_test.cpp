// sanitize: thread
#include "projects/depth/FootageCamera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using Ostrel::Projects::ProjectProperty;
using Ostrel::Projects::_2DFootageProperty::UnProjectionParam;
using Ostrel::Projects::Detail::GetUnProjectionParam;
using Ostrel::Projects::Detail::IUnProjectionFootage;

// A footage with an optional project and draw image. Both mutexes note when they are taken, so
// the double sees whether the two were ever held together.
class TestFootage final : public IUnProjectionFootage {
public:
    Qel::Threading::Mutex& GetDataMutex() override
    {
        footageLocks++;
        return footageMutex;
    }
    const UnProjectionParam& GetStoredUnProjectionParam() const override
    {
        // Must be read under the footage's mutex: another thread cannot take it now.
        readUnderLock = readUnderLock && !OtherThreadCanLock(footageMutex);
        return stored;
    }
    bool CopyProjectProperty(ProjectProperty& out) override
    {
        if (!hasProject)
            return false;
        Qel::Threading::ScopedLock lock(projectMutex);
        bothHeld = bothHeld || !OtherThreadCanLock(footageMutex);
        out = project;
        return true;
    }
    bool GetDrawImageSize(uint32_t& width, uint32_t& height) override
    {
        if (!hasDrawImage)
            return false;
        width = 640;
        height = 480;
        return true;
    }

    UnProjectionParam stored;
    ProjectProperty project;
    bool hasProject = true;
    bool hasDrawImage = true;
    mutable Qel::Threading::Mutex footageMutex, projectMutex;
    int footageLocks = 0;
    mutable bool readUnderLock = true;
    bool bothHeld = false;

private:
    // A recursive mutex cannot tell its own holder it is held, so ask from another thread.
    static bool OtherThreadCanLock(Qel::Threading::Mutex& mutex)
    {
        std::atomic<bool> locked{false};
        std::thread probe([&] {
            if (mutex.TryLock()) {
                locked = true;
                mutex.Unlock();
            }
        });
        probe.join();
        return locked;
    }
};

ProjectProperty Project60()
{
    ProjectProperty p;
    p.projectionParam.screenSize = {1280, 720};
    p.projectionParam.measureScreenSize = 1;
    p.projectionParam.fov = 60.0;
    p.projectionParam.banishingPoint = {5, -6};
    return p;
}

UnProjectionParam Own()
{
    UnProjectionParam own;
    own.screenSize = {800, 600};
    own.measureScreenSize = 0;
    own.fov = 30.0;
    own.banishingPoint = {1, 2};
    own.anchorPoint = {3, 4};
    own.position = {7, 8};
    return own;
}

TEST(FootageCameraTest, EachLockSetAndClear)
{
    struct Case {
        const char* name;
        bool UnProjectionParam::*lock;
    };
    const Case cases[] = {
        {"screen size", &UnProjectionParam::isEnableScreenSize},
        {"measured side", &UnProjectionParam::isEnableMeasureScreenSize},
        {"fov", &UnProjectionParam::isEnableFov},
        {"banishing point", &UnProjectionParam::isEnableBanishingPoint},
        {"anchor point", &UnProjectionParam::isEnableAnchorPoint},
        {"position", &UnProjectionParam::isEnablePosition},
        {"none", nullptr},
    };
    for (const Case& c : cases) {
        TestFootage footage;
        footage.project = Project60();
        footage.stored = Own();
        if (c.lock)
            footage.stored.*c.lock = true;
        const UnProjectionParam r = GetUnProjectionParam(footage);
        const UnProjectionParam& own = footage.stored;
        auto isLock = [&](bool UnProjectionParam::*field) { return c.lock == field; };
        EXPECT_EQ(r.imageSize, (Qel::Vector2<uint32_t>{640, 480})) << c.name;
        EXPECT_EQ(r.screenSize, isLock(&UnProjectionParam::isEnableScreenSize) ? own.screenSize
                                                                               : Project60().projectionParam.screenSize)
            << c.name;
        EXPECT_EQ(r.measureScreenSize, own.measureScreenSize) << c.name; // always the footage's own
        EXPECT_EQ(r.fov, isLock(&UnProjectionParam::isEnableFov) ? 30.0 : 60.0) << c.name;
        const Qel::Vector2<double> projectPoint{5, -6}, zero{0, 0};
        EXPECT_EQ(r.banishingPoint, isLock(&UnProjectionParam::isEnableBanishingPoint) ? own.banishingPoint : projectPoint)
            << c.name;
        EXPECT_EQ(r.anchorPoint, isLock(&UnProjectionParam::isEnableAnchorPoint) ? own.anchorPoint : zero) << c.name;
        EXPECT_EQ(r.position, isLock(&UnProjectionParam::isEnablePosition) ? own.position : zero) << c.name;
        EXPECT_FALSE(r.isEnableScreenSize || r.isEnableMeasureScreenSize || r.isEnableFov ||
                     r.isEnableBanishingPoint || r.isEnableAnchorPoint || r.isEnablePosition)
            << c.name;
        EXPECT_FALSE(footage.bothHeld) << c.name;
        EXPECT_TRUE(footage.readUnderLock) << c.name;
    }
}

TEST(FootageCameraTest, NoProjectOrNoDrawImage)
{
    TestFootage footage;
    footage.hasProject = false;
    footage.stored = Own();
    footage.stored.imageSize = {3, 4};
    footage.stored.isEnableFov = true;
    footage.stored.isEnablePosition = true;
    EXPECT_EQ(GetUnProjectionParam(footage), footage.stored); // flags and size as stored

    TestFootage noImage;
    noImage.hasDrawImage = false;
    noImage.stored.imageSize = {3, 4};
    EXPECT_EQ(GetUnProjectionParam(noImage).imageSize, (Qel::Vector2<uint32_t>{0, 0}));
    EXPECT_FALSE(noImage.bothHeld);
}

TEST(MergeProjectionTest, FollowsTheProjectWhereUnlocked)
{
    UnProjectionParam f;
    f.anchorPoint = {3, 4};
    EXPECT_TRUE(f.MergeProjection(ProjectProperty()));
    EXPECT_EQ(f.anchorPoint, (Qel::Vector2<double>{0, 0}));
    EXPECT_FALSE(f.MergeProjection(ProjectProperty()));

    UnProjectionParam g;
    g.isEnableFov = true;
    g.imageSize = {9, 9};
    EXPECT_TRUE(g.MergeProjection(Project60()));
    EXPECT_EQ(g.fov, 45.0);
    EXPECT_EQ(g.screenSize, (Qel::Vector2<uint32_t>{1280, 720}));
    EXPECT_EQ(g.banishingPoint, (Qel::Vector2<double>{5, -6}));
    EXPECT_EQ(g.measureScreenSize, 1u);
    EXPECT_EQ(g.imageSize, (Qel::Vector2<uint32_t>{9, 9}));

    // A NaN always counts as a change.
    UnProjectionParam h;
    ProjectProperty nan;
    nan.projectionParam.fov = std::nan("");
    EXPECT_TRUE(h.MergeProjection(nan));
    EXPECT_TRUE(h.MergeProjection(nan));
}

} // namespace
