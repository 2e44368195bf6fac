// SPDX-License-Identifier: MIT
#include "PaintThreads.h"

#include "SystemLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// How long the first tasks wait for one another: each holds its thread until
// all have one, so that each gets a thread of its own.
constexpr auto gatherTime = std::chrono::seconds(2);

struct Gathering
{
    std::mutex mutex;
    std::condition_variable allThere;
    int started = 0;
    int count = 0;
    bool reported = false;
};

} // namespace

void PaintThreads::makeAtStart()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const auto gathering = std::make_shared<Gathering>();
    gathering->count = pool->maxThreadCount();
    for (int i = 0; i < gathering->count; ++i) {
        pool->start([gathering] {
            std::unique_lock lock(gathering->mutex);
            ++gathering->started;
            gathering->allThere.notify_all();
            gathering->allThere.wait_for(lock, gatherTime, [&] { return gathering->started >= gathering->count; });
            if (gathering->started >= gathering->count || gathering->reported)
                return;
            gathering->reported = true;
            const int started = gathering->started;
            const int count = gathering->count;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [started, count] {
                SystemLog::write(
                    u"Only %1 of %2 paint threads could be started (a process limit?): drawing may stall"_s.arg(started)
                        .arg(count));
            });
        });
    }
}
