#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/UrlLoading.h"

namespace zarvel::file {

// A small pool of worker threads for the file transfers, owned by the plugin that runs
// them. At most `limit` transfers run at once (each holds a connection, a file and a
// loop of its own, so an unbounded number would run the process out of descriptors); the
// rest wait and start in the order they came. Destroying the pool drops the transfers
// still waiting, cancels the running ones through the cancellation their requests carry,
// and joins every thread: no worker outlives the plugin or the loader it uses.
class TransferWorkers {
public:
    using Job = std::function<void()>;

    explicit TransferWorkers(size_t limit);
    ~TransferWorkers();
    TransferWorkers(const TransferWorkers&) = delete;
    TransferWorkers& operator=(const TransferWorkers&) = delete;

    void submit(Job job);

    // What every request of these transfers carries, so that the pool can stop it.
    const std::shared_ptr<platform::FetchCancellation>& cancellation() const { return cancellation_; }

private:
    void work();

    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> waiting_;
    size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::shared_ptr<platform::FetchCancellation> cancellation_ = std::make_shared<platform::FetchCancellation>();
};

// Runs the call on the main thread, later; a worker never waits for the main loop, so the
// owner may join its workers from the main thread at any time. A call the main loop never
// runs is freed with its source.
void runOnMainThread(std::function<void()> call);

}  // namespace zarvel::file
