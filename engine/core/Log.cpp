/*
 * Sends each log line to the registered captures and, when allowed, to a console logger on stderr.
 * One process-wide state holds the logger, the captures, the console level and the error count. A
 * LogCapture registers itself on construction and removes itself on destruction, and in between it
 * stores a copy of each line written by any peer. Its queries then work on those stored lines.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <atomic>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "engine/core/Peer.h"

namespace Korvane::Engine {

namespace {

struct LogState {
    // Guards captures and consoleLevel, and is held while a line is delivered, so lines reach
    // captures and console in the same order. The error count is atomic and needs no lock.
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> console = [] {
        auto logger = std::make_shared<spdlog::logger>("korvane", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
        logger->set_pattern("%H:%M:%S.%e %^%l%$ %v");
        // Lets everything through, which leaves consoleLevel as the one filter.
        logger->set_level(spdlog::level::trace);
        return logger;
    }();
    std::vector<LogCapture*> captures;
    LogLevel consoleLevel = LogLevel::Info;
    std::atomic<std::size_t> errors{0};
};

LogState& State() {
    static LogState state;  // the log is process infrastructure, shared by every peer on purpose
    return state;
}

spdlog::level::level_enum SpdLevel(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return spdlog::level::info;
        case LogLevel::Warning: return spdlog::level::warn;
        case LogLevel::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

}  // namespace

void Log::Info(std::string_view text, const Object* context) { Write(LogLevel::Info, text, context); }
void Log::Warning(std::string_view text, const Object* context) { Write(LogLevel::Warning, text, context); }
void Log::Error(std::string_view text, const Object* context) { Write(LogLevel::Error, text, context); }

void Log::Write(LogLevel level, std::string_view text, const Object*) {
    LogLine line{level, std::string(text), {}};
    if (Peer* peer = Peer::CurrentOrNull()) line.peer = peer->name();
    // Counted before any filtering, so errors that are captured or kept off the console count too.
    if (level == LogLevel::Error) State().errors.fetch_add(1, std::memory_order_relaxed);

    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Without captures the console gets the line. With captures it does so only if at least one of
    // them asks for echo, so one silent capture alone mutes the console. The captures themselves
    // receive lines of every level.
    bool echo = state.captures.empty();
    for (LogCapture* capture : state.captures) {
        capture->Append(line);
        echo = echo || capture->echo_;
    }
    if (echo && level >= state.consoleLevel) {
        if (line.peer.empty()) {
            // The text is passed as an argument, not as the format string, so braces in it are
            // printed as they are.
            state.console->log(SpdLevel(level), "{}", line.text);
        } else {
            state.console->log(SpdLevel(level), "[{}] {}", line.peer, line.text);
        }
    }
}

void Log::SetConsoleLevel(LogLevel level) {
    std::lock_guard lock(State().mutex);
    State().consoleLevel = level;
}

std::size_t Log::ErrorCount() { return State().errors.load(std::memory_order_relaxed); }

LogCapture::LogCapture(bool echoToConsole) : echo_(echoToConsole) {
    std::lock_guard lock(State().mutex);
    State().captures.push_back(this);
}

LogCapture::~LogCapture() {
    // Write holds this same mutex while it appends, so once the pointer is removed here, no writer
    // can still be using the capture.
    std::lock_guard lock(State().mutex);
    auto& captures = State().captures;
    captures.erase(std::remove(captures.begin(), captures.end(), this), captures.end());
}

void LogCapture::Append(const LogLine& line) {
    // Taken while Write already holds the state mutex. The query methods take only this one, so
    // the two are not locked in the opposite order.
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t LogCapture::Count(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    // Counts lines, not occurrences: a line that contains the fragment twice counts once, and an
    // empty fragment matches every line.
    return std::count_if(lines_.begin(), lines_.end(),
                         [&](const LogLine& l) { return l.text.find(fragment) != std::string::npos; });
}

std::size_t LogCapture::Count(std::string_view fragment, LogLevel level) const {
    std::lock_guard lock(mutex_);
    return std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.level == level && l.text.find(fragment) != std::string::npos;
    });
}

std::size_t LogCapture::CountLevel(LogLevel level) const {
    std::lock_guard lock(mutex_);
    return std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.level == level; });
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

// Gives one line of text for each entry, such as "[error] [peer] text", without the peer part when
// none was current.
std::string LogCapture::Dump() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const LogLine& l : lines_) {
        out += "[";
        out += LevelName(l.level);
        out += "] ";
        if (!l.peer.empty()) out += "[" + l.peer + "] ";
        out += l.text;
        out += "\n";
    }
    return out;
}

}  // namespace Korvane::Engine
