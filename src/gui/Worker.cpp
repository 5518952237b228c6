// SPDX-License-Identifier: Apache-2.0
#include "gui/Worker.h"

#include <QThread>
#include <chrono>

namespace zat {

TWorker::TWorker(QObject* parent) : QObject(parent), FThread([this] { Loop(); }) {}

TWorker::~TWorker() {
  Stop();
  {
    const std::lock_guard lock(FMutex);
    FQuit = true;
  }
  FWake.notify_all();
  FThread.join();
}

bool TWorker::Run(std::function<void()> job, std::function<void()> done) {
  if (FBusy) return false;
  FBusy = true;
  {
    const std::lock_guard lock(FMutex);
    FJob = {std::move(job), std::move(done), FGeneration.load()};
    FRunning = true;
  }
  FWake.notify_all();
  emit BusyChanged(true);
  return true;
}

void TWorker::Loop() {
  std::unique_lock lock(FMutex);
  for (;;) {
    FWake.wait(lock, [this] { return FQuit || FJob.run; });
    if (!FJob.run) return;
    TJob job = std::move(FJob);
    FJob = {};
    lock.unlock();
    FJobGeneration = job.generation;
    std::exception_ptr error;
    try {
      job.run();
    } catch (const TJobStopped&) {
    } catch (...) { error = std::current_exception(); }
    // Queued behind everything the job posted.
    Queue([this, generation = job.generation, error, done = std::move(job.done)] { Finish(generation, error, done); });
    lock.lock();
    FRunning = false;
    FJobEnded.notify_all();
  }
}

void TWorker::Finish(std::uint64_t generation, const std::exception_ptr& error, const std::function<void()>& done) {
  if (generation != FGeneration.load()) return;  // stopped: the window has moved on
  FBusy = false;
  if (done) done();
  if (!FBusy) {
    emit BusyChanged(false);
    RunWaiting();
  }
  if (error) std::rethrow_exception(error);
}

void TWorker::RunWaiting() {
  while (!FBusy && !FWaiting.empty()) {
    auto [context, fn] = std::move(FWaiting.front());
    FWaiting.erase(FWaiting.begin());
    if (context) fn();
  }
}

void TWorker::WhenIdle(QObject* context, std::function<void()> fn) {
  if (!FBusy) fn();
  else FWaiting.emplace_back(context, std::move(fn));
}

void TWorker::Post(QObject* context, std::function<void()> fn) {
  if (QThread::currentThread() == context->thread()) {
    fn();
    return;
  }
  // The windows a job reports to live until the job has been stopped (TWindows, TfrmMain):
  // what a stopped job posted is dropped by its number, so context is alive when fn runs.
  Queue([this, generation = FJobGeneration, fn = std::move(fn)] {
    if (generation == FGeneration.load()) fn();
  });
}

void TWorker::Queue(std::function<void()> fn) {
  {
    const std::lock_guard lock(FQueueMutex);
    FQueue.push_back(std::move(fn));
  }
  QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

// One wake-up per call queued; each one takes every call there is, in order (also when a call
// opens a message box whose loop wakes the next).
void TWorker::Deliver() {
  for (;;) {
    std::function<void()> fn;
    {
      const std::lock_guard lock(FQueueMutex);
      if (FQueue.empty()) return;
      fn = std::move(FQueue.front());
      FQueue.pop_front();
    }
    fn();
  }
}

void TWorker::PostWhenIdle(QObject* context, std::function<void()> fn) {
  Post(context, [this, context, fn = std::move(fn)]() mutable { WhenIdle(context, std::move(fn)); });
}

void TWorker::Stop() {
  {
    std::unique_lock lock(FMutex);
    if (FRunning) {
      FStop.store(true, std::memory_order_release);
      FStopAsked.notify_all();
      FJobEnded.wait(lock, [this] { return !FRunning; });
      FStop.store(false, std::memory_order_release);
    }
  }
  if (!FBusy) return;
  ++FGeneration;
  FWaiting.clear();
  FBusy = false;
  emit BusyChanged(false);
}

void TWorker::Sleep(int ms) {
  std::unique_lock lock(FMutex);
  FStopAsked.wait_for(lock, std::chrono::milliseconds(ms), [this] { return StopRequested(); });
}

void TWorker::ThrowIfStopped() const {
  if (StopRequested()) throw TJobStopped{};
}

}  // namespace zat
