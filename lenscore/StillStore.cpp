/*
 * One record and one mutex, made on first use; the holder's destructor frees the pixels at process
 * exit.
 */
#include "StillStore.h"

#include "ImageRecord.h"

namespace {

struct StoreHolder {
    StillImageRecord record{0, 0, 0, 0, nullptr, 0};
    std::mutex lock;
    ~StoreHolder() { ImageRecord::Release(record); }
};

StoreHolder& Holder()
{
    static StoreHolder holder;
    return holder;
}

}  // namespace

StillImageRecord& StillStore::Record() { return Holder().record; }

std::mutex& StillStore::Lock() { return Holder().lock; }
