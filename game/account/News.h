#pragma once
// The news feed: title news of the back-end, fetched after each sign-in and kept for the process, shown
// as tiles with a text, a picture downloaded from the news item's address (kept in a process-wide cache)
// and an optional link.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/api/Api.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Graphic.h"

namespace Korvane::Engine::Ui {
class Text;
class Image;
class RectTransform;
}  // namespace Korvane::Engine::Ui

namespace Korvane::Account {

struct NewsJsonFormat {
    std::string body;
    std::string img;
    std::string link;
    // Throws Backend::Api::FormatError (or nlohmann's errors) when `text` is not such an object.
    static NewsJsonFormat Parse(const std::string& text);
};

class NewsGrid;

class News : public Engine::Component {
public:
    static News* Singleton();
    // The last fetched news of this peer; absent until a fetch succeeds.
    static std::optional<std::vector<Backend::Api::NewsItem>>& cachedNews();

    Engine::Ref<Engine::SceneObject> UIRoot;         // shown once news exists
    Engine::Ref<Engine::Ui::RectTransform> NewsGridRoot;
    // Makes one tile under the given parent (the scene's tile template).
    std::function<NewsGrid*(Engine::Ui::RectTransform* parent)> NewsGridTemplate;

    void FetchNews();
    void UpdateNewsUI();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

class NewsGrid : public Engine::Component {
public:
    // Pictures by address, shared by every tile of this peer for the whole process.
    static std::map<std::string, Engine::Ui::Sprite>& imageCache();

    Engine::Ref<Engine::Ui::Text> Title;
    Engine::Ref<Engine::Ui::Text> Body;
    Engine::Ref<Engine::Ui::Image> img;
    Engine::Ref<Engine::SceneObject> defaultImage;  // the placeholder
    std::string Link;

    void InitialGrid(const std::string& title, const std::string& body, const std::string& imgUrl, const std::string& link);
    Engine::Routine DownloadImage(std::string MediaUrl);
    void OpenURL();

private:
    void Show(const Engine::Ui::Sprite& picture);
};

}  // namespace Korvane::Account
