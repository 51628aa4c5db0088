/*
 * Maps the movie page's drop-down indices to split limits and output sizes, and copies a plan's
 * folder, name, counters, speed, format and restoration into a job whose other fields keep their
 * defaults.
 */
#include "movie/CombineJob.h"

#include "plan/CurrentPlan.h"

uint64_t CombineJob::SplitLimitForSelection(int selection)
{
    switch (selection) {
    case 0: return kSplit2GB;
    case 1: return kSplit1GB;
    default: return 0;
    }
}

wxSize CombineJob::OutputSizeForSelection(int selection)
{
    switch (selection) {
    case 0: return wxSize(1920, 1080);
    case 1: return wxSize(1280, 720);
    // 0 x 0 makes IsOriginalSize true.
    default: return wxSize(0, 0);
    }
}

CombineJob CombineJob::FromPlan(const CurrentPlan& plan)
{
    CombineJob job;
    job.planFolder = plan.PlanFolder();
    job.planName = plan.PlanName();
    job.frameCounter = plan.FrameCounter();
    job.dirCounter = plan.DirCounter();
    job.speed = plan.Speed();
    job.format = plan.Format();
    // Words of a later version read as no restoration rather than as a failed combine.
    RestoreSteps::Parse(plan.Restore().utf8_string(), job.restore);
    return job;
}
