#include "app/EarlyReads.h"

#include "core/Settings.h"
#include "gui/DataPrivacy.h"

#include <pthread.h>
#include <sched.h>

namespace {

// Runs the work on a thread of its own that takes only CPU time nothing else wants: the
// password window and the X server must not wait for a read the user does not wait for yet.
// Should the main window need the result first, it waits for it, and the CPU is then idle.
template <class Work>
auto inIdleTime(Work work) {
    return std::async(std::launch::async, [work = std::move(work)] {
        const sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param); // best effort
        return work();
    });
}

} // namespace

EarlyReads EarlyReads::start(const DataDir& data) {
    EarlyReads reads;
    reads.reminders = inIdleTime([path = data.reminderFile()] { return ReminderBook::readFile(path); });
    // The walk over the folder is only wanted while the question about it was never answered.
    if (!Settings().Contains(DataPrivacy::kSettingKey))
        reads.dataOpenToOthers = inIdleTime([root = data.root()] { return DataPrivacy(root).anyOpen(); });
    return reads;
}
