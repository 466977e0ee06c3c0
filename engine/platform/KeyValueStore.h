#pragma once
// The persistent key–value store: int, float and string values under string keys, kept in a JSON file in
// the user's data folder. Writes go to a temporary file that is synced and renamed over the old one, so a
// crash never leaves half a file. A corrupt or unreadable file is logged, set aside as
// "<file>.corrupt-<time>" and replaced by an empty store.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace Korvane::Engine {

class KeyValueStore {
public:
    // An empty path keeps the store in memory only.
    explicit KeyValueStore(std::filesystem::path file = {});
    ~KeyValueStore();

    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    // The stored value, or `defaultValue` when the key is missing or holds another type.
    int GetInt(const std::string& key, int defaultValue = 0) const;
    float GetFloat(const std::string& key, float defaultValue = 0.f) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    // The stored value when the key holds one of that type; none when it is missing or of another type.
    std::optional<int> FindInt(const std::string& key) const;
    std::optional<float> FindFloat(const std::string& key) const;
    std::optional<std::string> FindString(const std::string& key) const;
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Writes the file now when anything changed; returns false (and logs) when it could not be written.
    bool Save();
    bool dirty() const { return dirty_; }
    const std::filesystem::path& file() const { return file_; }

private:
    using Value = std::variant<int, float, std::string>;
    void LoadFromDisk();

    std::filesystem::path file_;
    std::map<std::string, Value> values_;
    bool dirty_ = false;
};

}  // namespace Korvane::Engine
