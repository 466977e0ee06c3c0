/*
 * Fetches the title news, keeps the last successful reply per peer and rebuilds the tiles from it.
 * The living News component registers itself as the account's FetchNews hook; a reply first fills
 * the cache and then redraws whichever panel asked for it, if that still exists. Each tile gets
 * its text at once, while its picture arrives later through a routine and a cache keyed by
 * address. Replies can outlast the components, so the callbacks hold Refs and check them before
 * use.
 */
#include "game/account/News.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/DeviceInfo.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PictureDownloader.h"
#include "engine/ui/RectTransform.h"
#include "game/account/PlayerAccount.h"
#include "game/util/RoutineRunner.h"

namespace Korvane::Account {

using Engine::Log;

namespace {
// Held by the peer and not by a component, so news and pictures outlive the panel and its tiles.
struct NewsState {
    Engine::Ref<News> singleton;
    std::optional<std::vector<Api::NewsItem>> cachedNews;
    std::map<std::string, Engine::Ui::Sprite> imageCache;
};
NewsState& State() { return Engine::Peer::Current().Statics<NewsState>(); }
}  // namespace

// Malformed JSON throws from nlohmann's parser, and a valid non-object throws here. A field that
// is missing or not a string becomes empty: {"body":"Hi","img":5} gives the body "Hi" with no
// picture and no link.
NewsJsonFormat NewsJsonFormat::Parse(const std::string& text) {
    nlohmann::json j = nlohmann::json::parse(text);
    if (!j.is_object()) throw std::runtime_error("the news body is not a JSON object");
    NewsJsonFormat f;
    auto field = [&j](const char* key) { return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string(); };
    f.body = field("body");
    f.img = field("img");
    f.link = field("link");
    return f;
}

// ---- News ----

News* News::Singleton() { return State().singleton.get(); }
std::optional<std::vector<Api::NewsItem>>& News::cachedNews() { return State().cachedNews; }

void News::Awake() {
    State().singleton = this;
    PlayerAccount::Current().FetchNews = [self = Engine::Ref<News>(this)] {
        if (News* n = self.get()) n->FetchNews();
    };
}

void News::OnDestroy() {
    auto& s = State();
    // If a newer News has already registered itself, its singleton entry and fetch hook must
    // survive the destruction of this older one.
    if (s.singleton.get() == this) {
        s.singleton = nullptr;
        PlayerAccount::Current().FetchNews = nullptr;
    }
}

void News::Start() {
    // News cached earlier is drawn without waiting for a new fetch; with none, the whole section
    // stays hidden until a reply comes.
    if (cachedNews()) UpdateNewsUI();
    else if (UIRoot) UIRoot->SetActive(false);
}

void News::FetchNews() {
    PlayerAccount::Current().Backend().GetTitleNews(
        0,
        [self = Engine::Ref<News>(this)](const Api::NewsResult& result) {
            Log::Info("News Fetched");
            // Stored even when the asking panel is gone, so the next one finds it in Start. A
            // failed fetch leaves the earlier news in place.
            cachedNews() = result.News;
            if (News* n = self.get()) n->UpdateNewsUI();
        },
        [](const Api::ErrorReply& e) { Log::Error(e.Report()); });
}

void News::UpdateNewsUI() {
    Log::Info("UpdateNewsUI(), News: ");
    auto& news = cachedNews();
    if (!news) {
        Log::Info("News.UpdateNewsUI(): cachedNews is still null.");
        return;
    }
    if (UIRoot) UIRoot->SetActive(true);
    Engine::Ui::RectTransform* root = NewsGridRoot.get();
    if (!root || !NewsGridTemplate) return;
    // Old tiles go first, otherwise each refetch would add a second set below them.
    for (Engine::Transform* child : root->transform().children()) Destroy(&child->sceneObject());
    for (const Api::NewsItem& item : *news) {
        Log::Info(item.Body);
        NewsJsonFormat body;
        try {
            body = NewsJsonFormat::Parse(item.Body);
        } catch (const std::exception& e) {
            Log::Error(std::string("News.UpdateNewsUI(): a news body is not readable: ") + e.what());
            return;  // the tiles made so far stay
        }
        NewsGrid* tile = NewsGridTemplate(root);
        if (!tile) return;
        tile->transform().SetLocalScale({1, 1, 1});
        tile->InitialGrid(item.Title, body.body, body.img, body.link);
    }
}

// ---- NewsGrid ----

std::map<std::string, Engine::Ui::Sprite>& NewsGrid::imageCache() { return State().imageCache; }

void NewsGrid::InitialGrid(const std::string& title, const std::string& body, const std::string& imgUrl,
                           const std::string& link) {
    sceneObject().SetActive(true);
    if (Title) Title->SetText(title);
    if (Body) Body->SetText(body);
    Link = link;
    if (!imgUrl.empty()) Utilities::RoutineRunner::RunRoutine(DownloadImage(imgUrl));
}

void NewsGrid::Show(const Engine::Ui::Sprite& picture) {
    if (Engine::Ui::Image* i = img.get()) {
        i->sprite = picture;
        i->sceneObject().SetActive(true);
    }
    if (defaultImage) defaultImage->SetActive(false);
}

// MediaUrl is taken by value because the coroutine goes on after its caller has returned; a
// reference could dangle by then.
Engine::Routine NewsGrid::DownloadImage(std::string MediaUrl) {
    // Taken before any wait. Past the co_await the tile may be destroyed, so from there on it is
    // reached only through this Ref.
    Engine::Ref<NewsGrid> self(this);
    if (auto it = imageCache().find(MediaUrl); it != imageCache().end()) {
        Show(it->second);
        co_return;
    }
    auto* downloader = Engine::Ui::PictureDownloader::Of(Engine::Peer::Current());
    if (!downloader) {
        Log::Error("NewsGrid.DownloadImage(): this game downloads no pictures");
        co_return;
    }
    struct Reply {
        bool done = false;
        std::shared_ptr<Engine::Texture> picture;
        std::string error;
    };
    // Shared between the routine and the download callback, so whichever of them finishes last
    // still has a valid object.
    auto reply = std::make_shared<Reply>();
    downloader->Request(MediaUrl, [reply](std::shared_ptr<Engine::Texture> picture, const std::string& error) {
        reply->done = true;
        reply->picture = std::move(picture);
        reply->error = error;
    });
    auto arrived = Engine::Wait::Until([reply] { return reply->done; });  // named: see Routine.h on GCC 12
    co_await arrived;
    // A null picture means failure. Nothing is cached then, so a later tile with the same address
    // tries again.
    if (!reply->picture) {
        Log::Error("NewsGrid.DownloadImage(): " + MediaUrl + ": " + reply->error);
        co_return;
    }
    Engine::Ui::Sprite picture = Engine::Ui::Sprite::FromTexture(reply->picture, MediaUrl);
    // When two tiles load the same address at once, emplace keeps the first entry, and the second
    // tile still shows its own copy.
    imageCache().emplace(MediaUrl, picture);
    // The tile may have been rebuilt while the picture came.
    if (NewsGrid* tile = self.get()) tile->Show(picture);
}

void NewsGrid::OpenURL() {
    if (!Link.empty()) Engine::OpenURL(Link);
}

}  // namespace Korvane::Account
