/*
 * Implements the scripted node. Every public entry point takes lock_, and Ioctl dispatches through
 * IoctlLocked to helpers that read the script fields and update the private state. A frame the
 * test pushes goes one of two ways. It can wait in frames_ until Dequeue pairs it with a queued
 * buffer. With dropsWithoutBuffer set while streaming, it goes straight into a queued buffer, or
 * it is dropped while still advancing sequence_. Fill is the one place that copies bytes and
 * stamps the sequence count. Poll sleeps on changed_, which PushFrame, QBUF, Unplug and FailStream
 * notify.
 */
#include "FakeV4l2Node.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

// The given value becomes both the default and the current value. Calling again with an existing
// id replaces its limits and resets its value, because both maps are assigned by key.
void FakeV4l2Node::AddControl(uint32_t id, int32_t minimum, int32_t maximum, int32_t step, int32_t value)
{
    v4l2_queryctrl query{};
    query.id = id;
    query.type = V4L2_CTRL_TYPE_INTEGER;
    query.minimum = minimum;
    query.maximum = maximum;
    query.step = step;
    query.default_value = value;
    std::lock_guard<std::mutex> lock(lock_);
    controls[id] = query;
    values_[id] = value;
}

void FakeV4l2Node::PushFrame(std::vector<uint8_t> frame)
{
    std::lock_guard<std::mutex> lock(lock_);
    // Without drop emulation, or before stream-on, frames wait in frames_ and none is lost.
    // STREAMOFF leaves frames_ alone, so frames pushed while stopped come out after the next
    // stream-on.
    if (!dropsWithoutBuffer || !streaming_) {
        frames_.push_back(std::move(frame));
    } else if (queued_.empty()) {
        ++sequence_;  // nowhere to put it: gone, but counted
    } else {
        // Queued buffers are taken in FIFO order, and Dequeue serves filled_ ahead of frames_. A
        // frame placed here therefore comes out before any frame still waiting.
        const uint32_t index = queued_.front();
        queued_.pop_front();
        Fill(index, frame);
    }
    // Notified on every branch, including a drop, so a waiting Poll re-checks its condition.
    changed_.notify_all();
}

void FakeV4l2Node::Fill(uint32_t index, const std::vector<uint8_t>& frame)
{
    // A frame longer than kBufferBytes (65536) is cut to fit and bytesused reports the copied
    // length, so a 70000-byte frame dequeues with 65536. The count is post-incremented: the first
    // fill after stream-on carries 0, or 2 if two frames were dropped before it.
    const size_t bytes = std::min(frame.size(), kBufferBytes);
    std::memcpy(buffers_[index].data(), frame.data(), bytes);
    filled_.push_back(Filled{index, uint32_t(bytes), sequence_++});
}

void FakeV4l2Node::Unplug()
{
    std::lock_guard<std::mutex> lock(lock_);
    unplugged_ = true;
    changed_.notify_all();
}

void FakeV4l2Node::FailStream(int error)
{
    std::lock_guard<std::mutex> lock(lock_);
    streamErrno_ = error;
    changed_.notify_all();
}

// An id never added reads as 0, since operator[] inserts a default entry.
int32_t FakeV4l2Node::Value(uint32_t id)
{
    std::lock_guard<std::mutex> lock(lock_);
    return values_[id];
}

int FakeV4l2Node::ExtSetCalls()
{
    std::lock_guard<std::mutex> lock(lock_);
    return extSets_;
}

int FakeV4l2Node::ExtGetCalls()
{
    std::lock_guard<std::mutex> lock(lock_);
    return extGets_;
}

std::vector<std::pair<uint32_t, int32_t>> FakeV4l2Node::ControlWrites()
{
    std::lock_guard<std::mutex> lock(lock_);
    return writes_;
}

size_t FakeV4l2Node::MappedBuffers()
{
    std::lock_guard<std::mutex> lock(lock_);
    return mapped_;
}

bool FakeV4l2Node::Streaming()
{
    std::lock_guard<std::mutex> lock(lock_);
    return streaming_;
}

// Errors are returned as negative errno values, the convention of every V4l2Io call here.
// Unplugging hides every path with ENOENT before openErrno is consulted. Descriptors start at 100
// and only grow, so a closed fd is never handed out again.
int FakeV4l2Node::Open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (unplugged_ || nodeCaps.count(path) == 0)
        return -ENOENT;
    if (openErrno.count(path) != 0)
        return -openErrno[path];
    open_[nextFd_] = path;
    return nextFd_++;
}

void FakeV4l2Node::Close(int fd)
{
    std::lock_guard<std::mutex> lock(lock_);
    open_.erase(fd);
}

// The descriptor is checked before the unplug flag, so a closed fd reports EBADF even after
// unplugging.
int FakeV4l2Node::Ioctl(int fd, unsigned long request, void* arg)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (open_.count(fd) == 0)
        return -EBADF;
    if (unplugged_)
        return -ENODEV;
    return IoctlLocked(fd, request, arg);
}

// Runs with lock_ already held by Ioctl. Any request not listed answers ENOTTY.
int FakeV4l2Node::IoctlLocked(int fd, unsigned long request, void* arg)
{
    switch (request) {
    case VIDIOC_QUERYCAP:
        return QueryCap(fd, *static_cast<v4l2_capability*>(arg));
    case VIDIOC_ENUM_FMT:
        return EnumFormat(*static_cast<v4l2_fmtdesc*>(arg));
    case VIDIOC_ENUM_FRAMESIZES:
        return EnumSize(*static_cast<v4l2_frmsizeenum*>(arg));
    case VIDIOC_G_FMT:
        // Returns what the last successful S_FMT stored, which is the zeroed current_ before any
        // S_FMT.
        static_cast<v4l2_format*>(arg)->fmt.pix = current_;
        return 0;
    case VIDIOC_S_FMT:
        return SetFormat(*static_cast<v4l2_format*>(arg));
    case VIDIOC_QUERYCTRL: {
        auto* query = static_cast<v4l2_queryctrl*>(arg);
        const auto found = controls.find(query->id);
        if (found == controls.end())
            return -EINVAL;
        *query = found->second;
        return 0;
    }
    case VIDIOC_QUERY_EXT_CTRL: {
        auto* query = static_cast<v4l2_query_ext_ctrl*>(arg);
        const auto found = controls.find(query->id);
        // A nonzero queryExtErrno fails the query for every id. Only minimum, maximum and flags
        // are filled, and flags read 0 for a control absent from extFlags.
        if (queryExtErrno != 0 || found == controls.end())
            return queryExtErrno != 0 ? -queryExtErrno : -EINVAL;
        query->minimum = found->second.minimum;
        query->maximum = found->second.maximum;
        query->flags = extFlags[query->id];
        return 0;
    }
    case VIDIOC_G_CTRL: {
        auto* control = static_cast<v4l2_control*>(arg);
        if (controls.count(control->id) == 0)
            return -EINVAL;
        control->value = values_[control->id];
        return 0;
    }
    case VIDIOC_S_CTRL: {
        auto* control = static_cast<v4l2_control*>(arg);
        return SetControl(control->id, control->value);
    }
    case VIDIOC_S_EXT_CTRLS:
        return ExtControls(*static_cast<v4l2_ext_controls*>(arg), true);
    case VIDIOC_G_EXT_CTRLS:
        return ExtControls(*static_cast<v4l2_ext_controls*>(arg), false);
    case VIDIOC_REQBUFS:
        return RequestBuffers(*static_cast<v4l2_requestbuffers*>(arg));
    case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (buffer->index >= buffers_.size())
            return -EINVAL;
        // Buffer i maps at offset i * kBufferBytes; Map divides the offset back to recover the
        // index.
        buffer->length = kBufferBytes;
        buffer->m.offset = buffer->index * kBufferBytes;
        return 0;
    }
    case VIDIOC_QBUF:
        // Notifies because a newly queued buffer can pair with a waiting frame and make FrameReady
        // true.
        queued_.push_back(static_cast<v4l2_buffer*>(arg)->index);
        changed_.notify_all();
        return 0;
    case VIDIOC_DQBUF:
        return Dequeue(*static_cast<v4l2_buffer*>(arg));
    case VIDIOC_STREAMON:
        if (streamOnErrno != 0)
            return -streamOnErrno;
        streaming_ = true;
        return 0;
    case VIDIOC_STREAMOFF:
        // Stopping forgets queued and filled buffers and restarts the count at 0. frames_ and
        // streamErrno_ are kept.
        streaming_ = false;
        queued_.clear();
        filled_.clear();
        sequence_ = 0;
        return 0;
    default:
        return -ENOTTY;
    }
}

int FakeV4l2Node::QueryCap(int fd, v4l2_capability& caps)
{
    // Zeroing the struct and copying at most size-1 bytes keeps both strings terminated.
    // capabilities adds V4L2_CAP_DEVICE_CAPS so a caller knows device_caps is filled.
    caps = v4l2_capability{};
    std::strncpy(reinterpret_cast<char*>(caps.card), card.c_str(), sizeof caps.card - 1);
    std::strncpy(reinterpret_cast<char*>(caps.driver), "uvcvideo", sizeof caps.driver - 1);
    caps.device_caps = nodeCaps[open_[fd]];
    caps.capabilities = caps.device_caps | V4L2_CAP_DEVICE_CAPS;
    return 0;
}

int FakeV4l2Node::EnumFormat(v4l2_fmtdesc& description)
{
    // The index walks formats in script order; one past the end gives EINVAL, which is how a
    // caller's enumeration loop ends.
    if (description.index >= formats.size())
        return -EINVAL;
    description.pixelformat = formats[description.index].pixelFormat;
    return 0;
}

int FakeV4l2Node::EnumSize(v4l2_frmsizeenum& size)
{
    // The first format with the requested fourcc answers. An unknown fourcc and an index past its
    // sizes both give EINVAL, and every size is reported as discrete.
    for (const Format& format : formats) {
        if (format.pixelFormat != size.pixel_format)
            continue;
        if (size.index >= format.sizes.size())
            return -EINVAL;
        size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size.discrete.width = format.sizes[size.index].first;
        size.discrete.height = format.sizes[size.index].second;
        return 0;
    }
    return -EINVAL;
}

int FakeV4l2Node::SetFormat(v4l2_format& format)
{
    // A format change is refused with EBUSY while streaming.
    if (streaming_)
        return -EBUSY;
    for (const Format& offered : formats) {
        if (offered.pixelFormat != format.fmt.pix.pixelformat)
            continue;
        for (const auto& size : offered.sizes)
            if (size.first == format.fmt.pix.width && size.second == format.fmt.pix.height) {
                current_ = format.fmt.pix;
                return 0;
            }
        // The driver picks the nearest size; the first one will do for a fake.
        format.fmt.pix.width = offered.sizes.front().first;
        format.fmt.pix.height = offered.sizes.front().second;
        current_ = format.fmt.pix;
        return 0;
    }
    return -EINVAL;
}

int FakeV4l2Node::SetControl(uint32_t id, int32_t value)
{
    const auto found = controls.find(id);
    if (found == controls.end())
        return -EINVAL;
    const v4l2_queryctrl& query = found->second;
    // As uvcvideo: clamp to the limits, round to the step.
    int64_t clamped = std::clamp<int64_t>(value, query.minimum, query.maximum);
    if (query.step > 1)
        clamped = query.minimum + (clamped - query.minimum + query.step / 2) / query.step * query.step;
    values_[id] = int32_t(clamped);
    // writes_ records the requested value, not the stored one.
    writes_.emplace_back(id, value);
    return 0;
}

int FakeV4l2Node::ExtControls(v4l2_ext_controls& set, bool write)
{
    (write ? extSets_ : extGets_)++;
    for (uint32_t i = 0; i < set.count; ++i)
        if (controls.count(set.controls[i].id) == 0)
            return -EINVAL;
    for (uint32_t i = 0; i < set.count; ++i) {
        if (write)
            SetControl(set.controls[i].id, set.controls[i].value);
        else
            set.controls[i].value = values_[set.controls[i].id];
    }
    return 0;
}

int FakeV4l2Node::RequestBuffers(v4l2_requestbuffers& request)
{
    if (request.memory != V4L2_MEMORY_MMAP)
        return -EINVAL;
    // Only memory-mapped buffers are accepted. Every buffer is reallocated zeroed and queued
    // indices are dropped; a count of 0 empties buffers_, so later QUERYBUF and Map fail.
    request.count = std::min<uint32_t>(request.count, 32);  // uvcvideo's limit
    buffers_.assign(request.count, std::vector<uint8_t>(kBufferBytes));
    queued_.clear();
    return 0;
}

bool FakeV4l2Node::FrameReady() const
{
    // A frame counts as ready while streaming in two cases: a buffer was already filled, or a
    // pending frame and a queued buffer can be paired at dequeue time.
    return streaming_ && (!filled_.empty() || (!frames_.empty() && !queued_.empty()));
}

int FakeV4l2Node::Dequeue(v4l2_buffer& buffer)
{
    // A stream error is reported only while streaming, and ahead of any ready frame.
    if (streaming_ && streamErrno_ != 0)
        return -streamErrno_;
    if (!FrameReady())
        return -EAGAIN;
    // This is the pairing FrameReady promised: the oldest queued buffer takes the oldest pending
    // frame.
    if (filled_.empty()) {
        const uint32_t index = queued_.front();
        queued_.pop_front();
        Fill(index, frames_.front());
        frames_.pop_front();
    }
    const Filled done = filled_.front();
    filled_.pop_front();
    buffer.index = done.index;
    buffer.bytesused = done.bytes;
    buffer.sequence = done.sequence;
    buffer.flags = 0;
    return 0;
}

void* FakeV4l2Node::Map(int, size_t length, off_t offset)
{
    std::lock_guard<std::mutex> lock(lock_);
    // The offset is divided back to an index, so offset 131072 maps buffer 2. mapped_ lets tests
    // check that every mapping was undone.
    const size_t index = size_t(offset) / kBufferBytes;
    if (unplugged_ || index >= buffers_.size() || length > kBufferBytes)
        return nullptr;
    ++mapped_;
    return buffers_[index].data();
}

void FakeV4l2Node::Unmap(void*, size_t)
{
    std::lock_guard<std::mutex> lock(lock_);
    --mapped_;
}

int FakeV4l2Node::Poll(int fd, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(lock_);
    if (open_.count(fd) == 0)
        return -EBADF;
    // The predicate is tested before any wait. Unplug and stream errors count as ready so the
    // caller proceeds to an ioctl that reports them instead of waiting. Returns 0 after timeoutMs
    // with nothing ready.
    const bool ready = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [this] { return unplugged_ || streamErrno_ != 0 || FrameReady(); });
    return ready ? 1 : 0;
}
