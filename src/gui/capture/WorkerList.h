// The film capture page's live workers (the exposure worker and a capture run), each
// entered when it starts and removed by itself when it ends; closing waits until the
// list is empty. Every access takes the list's own lock for that access only.
#pragma once

#include <mutex>
#include <vector>

class WorkerList {
public:
    void Add(const void* worker);
    void Remove(const void* worker);
    bool Empty() const;
    bool Contains(const void* worker) const;

private:
    mutable std::mutex lock;
    std::vector<const void*> workers;
};
