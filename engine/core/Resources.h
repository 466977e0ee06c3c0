#pragma once
// Templates (named builders of object trees) and the resource loader that resolves a path to a template
// or a JSON data asset under the assets folder.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/Quaternion.h"

namespace Korvane::Engine {

class SceneObject;
class Transform;
class Peer;

class Resource {
public:
    virtual ~Resource() = default;
    std::string path;
};

// A template found through the loader; instantiating it builds a fresh object tree.
class TemplateResource : public Resource {
public:
    std::string templateName;
    SceneObject* Instantiate(Vector3 position = {}, Quaternion rotation = {}, Transform* parent = nullptr) const;
};

class JsonResource : public Resource {
public:
    nlohmann::json data;
};

class ResourceRequest {
public:
    bool isDone = false;
    std::shared_ptr<Resource> asset;  // null when nothing was found at the path
};

class Templates {
public:
    // Builds the template's root object (and its children) and returns the root.
    using Builder = std::function<SceneObject*()>;

    // Registers a template in the current peer, reachable by name and, when given, by resource path.
    static void Register(std::string name, Builder builder, std::string resourcePath = {});
    static bool Has(const std::string& name);
    // Builds the template inside one build scope, so every component wakes after the whole tree exists.
    // Returns null (and logs an error) for an unknown template.
    static SceneObject* Instantiate(const std::string& name, Vector3 position = {}, Quaternion rotation = {},
                                    Transform* parent = nullptr);
};

class Resources {
public:
    // A registered template, else assets/<path>.json, else assets/<path>; null when there is none.
    static std::shared_ptr<Resource> Load(const std::string& path);
    template <class T>
    static std::shared_ptr<T> Load(const std::string& path) {
        return std::dynamic_pointer_cast<T>(Load(path));
    }
    // Completes at the start of a later frame of the current peer.
    static std::shared_ptr<ResourceRequest> LoadAsync(const std::string& path);
    // Reads and parses a JSON file under the assets folder; logs an error naming it when missing or bad.
    static std::optional<nlohmann::json> LoadJson(const std::string& relativePath);
    // The assets folder: $KORVANE_ASSETS, else the nearest assets/ at or above the program's folder, else
    // assets/ in the working folder.
    static std::filesystem::path AssetsRoot();
};

// The template and resource tables of one peer.
class ResourceRegistry {
public:
    struct Entry {
        Templates::Builder builder;
    };
    std::map<std::string, Entry> templates;
    std::map<std::string, std::string> pathToTemplate;
    std::vector<std::shared_ptr<ResourceRequest>> pendingRequests;
    std::vector<std::string> pendingPaths;
    // Completes the requests made before this frame.
    void CompletePending();
};

}  // namespace Korvane::Engine
