#pragma once
// The engine log: information, warning and error lines, written to the console and to any active
// LogCapture. Each line carries the name of the peer context that wrote it, so multi-peer tests can tell
// host from clients.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Korvane::Engine {

class Object;

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level = LogLevel::Info;
    std::string text;
    std::string peer;  // empty outside any peer context
};

class Log {
public:
    static void Info(std::string_view text, const Object* context = nullptr);
    static void Warning(std::string_view text, const Object* context = nullptr);
    static void Error(std::string_view text, const Object* context = nullptr);
    static void Write(LogLevel level, std::string_view text, const Object* context = nullptr);

    // Lines below this level are not printed to the console (captures still see everything).
    static void SetConsoleLevel(LogLevel level);
    // Error lines written since the process started.
    static std::size_t ErrorCount();
};

// Collects every line written while it exists (on any thread). Used by tests to assert log output.
class LogCapture {
public:
    explicit LogCapture(bool echoToConsole = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // Lines whose text contains `fragment`, optionally of one level only.
    std::size_t Count(std::string_view fragment) const;
    std::size_t Count(std::string_view fragment, LogLevel level) const;
    std::size_t CountLevel(LogLevel level) const;
    bool Contains(std::string_view fragment) const { return Count(fragment) > 0; }
    void Clear();
    // Every line joined, for failure messages.
    std::string Dump() const;

private:
    friend class Log;
    void Append(const LogLine& line);

    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
    bool echo_;
};

}  // namespace Korvane::Engine
