#pragma once
// A model read from a glTF 2.0 file (.glb or .gltf with its buffers): named nodes in a hierarchy, each
// with its local transform and its mesh (the node's primitives merged, vertex colours kept), turned into the
// engine's left-handed axes. Models are made by the scripts in assets/src/.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace Korvane::Engine {

class SceneObject;
class Transform;

struct ModelNode {
    std::string name;
    int parent = -1;  // index into nodes(), -1 for a root
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::one();
    std::shared_ptr<Mesh> mesh;  // none: an empty node (a bone end, a muzzle)
    bool bakedLight = false;     // its material says light is baked into the vertex colours
};

class Model {
public:
    // Null with the reason in `error` when the file is missing or is not glTF 2.0 we can read.
    static std::shared_ptr<const Model> Load(const std::filesystem::path& file, std::string* error = nullptr);
    // A file under the assets folder ("models/character.glb"), read once a peer. Logs an error naming the
    // file and returns null when it cannot be read.
    static std::shared_ptr<const Model> LoadAsset(const std::string& relativePath);

    const std::vector<ModelNode>& nodes() const { return nodes_; }
    // The first node of that name, or -1.
    int Find(std::string_view name) const;
    std::vector<int> Children(int node) const;

    // Scene objects for a node and everything under it, named as the nodes, at the nodes' local transforms,
    // with a MeshRenderer where a node has a mesh: lit nodes share the peer's white material, baked nodes
    // the peer's baked one. Returns the node's object.
    SceneObject* Instantiate(int node, Transform* parent = nullptr) const;

    // The materials Instantiate gives: white and lit, and white with baked light.
    static std::shared_ptr<Material> LitMaterial();
    static std::shared_ptr<Material> BakedMaterial();

private:
    std::vector<ModelNode> nodes_;
};

}  // namespace Korvane::Engine
