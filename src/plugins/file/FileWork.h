#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugins/file/TransferWorkers.h"

namespace zarvel::file {

// Long file work (whole contents read, written or copied) off the main thread, with the
// answers to the commands on the same files in the order the page sent them.
//
// Each command names the paths it touches. One that touches no pending work runs at once;
// the others wait in one line and run in the order they came, each once everything before
// it is answered. Long work runs on one worker thread, one piece at a time, and its answer
// comes back on the main thread. Every member is called on the main thread.
class FileWork {
public:
    using Answer = std::function<void()>;  // runs on the main thread
    // Runs on the worker; it touches nothing but what it holds, and gives the answer.
    using Work = std::function<Answer()>;
    using Step = std::function<void()>;  // runs on the main thread

    FileWork();
    // Drops the waiting commands and waits for the piece of work that runs, if any; its
    // answer is dropped too.
    ~FileWork();
    FileWork(const FileWork&) = delete;
    FileWork& operator=(const FileWork&) = delete;

    // Whether a path is pending work's path, or one of them lies below the other.
    bool touchesPending(const std::vector<std::string>& paths) const;
    // Runs the step on the main thread once everything in the line before it is answered.
    void queue(std::vector<std::string> paths, Step step);
    // Runs the work on the worker: as the rest of the step now running from the line, or
    // else at the line's end.
    void runLong(std::vector<std::string> paths, Work work);

    // Whether a step from the line runs now.
    bool inStep() const { return inStep_; }
    bool idle() const { return line_.empty(); }

private:
    struct Entry {
        std::vector<std::string> paths;
        Step step;
        Work work;
    };
    void advance();
    void finish(const Answer& answer);

    std::deque<Entry> line_;
    bool running_ = false;  // the head's work is on the worker
    bool inStep_ = false;
    // What the worker's answers reach this line through; cleared when it goes.
    std::shared_ptr<FileWork*> self_;
    TransferWorkers worker_{1};  // last: joined first
};

// Whether one of the paths is the other or lies below it.
bool pathsOverlap(std::string_view a, std::string_view b);

}  // namespace zarvel::file
