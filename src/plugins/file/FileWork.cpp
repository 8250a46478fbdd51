/*
 * Orders file commands on shared paths through a single line. Each entry holds a main-thread step,
 * work for the one worker, or both. advance walks the line until it meets work, and that entry
 * holds the line until finish pops it, runs its answer on the main thread and walks on. A shared
 * handle lets a late worker answer find the line gone.
 */
#include "plugins/file/FileWork.h"

#include <algorithm>
#include <utility>

namespace zarvel::file {

bool pathsOverlap(std::string_view a, std::string_view b)
{
    if (a.size() > b.size())
        std::swap(a, b);
    if (!b.starts_with(a))
        return false;
    // A shared prefix alone is not enough: "/a/b" and "/a/bc" do not overlap because b[4] is 'c',
    // while "/a" and "/a/b" do because b[2] is '/'.
    return a.size() == b.size() || a.ends_with('/') || b[a.size()] == '/';
}

FileWork::FileWork() : self_(std::make_shared<FileWork*>(this)) {}

// Clearing the handle makes an answer already posted to the main thread skip finish.
FileWork::~FileWork()
{
    *self_ = nullptr;
}

bool FileWork::touchesPending(const std::vector<std::string>& paths) const
{
    return std::any_of(line_.begin(), line_.end(), [&paths](const Entry& entry) {
        return std::any_of(entry.paths.begin(), entry.paths.end(), [&paths](const std::string& pending) {
            return std::any_of(paths.begin(), paths.end(),
                               [&pending](const std::string& path) { return pathsOverlap(pending, path); });
        });
    });
}

void FileWork::queue(std::vector<std::string> paths, Step step)
{
    line_.push_back(Entry{std::move(paths), std::move(step), {}});
    advance();
}

void FileWork::runLong(std::vector<std::string> paths, Work work)
{
    if (inStep_) {
        // While a step runs, the front entry is that step's own, so the work becomes its
        // continuation and advance submits it once the step returns.
        line_.front().work = std::move(work);
        return;
    }
    line_.push_back(Entry{std::move(paths), {}, std::move(work)});
    advance();
}

void FileWork::advance()
{
    // Called again from a step, or while the head's work runs, it leaves the line to the
    // call already walking it.
    if (inStep_ || running_)
        return;
    while (!line_.empty()) {
        if (Step step = std::exchange(line_.front().step, nullptr)) {
            inStep_ = true;
            step();
            inStep_ = false;
        }
        if (Work work = std::exchange(line_.front().work, nullptr)) {
            running_ = true;
            worker_.submit([work = std::move(work), self = self_] {
                Answer answer = work();
                runOnMainThread([self, answer = std::move(answer)] {
                    if (*self)
                        (*self)->finish(answer);
                });
            });
            return;
        }
        line_.pop_front();
    }
}

void FileWork::finish(const Answer& answer)
{
    running_ = false;
    line_.pop_front();
    answer();
    advance();
}

}  // namespace zarvel::file
