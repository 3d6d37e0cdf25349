#pragma once

#include "server/signaling/work_runner.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace pv::server {

// Items from any thread, handed on the runner to `drain` in batches: whatever arrived while the
// previous batch was being handled (at most `maxBatch` at a time), with at most `maxDrains` batches
// at once. Thread-safe; must outlive what it posted.
template <class Item>
class BatchQueue final {
public:
    using Drain = std::function<void(std::vector<Item>&)>;

    BatchQueue(WorkRunner& runner, std::size_t maxBatch, std::size_t maxDrains, Drain drain)
        : runner_(runner), maxBatch_(maxBatch), maxDrains_(maxDrains), drain_(std::move(drain))
    {
    }
    BatchQueue(const BatchQueue&) = delete;
    BatchQueue& operator=(const BatchQueue&) = delete;

    void push(Item item)
    {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
            if (draining_ >= maxDrains_) return;  // a running drain takes it next
            ++draining_;
        }
        runner_.post([this] { run(); });
    }

private:
    void run()
    {
        std::vector<Item> batch;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (items_.empty()) {
                    --draining_;
                    return;
                }
                const std::size_t n = std::min(items_.size(), maxBatch_);
                batch.assign(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.begin() + n));
                items_.erase(items_.begin(), items_.begin() + n);
            }
            drain_(batch);
            batch.clear();
        }
    }

    WorkRunner& runner_;
    const std::size_t maxBatch_;
    const std::size_t maxDrains_;
    const Drain drain_;
    std::mutex mutex_;
    std::vector<Item> items_;
    std::size_t draining_ = 0;
};

}  // namespace pv::server
