/*
 * Keeps typed settings in a map in memory and carries them to and from a JSON file. The
 * constructor loads the file, the setters and deletes change only the map and raise dirty_, and
 * Save or the destructor writes the whole map out again. Each value is stored under the name of
 * its type, so an int 1 and a float 1 stay distinct after a reload. There is no locking, so
 * threads that share a store must take turns.
 */
#include "engine/platform/KeyValueStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace Korvane::Engine {

// File layout: {"version": 1, "values": {"<key>": {"int": 5} | {"float": 0.5} | {"string": "text"}}}

namespace {

// write may take fewer bytes than offered, so the loop goes on from where it stopped: if 6 of 10
// bytes are taken, p moves on by 6 and 4 are left.
bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal arrived before anything was written, so the same bytes are offered again.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Expects a JSON integer. Unsigned values are compared apart because the largest of them,
// 18446744073709551615, would become -1 as a signed 64-bit number and pass the range test.
bool FitsInt(const nlohmann::json& number) {
    if (number.is_number_unsigned())
        return number.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    const auto v = number.get<std::int64_t>();
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// The test is made on the double, before narrowing: 1e39 is above the largest float, about 3.4e38,
// and is refused.
bool FitsFloat(const nlohmann::json& number) {
    return std::fabs(number.get<double>()) <= std::numeric_limits<float>::max();
}

}  // namespace

KeyValueStore::KeyValueStore(std::filesystem::path file) : file_(std::move(file)) {
    if (!file_.empty()) LoadFromDisk();
}

// The result of this last save is dropped, so a caller that must know whether the settings reached
// the disk calls Save itself first.
KeyValueStore::~KeyValueStore() {
    if (dirty_) Save();
}

void KeyValueStore::LoadFromDisk() {
    std::error_code ec;
    // No file yet is the normal first start: the store stays empty and nothing is logged or set
    // aside.
    if (!std::filesystem::exists(file_, ec)) return;
    std::string problem;
    try {
        std::ifstream in(file_, std::ios::binary);
        if (!in) throw std::runtime_error("cannot be opened");
        std::stringstream buffer;
        buffer << in.rdbuf();
        auto json = nlohmann::json::parse(buffer.str());
        if (!json.is_object() || !json.contains("values") || !json["values"].is_object())
            throw std::runtime_error("has no \"values\" object");
        // Entries are collected apart and moved into values_ only once all of them have passed, so
        // one bad entry never leaves a half-loaded store.
        std::map<std::string, Value> loaded;
        for (auto& [key, entry] : json["values"].items()) {
            // Exactly one member is allowed, since an entry with both "int" and "float" would have
            // no clear type.
            if (!entry.is_object() || entry.size() != 1) throw std::runtime_error("entry '" + key + "' is malformed");
            // A number its type cannot hold (a hand-edited 1e39) is malformed, not infinity or wrapped round.
            if (entry.contains("int") && entry["int"].is_number_integer()) {
                if (!FitsInt(entry["int"])) throw std::runtime_error("entry '" + key + "' is beyond an int's range");
                loaded[key] = entry["int"].get<int>();
            } else if (entry.contains("float") && entry["float"].is_number()) {
                if (!FitsFloat(entry["float"])) throw std::runtime_error("entry '" + key + "' is beyond a float's range");
                // Whole numbers are accepted here too, so {"float": 2} loads as 2.0f, whereas
                // {"int": 2.0} is refused above.
                loaded[key] = static_cast<float>(entry["float"].get<double>());
            } else if (entry.contains("string") && entry["string"].is_string()) {
                loaded[key] = entry["string"].get<std::string>();
            } else {
                throw std::runtime_error("entry '" + key + "' has no int, float or string value");
            }
        }
        values_ = std::move(loaded);
        return;
    } catch (const std::exception& e) {
        // JSON syntax errors arrive here as well as the errors thrown above, because the parser's
        // exceptions derive from std::exception.
        problem = e.what();
    }
    // Keep the unreadable file for inspection rather than overwrite it.
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch()).count();
    auto aside = file_;
    aside += ".corrupt-" + std::to_string(stamp);
    std::filesystem::rename(file_, aside, ec);
    Log::Error("The settings file " + file_.string() + " is unreadable (" + problem + "); it was moved to " +
               aside.string() + " and the settings start empty.");
    values_.clear();
}

// Replaces whatever the key held, even a value of another type, and marks the store dirty even if
// the value is the same. The other two setters do likewise.
void KeyValueStore::SetInt(const std::string& key, int value) {
    values_[key] = value;
    dirty_ = true;
}

void KeyValueStore::SetFloat(const std::string& key, float value) {
    values_[key] = value;
    dirty_ = true;
}

void KeyValueStore::SetString(const std::string& key, const std::string& value) {
    values_[key] = value;
    dirty_ = true;
}

int KeyValueStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    // get_if gives null when the variant holds another type. Nothing is converted: a key set to
    // the float 2.0 reads as the default here.
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

float KeyValueStore::GetFloat(const std::string& key, float defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string KeyValueStore::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : defaultValue;
}

// The variant is written out in full because the alias Value is private to the class and this is a
// free function.
template <class T>
static std::optional<T> FindValue(const std::map<std::string, std::variant<int, float, std::string>>& values,
                                  const std::string& key) {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    const T* v = std::get_if<T>(&it->second);
    return v ? std::optional<T>(*v) : std::nullopt;
}

std::optional<int> KeyValueStore::FindInt(const std::string& key) const { return FindValue<int>(values_, key); }
std::optional<float> KeyValueStore::FindFloat(const std::string& key) const { return FindValue<float>(values_, key); }
std::optional<std::string> KeyValueStore::FindString(const std::string& key) const {
    return FindValue<std::string>(values_, key);
}

bool KeyValueStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }

void KeyValueStore::DeleteKey(const std::string& key) {
    // Deleting a missing key leaves the store as it was, so it causes no write.
    if (values_.erase(key) > 0) dirty_ = true;
}

void KeyValueStore::DeleteAll() {
    // This must be tested before the clear, after which the map is always empty.
    if (!values_.empty()) dirty_ = true;
    values_.clear();
}

bool KeyValueStore::Save() {
    if (!dirty_) return true;
    // A store without a path has nowhere to write; it reports success and counts as saved.
    if (file_.empty()) {
        dirty_ = false;
        return true;
    }
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        // The last branch takes whatever is neither int nor float to be a string, and std::get
        // would throw on anything else. A new type in Value needs a branch here and one in
        // LoadFromDisk.
        if (const int* i = std::get_if<int>(&value)) values[key] = {{"int", *i}};
        else if (const float* f = std::get_if<float>(&value)) values[key] = {{"float", *f}};
        else values[key] = {{"string", std::get<std::string>(value)}};
    }
    std::string text = nlohmann::json{{"version", 1}, {"values", values}}.dump(2);

    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    // The temporary file sits beside the real one because rename can replace a file in one step
    // only within the same file system.
    auto temp = file_;
    temp += ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // pointing at incomplete contents. Each step runs only if the one before it succeeded.
    bool ok = fd >= 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (ok) {
        std::filesystem::rename(temp, file_, ec);
        ok = !ec;
    }
    if (!ok) {
        Log::Error("Could not write the settings file " + file_.string() + ": " + std::strerror(errno));
        // The old settings file is untouched at this point, and dirty_ stays true, so a later Save
        // tries again.
        std::filesystem::remove(temp, ec);
        return false;
    }
    // Make the rename itself durable.
    int dir = ::open(file_.parent_path().empty() ? "." : file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so failing to open the folder does not make the save fail.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    dirty_ = false;
    return true;
}

}  // namespace Korvane::Engine
