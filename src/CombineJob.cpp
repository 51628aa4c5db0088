/*
 * Maps a split-size choice to its limit; any other choice gives 0.
 */
#include "CombineJob.h"

uint64_t CombineJob::SplitLimitForSelection(int selection)
{
    switch (selection) {
    case 0: return kSplit2GB;
    case 1: return kSplit1GB;
    default: return 0;
    }
}
