#include "platform/worker.h"

#include <atomic>

namespace velmaro {

namespace {
std::atomic<WorkerThreads> mode{WorkerThreads::automatic};
}  // namespace

void set_worker_threads(WorkerThreads m) { mode = m; }
WorkerThreads worker_threads() { return mode; }

}  // namespace velmaro
