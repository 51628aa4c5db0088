// The update worker on fake drive folders: it serves every marked drive it is shown, waits
// while there is none, and stops when asked, also in the middle of a copy.
#include "FakeDrive.h"
#include "TestTar.h"

#include "update/UpdateThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Polls generously until the condition holds.
bool Eventually(const std::function<bool()>& condition)
{
    // The condition is checked once more after the loop, so a condition that turns true at the
    // deadline still counts.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!condition() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    return condition();
}

class UpdateThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        package = TarArchive(UpdatePackageEntries("V2.010"));
        work.Write("package.tar", package);
    }
    // A lister that shows the given drives (when marked) and counts its calls.
    UpdateThread::DriveLister Lister(std::vector<const FakeDrive*> drives)
    {
        // The drives are captured by value, and the marker is checked on each call, so a drive
        // marked later shows up in a later listing.
        return [this, drives] {
            ++looks;
            Strings roots;
            for (const FakeDrive* drive : drives)
                if (drive->Has("Kadrix.dat"))
                    roots.push_back(drive->Root());
            return roots;
        };
    }

    TempDir work;
    std::string package;
    std::atomic<int> looks{0};
};

TEST_F(UpdateThreadTest, EveryMarkedDriveReceivesThePackage)
{
    // "plain" is created without a marker, so the lister never shows it and it must stay empty.
    FakeDrive first(work, "first"), second(work, "second"), plain(work, "plain", false);
    UpdateThread worker(work.File("package.tar"), Lister({&first, &plain, &second}));
    ASSERT_TRUE(worker.Run());
    // Finished, then Delete, then Wait is the order every test here follows before reading the
    // results.
    ASSERT_TRUE(Eventually([&] { return worker.Finished(); }));
    worker.Delete();
    worker.Wait();
    EXPECT_TRUE(worker.CopySucceeded());
    EXPECT_EQ(package, first.Package());
    EXPECT_EQ(package, second.Package());
    // After a successful copy only update.tar remains on the drive.
    EXPECT_EQ((Strings{"update.tar"}), second.Left());
    EXPECT_TRUE(plain.Left().empty());
}

TEST_F(UpdateThreadTest, WaitsForTheDriveAndCopiesOnceItAppears)
{
    FakeDrive drive(work, "drive", false);
    UpdateThread worker(work.File("package.tar"), Lister({&drive}));
    ASSERT_TRUE(worker.Run());
    // Three listings without a marker show that the worker keeps polling instead of finishing.
    ASSERT_TRUE(Eventually([&] { return looks >= 3; }));
    EXPECT_FALSE(worker.Finished());
    EXPECT_TRUE(drive.Left().empty());
    std::ofstream(drive.root / "Kadrix.dat").close();
    ASSERT_TRUE(Eventually([&] { return worker.Finished(); }));
    worker.Delete();
    worker.Wait();
    EXPECT_TRUE(worker.CopySucceeded());
    EXPECT_EQ(package, drive.Package());
}

TEST_F(UpdateThreadTest, LastDriveDecidesTheResult)
{
    FakeDrive good(work, "good"), full(work, "full");
    UpdateThread worker(work.File("package.tar"), Lister({&good, &full}));
    worker.SetFreeSpace([&](const std::string& folder, uint64_t& bytes) {
        // "full" reports 10 bytes and every other folder 1 << 40. Listed last, its NoSpace failure
        // becomes the last result, although "good" received the package.
        bytes = folder == full.Root() ? 10 : uint64_t(1) << 40;
        return true;
    });
    ASSERT_TRUE(worker.Run());
    ASSERT_TRUE(Eventually([&] { return worker.Finished(); }));
    worker.Delete();
    worker.Wait();
    EXPECT_FALSE(worker.CopySucceeded());
    EXPECT_EQ(PackageCopier::Failure::NoSpace, worker.LastResult().failure);
    EXPECT_EQ(package, good.Package());
    EXPECT_EQ((Strings{"UpdateCancel.dat"}), full.Left());
}

TEST_F(UpdateThreadTest, StopEndsACopyUnderWay)
{
    FakeDrive drive(work, "drive");
    std::mutex mutex;
    std::condition_variable changed;
    bool copying = false, released = false;
    UpdateThread worker(work.File("package.tar"), Lister({&drive}));
    // The free-space look comes right before the copy: hold the worker there.
    worker.SetFreeSpace([&](const std::string&, uint64_t& bytes) {
        std::unique_lock<std::mutex> hold(mutex);
        copying = true;
        changed.notify_all();
        changed.wait(hold, [&] { return released; });
        bytes = uint64_t(1) << 40;
        return true;
    });
    ASSERT_TRUE(worker.Run());
    {
        std::unique_lock<std::mutex> hold(mutex);
        ASSERT_TRUE(changed.wait_for(hold, 60s, [&] { return copying; }));
    }
    // Delete comes before the release, so the stop request is already pending when the worker
    // resumes past the free-space look.
    worker.Delete();
    {
        std::lock_guard<std::mutex> hold(mutex);
        released = true;
    }
    changed.notify_all();
    worker.Wait();
    EXPECT_TRUE(worker.Finished());
    EXPECT_FALSE(worker.CopySucceeded());
    EXPECT_EQ(PackageCopier::Failure::Stopped, worker.LastResult().failure);
    // A stopped copy leaves the cancel marker behind, just as a failed one does.
    EXPECT_EQ((Strings{"UpdateCancel.dat"}), drive.Left());
}

TEST_F(UpdateThreadTest, DestructorStopsAWorkerThatNeverFoundADrive)
{
    {
        // The empty lister keeps the worker looking forever. Leaving the scope destroys it without
        // Delete or Wait, and the test completes only if the destructor ends the thread.
        UpdateThread worker(work.File("package.tar"), Lister({}));
        ASSERT_TRUE(worker.Run());
        ASSERT_TRUE(Eventually([&] { return looks >= 1; }));
    }
    SUCCEED();
}

}  // namespace
