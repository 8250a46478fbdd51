/*
 * A worker pool: submit queues jobs under one mutex and starts threads lazily, and work runs them
 * in order with the lock released. The destructor stops, cancels and joins the workers, and
 * runOnMainThread hands results back through a GLib idle source.
 */
#include "plugins/file/TransferWorkers.h"

#include <glib.h>

namespace zarvel::file {

// A limit of 0 becomes 1, so submitted jobs still run.
TransferWorkers::TransferWorkers(size_t limit) : limit_(limit > 0 ? limit : 1) {}

TransferWorkers::~TransferWorkers()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    // Cancelled after the lock is released and before the joins, so that running jobs can return.
    cancellation_->cancel();
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

void TransferWorkers::submit(Job job)
{
    std::lock_guard lock(mutex_);
    if (stopping_)
        return;
    waiting_.push_back(std::move(job));
    // Threads start as they are needed, up to the limit, and stay for the pool's life.
    if (idle_ == 0 && threads_.size() < limit_)
        threads_.emplace_back(&TransferWorkers::work, this);
    else
        wake_.notify_one();
}

void TransferWorkers::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        --idle_;
        if (stopping_)
            return;
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

void runOnMainThread(std::function<void()> call)
{
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(call)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace zarvel::file
