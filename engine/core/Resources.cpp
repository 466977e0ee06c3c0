/*
 * Builds object trees from registered templates and loads JSON data, using the tables of whichever
 * peer is current. Load tries the template tables before the disk and returns a resource that
 * holds either a template name or parsed data; the tree itself is built only by Instantiate.
 * LoadAsync just queues a path, and CompletePending later passes it through the same Load.
 * Failures come back as null or an empty optional instead of an exception, and only some of them
 * are logged.
 */
#include "engine/core/Resources.h"

#include <SDL_filesystem.h>
#include <SDL_stdinc.h>

#include <cstdlib>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"

namespace Korvane::Engine {

namespace {

// Resource paths come from data; keep them inside the assets folder.
bool IsSafeRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    // Whole path parts are compared: "a/../b" is refused even though it stays inside the folder,
    // while "a..b" passes.
    for (const auto& part : std::filesystem::path(path))
        if (part == "..") return false;
    return true;
}

// An empty result means either that the file did not open or that it did not parse. Only the parse
// failure is logged here, so callers decide whether a missing file is an error.
std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    try {
        return nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        Log::Error("Could not parse " + file.string() + ": " + e.what());
        return std::nullopt;
    }
}

}  // namespace

SceneObject* TemplateResource::Instantiate(Vector3 position, Quaternion rotation, Transform* parent) const {
    // The name is looked up on each call in the peer current at that moment, so a template
    // registered again since loading is built in its new form.
    return Templates::Instantiate(templateName, position, rotation, parent);
}

void Templates::Register(std::string name, Builder builder, std::string resourcePath) {
    ResourceRegistry& r = Peer::Current().resources();
    // The name is copied here because the next line moves it away. Registering an existing name or
    // path replaces the earlier entry.
    if (!resourcePath.empty()) r.pathToTemplate[resourcePath] = name;
    r.templates[std::move(name)] = {std::move(builder)};
}

bool Templates::Has(const std::string& name) { return Peer::Current().resources().templates.count(name) > 0; }

SceneObject* Templates::Instantiate(const std::string& name, Vector3 position, Quaternion rotation, Transform* parent) {
    Peer& peer = Peer::Current();
    auto it = peer.resources().templates.find(name);
    if (it == peer.resources().templates.end()) {
        Log::Error("Templates.Instantiate: no template named '" + name + "'.");
        return nullptr;
    }
    auto builder = it->second.builder;  // the builder may register templates itself
    // The scope stays open until the return, so the root is already parented and placed when it
    // closes.
    Scene::BuildScope scope(peer.scene());
    SceneObject* root = nullptr;
    try {
        root = builder();
    } catch (const std::exception& e) {
        Log::Error("Building template '" + name + "' failed: " + e.what());
        return nullptr;
    }
    if (!root) return nullptr;
    if (parent) root->transform().SetParent(parent, false);
    root->transform().SetPosition(position);
    root->transform().SetRotation(rotation);
    return root;
}

namespace {

// The nearest assets/ folder at or above the program's own folder: next to an installed program, or the
// checkout's for a program in build/PRESET/. Empty when there is none.
std::filesystem::path AssetsNearTheProgram() {
    char* base = SDL_GetBasePath();
    if (!base) return {};
    std::filesystem::path folder = base;
    SDL_free(base);
    std::error_code error;
    // Checks at most six folders. SDL's base path ends in a separator, so the first step up only
    // drops that: "/opt/game/" gives "/opt/game/", "/opt/game", "/opt", then "/", whose parent is
    // itself and ends the search.
    for (int up = 0; up < 6 && !folder.empty(); ++up) {
        if (std::filesystem::is_directory(folder / "assets", error)) return folder / "assets";
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    return {};
}

}  // namespace

std::filesystem::path Resources::AssetsRoot() {
    // Read on every call, ahead of the cached folder; an empty value counts as unset.
    if (const char* env = std::getenv("KORVANE_ASSETS"); env && *env) return env;
    // Found once: the program does not move while it runs.
    static const std::filesystem::path nearTheProgram = AssetsNearTheProgram();
    return nearTheProgram.empty() ? std::filesystem::path("assets") : nearTheProgram;
}

std::optional<nlohmann::json> Resources::LoadJson(const std::string& relativePath) {
    if (!IsSafeRelativePath(relativePath)) {
        Log::Error("Resources.LoadJson: refused the path '" + relativePath + "'.");
        return std::nullopt;
    }
    auto file = AssetsRoot() / relativePath;
    auto json = ReadJsonFile(file);
    // A parse failure was already logged while reading, so only a missing file is reported here.
    if (!json && !std::filesystem::exists(file)) Log::Error("Resources.LoadJson: " + file.string() + " is missing.");
    return json;
}

std::shared_ptr<Resource> Resources::Load(const std::string& path) {
    if (!IsSafeRelativePath(path)) return nullptr;
    ResourceRegistry& r = Peer::Current().resources();
    auto t = r.pathToTemplate.find(path);
    // A registered resource path wins over a template that has the same text as its name.
    std::string templateName = t != r.pathToTemplate.end() ? t->second : (r.templates.count(path) ? path : "");
    if (!templateName.empty()) {
        auto res = std::make_shared<TemplateResource>();
        res->path = path;
        res->templateName = templateName;
        return res;
    }
    // "items/sword" finds items/sword.json at the first candidate, and "items/sword.json" at the
    // second, after items/sword.json.json. A candidate that fails to parse is passed over.
    for (const auto& candidate : {AssetsRoot() / (path + ".json"), AssetsRoot() / path}) {
        if (candidate.extension() != ".json" || !std::filesystem::is_regular_file(candidate)) continue;
        if (auto json = ReadJsonFile(candidate)) {
            auto res = std::make_shared<JsonResource>();
            res->path = path;
            res->data = std::move(*json);
            return res;
        }
    }
    return nullptr;
}

std::shared_ptr<ResourceRequest> Resources::LoadAsync(const std::string& path) {
    ResourceRegistry& r = Peer::Current().resources();
    auto request = std::make_shared<ResourceRequest>();
    // The two lists are parallel: a request and its path share an index, so they must grow and be
    // emptied together.
    r.pendingRequests.push_back(request);
    r.pendingPaths.push_back(path);
    return request;
}

void ResourceRegistry::CompletePending() {
    auto requests = std::move(pendingRequests);
    auto paths = std::move(pendingPaths);
    pendingRequests.clear();
    pendingPaths.clear();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        requests[i]->asset = Resources::Load(paths[i]);
        // Set even when nothing was found, so a routine waiting on isDone resumes and then sees a
        // null asset.
        requests[i]->isDone = true;
    }
}

}  // namespace Korvane::Engine
