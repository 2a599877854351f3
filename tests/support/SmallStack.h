#pragma once
// Runs a piece of work on a thread with a small stack and waits for it to end. A depth limit must
// hold on any thread the work may run on (a pool's threads have far less stack than the main one,
// and a sanitizer's frames are larger), so the deepest input that is accepted is tried here.

#include <QThread>
#include <exception>
#include <functional>

// The stack the depth limits are measured against.
constexpr uint cSmallStackBytes = 1024 * 1024;

// Runs Work on a new thread with StackBytes of stack; an exception it raises is raised again here.
inline void RunOnSmallStack(const std::function<void()>& Work, uint StackBytes = cSmallStackBytes) {
  std::exception_ptr failure;
  QThread* thread = QThread::create([&Work, &failure] {
    try {
      Work();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  thread->setStackSize(StackBytes);
  thread->start();
  thread->wait();
  delete thread;
  if (failure)
    std::rethrow_exception(failure);
}
