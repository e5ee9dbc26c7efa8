// The 3D engine's one error log. A failure reported on the main thread outside an engine's frame
// step is shown at once; during a step, and on every other thread, it is queued, and the queue is
// shown as one notice when the step ends (ShowQueuedErrors). Until a main thread is recorded every
// message is queued.
#pragma once

#include <string>
#include <vector>

namespace teskengine {

// Always false, so that a failing operation can return its result.
bool ReportError(const std::string& message);
// ReportError for a failure that may repeat every frame: each distinct text is reported once,
// later reports of the same text do nothing, until ForgetReportedOnce.
bool ReportErrorOnce(const std::string& message);
void ForgetReportedOnce();

// Joins the queued messages, each followed by "\n", empties the queue and shows the text as one
// notice; an empty queue shows nothing.
void ShowQueuedErrors();

// The thread that calls this becomes the main thread. The engine's start calls it on the main
// thread before the first engine is made, so that errors of a failed first start are shown too.
void SetErrorLogMainThread();
// Forgets the main thread (every message is queued again); for the engine's shutdown and tests.
void ResetErrorLogMainThread();
// False from the start of an engine's model build, view build or draw to its end.
void SetShowErrorsAtOnce(bool atOnce);

// The number of queued messages (for tests and the debugger's view).
int QueuedErrorCount();
// Empties the queue and hands its messages back instead of showing them (for tools that print
// them themselves).
std::vector<std::string> TakeQueuedErrors();

}  // namespace teskengine
