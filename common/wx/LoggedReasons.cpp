#include "common/wx/LoggedReasons.h"

#include <wx/thread.h>

namespace kx {

// The main thread has no target of its own: it logs to the active one.
LoggedReasons::LoggedReasons()
    : previous_(wxThread::IsMain() ? wxLog::SetActiveTarget(this) : wxLog::SetThreadActiveTarget(this)),
      thread_(wxThread::GetCurrentId())
{
}

LoggedReasons::~LoggedReasons()
{
    if (wxThread::IsMain())
        wxLog::SetActiveTarget(previous_);
    else
        wxLog::SetThreadActiveTarget(previous_);
}

void LoggedReasons::DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info)
{
    // What other threads logged reaches the main thread's target when it
    // flushes, maybe while this one is active: it is no reason of ours.
    if (info.threadId != thread_) {
        if (previous_)
            previous_->LogRecord(level, message, info);
        return;
    }
    if (level > wxLOG_Warning)
        return;
    ++count_;
    if (!message.empty())
        text_ += (text_.empty() ? "" : "\n") + message.utf8_string();
}

} // namespace kx
