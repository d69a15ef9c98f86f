// Who runs the block spawner: a thread of its own, or the frame loop one step per frame where the
// platform has no threads; the build links one implementation.
#pragma once

#include <functional>
#include <thread>

// Called once by start-up, last: where the spawner has a thread of its own, starts `threadBody` on
// it as startThreadDeafToTermination does and hands the thread to the caller, who joins it; throws
// std::system_error as std::thread does. Where the frame loop steps the spawner, runs nothing and
// returns a thread that is not joinable.
std::thread startSpawning(std::function<void()> threadBody);

// Called by runFrame at the start of every frame, right after the frame's timing is taken. Where
// the spawner is stepped, runs its step for the frame's time; where it has a thread, does nothing.
void stepSpawning();
