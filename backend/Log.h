#pragma once
// The service's logger: a sink passed in by whoever runs the service (the program writes to standard
// error, tests capture). Secrets (session tokens, Google codes) are never handed to it.
#include <functional>
#include <string>

namespace Korvane::Backend {

enum class LogLevel { Info, Warning, Error };

using LogSink = std::function<void(LogLevel, const std::string&)>;

// Writes "2026-01-01T00:00:00Z info: text" lines to standard error.
LogSink StderrLogSink();

class Logger {
public:
    explicit Logger(LogSink sink = StderrLogSink()) : sink_(std::move(sink)) {}
    void Info(const std::string& text) const { Write(LogLevel::Info, text); }
    void Warning(const std::string& text) const { Write(LogLevel::Warning, text); }
    void Error(const std::string& text) const { Write(LogLevel::Error, text); }

private:
    void Write(LogLevel level, const std::string& text) const {
        if (sink_) sink_(level, text);
    }
    LogSink sink_;
};

}  // namespace Korvane::Backend
