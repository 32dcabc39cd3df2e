#pragma once

#include <string>

#include <wx/log.h>

namespace kx {

// Keeps the errors and warnings wxWidgets logs while it lives, on this
// thread, instead of letting them reach the user: what an image encoder or
// the print system gave as the reason for a failure, for the caller to tell
// in its own message.
class LoggedReasons : public wxLog {
public:
    LoggedReasons();
    ~LoggedReasons() override;
    LoggedReasons(const LoggedReasons&) = delete;
    LoggedReasons& operator=(const LoggedReasons&) = delete;

    // The messages in the order logged, one a line; empty when none.
    const std::string& Text() const { return text_; }
    // How many there were.
    int Count() const { return count_; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override;

private:
    wxLog* previous_;
    wxThreadIdType thread_;
    std::string text_;
    int count_ = 0;
};

} // namespace kx
