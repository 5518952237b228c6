// SPDX-License-Identifier: Apache-2.0
#pragma once
// The one thread that talks to the devices. Whatever waits for a device (a reader sequence, a
// firmware upload, the card dialog's polling) runs here as a job, so that the window's thread
// never blocks: it goes on painting, moving and answering input while a reply is awaited. A job
// reaches the windows only through queued calls (Post), which arrive in the order it made them;
// the editor model and the widgets are touched on the window's thread only, before a job starts
// and after it ended (Run's done, WhenIdle). One job at a time: while Busy the windows refuse
// to start another and keep their dialogs open.
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zat {

// Thrown inside a job (by its view) to end it early once Stop asked for that.
struct TJobStopped {};

class TWorker : public QObject {
  Q_OBJECT

 public:
  explicit TWorker(QObject* parent = nullptr);
  // Stops the job that runs, then ends the thread.
  ~TWorker() override;
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;

  // The window's thread. Starts job on the worker thread; once it has returned, done runs on
  // the window's thread after every call the job posted, then what waits for idleness. An
  // exception of the job is thrown there again (the application's handler shows it). False,
  // and nothing started, while another job runs.
  bool Run(std::function<void()> job, std::function<void()> done = {});
  // From Run until the job's done has run. The window's thread only.
  bool Busy() const { return FBusy; }
  // Runs fn on the window's thread as soon as no job runs: at once when none does.
  void WhenIdle(QObject* context, std::function<void()> fn);
  // Runs fn on context's thread: at once when called there, else queued behind the calls made
  // before. Dropped when the job was stopped (a window outlives the jobs that report to it:
  // it stops them before it goes).
  void Post(QObject* context, std::function<void()> fn);
  // From a job: fn runs on the window's thread after the job ended (a message box must not
  // open in the middle of a sequence).
  void PostWhenIdle(QObject* context, std::function<void()> fn);
  // The window's thread. Asks the job to end early and waits until it has returned; its done,
  // its pending calls and what waited for idleness are dropped. Nothing runs: returns at once.
  void Stop();

  // For jobs: whether Stop is waiting; a sleep that ends early when it is; throwing TJobStopped
  // when it is (a job's view calls that between two steps).
  bool StopRequested() const { return FStop.load(std::memory_order_acquire); }
  void Sleep(int ms);
  void ThrowIfStopped() const;

 signals:
  void BusyChanged(bool busy);

 private:
  struct TJob {
    std::function<void()> run;
    std::function<void()> done;
    std::uint64_t generation = 0;
  };
  void Loop();
  // Queues fn for the window's thread. The calls wait in a queue of our own, under our own lock,
  // and a bare queued call wakes the window's thread: the hand-over is visible to the thread
  // sanitizer, which cannot see inside Qt.
  void Queue(std::function<void()> fn);
  Q_INVOKABLE void Deliver();
  void Finish(std::uint64_t generation, const std::exception_ptr& error, const std::function<void()>& done);
  void RunWaiting();

  // The window's thread only.
  bool FBusy = false;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> FWaiting;

  // Bumped by Stop: what the stopped job posted is recognised by its older number.
  std::atomic<std::uint64_t> FGeneration{0};
  std::atomic<bool> FStop{false};
  std::uint64_t FJobGeneration = 0;  // the worker thread only: the running job's number

  std::mutex FQueueMutex;
  std::deque<std::function<void()>> FQueue;

  std::mutex FMutex;
  std::condition_variable FWake;       // a job to run, or the end
  std::condition_variable FJobEnded;   // for Stop
  std::condition_variable FStopAsked;  // for Sleep
  TJob FJob;
  bool FRunning = false;  // a job was handed over and has not returned yet
  bool FQuit = false;
  std::thread FThread;  // last: starts after every field above exists
};

}  // namespace zat
