#pragma once
// Outcome of a file operation: success, or failure with a message for the user or the log.

#include <string>
#include <utility>

struct KvResult
{
    bool failed = false;
    std::string message;

    KvResult() = default;
    KvResult (bool hasFailed, std::string text) : failed (hasFailed), message (std::move (text)) {}

    static KvResult success() { return {}; }
    static KvResult error (std::string text) { return KvResult (true, std::move (text)); }

    void setError (const std::string& text)
    {
        failed = true;
        if (&text != &message)
            message = text;
    }

    bool isOk() const noexcept { return ! failed; }
    bool isFailed() const noexcept { return failed; }
    std::string getMessage() const { return message; }
};
