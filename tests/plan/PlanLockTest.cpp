/*
 * Tests PlanLock, which guards a plan folder with a lock file holding the holder's process id.
 * FreeForOthers stands in for another program by opening that file anew and trying a non-blocking
 * exclusive flock. Two PlanLocks in one process may hold the same folder together, and the folder
 * stays locked until the last of them lets go. While another holder has the file locked, PlanLock
 * is refused, and the message names the pid that is written in the file. An empty path, a missing
 * folder, or a folder, link or pipe where the lock file should be is refused, and nothing a link
 * points to is changed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plan/PlanLock.h"
#include "TempDir.h"

#include <filesystem>

namespace {

// Whether a program other than this one could take the lock now.
bool FreeForOthers(const TempDir& dir)
{
    // A fresh open gives its own open file description, so this flock conflicts with a lock
    // PlanLock holds, even inside this same process.
    const int fd = ::open(dir.File(PlanLock::kFileName).c_str(), O_RDWR | O_CLOEXEC);
    // No lock file means no one can be holding it.
    if (fd < 0)
        return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

TEST(PlanLockTest, SharedInsideTheProcessAndFreeWhenTheLastHolderLetsGo)
{
    TempDir dir;
    wxString problem;
    {
        PlanLock run;
        PlanLock combine;
        ASSERT_TRUE(run.Acquire(dir.Text(), problem)) << problem;
        // The same folder spelled another way must still share the lock already held by run.
        ASSERT_TRUE(combine.Acquire(dir.Text() + "/.", problem)) << problem;
        // The lock file holds the holder's pid followed by a newline.
        EXPECT_EQ(std::to_string(::getpid()) + "\n", dir.Read(PlanLock::kFileName));
        EXPECT_FALSE(FreeForOthers(dir));
        run.Release();
        EXPECT_FALSE(run.Held());
        // combine still holds the lock, so releasing run alone must leave the folder locked for
        // others.
        EXPECT_FALSE(FreeForOthers(dir));
    }
    // Both locks are destroyed at the end of the block, so the lock is gone, but the file itself
    // is left in place.
    EXPECT_TRUE(FreeForOthers(dir));
    EXPECT_TRUE(FileExists(dir.File(PlanLock::kFileName)));
}

TEST(PlanLockTest, AnotherHolderIsRefusedAndNamed)
{
    TempDir dir;
    // Plays another process: a pid in the file and an exclusive flock on a descriptor of this
    // test's own.
    dir.Write(PlanLock::kFileName, "4242\n");
    const int other = ::open(dir.File(PlanLock::kFileName).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(0, ::flock(other, LOCK_EX | LOCK_NB));
    PlanLock lock;
    wxString problem;
    EXPECT_FALSE(lock.Acquire(dir.Text(), problem));
    EXPECT_FALSE(lock.Held());
    // The pid in the message is the one read from the file, not this process's.
    EXPECT_NE(problem.Find("in use by another capture or combine (process 4242)"), wxNOT_FOUND) << problem;
    ::close(other);
    // Once the other holder closes its descriptor, the same PlanLock object can acquire.
    EXPECT_TRUE(lock.Acquire(dir.Text(), problem));
    EXPECT_TRUE(lock.Held());
}

TEST(PlanLockTest, NoPlanNoLock)
{
    PlanLock lock;
    wxString problem;
    // An empty plan path is refused, and the reason is given in problem.
    EXPECT_FALSE(lock.Acquire("", problem));
    EXPECT_FALSE(problem.empty());
}

TEST(PlanLockTest, ALockThatCannotBeTakenRefusesAndTouchesNothing)
{
    struct Case {
        const char* name;
        void (*prepare)(const TempDir& dir, const TempDir& elsewhere);
    };
    // Each case puts something other than a plain file at the lock's name before Acquire runs.
    const Case cases[] = {
        {"a folder in its place",
         [](const TempDir& dir, const TempDir&) { std::filesystem::create_directory(dir.File(PlanLock::kFileName)); }},
        {"a link to another file",
         [](const TempDir& dir, const TempDir& elsewhere) {
             std::filesystem::create_symlink(elsewhere.File("precious"), dir.File(PlanLock::kFileName));
         }},
        {"a link to nowhere",
         [](const TempDir& dir, const TempDir& elsewhere) {
             std::filesystem::create_symlink(elsewhere.File("missing"), dir.File(PlanLock::kFileName));
         }},
        {"a pipe in its place", [](const TempDir& dir, const TempDir&) { ::mkfifo(dir.File(PlanLock::kFileName).c_str(), 0600); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        TempDir elsewhere;
        elsewhere.Write("precious", "keep me\n");
        c.prepare(dir, elsewhere);
        PlanLock lock;
        wxString problem;
        EXPECT_FALSE(lock.Acquire(dir.Text(), problem)) << c.name;
        EXPECT_FALSE(lock.Held()) << c.name;
        EXPECT_NE(problem.Find("cannot be locked"), wxNOT_FOUND) << c.name << ": " << problem;
        // Acquire must not write through a link: the target keeps its text.
        EXPECT_EQ("keep me\n", elsewhere.Read("precious")) << c.name;
        // A dangling link must not lead Acquire to create the file it points to.
        EXPECT_FALSE(FileExists(elsewhere.File("missing"))) << c.name;
    }
    // A plan folder that is not there.
    TempDir dir;
    PlanLock lock;
    wxString problem;
    // A plan folder that does not exist is refused as well.
    EXPECT_FALSE(lock.Acquire(dir.File("gone"), problem));
    EXPECT_FALSE(lock.Held());
}
